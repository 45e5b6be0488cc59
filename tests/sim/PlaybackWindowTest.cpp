// The client's playback window, offscreen, against the simulated
// installation: the opening, a day, a file, playing and seeking.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <thread>

#include <QTest>

#include "playback/view/PictureView.h"
#include "playback/view/PlaybackDialog.h"
#include "playback/view/TimelineWidget.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/ProcessUntil.h"
#include "tools/sim/LocalTime.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;

// The simulator's first pictures may take longer than a fake's.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    // Hands over to processUntil. A condition that is never true, with the result ignored, serves
    // as a pause of the given length.
    return processUntil(condition, timeout);
}

// The day item of the tree for a YYYYMMDD day.
QTreeWidgetItem* dayItem(playback::PlaybackDialog& dialog, std::uint32_t day) {
    // The YYYYMMDD day is split into a year text (day / 10000) and month and day texts (day / 100
    // % 100 and day % 100), padded to two digits so 7 reads "07".
    const QString year = QString::number(day / 10000);
    const QString month = QString("%1").arg(day / 100 % 100, 2, 10, QChar('0'));
    const QString date = QString("%1").arg(day % 100, 2, 10, QChar('0'));
    // The year, month and day loops run only under a parent whose text matches, because each inner
    // loop's condition tests that text first. The first match is returned; a null root or no match
    // gives nullptr.
    QTreeWidgetItem* root = dialog.dayTree()->topLevelItem(0);
    for (int y = 0; root && y < root->childCount(); ++y) {
        QTreeWidgetItem* yearItem = root->child(y);
        for (int m = 0; yearItem->text(0) == year && m < yearItem->childCount(); ++m) {
            QTreeWidgetItem* monthItem = yearItem->child(m);
            for (int d = 0; monthItem->text(0) == month && d < monthItem->childCount(); ++d) {
                if (monthItem->child(d)->text(0) == date) return monthItem->child(d);
            }
        }
    }
    return nullptr;
}

class PlaybackWindow : public testing::Test {
protected:
    // Connects to the simulator's playback port on the loopback address. The snapshot folder is
    // created before the window, so the S key has a place to write to.
    void SetUp() override {
        playback::PlaybackSettings settings;
        settings.host = "127.0.0.1";
        settings.port = std::to_string(sim.playbackPort());
        settings.user = "admin";
        settings.password = "1234";
        std::filesystem::create_directories(folder);
        settings.snapshotFolder = folder;
        dialog = std::make_unique<playback::PlaybackDialog>(
            settings,
            [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        dialog->resize(640, 560);
        dialog->show();
    }
    // The window goes first, then the folder together with any snapshots saved in it.
    void TearDown() override {
        dialog.reset();
        std::filesystem::remove_all(folder);
    }

    // The process id in the name keeps test processes that run at the same time from sharing a
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ambro-sim-window-" + std::to_string(::getpid()));
    SimHarness sim;
    std::unique_ptr<playback::PlaybackDialog> dialog;
    std::vector<std::string> messages;
};

TEST_F(PlaybackWindow, PlaysARecordedFileAndSeeksInIt) {
    const auto& cameras = sim.installation().cameras();
    // Every simulated camera must be listed, and the first entry must carry camera 0's name.
    ASSERT_TRUE(waitUntil([&] { return dialog->cameraList()->count() == cameras.count(); }));
    EXPECT_EQ(dialog->cameraList()->itemText(0).toStdString(), cameras.camera(0).name);

    const std::uint32_t day = sim.installation().recordings().daysOf(0, sim::Clock::now()).front();
    QTreeWidgetItem* item = dayItem(*dialog, day);
    ASSERT_TRUE(item);
    emit dialog->dayTree()->itemClicked(item, 0);
    QTreeWidget* files = dialog->fileList();
    // The day is expected to hold 24 files, one per hour, so index 8 is the 08:00:00 file.
    ASSERT_EQ(files->topLevelItemCount(), 24);
    QTreeWidgetItem* morning = files->topLevelItem(8);
    EXPECT_EQ(morning->text(0), "08:00:00");
    files->setCurrentItem(morning);
    // Both the current item and a click are given, as a user's click would give both.
    emit files->itemClicked(morning, 0);

    dialog->playAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialog->pictureView()->drawnPictures() > 5; }));
    // 352 is the width the simulated recordings are expected to have.
    EXPECT_EQ(dialog->pictureView()->picture().width, 352);
    // The expected text is the day as YYYY/MM/DD followed by "08:00:0", so any time in the file's
    // first ten seconds matches.
    const QString date = QString("%1/%2/%3 08:00:0")
                             .arg(day / 10000)
                             .arg(day / 100 % 100, 2, 10, QChar('0'))
                             .arg(day % 100, 2, 10, QChar('0'));
    EXPECT_TRUE(dialog->timeText()->text().startsWith(date)) << dialog->timeText()->text().toStdString();

    // Halfway along the slider lands at 08:05, which fits a file of ten minutes: 15000 pictures of
    // 40 ms, as the End step of the next test also shows.
    dialog->slider()->setValue(dialog->slider()->maximum() / 2);
    ASSERT_TRUE(waitUntil([&] { return dialog->timeText()->text().contains(" 08:05:"); }))
        << dialog->timeText()->text().toStdString();
    // A screenshot is saved only when AMBRO_SIM_SCREENSHOT names a file.
    if (const char* screenshot = std::getenv("AMBRO_SIM_SCREENSHOT")) dialog->grab().save(screenshot);

    const auto exited = std::chrono::steady_clock::now();
    dialog->exitAction()->trigger();
    // Leaving through the exit action must take less than 5 s, even with the file still playing.
    EXPECT_LT(std::chrono::steady_clock::now() - exited, 5s);
    EXPECT_TRUE(messages.empty());
}

