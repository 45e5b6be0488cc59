/*
 * Tests the workbench window end to end, against a simulated installation that serves a
 * current-generation and an older-generation live server plus a playback recorder. The Workbench
 * helper stores those servers in in-memory saved lists, builds the window and waits for it to
 * become active. The tests then drive the window through its methods and key presses, and poll
 * with processUntil until pictures or states appear. KeptPlaybackWindows replaces the
 * session-window factory, so that a playback address opens a dialog the test can inspect. The
 * TileReconnect suite repeats the drop-and-return cases once for each generation by stopping and
 * restarting the simulated servers.
 */
#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "app/PasswordVault.h"
#include "app/Preferences.h"
#include "app/SavedServerList.h"
#include "app/SessionWindows.h"
#include "playback/view/PlaybackDialog.h"
#include "tools/sim/LocalTime.h"
#include "live/view/LiveToolbarStrip.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/MemoryKeyValueStore.h"
#include "tests/support/ProcessUntil.h"
#include "tests/support/Screenshot.h"
#include "workbench/AlarmsPanel.h"
#include "workbench/HelpOverlay.h"
#include "workbench/ServerPanel.h"
#include "workbench/TileWall.h"
#include "workbench/WorkbenchWindow.h"

namespace ambro::workbench {
namespace {

using namespace std::chrono_literals;

// The playback window the workbench opens, kept by the test and shown
// without a modal loop.
class KeptPlaybackWindows : public app::SessionWindowFactory {
public:
    // Only playback sessions get a window; any other kind returns null.
    std::unique_ptr<app::SessionWindow> create(app::SessionKind kind, const app::SessionParameters& parameters,
                                               QWidget*) override {
        if (kind != app::SessionKind::Playback) return nullptr;
        playback::PlaybackSettings settings = app::playbackSettingsOf(parameters);
        // The snapshot folder is named after the process id, so test processes running side by
        // side do not share one.
        settings.snapshotFolder = std::filesystem::temp_directory_path() /
                                  ("ambro-workbench-" + std::to_string(::getpid()));
        // Messages the dialog would show the user are collected instead, so a test can assert on
        // them. An empty list means nothing went wrong.
        dialog = std::make_unique<playback::PlaybackDialog>(
            settings, [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        // Shown holds only a reference: the dialog is owned by this factory and must outlive the
        // window returned here.
        return std::make_unique<Shown>(*dialog);
    }

    std::unique_ptr<playback::PlaybackDialog> dialog;
    std::vector<std::string> messages;

private:
    struct Shown : app::SessionWindow {
        explicit Shown(playback::PlaybackDialog& shown) : dialog(shown) {}
        // run shows the dialog and returns at once instead of entering a modal loop, so the test
        // keeps control.
        int run() override {
            dialog.show();
            return 0;
        }
        void startAt(int camera, const platform::DateTime& at) override { dialog.startAt(camera, at); }
        playback::PlaybackDialog& dialog;
    };
};

// A workbench whose saved "Live View" list holds both simulated servers,
// and its "Ambro Remote Play Back" list the simulated recorder.
class Workbench {
public:
    explicit Workbench(test::SimHarness& sim, app::SessionWindowFactory* factory = nullptr)
        : current_(entry(sim.currentPort())), older_(entry(sim.olderPort())) {
        // Each saved list is loaded from the shared in-memory store and then saved into it. A
        // second WorkbenchWindow built on the same stores sees the same servers.
        app::SavedServerList list(app::SessionKind::Live);
        list.load(lists);
        list.save(lists, older_);
        list.save(lists, current_);
        app::SavedServerList recorders(app::SessionKind::Playback);
        recorders.load(lists);
        recorders.save(lists, entry(sim.playbackPort()));
        // Without a factory, the NoSessionWindows member is used.
        window = std::make_unique<WorkbenchWindow>(lists, preferences, vault, factory ? *factory : windows);
        window->show();
        // The result of the wait is ignored. Key presses sent later still need the window to be
        // active.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
    }

    static app::ServerEntry entry(std::uint16_t port) {
        return {"127.0.0.1", std::to_string(port), "admin", "1234"};
    }
    // With view set, the address targets the server's multi-camera view instead of a single camera
    // numbered number.
    static AmbroUrl camera(std::uint16_t port, int number, bool view = false) {
        AmbroUrl url;
        url.user = "admin";
        url.host = "127.0.0.1";
        url.port = port;
        url.target = view ? UrlTarget::View : UrlTarget::Camera;
        url.number = number;
        return url;
    }
    static ServerId idOf(std::uint16_t port) {
        return {ServerKind::Live, "127.0.0.1", std::to_string(port), "admin"};
    }

    TileWall& wall() { return *window->wall(); }
    // Waits up to 15 s for more than two new pictures beyond the count at the call. For example,
    // with 10 shown before, it needs 13, so a tile that has stopped drawing fails.
    bool picturesIn(int tile) {
        const int before = wall().tile(tile)->picturesShown();
        return test::processUntil([&] { return wall().tile(tile)->picturesShown() > before + 2; }, 15s);
    }

    // Members are built in declaration order, and prefs uses preferences while vault uses secrets
    // and prefs. These lines must therefore stay in this order.
    test::MemoryKeyValueStore lists;
    test::MemoryKeyValueStore preferences;
    app::Preferences prefs{preferences};
    platform::SecretStore secrets;
    app::PasswordVault vault{secrets, prefs};
    app::NoSessionWindows windows;
    // window is declared after the stores it was built from, so it is destroyed before them.
    std::unique_ptr<WorkbenchWindow> window;

private:
    app::ServerEntry current_;
    app::ServerEntry older_;
};

TEST(WorkbenchWindow, BothGenerationsPlayInOneWallAndATileMaximisesAndBack) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->setWallLayout(WallLayout::TwoByTwo);
    bench.window->showInTile(0, Workbench::camera(sim.currentPort(), 1));
    bench.window->showInTile(1, Workbench::camera(sim.olderPort(), 2));
    bench.window->showInTile(2, Workbench::camera(sim.olderPort(), 1, true));
    // Tiles 0 and 1 play the two generations, and tile 2 plays the older server's view, which
    // reports the name "4 Channel".
    for (int tile : {0, 1, 2}) EXPECT_TRUE(bench.picturesIn(tile)) << "tile " << tile;
    EXPECT_EQ(bench.wall().tile(0)->session()->generation(), live::Generation::Current);
    EXPECT_EQ(bench.wall().tile(1)->session()->generation(), live::Generation::Older);
    EXPECT_EQ(bench.wall().tile(2)->state().cameraName(), "4 Channel");

    bench.wall().select(1);
    // Return toggles maximise on the selected tile. The other tiles are hidden, and the maximised
    // tile takes the whole wall rectangle.
    QTest::keyClick(&bench.wall(), Qt::Key_Return);
    EXPECT_EQ(bench.wall().maximised(), 1);
    EXPECT_FALSE(bench.wall().seen(0));
    EXPECT_EQ(bench.wall().tile(1)->geometry(), bench.wall().rect());
    const int hiddenBefore = bench.wall().tile(0)->picturesShown();
    EXPECT_TRUE(bench.picturesIn(1));
    // The hidden tile's picture count does not move while tile 1 draws, yet its session stays
    // Connected.
    EXPECT_EQ(bench.wall().tile(0)->picturesShown(), hiddenBefore);  // a hidden tile draws nothing
    EXPECT_EQ(bench.wall().tile(0)->state().phase(), TilePhase::Connected);  // and stays connected

    QTest::keyClick(&bench.wall(), Qt::Key_Return);
    EXPECT_FALSE(bench.wall().maximised());
    // A second Return restores the wall, and the hidden tile draws again.
    EXPECT_TRUE(bench.picturesIn(0));  // it comes back
}

TEST(WorkbenchWindow, ALayoutIsSavedAndRestoredInANewWindow) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->setWallLayout(WallLayout::OnePlusFive);
    bench.window->showInTile(0, Workbench::camera(sim.currentPort(), 3));
    bench.window->showInTile(4, Workbench::camera(sim.olderPort(), 4));
    // The layout is saved by name, and then the first window is changed. This way, anything the
    // second window shows can only come from the saved copy.
    bench.window->saveLayout("Shop and depot");
    bench.window->setWallLayout(WallLayout::One);
    bench.window->wall()->tile(0)->clear();

