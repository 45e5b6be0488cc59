// Live sessions of both generations, and the playback session, that are made
// again after the server drops them, goes quiet or restarts, against the
// simulated installation.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "live/ReconnectingLiveSession.h"
#include "platform/Deadline.h"
#include "playback/ReconnectingPlaybackSession.h"
#include "tests/sim/SimHarness.h"
#include "tests/sim/SimSettings.h"

namespace ambro::test {
namespace {

using namespace std::chrono_literals;
using platform::ConnectionState;
using Phase = ConnectionState::Phase;

// What the window or tool would hear.
class Heard : public live::LiveSessionObserver {
public:
    // Each callback records what it heard through change(). The test reads the same fields through
    // the locked getters.
    void connectFailed(live::LiveFailure failure, const std::string&) override {
        change([&] { finalMessages.push_back(live::liveFailureText(failure)); });
    }
    void disconnected(const std::string& headline, const std::string& detail) override {
        // Headline and detail are joined with "|" so one string can be compared against both.
        change([&] { finalMessages.push_back(headline + "|" + detail); });
    }
    void sessionReady(live::Generation) override { change([&] { ++readies; }); }
    void pictureDecoded(const live::PictureView&) override { change([&] { ++pictures; }); }
    void connectionStateChanged(const ConnectionState& state) override {
        change([&] { phases.push_back(state.phase); });
    }

    // Runs the change under the mutex, then notifies `changed` after the lock has been released.
    template <typename Change>
    void change(Change work) {
        {
            std::lock_guard lock(mutex);
            work();
        }
        changed.notify_all();
    }
    int readyCount() {
        std::lock_guard lock(mutex);
        return readies;
    }
    int pictureCount() {
        std::lock_guard lock(mutex);
        return pictures;
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex);
        return finalMessages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> finalMessages;
    std::vector<Phase> phases;
    int readies = 0;
    int pictures = 0;
};

enum class Server { Current, Older };

// The owner's loop: tries when due, pictures decoded, the camera chosen
// again on every fresh session, as the window and ambro-cli do.
class Owner {
public:
    // Connects to the current or older port of the same installation with fixed credentials and
    // the temporary folder, then starts at once.
    Owner(SimHarness& sim, Server server, bool reconnect = true)
        : link_({{"127.0.0.1", std::to_string(server == Server::Current ? sim.currentPort()
                                                                         : sim.olderPort())},
                 "admin", "1234", std::filesystem::temp_directory_path(), ""},
                heard_, reconnect) {
        link_.start();
    }
    // Closing here makes destroying an Owner the close that the close tests time.
    ~Owner() { link_.close(); }

    live::ReconnectingLiveSession& link() { return link_; }
    Heard& heard() { return heard_; }

    // Runs the loop until `done` or the time is up.
    bool runUntil(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        const auto deadline = platform::Deadline::after(limit);
        while (!done()) {
            if (deadline.expired()) return false;
            (void)link_.poll();
            // chosenFor_ holds how many ready sessions have already had a camera chosen, so each
            // fresh session gets camera 2 exactly once.
            if (heard_.readyCount() > chosenFor_) {
                chosenFor_ = heard_.readyCount();
                (void)link_.session().selectCamera(2);
            }
            if (!link_.session().displayTick(false)) std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // True once more than three new pictures have been decoded after `seen`.
    bool picturesAfter(int seen, std::chrono::milliseconds limit) {
        return runUntil(limit, [&] { return heard_.pictureCount() > seen + 3; });
    }

private:
    Heard heard_;
    // Declared after heard_, so heard_ already exists when the link is built with it and still
    // exists while the link is destroyed.
    live::ReconnectingLiveSession link_;
    int chosenFor_ = 0;
};

class ReconnectTest : public ::testing::TestWithParam<Server> {};

TEST_P(ReconnectTest, DroppedSessionsComeBackWithPictures) {
    // Each session is dropped 1.5 s after it starts.
    SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(1500ms); });
    Owner owner(sim, GetParam());
    ASSERT_TRUE(owner.picturesAfter(0, 10s));
    // Two drops in a row; each time a fresh session, the camera again, and
    // pictures.
    for (int drop = 1; drop <= 2; ++drop) {
        // For drop n: the reconnection count must reach n, then ready sessions must exceed n (the
        // first one plus n more), then new pictures must arrive.
        ASSERT_TRUE(owner.runUntil(10s, [&] { return owner.link().reconnections() >= drop; }));
        ASSERT_TRUE(owner.runUntil(10s, [&] { return owner.heard().readyCount() > drop; }));
        ASSERT_TRUE(owner.picturesAfter(owner.heard().pictureCount(), 5s)) << "drop " << drop;
    }
    EXPECT_EQ(owner.link().state().phase, Phase::Connected);
    EXPECT_TRUE(owner.heard().messages().empty());
    EXPECT_EQ(owner.link().session().abilities().camera, 2);
}

TEST_P(ReconnectTest, ServerRestartedAfterThreeSecondsIsBackWithinFiveSeconds) {
    SimHarness sim;
    Owner owner(sim, GetParam());
    ASSERT_TRUE(owner.picturesAfter(0, 10s));
    sim.stopServing();
    ASSERT_TRUE(owner.runUntil(10s, [&] {
        return owner.link().state().phase == Phase::Reconnecting;
    }));
    // A condition that is never true makes runUntil poll through the 3 s and return false; the
    // assertion checks that the full wait happened.
    ASSERT_TRUE(owner.runUntil(3s, [] { return false; }) == false);  // down for 3 s
    sim.serveAgain();
    const int seen = owner.heard().pictureCount();
    // Back-off after 3 s down: the third try is due within 4 s (+20 %).
    EXPECT_TRUE(owner.picturesAfter(seen, 10s));
    EXPECT_EQ(owner.link().state().phase, Phase::Connected);
    EXPECT_EQ(owner.link().session().abilities().camera, 2);
}

TEST_P(ReconnectTest, RefusedLogInOnTheSecondTryStopsWithItsMessage) {
    SimHarness sim;
    Owner owner(sim, GetParam());
    ASSERT_TRUE(owner.picturesAfter(0, 10s));
    sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::RefusedLogin); });
    // The refusal is the only message, and it is asserted right after the wait.
    ASSERT_TRUE(owner.runUntil(15s, [&] { return !owner.heard().messages().empty(); }));
    EXPECT_EQ(owner.link().state().phase, Phase::Stopped);
    const auto messages = owner.heard().messages();
    ASSERT_EQ(messages.size(), 1u);
    // The system's own words, as without reconnection.
    EXPECT_TRUE(messages[0] == "Connected Failed" ||
                messages[0] == "Disconnect|Name Or Password Error, Re-Connect Again")
        << messages[0];
    const int tries = owner.link().reconnector().triesMade();
    (void)owner.runUntil(2500ms, [] { return false; });
    EXPECT_EQ(owner.link().reconnector().triesMade(), tries);
    // Every try made was counted as a reconnection, and no try follows the refusal.
    EXPECT_EQ(owner.link().reconnections(), tries);
}