// Milliseconds since midnight; 60LL keeps the sums in long long. For example, at(8, 3, 20) = ((480
// + 3) * 60 + 20) * 1000 = 29000000.
constexpr playback::DayMs at(int hour, int minute, int second = 0) {
    return ((hour * 60LL + minute) * 60 + second) * 1000;
}

// A click on the timeline plays the file holding that moment from there;
// then every key does what the window's list says.
TEST_F(PlaybackWindow, TheTimelineAndTheKeysGoWhereTheySay) {
    ASSERT_TRUE(waitUntil([&] { return dialog->cameraList()->count() > 0; }));
    const auto days = sim.installation().recordings().daysOf(0, sim::Clock::now());
    ASSERT_GE(days.size(), 2u);
    const std::uint32_t day = days[days.size() - 2];  // recorded all day
    // The result of dayItem is passed on unchecked. The file count checked right after shows
    // whether the day was found.
    emit dialog->dayTree()->itemClicked(dayItem(*dialog, day), 0);
    ASSERT_EQ(dialog->fileList()->topLevelItemCount(), 24);

    // Ten minutes across the timeline, from 08:00: a pixel is about a second.
    playback::TimelineWidget* timeline = dialog->timeline();
    // The first argument sets a span of 600000 ms across the timeline.
    timeline->scale().zoomTo(10 * 60 * 1000, 0);
    // Keeping 08:05 in view puts 08:03:20 on screen, so the pixel computed next is inside the
    // widget.
    timeline->scale().keepInView(at(8, 5));
    const int x = timeline->xOf(at(8, 3, 20));
    // The time under the pixel can differ from 08:03:20 by rounding, so the checks below compare
    // against this time, not against 08:03:20.
    const playback::DayMs clicked = timeline->scale().timeAt(x);
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, timeline->height() - 5));
    ASSERT_TRUE(waitUntil([&] { return dialog->player().position().has_value(); }));
    const auto first = *dialog->player().position();
    EXPECT_EQ(first.day, day);
    // The first position may be up to one 40 ms picture before the clicked time, and less than 2 s
    // after it.
    EXPECT_GE(first.at, clicked - 40);
    EXPECT_LT(first.at, clicked + 2000);
    EXPECT_EQ(dialog->fileList()->currentItem()->text(0), "08:00:00");

    // Pictures for the record: AMBRO_TIMELINE_SCREENSHOTS names a folder.
    const char* screenshots = std::getenv("AMBRO_TIMELINE_SCREENSHOTS");
    const auto shoot = [&](const char* name) {
        if (screenshots) dialog->grab().save(QString::fromLocal8Bit(screenshots) + "/" + name);
    };
    if (screenshots) {
        // For the screenshot only: the whole day is shown once the last file's length is known,
        // followed by a 1.5 s pause for drawing. Both waits' results are ignored.
        timeline->scale().zoomTo(playback::kDayLength, 0);
        waitUntil([&] { return dialog->player().timeline().files().back().length.has_value(); });
        waitUntil([] { return false; }, 1500ms);
        shoot("timeline-gaps.png");
        timeline->scale().zoomTo(40 * 60 * 1000, 0);
        timeline->scale().keepInView(at(8, 20));
    }

    // Space pauses the player, and the play action is shown again in place of pause.
    QTest::keyClick(dialog.get(), Qt::Key_Space);
    EXPECT_TRUE(dialog->player().paused());
    EXPECT_TRUE(dialog->playAction()->isVisible());

    // Where the picture shown is; far off while a new file's first picture
    // is on its way.
    const auto now = [&] {
        // Until a position exists, a moment at -1000000 ms is returned. It lies far from any
        // wanted value, so the step checks keep failing until a picture arrives.
        return dialog->player().position().value_or(playback::RecordingMoment{0, -1000000});
    };
    // A step gives either `by`, an offset from the position before the key, or `to`, a fixed place
    // in the day.
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Where the picture goes from where it was; none for a fixed place.
        std::optional<playback::DayMs> by;
        std::optional<playback::DayMs> to;
    };
    const Step steps[] = {
        {"period: one picture forward", Qt::Key_Period, {}, 40, {}},
        {"comma: one picture back", Qt::Key_Comma, {}, -40, {}},
        {"Right: ten seconds on", Qt::Key_Right, {}, 10000, {}},
        {"Left: ten seconds back", Qt::Key_Left, {}, -10000, {}},
        {"Shift+Right: a minute on", Qt::Key_Right, Qt::ShiftModifier, 60000, {}},
        {"Shift+Left: a minute back", Qt::Key_Left, Qt::ShiftModifier, -60000, {}},
        {"Page Down: the next file", Qt::Key_PageDown, {}, {}, at(9, 0)},
        {"Page Up: the file before", Qt::Key_PageUp, {}, {}, at(8, 0)},
        // The file's times put its last picture (14999 of 15000) at 23:09:59.920.
        {"End: the day's last picture", Qt::Key_End, {}, {}, at(23, 9, 59) + 920},
        {"Home: the day's first picture", Qt::Key_Home, {}, {}, at(0, 0)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const playback::RecordingMoment before = now();
        QTest::keyClick(dialog.get(), step.key, step.modifiers);
        // For example, Right pressed at 29000000 wants 29010000; Page Down always wants at(9, 0) =
        // 32400000.
        const playback::DayMs wanted = step.to ? *step.to : before.at + *step.by;
        // Less than 40 ms off means within one picture of the wanted place.
        EXPECT_TRUE(waitUntil([&] { return std::abs(now().at - wanted) < 40; }))
            << "at " << now().at << ", wanted " << wanted;
        EXPECT_EQ(now().day, day);
        // Every key used in the steps leaves the player paused.
        EXPECT_TRUE(dialog->player().paused());
        if (step.key == Qt::Key_Period) shoot("paused-step.png");
    }

    // ] doubles the speed and [ halves it, so 1x goes to 2x, then back to 1x, then to 1/2x.
    QTest::keyClick(dialog.get(), Qt::Key_BracketRight);
    EXPECT_EQ(dialog->speedText()->text(), "Speed 2x");
    QTest::keyClick(dialog.get(), Qt::Key_BracketLeft);
    QTest::keyClick(dialog.get(), Qt::Key_BracketLeft);
    EXPECT_EQ(dialog->speedText()->text(), "Speed 1/2x");

    QTest::keyClick(dialog.get(), Qt::Key_I);
    QTest::keyClick(dialog.get(), Qt::Key_Right);
    // The position must reach within one 40 ms picture of 10000 ms.
    ASSERT_TRUE(waitUntil([&] { return now().at >= 10000 - 40; }));
    QTest::keyClick(dialog.get(), Qt::Key_O);
    const auto& marks = dialog->player().marks();
    ASSERT_TRUE(marks.complete());
    EXPECT_EQ(marks.start()->at, 0);
    EXPECT_EQ(marks.end()->at, now().at);

    // S while paused saves the picture shown.
    const auto snapshots = [&] {
        // The folder was created empty in SetUp, so the entry count equals the number of snapshots
        // saved.
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator{});
    };
    QTest::keyClick(dialog.get(), Qt::Key_S);
    EXPECT_TRUE(waitUntil([&] { return snapshots() == 1; }));

    // Space resumes playing, which also shows that the player was still paused after the snapshot.
    QTest::keyClick(dialog.get(), Qt::Key_Space);
    EXPECT_FALSE(dialog->player().paused());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace ambro::test
