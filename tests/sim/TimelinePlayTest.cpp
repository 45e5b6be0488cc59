// The timeline's player against the simulated installation: on across a
// file's end and a day's end, and steps that give the pictures playing gave.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "playback/PlaybackSession.h"
#include "playback/PlaybackTime.h"
#include "playback/TimelinePlayer.h"
#include "tests/sim/SimHarness.h"
#include "tests/sim/SimSettings.h"
#include "tools/sim/LocalTime.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;
using playback::FramePosition;
using playback::TimelinePlayer;

// Every picture shown, with its place, and the pixels of chosen frames.
class ShownPictures : public playback::PlaybackObserver {
public:
    // Called on the session's side while the test thread reads, hence the lock; the int argument
    // is ignored and the place comes from the picture path, so nothing is recorded until SetUp has
    // set path.
    void pictureShown(int) override {
        std::lock_guard lock(mutex);
        if (path) shown.push_back(path->shownPosition());
    }
    // Copies width × height × 3 bytes, three per pixel, but only for indices in keptFrames and
    // only the first time an index decodes, so decoding the same frame again while stepping cannot
    // overwrite what playing produced.
    void pictureDecoded(const std::uint8_t* pixels, int width, int height, int index,
                        const std::optional<platform::DateTime>&) override {
        std::lock_guard lock(mutex);
        if (keptFrames.count(index) && !kept.count(index)) {
            kept[index].assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
        }
    }
    // Returns a copy taken under the lock, so the caller can inspect it while pictures keep
    // arriving.
    std::vector<FramePosition> positions() {
        std::lock_guard lock(mutex);
        return shown;
    }
    // operator[] inserts an empty vector for an index never kept, so an empty result means that
    // frame was not decoded while it was wanted.
    std::vector<std::uint8_t> pixelsOf(int index) {
        std::lock_guard lock(mutex);
        return kept[index];
    }

    // Guards shown and kept, which the decoding side writes while the test reads.
    std::mutex mutex;
    // Set by the fixture once the session exists; pictureShown records nothing while it is null.
    playback::PicturePath* path = nullptr;
    std::vector<FramePosition> shown;
    // Filled by a test before playback starts; frames are kept only from then on.
    std::set<int> keptFrames;
    std::map<int, std::vector<std::uint8_t>> kept;
};

class TimelinePlay : public testing::Test {
protected:
    // The order matters: the session needs the observer, the observer needs the session's picture
    // path, and the player is built only after the session has opened.
    void SetUp() override {
        session = std::make_unique<playback::PlaybackSession>(playbackSettingsFor(sim), pictures);
        pictures.path = &session->picturePath();
        ASSERT_EQ(session->openNow(), playback::opening::kOpen);
        player = std::make_unique<TimelinePlayer>(*session);
        // Switched off because the first test expects consecutive indices with none missing.
        player->options().keyFramesWhenBehind = false;
        const auto days = sim.installation().recordings().daysOf(0, sim::Clock::now());
        // At least two days are needed: the full day before today and today itself.
        ASSERT_GE(days.size(), 2u);
        // The day before today is recorded from midnight to midnight.
        day = days[days.size() - 2];
        today = days.back();
        // The full day is expected to come back as 24 rows before the player is shown that day.
        const auto rows = session->chooseDay(*playback::recordingDayOf(day));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 24u);
        player->showDay(day, *rows);
    }
    void TearDown() override {
        // The player holds a reference to *session, so it goes first and the session closes
        // afterwards.
        player.reset();
        if (session) session->close();
    }

    // Paces the player (as the window's timer does) until `done` holds.
    bool playUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            const auto tick = player->pace();
            if (tick == TimelinePlayer::Tick::Failed) return false;
            // Each open file is remembered by tag, so a picture's file can still be looked up
            // after the player has closed that file.
            for (const auto& file : player->openFiles()) files[file.tag] = file;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    SimHarness sim;
    ShownPictures pictures;
    std::unique_ptr<playback::PlaybackSession> session;
    std::unique_ptr<TimelinePlayer> player;
    std::uint32_t day = 0;
    std::uint32_t today = 0;
    std::map<std::uint32_t, TimelinePlayer::OpenFile> files;
};

// Milliseconds since midnight, widened to 64 bits by 60LL: at(23, 9, 58) is 83,398 s, that is
// 83,398,000 ms.
constexpr playback::DayMs at(int hour, int minute, int second) {
    return ((hour * 60LL + minute) * 60 + second) * 1000;
}

