/*
 * Drives the Qt playback window against a fake playback server: its controls and tooltips, the
 * camera and day lists, choosing a day and file, playing, pausing, stopping, seeking with the
 * slider and exiting. It also checks the single message shown and how fast the window closes when
 * the opening or the stream fails. Tests wait by running the Qt event loop with processUntil until
 * a condition holds. A PlaybackMemory double checks what the window restores and keeps.
 * PictureView's placement rule is checked on its own.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <thread>

#include "platform/Deadline.h"
#include "playback/view/PictureView.h"
#include "playback/view/PlaybackDialog.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "tests/support/FakePlaybackSettings.h"
#include "tests/support/ProcessUntil.h"

namespace ambro::playback {
namespace {

using namespace std::chrono_literals;
using test::FakePlaybackScript;
using test::FakePlaybackServer;
using test::processUntil;


// The seventh time field is frames / 25, so 100 frames end at 08:30:04 and 200 at 08:30:08. Below
// 25 frames, integer division gives 08:30:00.
FakePlaybackScript filmScript(std::uint32_t frames = 25) {
    FakePlaybackScript script;
    script.file.payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    script.file.frameCount = frames;
    script.file.lastTime = {2024, 1, 5, 5, 8, 30, static_cast<std::uint16_t>(frames / 25), 0};
    return script;
}

class PlaybackDialogTest : public testing::Test {
protected:
    // Settings point at the fake server and the temporary folder. The message callback records
    // each text instead of showing it, so tests can compare what would have been shown. The window
    // comes back already shown.
    std::unique_ptr<PlaybackDialog> openWindow(const FakePlaybackServer& server) {
        auto dialog = std::make_unique<PlaybackDialog>(
            test::playbackSettingsFor(server, folder.path()),
            [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        dialog->show();
        return dialog;
    }
    // Opens the window, waits for the opening and chooses the first file of
    // 2024-01-05.
    std::unique_ptr<PlaybackDialog> windowWithFile(const FakePlaybackServer& server) {
        auto dialog = openWindow(server);
        EXPECT_TRUE(processUntil([&] { return dialog->cameraList()->count() > 0; }));
        QTreeWidgetItem* day = findDay(*dialog, "2024", "01", "05");
        EXPECT_TRUE(day);
        // ASSERT cannot be used in a function that returns a value, so each failure is an EXPECT
        // followed by an early return of the partly prepared window.
        if (!day) return dialog;
        // Emits the click signal directly instead of simulating a mouse click on the item's
        // position.
        emit dialog->dayTree()->itemClicked(day, 0);
        QTreeWidget* files = dialog->fileList();
        EXPECT_GT(files->topLevelItemCount(), 0);
        if (files->topLevelItemCount() == 0) return dialog;
        files->setCurrentItem(files->topLevelItem(0));
        emit files->itemClicked(files->topLevelItem(0), 0);
        return dialog;
    }
    // Expects the tree to have its root item. Walks root, year, month and day items and returns
    // the first day whose three texts all match, or null when none does.
    static QTreeWidgetItem* findDay(PlaybackDialog& dialog, const char* year, const char* month,
                                    const char* day) {
        QTreeWidgetItem* root = dialog.dayTree()->topLevelItem(0);
        for (int y = 0; y < root->childCount(); ++y) {
            QTreeWidgetItem* yearItem = root->child(y);
            for (int m = 0; m < yearItem->childCount(); ++m) {
                QTreeWidgetItem* monthItem = yearItem->child(m);
                for (int d = 0; d < monthItem->childCount(); ++d) {
                    QTreeWidgetItem* dayItem = monthItem->child(d);
                    if (yearItem->text(0) == year && monthItem->text(0) == month &&
                        dayItem->text(0) == day) {
                        return dayItem;
                    }
                }
            }
        }
        return nullptr;
    }

    // Where the frame requests jumped: the first index of each request that
    // does not go on from the one before.
    static std::vector<int> restartsOf(const FakePlaybackServer& server) {
        std::vector<int> restarts;
        int next = 0;
        for (const auto& request : server.frameRequests()) {
            if (request.empty()) continue;
            // Example: requests 0–9, 10–19, then 100–109 give {100}. A first request not starting
            // at 0 counts as a restart too. Empty requests are skipped and do not move next.
            if (request.front() != next) restarts.push_back(request.front());
            next = request.back() + 1;
        }
        return restarts;
    }

    // Per-test folder handed to the window's settings.
    test::TemporaryFolder folder;
    // Every text the window asked to show, in order. Tests expect it empty on success and exactly
    // one entry on failure.
    std::vector<std::string> messages;
};

TEST_F(PlaybackDialogTest, ShowsTheControlsOfTheWindow) {
    FakePlaybackServer server;
    auto dialog = openWindow(server);
    // Fixed texts and sizes are checked before the server has answered. The slider starts disabled
    // before any file is played.
    EXPECT_EQ(dialog->windowTitle(), "RPB");
    ASSERT_EQ(dialog->dayTree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->dayTree()->topLevelItem(0)->text(0), "Rpb Date");
    EXPECT_EQ(dialog->fileList()->headerItem()->text(0), "Time");
    EXPECT_EQ(dialog->fileList()->columnWidth(0), 160);
    EXPECT_EQ(dialog->timeText()->height(), 15);
    EXPECT_FALSE(dialog->slider()->isEnabled());
    const std::pair<QAction*, const char*> commands[] = {
        {dialog->playAction(), "Play Selected File"}, {dialog->pauseAction(), "Pause Play"},
        {dialog->stopAction(), "Stop Play File"},     {dialog->exitAction(), "Exit Rpb"},
        {dialog->snapshotAction(), "Snapshot"}};
    for (const auto& [action, tip] : commands) EXPECT_EQ(action->toolTip(), tip);
    EXPECT_TRUE(dialog->playAction()->isVisible());
    // Play and Pause take turns being visible: after Play only Pause shows, and after Pause only
    // Play shows again.
    EXPECT_FALSE(dialog->pauseAction()->isVisible());

    // The fake server's default cameras give two list entries, the second named Yard. Its
    // recording days include 2024-01-01 and 2024-01-05.
    ASSERT_TRUE(processUntil([&] { return dialog->cameraList()->count() == 2; }));
    EXPECT_EQ(dialog->cameraList()->itemText(1), "Yard");
    EXPECT_TRUE(findDay(*dialog, "2024", "01", "01"));
    EXPECT_TRUE(findDay(*dialog, "2024", "01", "05"));
}

TEST_F(PlaybackDialogTest, PlaysAFileFromTheServerAndStopsAndExitsPromptly) {
    FakePlaybackServer server(filmScript(100));
    auto dialog = windowWithFile(server);
    ASSERT_EQ(dialog->fileList()->topLevelItem(1)->text(0), "12:34:56DST");
    dialog->playAction()->trigger();
    EXPECT_TRUE(dialog->pauseAction()->isVisible());
    EXPECT_FALSE(dialog->playAction()->isVisible());
    // The day tree stays free: another day or file can be chosen at once.
    EXPECT_TRUE(dialog->dayTree()->isEnabled());
    // The slider's range is the file's frame count, 100 here.
    EXPECT_EQ(dialog->slider()->maximum(), 100);

    ASSERT_TRUE(processUntil([&] { return dialog->slider()->value() >= 30; }));
    EXPECT_TRUE(processUntil([&] { return dialog->pictureView()->drawnPictures() > 0; }));
    EXPECT_EQ(dialog->pictureView()->picture().width, 176);
    // 100 frames cover 08:30:00 to 08:30:04, so any frame shows a time starting 08:30:0, and only
    // that prefix is checked.
    EXPECT_TRUE(dialog->timeText()->text().startsWith("2024/01/05 08:30:0"))
        << dialog->timeText()->text().toStdString();

    // The day's files are opened one by one for their times, then closed.
    ASSERT_TRUE(processUntil([&] { return server.messagesOf(0, 1).size() == 2; }));
    // Stop must return within five seconds, leave no active player and reset the controls. It
    // closes the playing file, taking the close count from 2 to 3.
    const auto stopped = std::chrono::steady_clock::now();
    dialog->stopAction()->trigger();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_FALSE(dialog->player().active());
    EXPECT_TRUE(dialog->playAction()->isVisible());
    EXPECT_FALSE(dialog->slider()->isEnabled());
    EXPECT_TRUE(dialog->dayTree()->isEnabled());
    EXPECT_TRUE(dialog->timeText()->text().isEmpty());
    EXPECT_EQ(server.messagesOf(0, 1).size(), 3u);
    EXPECT_EQ(server.messagesOf(4, 0).size(), 2u);  // the work path again after Stop

    const auto exited = std::chrono::steady_clock::now();
    // Exit must hide the window within five seconds, and the client must disconnect from the
    // server. No message is shown on this path.
    dialog->exitAction()->trigger();
    EXPECT_LT(std::chrono::steady_clock::now() - exited, 5s);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(server.waitForClientGone());
    EXPECT_TRUE(messages.empty());
}

// A click on the slider's groove goes there, from the key frame before it.
TEST_F(PlaybackDialogTest, TheSliderGoesWhereItIsClickedAndPauseHoldsTheRequests) {
    FakePlaybackScript script = filmScript(200);
    // 200 frames with key frames at 0 and 100. A click at three quarters of the groove lands near
    // frame 150, so the restart is at key frame 100.
    script.file.keyFrames = {0, 100};
    FakePlaybackServer server(script);
    auto dialog = windowWithFile(server);
    dialog->playAction()->trigger();
    ASSERT_TRUE(processUntil([&] { return dialog->slider()->value() >= 2; }));
    QSlider* slider = dialog->slider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    ASSERT_TRUE(processUntil([&] { return restartsOf(server).size() == 1; }));
    EXPECT_EQ(restartsOf(server)[0], 100);
    // Playback goes on from the restart past frame 140.
    ASSERT_TRUE(processUntil([&] { return dialog->slider()->value() > 140; }));

    dialog->pauseAction()->trigger();
    EXPECT_TRUE(dialog->player().paused());
    EXPECT_TRUE(dialog->playAction()->isVisible());
    // What was asked for before the pause has reached the server by then.
    processUntil([] { return false; }, 300ms);
    const std::size_t requests = server.frameRequests().size();
    processUntil([] { return false; }, 300ms);
    EXPECT_EQ(server.frameRequests().size(), requests);
    // Resuming clears the paused state, and the window then exits while playing.
    dialog->playAction()->trigger();
    EXPECT_FALSE(dialog->player().paused());
    dialog->exitAction()->trigger();
}

TEST_F(PlaybackDialogTest, ExitReturnsPromptlyWhileTheServerIsSilent) {
    FakePlaybackScript script = filmScript();
    // An empty byte list where the first frames would be: the server takes the frame request and
    // sends nothing back.
    script.insteadOfFirstFrames = test::Bytes{};
    FakePlaybackServer server(script);
    auto dialog = windowWithFile(server);
    dialog->playAction()->trigger();
    // Waits until the first frame request has reached the server, so Exit happens while the window
    // waits for frames.
    ASSERT_TRUE(server.waitForMessages(0, 3, 1));
    const auto exited = std::chrono::steady_clock::now();
    dialog->exitAction()->trigger();
    EXPECT_LT(std::chrono::steady_clock::now() - exited, 5s);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlaybackDialogTest, AFailedOpeningShowsItsMessageAndCloses) {
    FakePlaybackScript script;
    // Version 4 is refused during the opening. The window shows one message and hides itself with
    // no user action.
    script.version = 4;
    FakePlaybackServer server(script);
    auto dialog = openWindow(server);
    ASSERT_TRUE(processUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Server Version Error"});
}

TEST_F(PlaybackDialogTest, ABrokenStreamShowsDisconnectedAndCloses) {
    FakePlaybackScript script = filmScript();
    // 69 zero bytes with the first set to 1: a 5-byte prefix and 64 bytes after it. The session
    // test also treats a first byte of 1 as a broken stream.
    test::Bytes broken(69, 0);
    broken[0] = 1;
    script.insteadOfFirstFrames = broken;
    FakePlaybackServer server(script);
    auto dialog = windowWithFile(server);
    dialog->playAction()->trigger();
    ASSERT_TRUE(processUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Disconnected"});
}

// A server that breaks off, falls silent or sends garbage at a step of the
// opening: the window says what failed and is gone within a second of it.
TEST_F(PlaybackDialogTest, AHostileServerEndsTheOpeningWithItsMessage) {
    using Key = FakePlaybackScript::Key;
    // The reply timeout is a shared setting. It is cut to 1 s so silent steps fail fast. The loop
    // uses only EXPECT checks, so the restore at the end is always reached.
    const auto saved = platform::replyTimeout();
    platform::setReplyTimeout(1s);
    test::Bytes garbage(80);
    // Fixed filler bytes (7, 36, 65, … taken modulo 256), so any failure repeats the same way.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(7 + 29 * i);
    // One prefix byte, a 32-bit length in bytes 1–4, then 64 zero bytes; only the length is set.
    test::Bytes huge(5 + 64, 0);
    huge[1] = huge[2] = huge[3] = huge[4] = 0xFF;  // a message of 4 GB
    struct Case {
        const char* name;
        std::function<void(FakePlaybackScript&)> fault;
        const char* message;
    };
    // Group and command pairs of the opening's work-path, log-in and camera messages, as the fake
    // server keys its faults.
    const Key workPath{4, 0}, login{4, 4}, camera{5, 17};
    const std::vector<Case> cases = {
        {"a close instead of the work path", [&](auto& s) { s.closeOn = {workPath}; },
         "Send WorkPath Error"},
        {"silence instead of the work path", [&](auto& s) { s.unanswered = {workPath}; },
         "Send WorkPath Error"},
        {"half the log-in reply, then a close", [&](auto& s) { s.truncateOn = {login}; },
         "Login Failed"},
        {"garbage instead of the log-in reply", [&](auto& s) { s.rawReplies[login] = garbage; },
         "Login Failed"},
        {"a camera reply of 4 GB", [&](auto& s) { s.rawReplies[camera] = huge; },
         "Open DB Failed"},
        {"silence instead of a camera", [&](auto& s) { s.unanswered = {camera}; },
         "Open DB Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        FakePlaybackScript script;
        c.fault(script);
        FakePlaybackServer server(script);
        auto dialog = openWindow(server);
        // Allows up to 8 s for the message, since a silent step must first run out the 1 s reply
        // timeout.
        EXPECT_TRUE(processUntil([&] { return !messages.empty(); }, 8s));
        const auto messageAt = std::chrono::steady_clock::now();
        // Once the message is shown, the window must be gone within a second. reset destroys the
        // window before the time is measured, so teardown counts too.
        EXPECT_TRUE(processUntil([&] { return !dialog->isVisible(); }, 1s));
        dialog.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - messageAt, 1s);
        // Each fault gives exactly one message, the one for the opening step it broke.
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    platform::setReplyTimeout(saved);
}

// targetRect keeps a 10-pixel margin. 176 is drawn at its own size and centred ((500−176)/2 = 162,
// (400−144)/2 = 128). 352 is doubled to 704×576 to fill 724−20. 720 is halved to 360×288. 320×240
// fits whichever side is tight. Any other width, or no room, gives an empty rectangle.
TEST(PictureView, DrawsEachPictureWidthByItsRule) {
    struct Case {
        const char* name;
        QSize area;
        int width, height;
        QRect target;
    };
    const Case cases[] = {
        {"320 in a wide area fills the height", {620, 260}, 320, 240, {(620 - 320) / 2, 10, 320, 240}},
        {"320 in a tall area fills the width", {340, 600}, 320, 240, {10, (600 - 240) / 2, 320, 240}},
        {"176 at its own size", {500, 400}, 176, 144, {162, 128, 176, 144}},
        {"352 fills the width", {724, 600}, 352, 288, {10, (600 - 576) / 2, 704, 576}},
        {"720 fields doubled fill the width", {380, 400}, 720, 576, {10, (400 - 288) / 2, 360, 288}},
        {"other widths are not drawn", {500, 400}, 160, 120, {}},
        {"no room", {20, 400}, 352, 288, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureView::targetRect(c.area, c.width, c.height), c.target) << c.name;
    }
}

}  // namespace
}  // namespace ambro::playback

namespace ambro::playback {
namespace {

// In-memory PlaybackMemory. recall gives the kept value, or nullopt for a name never kept; keep
// overwrites any earlier value. Tests seed and read values directly.
class RememberedPlayback : public PlaybackMemory {
public:
    std::optional<std::string> recall(const std::string& name) const override {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void keep(const std::string& name, const std::string& value) override { values[name] = value; }
    std::map<std::string, std::string> values;
};

// The window starts with the camera and speed the server was left with, and
// keeps what changes.
TEST_F(PlaybackDialogTest, RemembersCameraSpeedAndSplitterOfTheServer) {
    FakePlaybackServer server;
    RememberedPlayback memory;
    // Seeded with camera 3, stored speed 6 and splitter sizes 300 and 600.
    memory.values = {{"Camera", "3"}, {"Speed", "6"}, {"Splitter", "300,600"}};
    PlaybackDialog dialog(test::playbackSettingsFor(server, folder.path()), [](QWidget*, const QString&) {}, nullptr, &memory);
    dialog.show();
    ASSERT_TRUE(processUntil([&] { return dialog.cameraList()->count() == 2; }));
    EXPECT_EQ(dialog.cameraList()->currentText(), "Yard");
    EXPECT_EQ(dialog.session().cameraNumber(), 3);
    // Stored speed 6 is shown as 8x. One step slower is kept as 5.
    EXPECT_EQ(dialog.speedText()->text(), "Speed 8x");
    EXPECT_EQ(dialog.splitter()->sizes().front(), 300);

    dialog.pressKey(PlaybackKey::Slower);
    EXPECT_EQ(memory.values["Speed"], "5");
    // Choosing index 0 and emitting activated stores that entry's camera number, 1, not its index.
    dialog.cameraList()->setCurrentIndex(0);
    emit dialog.cameraList()->activated(0);
    EXPECT_EQ(memory.values["Camera"], "1");
    dialog.exitAction()->trigger();
}

// A drag that is let go, and one that is held still, both seek, each once.
TEST_F(PlaybackDialogTest, ADraggedSliderSeeksWhereItSettlesAndWhereItIsLetGo) {
    FakePlaybackScript script = filmScript(200);
    script.file.keyFrames = {0, 100};
    FakePlaybackServer server(script);
    auto dialog = windowWithFile(server);
    dialog->playAction()->trigger();
    ASSERT_TRUE(processUntil([&] { return dialog->slider()->value() >= 2; }));
    QSlider* slider = dialog->slider();

    // Held: the seek goes out before the button is let go, and not again after.
    slider->setSliderDown(true);
    slider->setSliderPosition(150);
    const auto seeks = [&] { return restartsOf(server).size(); };
    // While the slider is held at 150, the seek goes out. Letting go must not send a second one.
    ASSERT_TRUE(processUntil([&] { return seeks() == 1; }));
    slider->setSliderDown(false);
    processUntil([] { return false; }, 300ms);
    EXPECT_EQ(seeks(), 1u);

    // A fast drag: pressed, moved and let go at once.
    slider->setSliderDown(true);
    // Two moves and a release with no wait between them must give one seek, not one per move.
    slider->setSliderPosition(40);
    slider->setSliderPosition(60);
    slider->setSliderDown(false);
    ASSERT_TRUE(processUntil([&] { return seeks() == 2; }));
    // This wait checks that no late seek follows.
    processUntil([] { return false; }, 300ms);
    EXPECT_EQ(seeks(), 2u);
    dialog->exitAction()->trigger();
}

}  // namespace
}  // namespace ambro::playback