    // The second window shares the first one's stores, which is how it finds the saved layout.
    WorkbenchWindow second(bench.lists, bench.preferences, bench.vault, bench.windows);
    second.show();
    ASSERT_TRUE(second.openLayout("Shop and depot"));
    EXPECT_EQ(second.wall()->layout(), WallLayout::OnePlusFive);
    EXPECT_EQ(second.wall()->tile(0)->source(), Workbench::camera(sim.currentPort(), 3));
    EXPECT_EQ(second.wall()->tile(4)->source(), Workbench::camera(sim.olderPort(), 4));
    // Tile 1 had no source when saved, and it comes back empty.
    EXPECT_FALSE(second.wall()->tile(1)->source());
    EXPECT_TRUE(test::processUntil([&] { return second.wall()->tile(4)->picturesShown() > 0; }, 15s));
}

TEST(WorkbenchWindow, TheLastWallComesBackInANewWindow) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->setWallLayout(WallLayout::TwoByTwo);
    bench.window->showInTile(1, Workbench::camera(sim.currentPort(), 2));
    bench.window->showInTile(3, Workbench::camera(sim.olderPort(), 1, true));
    // Closing stores the current wall. Opening an empty command line in a new window brings it
    // back, tile by tile.
    bench.window->close();

    WorkbenchWindow second(bench.lists, bench.preferences, bench.vault, bench.windows);
    second.show();
    second.open(CommandLine{});
    EXPECT_EQ(second.wall()->layout(), WallLayout::TwoByTwo);
    EXPECT_FALSE(second.wall()->tile(0)->source());
    EXPECT_EQ(second.wall()->tile(1)->source(), Workbench::camera(sim.currentPort(), 2));
    EXPECT_EQ(second.wall()->tile(3)->source(), Workbench::camera(sim.olderPort(), 1, true));
    EXPECT_TRUE(test::processUntil([&] { return second.wall()->tile(1)->picturesShown() > 0; }, 15s));
}

// ambro --open ambro://admin@HOST:PORT/playback/camera/2?at=...: the
// recorder's window plays camera 2 from that moment.
TEST(WorkbenchWindow, APlaybackAddressPlaysItsCameraFromItsMoment) {
    test::SimHarness sim;
    KeptPlaybackWindows playbacks;
    Workbench bench(sim, &playbacks);
    // The days on which camera 1 recorded. The last day may be partial, so the second to last is
    // used, which the simulator recorded in full.
    const auto days = sim.installation().recordings().daysOf(1, sim::Clock::now());
    ASSERT_GE(days.size(), 2u);
    const std::uint32_t day = days[days.size() - 2];  // recorded all day
    char at[32];
    // The day is packed as year times 10000 plus month times 100 plus day. For example, 20261211
    // gives 2026, then 20261211 / 100 % 100 = 12, then 20261211 % 100 = 11.
    std::snprintf(at, sizeof at, "%04u-%02u-%02uT08:05:00", day / 10000, day / 100 % 100, day % 100);
    const auto url = parseAmbroUrl("ambro://admin@127.0.0.1:" + std::to_string(sim.playbackPort()) +
                                   "/playback/camera/2?at=" + at);
    ASSERT_TRUE(url.url) << url.error;
    bench.window->open(CommandLine{false, {*url.url}, std::nullopt, false, {}});

    // The simulated recorder records ten minutes of every hour.
    const playback::DayMs wanted = (8 * 60 + 5) * 60 * 1000;
    const auto position = [&] {
        return playbacks.dialog ? playbacks.dialog->player().position() : std::nullopt;
    };
    // The dialog exists only once the address has been opened. If no position arrives, the first
    // collected message is printed to explain why.
    ASSERT_TRUE(test::processUntil([&] { return position().has_value(); }, 15s))
        << (playbacks.messages.empty() ? "" : playbacks.messages.front());
    EXPECT_EQ(position()->day, day);
    // The player's position and the time stamped on the shown picture must each be within a second
    // of 08:05:00.
    EXPECT_LT(std::abs(position()->at - wanted), 1000) << position()->at;
    const auto shown = playbacks.dialog->player().pictureTime();
    ASSERT_TRUE(shown);
    EXPECT_LE(std::abs(shown->hour * 3600 + shown->minute * 60 + shown->second - (8 * 3600 + 5 * 60)), 1)
        << playbacks.dialog->timeText()->text().toStdString();
    EXPECT_EQ(playbacks.dialog->session().cameraNumber(), 2);
    // Camera 2 is the second entry, index 1, in the dialog's camera list.
    EXPECT_EQ(playbacks.dialog->cameraList()->currentIndex(), 1);
    EXPECT_TRUE(playbacks.messages.empty());

    // A camera the recorder does not have is told, not played.
    playbacks.dialog->startAt(64, platform::DateTime::fromFields(2026, 12, 12, 8, 30, 0));
    ASSERT_EQ(playbacks.messages.size(), 1u);
    EXPECT_NE(playbacks.messages.front().find("no camera 64"), std::string::npos);
    // The dialog is destroyed here, while the workbench and simulator still exist. Without this it
    // would outlive bench, which is declared after playbacks.
    playbacks.dialog.reset();
}

TEST(WorkbenchWindow, ATourStepsThroughItsCameras) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->setWallLayout(WallLayout::One);
    // The dwell is 2 seconds. Both steps name a camera and leave the layout empty, so the tour
    // changes only tile 0's source.
    const Tour tour{"Round", 2, {{Workbench::camera(sim.currentPort(), 1), {}},
                                 {Workbench::camera(sim.olderPort(), 2), {}}}};
    ASSERT_TRUE(bench.window->startTour(tour));
    EXPECT_EQ(bench.wall().tile(0)->source(), tour.steps[0].camera);
    // Ctrl+PgDown steps the tour by hand. The second press wraps back to the first step.
    QTest::keySequence(bench.window.get(), QKeySequence(QStringLiteral("Ctrl+PgDown")));
    EXPECT_EQ(bench.wall().tile(0)->source(), tour.steps[1].camera);
    QTest::keySequence(bench.window.get(), QKeySequence(QStringLiteral("Ctrl+PgDown")));
    EXPECT_EQ(bench.wall().tile(0)->source(), tour.steps[0].camera);
    // Ctrl+Shift+T stops the tour.
    QTest::keySequence(bench.window.get(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_FALSE(bench.window->tour().running());
}

TEST(WorkbenchWindow, ExpandingAServerListsItsCamerasAndAnAlarmIsShownAndAcknowledged) {
    test::SimHarness sim;
    Workbench bench(sim);
    const ServerId older = Workbench::idOf(sim.olderPort());
    bench.window->connectServer(older);
    // The panel reports Connected before its children may be filled in, so the wait requires both.
    ASSERT_TRUE(test::processUntil([&] {
        const PanelServer* server = bench.window->panelModel().find(older);
        return server && server->state == ServerState::Connected && !server->children.empty();
    }, 15s));
    const auto& children = bench.window->panelModel().find(older)->children;
    // At least one child of the older server is a multi-camera view.
    EXPECT_TRUE(std::any_of(children.begin(), children.end(), [](const ServerChild& c) { return c.view; }));
    const std::string gate = "Gate";
    const auto camera = std::find_if(children.begin(), children.end(),
                                     [&](const ServerChild& c) { return c.name == gate; });

    // What the server's input monitor reports: module 1, its first input.
    const auto time = platform::DateTime::fromFields(2026, 12, 12, 8, 30, 0);
    // The bit mask follows the comment above: bit 0 set means the first input of module 1.
    bench.window->alarmArrived(older, time, {0b1});
    QTabWidget* tabs = bench.window->sideTabs();
    // The tab title counts alarms that are not yet acknowledged.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(bench.window->alarmsPanel())), "Alarms (1)");
    ASSERT_EQ(bench.window->alarmsPanel()->list()->count(), 1);
    const AlarmEntry& entry = bench.window->alarms().entries().front();
    EXPECT_NE(entry.text().find("2026/12/12 08:30:00 (Module 01)"), std::string::npos);

    // The camera step runs only if a camera named Gate is listed and the alarm is linked to a
    // camera. The alarm's camera then replaces the selected tile's source.
    if (camera != children.end() && entry.camera) {
        EXPECT_TRUE(bench.window->showAlarmCamera(entry.id));
        EXPECT_EQ(bench.wall().selectedTile()->source()->number, camera->number);
    }
    bench.window->alarmsPanel()->list()->setCurrentRow(0);
    // Acknowledging the selected row removes the count from the tab title.
    bench.window->alarmsPanel()->acknowledgeButton()->click();
    EXPECT_EQ(tabs->tabText(tabs->indexOf(bench.window->alarmsPanel())), "Alarms");
    EXPECT_TRUE(bench.window->alarms().entries().front().acknowledged);
}

TEST(WorkbenchWindow, KeysSelectMoveAndChangeTheWall) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->activateWindow();
    bench.window->setWallLayout(WallLayout::ThreeByThree);
    // Rows run in order, each from where the previous one left the selection. A digit n selects
    // tile n minus 1. Arrows move as neighbour does on the current layout. Ctrl+2 switches to 2x2
    // and resets the selection to 0, while Ctrl+4 keeps tile 3 selected on 4x4.
    const struct { QKeySequence keys; int selected; WallLayout layout; } table[] = {
        {QKeySequence(Qt::Key_5), 4, WallLayout::ThreeByThree},
        {QKeySequence(Qt::Key_Right), 5, WallLayout::ThreeByThree},
        {QKeySequence(Qt::Key_Down), 8, WallLayout::ThreeByThree},
        {QKeySequence(Qt::Key_Up), 5, WallLayout::ThreeByThree},
        {QKeySequence(Qt::Key_Left), 4, WallLayout::ThreeByThree},
        {QKeySequence(QStringLiteral("Ctrl+2")), 0, WallLayout::TwoByTwo},
        {QKeySequence(Qt::Key_4), 3, WallLayout::TwoByTwo},
        {QKeySequence(QStringLiteral("Ctrl+4")), 3, WallLayout::FourByFour},
        {QKeySequence(Qt::Key_9), 8, WallLayout::FourByFour},
    };
    for (const auto& row : table) {
        QTest::keySequence(&bench.wall(), row.keys);
        EXPECT_EQ(bench.wall().selected(), row.selected) << row.keys.toString().toStdString();
        EXPECT_EQ(bench.wall().layout(), row.layout) << row.keys.toString().toStdString();
    }
    // F1 opens the help overlay, and Escape on the overlay closes it.
    QTest::keySequence(&bench.wall(), QKeySequence(QStringLiteral("F1")));
    EXPECT_TRUE(bench.window->helpOverlay()->isVisible());
    QTest::keyClick(bench.window->helpOverlay(), Qt::Key_Escape);
    EXPECT_FALSE(bench.window->helpOverlay()->isVisible());
    // F11 toggles wall-only mode, which hides the side tabs and shows them again on the second
    // press.
    QTest::keySequence(&bench.wall(), QKeySequence(QStringLiteral("F11")));
    EXPECT_TRUE(bench.window->wallOnly());
    EXPECT_FALSE(bench.window->sideTabs()->isVisible());
    QTest::keySequence(&bench.wall(), QKeySequence(QStringLiteral("F11")));
    EXPECT_FALSE(bench.window->wallOnly());
    EXPECT_TRUE(bench.window->sideTabs()->isVisible());
}

TEST(WorkbenchWindow, TheSystemsCommandsStayOnTheWindow) {
    test::SimHarness sim;
    Workbench bench(sim);
    EXPECT_EQ(bench.window->liveViewAction()->text(), "Live View");
    EXPECT_EQ(bench.window->playbackAction()->text(), "Ambro Remote Play Back");
    EXPECT_EQ(bench.window->commandAction(Command::LiveView), bench.window->liveViewAction());
    // A non-empty associatedObjects list means the action was added to at least one widget or
    // menu.
    EXPECT_FALSE(bench.window->liveViewAction()->associatedObjects().isEmpty());
    // Preferences... is in the menus, under the key the help lists.
    QAction* preferences = bench.window->commandAction(Command::Preferences);
    ASSERT_EQ(preferences, bench.window->preferencesAction());
    // Preferences is reached with Ctrl+, and is also placed on a widget or menu.
    EXPECT_EQ(preferences->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_FALSE(preferences->associatedObjects().isEmpty());
}

TEST(WorkbenchWindow, TooManyUsersIsShownOnTheTile) {
    // The simulator answers every login with its too-many-users fault, so the tile ends in that
    // phase with the matching hint.
    test::SimHarness sim({sim::FaultKind::TooManyUsers});
    Workbench bench(sim);
    bench.window->showInTile(0, Workbench::camera(sim.currentPort(), 1));
    ASSERT_TRUE(test::processUntil(
        [&] { return bench.wall().tile(0)->state().phase() == TilePhase::TooManyUsers; }, 15s));
    const QString description = bench.wall().tile(0)->accessibleDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("Too Many Users")));
    EXPECT_TRUE(description.contains(QStringLiteral("multi-camera view")));
}