TEST_F(TimelinePlay, PlaysOnAcrossTheEndOfAFileAndOfADay) {
    player->setSpeed(5);  // 4x
    // Two seconds before the end of the day's last file (23:00 to 23:10).
    ASSERT_TRUE(player->playAt(at(23, 9, 58)));
    // Stops once the newest picture is from a file of today and has index 40 or more, so enough
    // pictures past midnight have been seen.
    ASSERT_TRUE(playUntil([&] {
        const auto shown = pictures.positions();
        return !shown.empty() && files.count(shown.back().file) &&
               files[shown.back().file].day == today && shown.back().index >= 40;
    }));
    player->stop();

    const auto shown = pictures.positions();
    ASSERT_FALSE(shown.empty());
    // The first picture shown comes from the last file of the earlier day; its frame count is the
    // one the crossing check below uses.
    const auto& last = files.at(shown.front().file);
    EXPECT_EQ(last.day, day);
    std::optional<std::int64_t> previousTime;
    int crossings = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& file = files.at(shown[i].file);
        // Inside one file the index rises by exactly one; at the one change of file, the old file
        // must end on its last frame and the new one start at 0.
        if (i > 0 && shown[i].file == shown[i - 1].file) {
            EXPECT_EQ(shown[i].index, shown[i - 1].index + 1) << i;  // every picture, once
        } else if (i > 0) {
            ++crossings;
            EXPECT_EQ(shown[i - 1].index, static_cast<int>(last.information.frameCount) - 1);
            EXPECT_EQ(shown[i].index, 0);
        }
        // timeAtFrame turns the index into a time, which must rise strictly across the crossing as
        // well.
        const auto time = playback::timeAtFrame(file.information, shown[i].index)->toFileTime();
        if (previousTime) {
            EXPECT_GT(*time, *previousTime) << i;
        }
        previousTime = time;
    }
    EXPECT_EQ(crossings, 1);
    const auto& first = files.at(shown.back().file);
    EXPECT_EQ(first.day, today);
    // Today's first file must start in hour 0, right after the earlier day's end.
    EXPECT_EQ(first.information.firstTime.hour, 0);
    // The timeline followed the pictures into the next day.
    EXPECT_EQ(player->day(), today);
}

TEST_F(TimelinePlay, StepsGiveThePicturesThatPlayingGave) {
    // Key frames every 30: 45 and its neighbours lie inside a group.
    pictures.keptFrames = {44, 45, 46, 47};
    // keptFrames is set before playing, so the pixels of 44 to 47 are captured as they play;
    // playing on to index 50 makes sure all four have gone by.
    player->setSpeed(5);
    ASSERT_TRUE(player->playAt(at(8, 0, 0)));
    ASSERT_TRUE(playUntil([&] {
        const auto shown = pictures.positions();
        return !shown.empty() && shown.back().index >= 50;
    }));
    // Paused before stepping; each step below must leave it paused.
    player->setPaused(true);
    const auto played = [&](int index) { return pictures.pixelsOf(index); };
    for (const int index : {44, 45, 46, 47}) ASSERT_FALSE(played(index).empty()) << index;

    media::Picture picture;
    // Polls until takePicture fills picture and the frame shown is the one wanted, giving up after
    // 10 s.
    const auto showsFrame = [&](int index) {
        return playUntil([&] { return player->takePicture(picture) && player->shownFrame()->first == index; },
                         10s);
    };
    struct Step {
        const char* name;
        std::function<bool()> action;
        int index;
    };
    // Each step names what it exercises, does its action, and expects that frame shown while
    // paused, with pixels byte for byte equal to those played.
    const Step steps[] = {
        {"to a frame inside a group, decoded from its key frame", [&] { return player->goToFrame(46); }, 46},
        {"one back, kept from that decoding", [&] { return player->stepBack(); }, 45},
        {"one more back", [&] { return player->stepBack(); }, 44},
        {"forward again", [&] { return player->stepForward(); }, 45},
        {"forward past what was decoded", [&] { return player->goToFrame(46) && player->stepForward(); }, 47},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.action());
        ASSERT_TRUE(showsFrame(step.index));
        EXPECT_TRUE(player->paused());
        // Compares the whole pixel vectors, so a step decoded from the wrong reference frame fails
        // here.
        EXPECT_TRUE(picture.pixels == played(step.index));
    }
}

}  // namespace
}  // namespace ambro::test
