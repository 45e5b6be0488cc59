/*
 * Tests the per-tile display state, a small state machine that turns session events into a phase,
 * a status text, whether the picture is shown, a hint and screen-reader strings. A table of events
 * is replayed in order against one tile. Further tests cover the too-many-users case and the
 * accessible name and description.
 */
#include <gtest/gtest.h>

#include <functional>

#include "workbench/model/TileState.h"

namespace ambro::workbench {
namespace {

TEST(TileState, ShowsWhatItsSessionReports) {
    // Each row names an event, applies it through the lambda, and gives the phase, text and
    // picture flag expected right after it.
    const struct {
        const char* step;
        std::function<void(TileState&)> event;
        TilePhase phase;
        const char* text;
        bool picture;
    } table[] = {
        {"assigned", [](TileState& t) { t.assign("Entrance"); }, TilePhase::Connecting, "Connecting", false},
        {"ready", [](TileState& t) { t.ready(); }, TilePhase::Connected, "Waiting for pictures", false},
        {"picture", [](TileState& t) { t.pictureArrived(); }, TilePhase::Connected, "", true},
        {"lost", [](TileState& t) { t.videoLost(); }, TilePhase::VideoLost, "Video Lost", false},
        {"back", [](TileState& t) { t.pictureArrived(); }, TilePhase::Connected, "", true},
        {"dropped", [](TileState& t) { t.reconnecting("Disconnect \u2014 Reconnecting"); },
         TilePhase::Reconnecting, "Disconnect \u2014 Reconnecting", false},
        {"picture of the old session", [](TileState& t) { t.pictureArrived(); },
         TilePhase::Reconnecting, "Disconnect \u2014 Reconnecting", false},
        {"ready again", [](TileState& t) { t.ready(); }, TilePhase::Connected, "Waiting for pictures", false},
        {"pictures again", [](TileState& t) { t.pictureArrived(); }, TilePhase::Connected, "", true},
        {"ended", [](TileState& t) { t.disconnected("Disconnect", "Disconnected"); },
         TilePhase::Disconnected, "Disconnect: Disconnected", false},
        {"late picture", [](TileState& t) { t.pictureArrived(); }, TilePhase::Disconnected,
         "Disconnect: Disconnected", false},
    };
    TileState tile;
    EXPECT_EQ(tile.phase(), TilePhase::Empty);
    // Order matters because each row starts from the state the previous row left. In the
    // Reconnecting row a picture from the old session changes nothing, and the next ready is
    // needed before pictures show again. After Disconnected a late picture is ignored.
    for (const auto& row : table) {
        row.event(tile);
        EXPECT_EQ(tile.phase(), row.phase) << row.step;
        EXPECT_EQ(tile.text(), row.text) << row.step;
        EXPECT_EQ(tile.showsPicture(), row.picture) << row.step;
    }
}

TEST(TileState, TooManyUsersSuggestsTheServersOwnView) {
    TileState tile;
    tile.assign("Yard");
    // With the first argument true the tile enters TooManyUsers and gets a hint pointing to the
    // server's multi-camera view. The description carries the same hint.
    tile.connectFailed(true, "Too Many Users");
    EXPECT_EQ(tile.phase(), TilePhase::TooManyUsers);
    EXPECT_EQ(tile.text(), "Too Many Users");
    EXPECT_NE(tile.hint().find("multi-camera view"), std::string::npos);
    EXPECT_NE(tile.accessibleDescription().find("multi-camera view"), std::string::npos);

    // With false the failure text is shown as given and the hint is cleared.
    tile.connectFailed(false, "Connected Failed");
    EXPECT_EQ(tile.text(), "Connected Failed");
    EXPECT_TRUE(tile.hint().empty());
}

TEST(TileState, ScreenReadersHearCameraAndState) {
    TileState tile;
    // The number passed in is printed as given. An empty tile names no camera, while an assigned
    // one puts its camera name after a colon.
    EXPECT_EQ(tile.accessibleName(3), "Tile 3, empty");
    tile.assign("Gate");
    tile.ready();
    EXPECT_EQ(tile.accessibleName(3), "Tile 3: Gate, connected");
    EXPECT_EQ(tile.accessibleDescription(), "Gate, connected. Waiting for pictures");
}

}  // namespace
}  // namespace ambro::workbench
