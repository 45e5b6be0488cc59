#pragma once

#include <string>

namespace ambro::workbench {

// Where a tile's session is, as the tile shows it. The session's own texts
// ("Connected Failed", "Too Many Users", "Disconnect", "Video Lost") are
// kept; a tile turned away for too many users says what to do instead.
// Ends that a fresh session may mend leave the tile reconnecting; the
// others are final.
enum class TilePhase {
    Empty,         // nothing chosen for the tile
    Connecting,
    Connected,     // logged in, waiting for or showing pictures
    VideoLost,
    TooManyUsers,
    Failed,        // could not be opened
    Disconnected,  // ended after it was open
    Reconnecting,  // dropped by the network; a fresh session is on its way
};

class TileState {
public:
    static constexpr const char* kTooManyUsers = "Too Many Users";
    static constexpr const char* kTooManyUsersHint =
        "The server allows no more users. Its own multi-camera view shows several cameras "
        "in one session.";

    // A camera or view was put into the tile: its session starts.
    void assign(std::string cameraName);
    void clear();
    void ready();
    void pictureArrived();
    void videoLost();
    // `text` is the session's failure text ("Connected Failed", ...).
    void connectFailed(bool tooManyUsers, std::string text);
    void disconnected(std::string headline, std::string detail);
    // The network ended the session and another try follows; `line` says
    // where the connection stands, in the live window's words. The tile
    // is connected again at the fresh session's ready().
    void reconnecting(std::string line);
    // The camera's name once the server has said it.
    void setCameraName(std::string name) { cameraName_ = std::move(name); }

    TilePhase phase() const { return phase_; }
    const std::string& cameraName() const { return cameraName_; }
    // Whether the tile draws its picture (else it draws its text).
    bool showsPicture() const { return phase_ == TilePhase::Connected && pictured_; }
    // The line drawn in the tile, empty while a picture shows.
    std::string text() const;
    // A second, smaller line: the hint for too many users.
    std::string hint() const;
    // One word or two for the state: "connecting", "connected", ...
    std::string stateWord() const;
    // What a screen reader says of the tile.
    std::string accessibleName(int tileNumber) const;
    std::string accessibleDescription() const;

private:
    TilePhase phase_ = TilePhase::Empty;
    std::string cameraName_;
    std::string text_;
    bool pictured_ = false;
};

}  // namespace ambro::workbench
