/*
 * Tracks one wall tile through its phases and turns the phase into the texts the tile shows and
 * announces. assign starts Connecting, ready moves to Connected, and pictures and video loss
 * switch between Connected and VideoLost. Failure, disconnection and reconnection each set their
 * own phase and text. pictured_ records whether a picture arrived since the last time the tile
 * entered Connected, so text() says "Waiting for pictures" until one does.
 */
#include "workbench/model/TileState.h"

namespace ambro::workbench {

void TileState::assign(std::string cameraName) {
    phase_ = TilePhase::Connecting;
    cameraName_ = std::move(cameraName);
    text_.clear();
    pictured_ = false;
}

// Resets every field to a new TileState, which is the Empty phase.
void TileState::clear() { *this = TileState(); }

void TileState::ready() {
    // Ignored unless a connection is under way, so a ready that arrives late after a failure or
    // disconnection does not revive the tile.
    if (phase_ != TilePhase::Connecting && phase_ != TilePhase::Reconnecting) return;
    phase_ = TilePhase::Connected;
    text_.clear();
    pictured_ = false;  // the fresh session's pictures are still to come
}

// A picture during VideoLost goes back to Connected and counts as pictured; in any other phase it
// changes nothing.
void TileState::pictureArrived() {
    if (phase_ == TilePhase::VideoLost) phase_ = TilePhase::Connected;
    if (phase_ == TilePhase::Connected) pictured_ = true;
}

void TileState::videoLost() {
    if (phase_ == TilePhase::Connected) phase_ = TilePhase::VideoLost;
}

void TileState::connectFailed(bool tooManyUsers, std::string text) {
    phase_ = tooManyUsers ? TilePhase::TooManyUsers : TilePhase::Failed;
    // Too many users always shows the fixed kTooManyUsers text, discarding the text passed in;
    // hint() then adds kTooManyUsersHint.
    text_ = tooManyUsers ? std::string(kTooManyUsers) : std::move(text);
    pictured_ = false;
}

void TileState::disconnected(std::string headline, std::string detail) {
    phase_ = TilePhase::Disconnected;
    // The headline "Lost" with the detail "timeout" gives "Lost: timeout"; an empty detail leaves
    // the headline alone.
    text_ = detail.empty() ? std::move(headline) : headline + ": " + detail;
    pictured_ = false;
}

void TileState::reconnecting(std::string line) {
    phase_ = TilePhase::Reconnecting;
    text_ = std::move(line);
    pictured_ = false;
}

std::string TileState::text() const {
    switch (phase_) {
        case TilePhase::Empty: return "Drop a camera here";
        case TilePhase::Connecting: return "Connecting";
        // Empty only when connected with a picture, so the tile then shows nothing over the video.
        case TilePhase::Connected: return pictured_ ? std::string() : "Waiting for pictures";
        case TilePhase::VideoLost: return "Video Lost";
        case TilePhase::TooManyUsers:
        case TilePhase::Failed:
        case TilePhase::Disconnected:
        case TilePhase::Reconnecting: return text_;
    }
    return {};
}

std::string TileState::hint() const {
    return phase_ == TilePhase::TooManyUsers ? kTooManyUsersHint : std::string();
}

std::string TileState::stateWord() const {
    switch (phase_) {
        case TilePhase::Empty: return "empty";
        case TilePhase::Connecting: return "connecting";
        case TilePhase::Connected: return "connected";
        case TilePhase::VideoLost: return "video lost";
        case TilePhase::TooManyUsers: return "too many users";
        case TilePhase::Failed: return "failed";
        case TilePhase::Disconnected: return "disconnected";
        case TilePhase::Reconnecting: return "reconnecting";
    }
    return {};
}

// Tile 3 showing the camera Gate while connected gives "Tile 3: Gate, connected".
std::string TileState::accessibleName(int tileNumber) const {
    const std::string tile = "Tile " + std::to_string(tileNumber);
    if (phase_ == TilePhase::Empty) return tile + ", empty";
    return tile + ": " + cameraName_ + ", " + stateWord();
}

std::string TileState::accessibleDescription() const {
    if (phase_ == TilePhase::Empty) return "Drag a camera or view here, or choose one from the tile's menu";
    std::string description = cameraName_ + ", " + stateWord();
    const std::string line = text();
    // Connecting's line is left out because it would repeat the state word. A connected tile
    // waiting for pictures gives "Gate, connected. Waiting for pictures".
    if (!line.empty() && phase_ != TilePhase::Connecting) description += ". " + line;
    if (!hint().empty()) description += ". " + hint();
    return description;
}

}  // namespace ambro::workbench
