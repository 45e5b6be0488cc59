/*
 * Tests the server panel model, which keeps one ordered list of servers for each kind, and gives
 * each entry a connection state, an expanded flag and its child cameras. The tests fill the lists
 * with setServers, then feed connection events (connecting, connected, refused, reconnecting,
 * disconnected). They read the results back through servers, find and describe. Together they show
 * the rules: setServers drops a repeated id, keeps the state of an id that stays, and forgets an
 * id that leaves. Expanding connects only a live server that is neither connecting nor already up.
 */
#include <gtest/gtest.h>

#include "workbench/model/ServerPanelModel.h"

namespace ambro::workbench {
namespace {

const ServerId kShop{ServerKind::Live, "10.0.0.5", "17860", "admin"};
const ServerId kDepot{ServerKind::Live, "10.0.0.9", "17870", "guard"};
const ServerId kRecorder{ServerKind::Playback, "10.0.0.5", "17880", "admin"};

TEST(ServerPanelModel, ListsBothListsInTheirOrderAndKeepsStates) {
    ServerPanelModel panel;
    // kShop is given twice, but the list ends with two entries: the repeat is dropped and the
    // first position is kept.
    panel.setServers(ServerKind::Live, {kShop, kDepot, kShop});
    panel.setServers(ServerKind::Playback, {kRecorder});
    ASSERT_EQ(panel.servers(ServerKind::Live).size(), 2u);
    EXPECT_EQ(panel.servers(ServerKind::Live)[0]->id, kShop);
    EXPECT_EQ(panel.servers(ServerKind::Playback)[0]->id, kRecorder);

    panel.connecting(kDepot);
    // Replacing the live list with a new order keeps the depot's Connecting state, because the id
    // is unchanged. The playback list is not touched.
    panel.setServers(ServerKind::Live, {kDepot, kShop});  // the depot was used last
    EXPECT_EQ(panel.servers(ServerKind::Live)[0]->id, kDepot);
    EXPECT_EQ(panel.find(kDepot)->state, ServerState::Connecting);
    EXPECT_EQ(panel.servers(ServerKind::Playback).size(), 1u);

    panel.setServers(ServerKind::Live, {kShop});
    // The depot is left out of the new list, so find returns null for it and its state is gone.
    EXPECT_FALSE(panel.find(kDepot));
}

TEST(ServerPanelModel, ExpandingConnectsALiveServerOnce) {
    ServerPanelModel panel;
    panel.setServers(ServerKind::Live, {kShop});
    panel.setServers(ServerKind::Playback, {kRecorder});
    // The rows run in order against the same server. Each row first moves the state with one
    // event, then asks expand whether it would start a connection. Only NotConnected and Refused
    // answer true.
    const struct { const char* step; ServerState state; bool connects; } table[] = {
        {"not connected", ServerState::NotConnected, true},
        {"connecting", ServerState::Connecting, false},
        {"connected", ServerState::Connected, false},
        {"reconnecting", ServerState::Reconnecting, false},
        {"refused", ServerState::Refused, true},
    };
    for (const auto& row : table) {
        if (row.state == ServerState::Connecting) panel.connecting(kShop);
        if (row.state == ServerState::Connected) panel.connected(kShop, {{"Entrance", false, 1}});
        if (row.state == ServerState::Reconnecting) panel.reconnecting(kShop, 2);
        if (row.state == ServerState::Refused) panel.refused(kShop, "Too Many Users");
        EXPECT_EQ(panel.find(kShop)->state, row.state) << row.step;
        EXPECT_EQ(panel.expand(kShop), row.connects) << row.step;
        // The expanded flag is set whatever expand returns.
        EXPECT_TRUE(panel.find(kShop)->expanded);
    }
    // A playback server never connects on expand, even though it is not connected.
    EXPECT_FALSE(panel.expand(kRecorder));
}

TEST(ServerPanelModel, ChildrenComeWithTheConnectionAndGoWithIt) {
    ServerPanelModel panel;
    panel.setServers(ServerKind::Live, {kDepot});
    panel.connected(kDepot, {{"Yard", false, 1}, {"4 Channel", true, 1}});
    EXPECT_EQ(panel.find(kDepot)->children.size(), 2u);
    EXPECT_EQ(ServerPanelModel::describe(*panel.find(kDepot)), "connected");
    // A refusal clears the children that came with the connection, and describe appends the
    // server's reason after "refused: ".
    panel.refused(kDepot, "Connected Failed");
    EXPECT_TRUE(panel.find(kDepot)->children.empty());
    EXPECT_EQ(ServerPanelModel::describe(*panel.find(kDepot)), "refused: Connected Failed");
    panel.reconnecting(kDepot, 3);
    EXPECT_EQ(ServerPanelModel::describe(*panel.find(kDepot)), "reconnecting: attempt 3");
    panel.disconnected(kDepot);
    EXPECT_EQ(ServerPanelModel::describe(*panel.find(kDepot)), "not connected");
}

TEST(ServerPanelModel, LabelsNameTheUser) {
    EXPECT_EQ(kShop.label(), "admin@10.0.0.5:17860");
    // With an empty user the label is just host:port, with no "@".
    EXPECT_EQ((ServerId{ServerKind::Live, "shop", "1", ""}).label(), "shop:1");
}

}  // namespace
}  // namespace ambro::workbench