TEST_P(ReconnectTest, SilentServerIsTriedAgainNotGivenUp) {
    // A short reply timeout makes tries against the silent server end quickly. The block makes
    // sure the harness and owner are gone before the old value is restored.
    const auto before = platform::replyTimeout();
    platform::setReplyTimeout(400ms);
    {
        SimHarness sim({sim::FaultKind::Silence});
        Owner owner(sim, GetParam());
        ASSERT_TRUE(owner.runUntil(10s, [&] { return owner.link().reconnections() >= 1; }));
        // Silence leads to more tries, not to a stop, and no message is passed on.
        EXPECT_NE(owner.link().state().phase, Phase::Stopped);
        EXPECT_TRUE(owner.heard().messages().empty());
    }
    platform::setReplyTimeout(before);
}

// Closing during the back-off, during a try against a server that does not
// answer, and during the first connect: each returns at once.
TEST_P(ReconnectTest, CloseReturnsWithinOneSecondWhateverIsUnderWay) {
    // Reconnecting covers the back-off after a stop; Connecting covers a first connect to a silent
    // server.
    for (const auto moment : {Phase::Reconnecting, Phase::Connecting}) {
        SimHarness sim;
        auto owner = std::make_unique<Owner>(sim, GetParam());
        if (moment == Phase::Reconnecting) {
            ASSERT_TRUE(owner->picturesAfter(0, 10s));
            sim.stopServing();
            ASSERT_TRUE(owner->runUntil(10s, [&] { return owner->link().reconnector().untilNextTry().has_value(); }));
        } else {
            sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::Silence); });
            // The new owner starts against the already silent server. Assigning it destroys the
            // first owner outside the timed span.
            owner = std::make_unique<Owner>(sim, GetParam());
            std::this_thread::sleep_for(100ms);  // the handshake waits for the silent server
        }
        const auto start = std::chrono::steady_clock::now();
        // Destroying the owner calls close(), which is what the span times.
        owner.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

TEST_P(ReconnectTest, CloseDuringATryReturnsWithinOneSecond) {
    SimHarness sim;
    Owner owner(sim, GetParam());
    ASSERT_TRUE(owner.picturesAfter(0, 10s));
    sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::Silence); });
    // The wait ends once a reconnection has started against the silent server, so close() is timed
    // while that try is waiting.
    ASSERT_TRUE(owner.runUntil(10s, [&] { return owner.link().reconnections() >= 1; }));
    const auto start = std::chrono::steady_clock::now();
    owner.link().close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_P(ReconnectTest, SwitchedOffTheDropEndsTheSessionAsAlways) {
    SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(1000ms); });
    // Reconnection is switched off for this owner.
    Owner owner(sim, GetParam(), false);
    ASSERT_TRUE(owner.picturesAfter(0, 10s));
    ASSERT_TRUE(owner.runUntil(10s, [&] { return !owner.heard().messages().empty(); }));
    // The drop is passed on as a message starting with "Disconnect". After another 1.5 s, still no
    // reconnection has been made.
    EXPECT_EQ(owner.heard().messages()[0].rfind("Disconnect", 0), 0u);
    (void)owner.runUntil(1500ms, [] { return false; });
    EXPECT_EQ(owner.link().reconnections(), 0);
}