// Every control a user can reach has a name a screen reader can say.
TEST(WorkbenchWindow, EveryControlHasAnAccessibleName) {
    test::SimHarness sim;
    Workbench bench(sim);
    bench.window->showInTile(0, Workbench::camera(sim.currentPort(), 1));
    bench.window->connectServer(Workbench::idOf(sim.olderPort()));
    // Waiting for the tile and the expanded server means the tile's own controls and the panel's
    // camera entries exist before the scan.
    ASSERT_TRUE(test::processUntil([&] { return bench.wall().tile(0)->ready(); }, 15s));
    std::vector<std::string> unnamed;
    for (QWidget* widget : bench.window->findChildren<QWidget*>()) {
        // A widget is skipped only if it takes no focus and is neither a button nor a tile.
        // Buttons and tiles are always checked.
        if (widget->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(widget) &&
            !qobject_cast<TileWidget*>(widget)) {
            continue;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face) continue;
        if (face->text(QAccessible::Name).trimmed().isEmpty()) {
            // Each unnamed widget is recorded by class name and object name, so the failure
            // message says which ones to name.
            unnamed.push_back(widget->metaObject()->className() + std::string(" ") +
                              widget->objectName().toStdString());
        }
    }
    std::string names;
    for (const std::string& name : unnamed) names += name + "; ";
    EXPECT_TRUE(unnamed.empty()) << names;
}


