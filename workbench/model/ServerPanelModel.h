#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ambro::workbench {

// The two kinds of saved servers, as the two saved lists keep them.
enum class ServerKind { Live, Playback };

// A saved server, as its list names it.
struct ServerId {
    ServerKind kind = ServerKind::Live;
    std::string address;
    std::string port;
    std::string user;

    // "user@address:port" (the address alone without a user).
    std::string label() const;
    friend bool operator==(const ServerId&, const ServerId&) = default;
};

enum class ServerState { NotConnected, Connecting, Connected, Reconnecting, Refused };

// What an expanded live server offers: a camera (1-based) or one of its
// own multi-camera views (1 to 4).
struct ServerChild {
    std::string name;
    bool view = false;
    int number = 1;

    friend bool operator==(const ServerChild&, const ServerChild&) = default;
};

struct PanelServer {
    ServerId id;
    ServerState state = ServerState::NotConnected;
    std::string detail;  // why refused; the attempt while reconnecting
    bool expanded = false;
    std::vector<ServerChild> children;
};

// The server panel: both saved lists, most recent first as the lists keep
// them, each server with its state. Expanding a live server asks for its
// connection; its cameras and views come when it is connected.
class ServerPanelModel {
public:
    // The servers of one list in its order; a server still listed keeps its
    // state and children, one no longer listed goes.
    void setServers(ServerKind kind, const std::vector<ServerId>& ids);
    std::vector<const PanelServer*> servers(ServerKind kind) const;
    const PanelServer* find(const ServerId& id) const;

    // True when the server should be connected now (a live server that is
    // not connected nor on its way).
    bool expand(const ServerId& id);
    void collapse(const ServerId& id);

    void connecting(const ServerId& id);
    void connected(const ServerId& id, std::vector<ServerChild> children);
    void reconnecting(const ServerId& id, int attempt);
    void refused(const ServerId& id, std::string why);
    void disconnected(const ServerId& id);

    static const char* stateText(ServerState state);
    // The state with its detail, for the panel and for screen readers.
    static std::string describe(const PanelServer& server);

private:
    PanelServer* entry(const ServerId& id);

    std::vector<PanelServer> servers_;
};

}  // namespace ambro::workbench
