#include <gtest/gtest.h>

#include <ctime>

#include "live/model/PictureAge.h"

namespace ambro::live {
namespace {

using namespace std::chrono_literals;

// The age is told only once the stall time has passed, counts whole
// seconds, names the arrival's local time, and goes with a new picture.
TEST(PictureAge, ToldOnceStalledCountingUpAndGoneWithTheNextPicture) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    const auto wall = std::chrono::system_clock::from_time_t(1700000000);
    PictureAge age([&] { return now; }, [&] { return wall; });
    EXPECT_FALSE(age.text());  // no picture yet
    age.arrived();
    std::tm local{};
    const std::time_t seconds = 1700000000;
    ::localtime_r(&seconds, &local);
    char since[16];
    std::strftime(since, sizeof since, "%H:%M:%S", &local);
    const struct {
        std::chrono::milliseconds after;
        std::optional<std::string> told;
    } cases[] = {
        {0ms, std::nullopt},
        {1999ms, std::nullopt},
        {2000ms, "No picture since " + std::string(since) + " (2 s)"},
        {65500ms, "No picture since " + std::string(since) + " (65 s)"},
    };
    const auto arrival = now;
    for (const auto& c : cases) {
        now = arrival + c.after;
        EXPECT_EQ(age.text(), c.told) << c.after.count() << " ms";
    }
    age.arrived();
    EXPECT_FALSE(age.text());
    now += 10s;
    age.setStallAfter(20s);
    EXPECT_FALSE(age.text());
    age.setStallAfter(5s);
    EXPECT_TRUE(age.text());
    age.forget();
    EXPECT_FALSE(age.text());
}

}  // namespace
}  // namespace ambro::live