// A tile whose server goes away and comes back, on either generation.
class TileReconnect : public testing::TestWithParam<bool> {
protected:
    // The parameter true runs against the current-generation server, and false against the older
    // one.
    std::uint16_t port(test::SimHarness& sim) const {
        return GetParam() ? sim.currentPort() : sim.olderPort();
    }
    static TilePhase phaseOf(Workbench& bench) { return bench.wall().tile(0)->state().phase(); }
    static ServerState panelState(Workbench& bench, const ServerId& id) {
        const PanelServer* server = bench.window->panelModel().find(id);
        // A server missing from the panel counts as not connected.
        return server ? server->state : ServerState::NotConnected;
    }
    // Camera 3 in tile 0 with pictures, and its server expanded in the panel.
    static void watch(Workbench& bench, std::uint16_t port) {
        bench.window->setWallLayout(WallLayout::TwoByTwo);
        bench.window->showInTile(0, Workbench::camera(port, 3));
        bench.window->connectServer(Workbench::idOf(port));
        ASSERT_TRUE(bench.picturesIn(0));
        ASSERT_TRUE(test::processUntil(
            [&] { return panelState(bench, Workbench::idOf(port)) == ServerState::Connected; }, 15s));
    }
};

// The last picture stays, dimmed, under the live window's line; the panel
// shows the server reconnecting; once the server is back the tile is back
// on its camera with pictures, without a message.
TEST_P(TileReconnect, ATileComesBackOnItsCameraWhenItsServerIsBack) {
    test::SimHarness sim;
    Workbench bench(sim);
    const ServerId id = Workbench::idOf(port(sim));
    watch(bench, port(sim));
    TileWidget& tile = *bench.wall().tile(0);
    // This value is read before the drop and checked again after the return, to show the rebuilt
    // session has the same abilities.
    ASSERT_EQ(tile.session()->abilities().camera, 2);
    const std::string name = tile.state().cameraName();

    sim.stopServing();
    ASSERT_TRUE(test::processUntil([&] { return phaseOf(bench) == TilePhase::Reconnecting; }, 15s));
    // A rfind of 0 means the text starts with that prefix. The attempt number follows it.
    EXPECT_EQ(tile.state().text().rfind("Disconnect \u2014 Reconnecting (attempt ", 0), 0u)
        << tile.state().text();
    EXPECT_TRUE(tile.accessibleName().contains(QStringLiteral("reconnecting")));
    ASSERT_TRUE(test::processUntil([&] { return panelState(bench, id) == ServerState::Reconnecting; }, 15s));
    // Each generation writes its own screenshot file.
    test::screenshot(*bench.window, GetParam() ? "workbench-reconnecting.png" : "workbench-reconnecting-older.png");

    sim.serveAgain();
    // The wait is 30 s, to leave room for the reconnect back-off.
    ASSERT_TRUE(test::processUntil([&] { return tile.state().showsPicture(); }, 30s)) << tile.state().text();
    EXPECT_GE(tile.link()->reconnections(), 1);
    EXPECT_TRUE(bench.picturesIn(0));
    EXPECT_EQ(tile.session()->abilities().camera, 2);
    // After the return the tile is on the same camera with the same name, and at least one
    // reconnection is counted.
    EXPECT_EQ(tile.source(), Workbench::camera(port(sim), 3));
    EXPECT_EQ(tile.state().cameraName(), name);
    EXPECT_TRUE(test::processUntil([&] { return panelState(bench, id) == ServerState::Connected; }, 30s));
}

