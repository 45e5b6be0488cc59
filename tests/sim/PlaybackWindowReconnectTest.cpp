// The playback window against a simulated installation that drops its
// session, restarts, or refuses us when we come back: it stays, comes back
// to the same camera, day, file and picture, and ends only on a refusal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <thread>

#include "playback/view/PictureView.h"
#include "playback/view/PlaybackDialog.h"
#include "tests/sim/SimHarness.h"
#include "tests/sim/SimSettings.h"
#include "tests/support/ProcessUntil.h"
#include "tests/support/Screenshot.h"
#include "tools/sim/LocalTime.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;
using Phase = platform::ConnectionState::Phase;

// Hands the condition and timeout to processUntil. The tests also pass a condition that is never
// true, and ignore the result, to wait out the whole timeout as a pause.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    return processUntil(condition, timeout);
}

// Finds the tree item for a YYYYMMDD day by going down one level per text: the year (day / 10000),
// then the month (day / 100 % 100) and the day of the month (day % 100), both padded to two digits
// so 3 reads "03". The result is null as soon as one level has no child with that text.
QTreeWidgetItem* dayItem(playback::PlaybackDialog& dialog, std::uint32_t day) {
    const QString wanted[] = {QString::number(day / 10000),
                              QStringLiteral("%1").arg(day / 100 % 100, 2, 10, QChar('0')),
                              QStringLiteral("%1").arg(day % 100, 2, 10, QChar('0'))};
    // The walk starts at the first top-level item, whose children are the years.
    QTreeWidgetItem* item = dialog.dayTree()->topLevelItem(0);
    for (const QString& text : wanted) {
        QTreeWidgetItem* next = nullptr;
        // The `!next` test stops at the first matching child. Once a level has failed, `item` is
        // null, so the later levels do nothing and null comes back.
        for (int i = 0; item && i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == text) next = item->child(i);
        }
        item = next;
    }
    return item;
}

// Each test gets its own simulated installation. The window is built by open(), the texts it would
// show to the user are collected in messages, and play() remembers the day it chose in day.
class PlaybackWindowReconnect : public testing::Test {
protected:
    // The flag goes into PlaybackViewOptions and switches reconnection on or off. The callback
    // records each message instead of showing it, so a test can check that the window gave up and
    // what it said.
    void open(bool reconnect) {
        dialog = std::make_unique<playback::PlaybackDialog>(
            playbackSettingsFor(sim), [this](QWidget*, const QString& text) { messages.push_back(text); }, nullptr,
            nullptr, playback::PlaybackViewOptions{reconnect});
        dialog->resize(640, 560);
        dialog->show();
    }

    // Camera 2, a day recorded from end to end (the oldest unless told),
    // its 08:00 file, playing.
    void play(bool lastFullDay = true) {
        // Index 1 is chosen below, so the test waits until the camera list has more than two
        // entries.
        ASSERT_TRUE(waitUntil([&] { return dialog->cameraList()->count() > 2; }));
        dialog->cameraList()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which QComboBox sends only on a user's choice.
        // The signal is emitted by hand so the window reacts as it would to a click.
        emit dialog->cameraList()->activated(1);
        const auto days = sim.installation().recordings().daysOf(1, sim::Clock::now());
        ASSERT_GE(days.size(), 2u);
        // With the default, the day before the last listed one is taken. play(false) takes the
        // first listed day instead. The assertion above makes sure both exist.
        day = lastFullDay ? days[days.size() - 2] : days.front();
        QTreeWidgetItem* item = dayItem(*dialog, day);
        ASSERT_TRUE(item);
        // Emitting itemClicked makes the window load that day's files into the file list.
        emit dialog->dayTree()->itemClicked(item, 0);
        // Row 8 is expected to hold the 08:00:00 file; the assertion below stops the test if it
        // does not.
        QTreeWidgetItem* row = dialog->fileList()->topLevelItem(8);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->text(0), "08:00:00");
        dialog->fileList()->setCurrentItem(row);
        dialog->playAction()->trigger();
        ASSERT_TRUE(picturesAfter(0));
    }

    // The count of drawn pictures is taken before the event, so only more than five new pictures
    // within 10 s make this true.
    bool picturesAfter(int seen) {
        return waitUntil([&] { return dialog->pictureView()->drawnPictures() > seen + 5; });
    }
    // The connection line is taken as the sign of reconnection: the tests expect it to appear
    // after a drop and to be cleared once the session is back.
    bool reconnecting() { return dialog->pictureView()->connectionLine().has_value(); }

    SimHarness sim;
    std::unique_ptr<playback::PlaybackDialog> dialog;
    std::vector<QString> messages;
    // Zero until play() sets it to the YYYYMMDD day it chose.
    std::uint32_t day = 0;
};

