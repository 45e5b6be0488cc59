// The live window against a simulated installation that drops its sessions
// or goes away for a while: it stays, comes back where it was, and shows the
// age of a picture that stopped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "live/view/LivePictureWidget.h"
#include "live/view/LiveViewDialog.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/Screenshot.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;
using Phase = platform::ConnectionState::Phase;

// Tests the live window against a simulator that drops sessions, stops serving, or is left while
// the window is reconnecting; each test runs for both server generations. openWindow builds and
// shows the dialog and records each message it would show in messages, which must outlive the
// dialog. waitFor polls a condition while Qt events run, so the window can change state between
// polls.
std::unique_ptr<live::LiveViewDialog> openWindow(std::uint16_t port, bool reconnect,
                                                 std::vector<QString>& messages) {
    live::LiveSessionSettings settings;
    settings.endpoint = {"127.0.0.1", std::to_string(port)};
    settings.userName = "admin";
    settings.password = "1234";
    settings.snapshotFolder = std::filesystem::temp_directory_path();
    live::LiveViewOptions options;
    options.reconnect = reconnect;
    auto dialog = std::make_unique<live::LiveViewDialog>(
        settings, [&messages](QWidget*, const QString& text) { messages.push_back(text); }, nullptr,
        options);
    dialog->show();
    return dialog;
}

// Checks done before the deadline, so a condition already met returns true at once. QTest::qWait
// handles events for 20 ms between checks; without it the window would never update. Returns false
// once the limit has passed.
bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

class LiveWindowReconnect : public testing::TestWithParam<bool> {
protected:
    // The parameter picks the current-generation port when true and the older one when false.
    std::uint16_t port(SimHarness& sim) const {
        return GetParam() ? sim.currentPort() : sim.olderPort();
    }
};

TEST_P(LiveWindowReconnect, DroppedSessionComesBackInTheSameCell) {
    SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(2500ms); });
    std::vector<QString> messages;
    auto dialog = openWindow(port(sim), true, messages);
    auto* picture = dialog->pictureWidget();
    // The window's cell position is read only after pictures were painted, then compared once the
    // dropped session is back.
    ASSERT_TRUE(waitFor(10s, [&] { return picture->picturesPainted() > 5; }));
    const int position = dialog->navigator().position();
    ASSERT_TRUE(waitFor(10s, [&] { return picture->connectionLine().has_value(); }));
    // rfind with position 0 checks that the line begins with "Disconnect".
    EXPECT_EQ(picture->connectionLine()->rfind("Disconnect", 0), 0u) << *picture->connectionLine();
    EXPECT_TRUE(picture->connectionBanner().reconnectButton()->isVisible());
    screenshot(*dialog, "live-reconnecting.png");
    ASSERT_TRUE(waitFor(10s, [&] { return dialog->link().reconnections() >= 1; }));
    const int painted = picture->picturesPainted();
    // Five more pictures after the reconnection show the stream resumed, and then the banner and
    // its button must be gone.
    ASSERT_TRUE(waitFor(10s, [&] { return picture->picturesPainted() > painted + 5; }));
    EXPECT_FALSE(picture->connectionLine());
    EXPECT_FALSE(picture->connectionBanner().reconnectButton()->isVisible());
    EXPECT_EQ(dialog->navigator().position(), position);
    EXPECT_TRUE(dialog->isVisible());
    // No message was shown, because the window reconnects instead of closing.
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(dialog->pictureWidget()->bottomRow().timeText().isEmpty());
}

TEST_P(LiveWindowReconnect, StoppedStreamShowsItsAgeAndResumingRemovesIt) {
    SimHarness sim;
    std::vector<QString> messages;
    auto dialog = openWindow(port(sim), true, messages);
    auto* picture = dialog->pictureWidget();
    ASSERT_TRUE(waitFor(10s, [&] { return picture->picturesPainted() > 5; }));
    EXPECT_FALSE(picture->ageText());
    sim.stopServing();
    // Once the server stops, an age line beginning "No picture since " must appear within 5 s.
    ASSERT_TRUE(waitFor(5s, [&] { return picture->ageText().has_value(); }));
    EXPECT_EQ(picture->ageText()->rfind("No picture since ", 0), 0u);
    QTest::qWait(800);
    screenshot(*dialog, "live-stalled.png");
    QTest::qWait(2200);  // down for 3 s
    sim.serveAgain();
    ASSERT_TRUE(waitFor(10s, [&] { return !picture->ageText(); }));
    EXPECT_TRUE(messages.empty());
}

// With reconnect off, a drop after 1.5 s must bring the disconnect message and close the window
// within 2 s, with no reconnection tried.
TEST_P(LiveWindowReconnect, SwitchedOffTheWindowClosesWithTheMessageAsAlways) {
    SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(1500ms); });
    std::vector<QString> messages;
    auto dialog = openWindow(port(sim), false, messages);
    ASSERT_TRUE(waitFor(10s, [&] { return !messages.empty(); }));
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Disconnect")));
    EXPECT_TRUE(waitFor(2s, [&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->link().reconnections(), 0);
}

TEST_P(LiveWindowReconnect, CloseDuringTheBackOffReturnsWithinOneSecond) {
    SimHarness sim;
    std::vector<QString> messages;
    auto dialog = openWindow(port(sim), true, messages);
    ASSERT_TRUE(waitFor(10s, [&] { return dialog->pictureWidget()->picturesPainted() > 2; }));
    sim.stopServing();
    ASSERT_TRUE(waitFor(10s, [&] { return dialog->link().state().phase == Phase::Reconnecting; }));
    // The line's button makes the next try at once.
    const int tries = dialog->link().reconnector().triesMade();
    // The banner's button must make exactly one more try at once, without waiting out the
    // back-off.
    QTest::mouseClick(dialog->pictureWidget()->connectionBanner().reconnectButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->link().reconnector().triesMade(), tries + 1);
    ASSERT_TRUE(waitFor(10s, [&] { return dialog->link().state().phase == Phase::Reconnecting; }));
    const auto start = std::chrono::steady_clock::now();
    // Rejecting and destroying the dialog while it waits to reconnect must finish in under a
    // second.
    dialog->reject();
    dialog.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

INSTANTIATE_TEST_SUITE_P(Generations, LiveWindowReconnect, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Current" : "Older"; });

}  // namespace
}  // namespace ambro::test