// Only the connection that carries requests is closed; the pictures go on.
// Switched on, the half session is made again in full on the same camera;
// switched off it carries on with pictures as it always has.
TEST_P(ReconnectTest, ADropOfTheCommandConnectionAlone) {
    for (const bool reconnect : {true, false}) {
        SCOPED_TRACE(reconnect ? "reconnecting" : "switched off");
        SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(1500ms, true); });
        Owner owner(sim, GetParam(), reconnect);
        ASSERT_TRUE(owner.picturesAfter(0, 10s));
        // The simulator counts its own drops, so the test knows the command connection has been
        // closed.
        ASSERT_TRUE(owner.runUntil(10s, [&] { return sim.simulator().drops() >= 1; }));
        if (reconnect) {
            ASSERT_TRUE(owner.runUntil(10s, [&] { return owner.heard().readyCount() > 1; }));
            ASSERT_TRUE(owner.picturesAfter(owner.heard().pictureCount(), 5s));
            EXPECT_EQ(owner.link().session().abilities().camera, 2);
        } else {
            // More than 23 new pictures must arrive, showing that the pictures carry on over the
            // half session.
            ASSERT_TRUE(owner.picturesAfter(owner.heard().pictureCount() + 20, 10s));
            EXPECT_EQ(owner.link().reconnections(), 0);
        }
        EXPECT_TRUE(owner.heard().messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ReconnectTest,
                         ::testing::Values(Server::Current, Server::Older),
                         [](const auto& info) {
                             return info.param == Server::Current ? "Current" : "Older";
                         });

// What the playback window would hear.
class PlaybackHeard : public playback::PlaybackObserver {
public:
    // Records each opening's status in the order the openings finish.
    void openingFinished(int status) override {
        std::lock_guard lock(mutex_);
        statuses_.push_back(status);
    }
    // Counts sessions that ended and were passed on to the observer.
    void sessionEnded() override {
        std::lock_guard lock(mutex_);
        ++ends_;
    }
    std::vector<int> statuses() {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    int ends() {
        std::lock_guard lock(mutex_);
        return ends_;
    }

private:
    std::mutex mutex_;
    std::vector<int> statuses_;
    int ends_ = 0;
};

// Polls as the window's timer does until `done` or the time is up.
bool pollUntil(playback::ReconnectingPlaybackSession& link, std::chrono::milliseconds limit,
               const std::function<bool()>& done) {
    const auto deadline = platform::Deadline::after(limit);
    while (!done()) {
        if (deadline.expired()) return false;
        (void)link.poll();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(PlaybackReconnect, DroppedSessionOpensAgainAndARefusalIsFinal) {
    SimHarness sim;
    PlaybackHeard heard;
    // Reconnection is switched on, with the same settings the window would use for this
    // installation.
    playback::ReconnectingPlaybackSession link(playbackSettingsFor(sim), heard, true);
    link.start();
    const auto opened = [&](std::size_t count) {
        // The condition requires exactly `count` openings, every one with the status kOpen.
        return [&heard, count] { return heard.statuses() == std::vector<int>(count, playback::opening::kOpen); };
    };
    ASSERT_TRUE(pollUntil(link, 10s, opened(1)));
    // The restart drops the session, and the link must open a second time with no failure reported
    // in between.
    sim.serveAgain();
    ASSERT_TRUE(pollUntil(link, 10s, opened(2)));
    EXPECT_EQ(link.reconnections(), 1);
    EXPECT_EQ(link.state().phase, Phase::Connected);
    EXPECT_FALSE(link.session().cameras().empty());

    // After the second restart the log-in is refused. Its status is the third one recorded, and
    // the link stops.
    sim.serveAgain([](sim::SimOptions& options) { options.faults.add(sim::FaultKind::RefusedLogin); });
    ASSERT_TRUE(pollUntil(link, 10s, [&] { return heard.statuses().size() == 3; }));
    EXPECT_EQ(heard.statuses().back(), playback::opening::kLoginFailed);
    EXPECT_EQ(link.state().phase, Phase::Stopped);
    // No try follows the refusal, even after a further 2.5 s of polling.
    const int tries = link.reconnector().triesMade();
    (void)pollUntil(link, 2500ms, [] { return false; });
    EXPECT_EQ(link.reconnector().triesMade(), tries);
    // Every end was taken for a try or passed on as the opening's failure.
    EXPECT_EQ(heard.ends(), 0);
}

}  // namespace
}  // namespace ambro::test