// Dropped while playing or paused: the same camera, day and file, at the
// picture shown last, paused again or playing on.
TEST_F(PlaybackWindowReconnect, DroppedSessionComesBackToTheSamePicture) {
    open(true);
    // Both rounds run on one window: first paused, then playing. The second round starts from the
    // place the first round came back to.
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        // After the paused round the player is still active but paused, so the play action resumes
        // it instead of starting again.
        if (dialog->player().active()) {
            dialog->playAction()->trigger();  // on again after the paused round
        } else {
            ASSERT_NO_FATAL_FAILURE(play());
        }
        if (paused) {
            dialog->pauseAction()->trigger();
            (void)waitUntil([] { return false; }, 300ms);  // what was on its way has come
        }
        // The position and the time text from before the drop are what the window must come back
        // to.
        const auto before = dialog->player().position();
        const QString time = dialog->timeText()->text();
        ASSERT_TRUE(before);
        // The count is read before the drop, so one more reconnection can be told apart from
        // earlier ones.
        const int tries = dialog->link().reconnections();
        // Restarting the simulated server drops the window's session. The waits below then require
        // the connection line to appear, and to go away only after the reconnection count has
        // risen.
        sim.serveAgain();
        ASSERT_TRUE(waitUntil([&] { return reconnecting(); }));
        ASSERT_TRUE(waitUntil([&] { return dialog->link().reconnections() > tries && !reconnecting(); }));
        // Paused, the position must be exactly the same. Playing, it must be later but less than
        // 10000 ms later. For example, from 29000000 anything from 29000001 to 29009999 passes.
        ASSERT_TRUE(waitUntil([&] {
            const auto at = dialog->player().position();
            return at && (paused ? at->at == before->at
                                 : at->at > before->at && at->at < before->at + 10000);
        })) << "was at " << before->at;
        EXPECT_EQ(dialog->player().paused(), paused);
        EXPECT_EQ(dialog->cameraList()->currentIndex(), 1);
        EXPECT_EQ(dialog->player().position()->day, day);
        EXPECT_EQ(dialog->fileList()->currentItem()->text(0), "08:00:00");
        if (paused) {
            // The time text is compared only when paused, since playing moves it on.
            EXPECT_EQ(dialog->timeText()->text(), time);
        }
        // Still the window's own choices and controls.
        EXPECT_TRUE(dialog->cameraList()->isEnabled());
        // An empty note means nothing was reported missing after the restart; the last test in
        // this file shows a note when something is gone.
        EXPECT_TRUE(dialog->noteText()->text().isEmpty());
    }
    // No message at all means the window never gave up during either drop.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PlaybackWindowReconnect, ServerRestartedAfterThreeSecondsIsBackWithPictures) {
    open(true);
    ASSERT_NO_FATAL_FAILURE(play());
    // With the server left down, every try fails, so the window stays in its reconnecting state.
    sim.stopServing();
    ASSERT_TRUE(waitUntil([&] { return reconnecting(); }));
    // rfind with position 0 returning 0 is a starts-with check: the first failure after a drop
    // reads "Disconnected" and counts attempt 1.
    EXPECT_EQ(dialog->pictureView()->connectionLine()->rfind("Disconnected \u2014 Reconnecting (attempt 1", 0), 0u)
        << *dialog->pictureView()->connectionLine();
    QPushButton* button = dialog->pictureView()->connectionBanner().reconnectButton();
    EXPECT_TRUE(button->isVisible());
    // Nothing is played or chosen meanwhile: the place stays to come back to.
    EXPECT_FALSE(dialog->stopAction()->isEnabled());
    EXPECT_FALSE(dialog->cameraList()->isEnabled());
    screenshot(*dialog, "playback-reconnecting.png");
    (void)waitUntil([] { return false; }, 3s);  // down for 3 s
    sim.serveAgain();
    // "Reconnect Now" makes the waiting try at once.
    ASSERT_TRUE(waitUntil([&] { return dialog->link().reconnector().untilNextTry().has_value(); }));
    const int tries = dialog->link().reconnections();
    button->click();
    // This is checked right after the click with no wait, so the try must be counted within the
    // click itself.
    EXPECT_EQ(dialog->link().reconnections(), tries + 1);
    // Counting starts after the click, so only pictures from the new session satisfy the next
    // wait.
    const int seen = dialog->pictureView()->drawnPictures();
    EXPECT_TRUE(picturesAfter(seen));
    EXPECT_FALSE(reconnecting());
    screenshot(*dialog, "playback-back.png");
    EXPECT_EQ(dialog->link().state().phase, Phase::Connected);
    EXPECT_TRUE(messages.empty());
}

