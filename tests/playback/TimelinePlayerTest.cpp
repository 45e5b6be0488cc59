#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "playback/TimelinePlayer.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "tests/support/FakePlaybackSettings.h"

namespace ambro::playback {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CountingObserver : public PlaybackObserver {
public:
    void pictureShown(int) override { ++shown; }
    std::atomic<int> shown{0};
};

// The pictures a second the player shows at a speed, over `pictures`
// pictures once the first few have come.
double picturesPerSecond(TimelinePlayer& player, CountingObserver& observer, int pictures) {
    const auto paceUntil = [&](int count) {
        const auto deadline = Clock::now() + 30s;
        while (observer.shown < count && Clock::now() < deadline) {
            if (player.pace() == TimelinePlayer::Tick::Failed) return false;
            std::this_thread::sleep_for(2ms);
        }
        return observer.shown >= count;
    };
    const int warm = observer.shown + 5;
    if (!paceUntil(warm)) return 0;
    const auto from = Clock::now();
    const int first = observer.shown;
    if (!paceUntil(first + pictures)) return 0;
    return (observer.shown - first) / std::chrono::duration<double>(Clock::now() - from).count();
}

// How fast 8x goes against 1x is measured by bench/timeline_bench (a test
// on a loaded machine cannot time it); here 8x must keep showing pictures.
TEST(TimelinePlayer, EightTimesAsFastKeepsShowingPictures) {
    test::FakePlaybackScript script;
    script.file.payloads = test::fixturePayloads("mpeg4/libxvid_176x144_bf0.m4v");
    script.file.frameCount = 3000;
    script.file.lastTime = {2024, 1, 5, 5, 8, 32, 0, 0};  // two minutes, 25 a second
    test::FakePlaybackServer server(script);
    CountingObserver observer;
    PlaybackSession session(test::playbackSettingsFor(server), observer);
    ASSERT_EQ(session.openNow(), opening::kOpen);
    const auto rows = session.chooseDay({"2024", "01", "05"});
    ASSERT_TRUE(rows);
    TimelinePlayer player(session);
    player.options().keyFramesWhenBehind = false;
    player.showDay(20240105, *rows);
    ASSERT_TRUE(player.playFile(0));

    const double normal = picturesPerSecond(player, observer, 25);
    player.setSpeed(6);  // 8x
    const double fast = picturesPerSecond(player, observer, 400);
    EXPECT_GT(normal, 0);
    EXPECT_GT(fast, 0) << "8x stalled";
    player.stop();
    session.close();
}

}  // namespace
}  // namespace ambro::playback
