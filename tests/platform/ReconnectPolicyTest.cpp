/*
 * Tests the reconnect delay policy and the Reconnector state machine using a fixed random source
 * and a clock moved by hand. The policy gives each attempt a base delay and a jitter around it.
 * The Reconnector decides whether an ended connection is retried, when a retry is due, and when it
 * gives up. The last test checks the one-line status text built from a connection state.
 */
#include <gtest/gtest.h>

#include "platform/Reconnector.h"

namespace ambro::platform {
namespace {

using namespace std::chrono_literals;
using Phase = ConnectionState::Phase;

TEST(ReconnectPolicy, DelaysWithTheirJitterBounds) {
    struct Row {
        int attempt;
        std::chrono::milliseconds base;
    };
    const Row rows[] = {{1, 1000ms}, {2, 2000ms}, {3, 4000ms},  {4, 8000ms},
                        {5, 16000ms}, {6, 30000ms}, {7, 30000ms}, {100, 30000ms}};
    for (const Row& row : rows) {
        EXPECT_EQ(ReconnectPolicy::baseDelay(row.attempt), row.base) << row.attempt;
        // The random value r scales the base between 0.8 and 1.2 times. For attempt 3, with a base
        // of 4000 ms, r = 0 gives 3200 ms, r = 0.5 gives 4000 ms, and r near 1 gives just under
        // 4800 ms but more than 4760 ms.
        const auto lowest = ReconnectPolicy([] { return 0.0; }).delayBefore(row.attempt);
        const auto middle = ReconnectPolicy([] { return 0.5; }).delayBefore(row.attempt);
        const auto highest = ReconnectPolicy([] { return 0.999999; }).delayBefore(row.attempt);
        EXPECT_EQ(lowest, row.base * 8 / 10) << row.attempt;
        EXPECT_EQ(middle, row.base) << row.attempt;
        EXPECT_LE(highest, row.base * 12 / 10) << row.attempt;
        EXPECT_GT(highest, row.base * 119 / 100) << row.attempt;
    }
    // A default policy draws real random values, so only the 24 s to 36 s bounds around the 30 s
    // base of attempt 6 are checked.
    ReconnectPolicy drawn;
    for (int i = 0; i < 200; ++i) {
        const auto delay = drawn.delayBefore(6);
        EXPECT_GE(delay, 24000ms);
        EXPECT_LE(delay, 36000ms);
    }
}

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    Reconnector::Clock function() {
        // The lambda captures this, so the FakeClock must outlive whatever holds the returned
        // clock.
        return [this] { return now; };
    }
};

TEST(Reconnector, WhichEndsAreTriedAgain) {
    struct Row {
        bool enabled;
        bool retryable;
        bool triedAgain;
    };
    // Only an enabled reconnector facing a retryable end tries again. Every other combination
    // stops.
    const Row rows[] = {{true, true, true}, {true, false, false}, {false, true, false},
                        {false, false, false}};
    for (const Row& row : rows) {
        FakeClock clock;
        Reconnector reconnector(row.enabled, ReconnectPolicy([] { return 0.5; }), clock.function());
        reconnector.connected();
        EXPECT_EQ(reconnector.ended(row.retryable, "Disconnect"), row.triedAgain);
        EXPECT_EQ(reconnector.state().phase, row.triedAgain ? Phase::Reconnecting : Phase::Stopped);
        // An hour is far past any delay, so due is true only where a retry was scheduled.
        clock.now += 1h;
        EXPECT_EQ(reconnector.due(), row.triedAgain);
    }
}

TEST(Reconnector, BacksOffUntilConnectedThenStartsAgainFromOneSecond) {
    FakeClock clock;
    Reconnector reconnector(true, ReconnectPolicy([] { return 0.5; }), clock.function());
    reconnector.connected();
    const std::chrono::milliseconds waits[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
    int attempt = 0;
    for (const auto wait : waits) {
        ASSERT_TRUE(reconnector.ended(true, "Connected Failed"));
        EXPECT_EQ(reconnector.state().attempt, ++attempt);
        EXPECT_EQ(reconnector.state().nextTryIn, wait);
        clock.now += wait - 1ms;
        EXPECT_FALSE(reconnector.due());
        clock.now += 1ms;
        EXPECT_TRUE(reconnector.due());
        // A second due right after a true one is false, so each wait reports due only once.
        EXPECT_FALSE(reconnector.due());
    }
    reconnector.connected();
    ASSERT_TRUE(reconnector.ended(true, "Disconnect"));
    EXPECT_EQ(reconnector.state().nextTryIn, 1s);
    // Both connected periods ended once each; the failed retries in between did not add outages.
    EXPECT_EQ(reconnector.outages(), 2);
}

TEST(Reconnector, ReconnectNowAndTheGiveUpBound) {
    FakeClock clock;
    Reconnector reconnector(true, ReconnectPolicy([] { return 0.5; }), clock.function());
    reconnector.setGiveUpAfter(10s);
    ASSERT_TRUE(reconnector.ended(true, "Disconnect"));
    // tryNow makes the retry due at once, without moving the clock.
    reconnector.tryNow();
    EXPECT_TRUE(reconnector.due());
    // 1 + 2 + 4 s waited; the next wait of 8 s would pass 10 s.
    for (const auto wait : {2s, 4s}) {
        ASSERT_TRUE(reconnector.ended(true, "Disconnect"));
        clock.now += wait;
        ASSERT_TRUE(reconnector.due());
    }
    // The fourth end is refused because the next 8 s wait would take the total past the 10 s
    // give-up bound.
    EXPECT_FALSE(reconnector.ended(true, "Disconnect"));
    EXPECT_EQ(reconnector.state().phase, Phase::Stopped);
    EXPECT_EQ(describe(reconnector.state()), "Stopped: Disconnect; no more tries after 10 s");
}

TEST(Reconnector, AttemptsInTenMinutesAgainstAServerThatStaysDown) {
    FakeClock clock;
    Reconnector reconnector(true, ReconnectPolicy([] { return 0.5; }), clock.function());
    const auto end = clock.now + std::chrono::minutes(10);
    ASSERT_TRUE(reconnector.ended(true, "Disconnect"));
    int tries = 0;
    while (clock.now < end) {
        // The clock moves by exactly the reported wait, so due is true on time and each retry
        // happens at the earliest allowed moment.
        clock.now += *reconnector.untilNextTry();
        if (clock.now >= end || !reconnector.due()) break;
        ++tries;
        ASSERT_TRUE(reconnector.ended(true, "Connected Failed"));
    }
    // 1+2+4+8+16 = 31 s, then one every 30 s: 5 + (600 - 31) / 30.
    EXPECT_EQ(tries, 5 + (600 - 31) / 30);
}

// The line both windows show: the system's word before any detail, the
// state, how to reconnect now; nothing outside an outage.
TEST(ConnectionState, ReconnectingLine) {
    struct Case {
        ConnectionState state;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {ConnectionState::reconnecting(2, 3500ms, "Disconnect: Name Or Password Error"),
         "Disconnect \u2014 Reconnecting (attempt 2, next try in 4 s)"},
        {ConnectionState::reconnecting(1, 0ms, "Disconnected"),
         "Disconnected \u2014 Reconnecting (attempt 1, next try in 0 s)"},
        {ConnectionState::connected(), std::nullopt},
        {ConnectionState::connecting(), std::nullopt},
        {ConnectionState::stopped("Login Failed"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(reconnectingLine(c.state), c.line) << describe(c.state);
}

}  // namespace
}  // namespace ambro::platform