TEST_P(TileReconnect, ClosingTheWorkbenchOrCollapsingTheServerDuringTheBackOffIsPrompt) {
    test::SimHarness sim;
    Workbench bench(sim);
    const ServerId id = Workbench::idOf(port(sim));
    watch(bench, port(sim));
    sim.stopServing();
    ASSERT_TRUE(test::processUntil([&] {
        return phaseOf(bench) == TilePhase::Reconnecting && panelState(bench, id) == ServerState::Reconnecting;
    }, 15s));
    // Disconnecting the server while a back-off is pending, and then closing and destroying the
    // window, must each return within a second.
    auto start = std::chrono::steady_clock::now();
    bench.window->disconnectServer(id);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    start = std::chrono::steady_clock::now();
    bench.window->close();
    bench.window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Refused on the way back: the tile shows the server's answer and no try
// follows.
TEST_P(TileReconnect, ARefusedLogInOnTheWayBackIsFinal) {
    test::SimHarness sim;
    Workbench bench(sim);
    watch(bench, port(sim));
    TileWidget& tile = *bench.wall().tile(0);
    sim.stopServing();
    ASSERT_TRUE(test::processUntil([&] { return phaseOf(bench) == TilePhase::Reconnecting; }, 15s));
    // The servers come back with a fault that refuses the login.
    sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::RefusedLogin); });
    bench.wall().select(0);
    // F5 on the selected tile tries at once instead of waiting out the back-off.
    QTest::keyClick(&bench.wall(), Qt::Key_F5);  // the try at once
    ASSERT_TRUE(test::processUntil([&] {
        return phaseOf(bench) == TilePhase::Failed || phaseOf(bench) == TilePhase::Disconnected;
    }, 15s)) << tile.state().text();
    // The refusal stops the link, and the tile shows the system's own failure text.
    EXPECT_EQ(tile.link()->state().phase, platform::ConnectionState::Phase::Stopped);
    EXPECT_EQ(tile.state().text(), "Connected Failed");  // the system's message
    // Neither the wall's reconnect tick nor a direct reconnectNow adds a try after the refusal, so
    // the count stays the same.
    const int tries = tile.link()->reconnector().triesMade();
    bench.wall().reconnectTick();
    tile.reconnectNow();
    EXPECT_EQ(tile.link()->reconnector().triesMade(), tries);
}

