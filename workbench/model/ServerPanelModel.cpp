/*
 * Holds the entries for both kinds of saved server in one vector and moves each entry through its
 * connection states. setServers rebuilds one kind's entries from its saved list. expand tells the
 * caller whether to start a connection. The connection calls (connecting, connected, reconnecting,
 * refused and disconnected) set the state, the detail and the children. Every call that changes an
 * entry ignores a ServerId that is not in the panel.
 */
#include "workbench/model/ServerPanelModel.h"

#include <algorithm>

namespace ambro::workbench {

std::string ServerId::label() const {
    const std::string server = address + ":" + port;
    return user.empty() ? server : user + "@" + server;
}

// The other kind's entries stay first, in their order; this kind's entries follow in the list's
// order. A server still listed keeps its state, expansion and children. The vector is rebuilt, so
// pointers from servers() or find() taken earlier no longer hold.
void ServerPanelModel::setServers(ServerKind kind, const std::vector<ServerId>& ids) {
    const std::vector<PanelServer> old = std::move(servers_);
    servers_.clear();
    for (const PanelServer& server : old) {
        if (server.id.kind != kind) servers_.push_back(server);
    }
    for (const ServerId& id : ids) {
        // find searches the vector being rebuilt, so the second copy of an id is skipped.
        if (id.kind != kind || find(id)) continue;  // a list may hold a server twice; the panel once
        const auto same = std::find_if(old.begin(), old.end(),
                                       [&](const PanelServer& server) { return server.id == id; });
        PanelServer fresh;
        fresh.id = id;
        servers_.push_back(same != old.end() ? *same : fresh);
    }
}

std::vector<const PanelServer*> ServerPanelModel::servers(ServerKind kind) const {
    std::vector<const PanelServer*> out;
    for (const PanelServer& server : servers_) {
        if (server.id.kind == kind) out.push_back(&server);
    }
    return out;
}

const PanelServer* ServerPanelModel::find(const ServerId& id) const {
    const auto found = std::find_if(servers_.begin(), servers_.end(),
                                    [&](const PanelServer& server) { return server.id == id; });
    return found == servers_.end() ? nullptr : &*found;
}

PanelServer* ServerPanelModel::entry(const ServerId& id) {
    return const_cast<PanelServer*>(find(id));
}

// Any kind of server can be expanded, but only a live one in NotConnected or Refused returns true.
// Expanding again while connecting, connected or reconnecting does not ask for a second
// connection.
bool ServerPanelModel::expand(const ServerId& id) {
    PanelServer* server = entry(id);
    if (!server) return false;
    server->expanded = true;
    if (id.kind != ServerKind::Live) return false;
    return server->state == ServerState::NotConnected || server->state == ServerState::Refused;
}

void ServerPanelModel::collapse(const ServerId& id) {
    if (PanelServer* server = entry(id)) server->expanded = false;
}

void ServerPanelModel::connecting(const ServerId& id) {
    if (PanelServer* server = entry(id)) {
        server->state = ServerState::Connecting;
        server->detail.clear();
    }
}

void ServerPanelModel::connected(const ServerId& id, std::vector<ServerChild> children) {
    if (PanelServer* server = entry(id)) {
        server->state = ServerState::Connected;
        server->detail.clear();
        server->children = std::move(children);
    }
}

void ServerPanelModel::reconnecting(const ServerId& id, int attempt) {
    if (PanelServer* server = entry(id)) {
        server->state = ServerState::Reconnecting;
        // Attempt 3 gives the detail "attempt 3", which describe shows as "reconnecting: attempt
        // 3".
        server->detail = "attempt " + std::to_string(attempt);
    }
}

void ServerPanelModel::refused(const ServerId& id, std::string why) {
    if (PanelServer* server = entry(id)) {
        server->state = ServerState::Refused;
        server->detail = std::move(why);
        // The entry stays expanded but loses its cameras and views until it connects again.
        server->children.clear();
    }
}

void ServerPanelModel::disconnected(const ServerId& id) {
    if (PanelServer* server = entry(id)) {
        server->state = ServerState::NotConnected;
        server->detail.clear();
        server->children.clear();
    }
}

const char* ServerPanelModel::stateText(ServerState state) {
    switch (state) {
        case ServerState::NotConnected: return "not connected";
        case ServerState::Connecting: return "connecting";
        case ServerState::Connected: return "connected";
        case ServerState::Reconnecting: return "reconnecting";
        case ServerState::Refused: return "refused";
    }
    return "";
}

// The detail is added only when present, as in "refused: " followed by the reason.
std::string ServerPanelModel::describe(const PanelServer& server) {
    std::string text = stateText(server.state);
    if (!server.detail.empty()) text += ": " + server.detail;
    return text;
}

}  // namespace ambro::workbench