// A server down when the window opens is waited for like one that went.
TEST_F(PlaybackWindowReconnect, ServerDownAtTheStartIsWaitedFor) {
    // The server is stopped before the window opens, so the very first connect fails.
    sim.stopServing();
    open(true);
    ASSERT_TRUE(waitUntil([&] { return reconnecting(); }));
    // A first connect that fails is reported as "Connect Failed", not as "Disconnected".
    EXPECT_EQ(dialog->pictureView()->connectionLine()->rfind("Connect Failed \u2014 Reconnecting", 0), 0u)
        << *dialog->pictureView()->connectionLine();
    sim.serveAgain();
    // The window's action does the same as the banner button and skips the rest of the back-off.
    dialog->reconnectNowAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialog->loggedIn() && dialog->cameraList()->count() > 2; }));
    EXPECT_FALSE(reconnecting());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlaybackWindowReconnect, RefusedLogInOnTheSecondTryStopsWithItsMessage) {
    open(true);
    // The first log-in succeeds. The restart below adds a refusal, so only the log-in made when
    // reconnecting is refused.
    ASSERT_TRUE(waitUntil([&] { return dialog->loggedIn(); }));
    sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::RefusedLogin); });
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }, 15s));
    ASSERT_EQ(messages.size(), 1u);
    // Exactly one message, and only the refusal's text, is passed to the callback.
    EXPECT_EQ(messages[0], "Login Failed");
    // The callback only records the message; the window then closes by itself.
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }, 2s));
    const int tries = dialog->link().reconnector().triesMade();
    // A single try is made: the refusal ends reconnection instead of starting another back-off.
    EXPECT_EQ(tries, 1);
    (void)waitUntil([] { return false; }, 2500ms);
    // After another 2.5 s with no new try, the refusal is shown to be final.
    EXPECT_EQ(dialog->link().reconnector().triesMade(), tries);
}

