/*
 * Tests the tour runner, which steps through a tour's list of steps on a dwell timer driven by
 * time points the caller passes in. start shows the first step, advance returns a step only when
 * the dwell has run out, and next or previous step by hand and restart the dwell.
 */
#include <gtest/gtest.h>

#include "workbench/model/TourRunner.h"

namespace ambro::workbench {
namespace {

using namespace std::chrono_literals;

// The dwell is 10, which the tests read as seconds. The three steps have no camera and layouts A,
// B and C.
Tour threeLayouts() { return {"Round", 10, {{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "C"}}}; }

TEST(TourRunner, StepsAfterEachDwellAndWrapsRound) {
    TourRunner runner;
    const TourRunner::Clock::time_point t0{};
    ASSERT_TRUE(runner.start(threeLayouts(), t0));
    EXPECT_EQ(runner.current()->layout, "A");
    // Changes come at 10 s, 20 s and 30 s after the last change, and at 30 s the tour wraps from C
    // back to A. advance returns null at 9 s and 15 s because the dwell has not run out.
    const struct { std::chrono::seconds at; const char* shown; bool changes; } table[] = {
        {9s, "A", false}, {10s, "B", true}, {15s, "B", false}, {20s, "C", true}, {30s, "A", true},
    };
    for (const auto& row : table) {
        const TourStep* step = runner.advance(t0 + row.at);
        EXPECT_EQ(step != nullptr, row.changes) << row.at.count();
        EXPECT_EQ(runner.current()->layout, row.shown) << row.at.count();
    }
}

TEST(TourRunner, TheUserStepsBothWaysAndTheDwellStartsAgain) {
    TourRunner runner;
    const TourRunner::Clock::time_point t0{};
    ASSERT_TRUE(runner.start(threeLayouts(), t0));
    // previous from the first step wraps to the last. The manual step at 4 s restarts the dwell,
    // so advance is empty at 13 s and moves to B only at 14 s.
    EXPECT_EQ(runner.previous(t0 + 3s)->layout, "C");
    EXPECT_EQ(runner.next(t0 + 4s)->layout, "A");
    EXPECT_FALSE(runner.advance(t0 + 13s));
    EXPECT_EQ(runner.advance(t0 + 14s)->layout, "B");
}

TEST(TourRunner, AnEmptyTourDoesNotRun) {
    TourRunner runner;
    // A tour with no steps is refused: nothing runs, there is no current step, and no time makes
    // it advance.
    EXPECT_FALSE(runner.start({"Empty", 10, {}}, {}));
    EXPECT_FALSE(runner.running());
    EXPECT_FALSE(runner.current());
    EXPECT_FALSE(runner.advance(TourRunner::Clock::time_point{} + 100s));
}

}  // namespace
}  // namespace ambro::workbench