// Reconnecting switched off: the tile ends with the system's words, as
// it always did.
TEST_P(TileReconnect, SwitchedOffADroppedTileEndsAsBefore) {
    test::SimHarness sim;
    Workbench bench(sim);
    // With automatic reconnecting off, a dropped tile goes to Disconnected and counts no
    // reconnections.
    bench.prefs.setReconnectAutomatically(false);
    watch(bench, port(sim));
    sim.stopServing();
    ASSERT_TRUE(test::processUntil([&] { return phaseOf(bench) == TilePhase::Disconnected; }, 15s))
        << bench.wall().tile(0)->state().text();
    EXPECT_EQ(bench.wall().tile(0)->state().text().rfind("Disconnect", 0), 0u);
    EXPECT_EQ(bench.wall().tile(0)->link()->reconnections(), 0);
}

// A picture with no successor for the stall time is dimmed with its age,
// while the session stays up; the next picture takes it away.
TEST_P(TileReconnect, AStoppedPictureShowsItsAgeAndTheNextTakesItAway) {
    test::SimHarness sim;
    Workbench bench(sim);
    watch(bench, port(sim));
    TileWidget& tile = *bench.wall().tile(0);
    // The offset is shared with the clock lambda, so changing it here moves the tile's clock
    // forward without waiting.
    auto ahead = std::make_shared<std::chrono::seconds>(0);
    tile.setClock([ahead] { return std::chrono::steady_clock::now() + *ahead; });
    // Pictures are arriving, so the tile has no age text yet.
    EXPECT_FALSE(tile.ageText());
    *ahead = 3s;  // as if no picture had come for three seconds
    ASSERT_TRUE(tile.ageText());
    EXPECT_EQ(tile.ageText()->rfind("No picture since ", 0), 0u) << *tile.ageText();
    test::screenshot(*bench.window, GetParam() ? "workbench-stalled.png" : "workbench-stalled-older.png");
    // The next real picture removes the age text, and the session is still Connected.
    ASSERT_TRUE(test::processUntil([&] { return !tile.ageText(); }, 10s));
    EXPECT_EQ(tile.state().phase(), TilePhase::Connected);
}

// The name generator gives the instances the suffixes Current and Older.
INSTANTIATE_TEST_SUITE_P(Generations, TileReconnect, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Current" : "Older"; });

}  // namespace
}  // namespace ambro::workbench