// What is gone after the restart is said in the status line; the window
// stays with the camera.
TEST_F(PlaybackWindowReconnect, WhatIsGoneAfterARestartIsSaid) {
    // Each case names what disappears, the change applied to the restarted server, and the start
    // of the note the window must show.
    struct Case {
        const char* name;
        std::function<void(sim::SimOptions&)> change;
        const char* note;
    };
    // One recorded day and one camera are the restarts after which the day played, or camera 2, is
    // expected to be gone.
    const Case cases[] = {
        {"the day", [](sim::SimOptions& options) { options.recordingDays = 1; }, "No recordings on "},
        {"the camera", [](sim::SimOptions& options) { options.cameras = 1; },
         "Camera 2 is no longer on the server"},
    };
    open(true);
    for (const Case& gone : cases) {
        SCOPED_TRACE(gone.name);
        // Each round starts logged in and settled; in the second round this also waits out the
        // restore made at the end of the first.
        ASSERT_TRUE(waitUntil([&] { return dialog->loggedIn() && !reconnecting(); }));
        // play(false) plays the first listed day, which is the one the one-day restart is expected
        // to lose.
        ASSERT_NO_FATAL_FAILURE(play(false));
        sim.serveAgain(gone.change);
        ASSERT_TRUE(waitUntil([&] { return reconnecting(); }));
        // The note is filled in asynchronously after the reconnection, so the test waits for it
        // before comparing.
        ASSERT_TRUE(waitUntil([&] { return !dialog->noteText()->text().isEmpty(); }));
        EXPECT_TRUE(dialog->noteText()->text().startsWith(QString::fromLatin1(gone.note)))
            << dialog->noteText()->text().toStdString();
        // The player stops, but the window stays open and sends no message.
        EXPECT_FALSE(dialog->player().active());
        EXPECT_TRUE(dialog->isVisible());
        // As it was, for the next case.
        sim.serveAgain([](sim::SimOptions& options) { options.recordingDays = 3; options.cameras = 8; });
        ASSERT_TRUE(waitUntil([&] { return reconnecting(); }));
        // More than two cameras must be listed again, since the next round's play() chooses index
        // 1.
        ASSERT_TRUE(waitUntil([&] { return dialog->cameraList()->count() > 2 && !reconnecting(); }));
    }
    EXPECT_TRUE(messages.empty());
}

// During the back-off, during a try that the server does not answer, and
// during the first connect: each close returns at once.
TEST_F(PlaybackWindowReconnect, CloseReturnsWithinOneSecondWhateverIsUnderWay) {
    // The Silence fault gives a server that accepts the connection but does not answer.
    const auto silent = [](sim::SimOptions& options) { options.faults.add(sim::FaultKind::Silence); };
    for (const char* moment : {"back-off", "try", "first connect"}) {
        SCOPED_TRACE(moment);
        const std::string name = moment;
        // Each round first clears the faults, so the silence added in the "try" round does not
        // carry over. Only the "first connect" round starts with a silent server.
        sim.serveAgain([&](sim::SimOptions& options) {
            options.faults = {};
            if (name == "first connect") silent(options);
        });
        open(true);
        // Back-off: logged in, then the server stops, and the test waits until the next try is
        // scheduled.
        if (name == "back-off") {
            ASSERT_TRUE(waitUntil([&] { return dialog->loggedIn(); }));
            sim.stopServing();
            ASSERT_TRUE(waitUntil([&] { return dialog->link().reconnector().untilNextTry().has_value(); }));
        } else if (name == "try") {
            ASSERT_TRUE(waitUntil([&] { return dialog->loggedIn(); }));
            sim.serveAgain(silent);
            ASSERT_TRUE(waitUntil([&] { return dialog->link().reconnections() >= 1; }));
        } else {
            (void)waitUntil([] { return false; }, 100ms);  // the opening waits for the silent server
        }
        // Both reject() and the dialog's destruction fall inside the timed span, which must stay
        // under one second.
        const auto start = std::chrono::steady_clock::now();
        dialog->reject();
        dialog.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

TEST_F(PlaybackWindowReconnect, SwitchedOffTheWindowClosesWithTheMessageAsAlways) {
    // Reconnection is switched off for this window.
    open(false);
    ASSERT_NO_FATAL_FAILURE(play());
    sim.serveAgain();
    // Without reconnection, the drop is reported as "Disconnected" and the window closes. It never
    // enters the reconnecting state, and no reconnection is counted.
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0], "Disconnected");
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }, 2s));
    EXPECT_FALSE(reconnecting());
    EXPECT_EQ(dialog->link().reconnections(), 0);
}

}  // namespace
}  // namespace ambro::test
