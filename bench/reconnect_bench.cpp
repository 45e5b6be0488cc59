// Reconnection, measured against the simulated installation in this
// process: the time from a server being back to the first new picture, the
// tries a server that stays down gets in 10 minutes (from the policy, on a
// simulated clock), the processor time of a session waiting to reconnect,
// and a soak of drops with the process's memory, descriptors and threads
// before and after. Not a Google Benchmark: each figure is printed.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "live/ReconnectingLiveSession.h"
#include "platform/Deadline.h"
#include "tests/sim/SimHarness.h"

namespace {

using namespace std::chrono_literals;
using ambro::platform::ConnectionState;
using Clock = std::chrono::steady_clock;

class Counter : public ambro::live::LiveSessionObserver {
public:
    void pictureDecoded(const ambro::live::PictureView&) override { ++pictures; }
    void sessionReady(ambro::live::Generation) override { ++ready; }
    std::atomic<int> pictures{0};
    std::atomic<int> ready{0};
};

struct Client {
    Client(std::uint16_t port)
        : link({{"127.0.0.1", std::to_string(port)}, "admin", "1234",
                std::filesystem::temp_directory_path(), ""},
               counter, true) {
        link.start();
    }
    // The owner's loop until `done`, at most `limit`.
    bool run(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        const auto deadline = ambro::platform::Deadline::after(limit);
        while (!done()) {
            if (deadline.expired()) return false;
            (void)link.poll();
            if (counter.ready.load() > chosen) {
                chosen = counter.ready.load();
                (void)link.session().selectCamera(0);
            }
            if (!link.session().displayTick(false)) std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    Counter counter;
    ambro::live::ReconnectingLiveSession link;
    int chosen = 0;
};

long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size()));
    }
    return -1;
}

long openDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// From the server's return to the first picture of the fresh session; the
// try is made at once ("Reconnect now"), so the back-off is not counted.
void timeToPicture(const char* name, bool current) {
    ambro::test::SimHarness sim;
    Client client(current ? sim.currentPort() : sim.olderPort());
    client.run(10s, [&] { return client.counter.pictures.load() > 3; });
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        sim.stopServing();
        client.run(10s, [&] { return client.link.state().phase == ConnectionState::Phase::Reconnecting; });
        sim.serveAgain();
        const auto back = Clock::now();
        const int seen = client.counter.pictures.load();
        client.link.reconnectNow();
        if (!client.run(20s, [&] { return client.counter.pictures.load() > seen; })) continue;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - back).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: server back to first new picture: median %.0f ms (min %.0f, max %.0f, %zu of 20)\n",
                name, ms.empty() ? 0 : ms[ms.size() / 2], ms.empty() ? 0 : ms.front(),
                ms.empty() ? 0 : ms.back(), ms.size());
}

void triesInTenMinutes() {
    for (const double jitter : {0.0, 0.5, 0.999}) {
        auto now = Clock::time_point{};
        ambro::platform::Reconnector reconnector(
            true, ambro::platform::ReconnectPolicy([jitter] { return jitter; }), [&] { return now; });
        const auto end = now + 10min;
        (void)reconnector.ended(true, "Disconnect");
        int tries = 0;
        while (true) {
            now += *reconnector.untilNextTry();
            if (now >= end || !reconnector.due()) break;
            ++tries;
            (void)reconnector.ended(true, "Connected Failed");
        }
        std::printf("tries in 10 min against a server that stays down (jitter draw %.1f): %d\n",
                    jitter, tries);
    }
}

// A session waiting for its next try, polled every 200 ms as the window's
// timer does, for 20 s.
void idleWaiting() {
    ambro::test::SimHarness sim;
    Client client(sim.currentPort());
    client.run(10s, [&] { return client.counter.pictures.load() > 3; });
    sim.stopServing();
    const double before = cpuSeconds();
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
        (void)client.link.poll();
        std::this_thread::sleep_for(200ms);
    }
    std::printf("processor time of a session waiting to reconnect: %.1f ms per second "
                "(%d tries in 20 s)\n",
                (cpuSeconds() - before) * 1000 / 20, client.link.reconnector().triesMade());
}

void soak(const char* name, bool current, int drops) {
    ambro::test::SimHarness sim([](ambro::sim::SimOptions& options) {
        options.faults.setDropAfter(300ms);
    });
    Client client(current ? sim.currentPort() : sim.olderPort());
    // One drop first; then the figures are read at the same point of each
    // cycle (a fresh session just connected) before and after.
    const auto cycle = [&] {
        if (!client.run(20s, [&] { return client.link.state().phase == ConnectionState::Phase::Reconnecting; })) return false;
        client.link.reconnectNow();
        return client.run(20s, [&] { return client.link.state().phase == ConnectionState::Phase::Connected; });
    };
    (void)cycle();
    const long rss = statusField("VmRSS:");
    const long fds = openDescriptors();
    const long threads = statusField("Threads:");
    int made = 0;
    while (made < drops && cycle()) ++made;
    std::printf("%s: %d drops: RSS %ld -> %ld kB, descriptors %ld -> %ld, threads %ld -> %ld\n",
                name, made, rss, statusField("VmRSS:"), fds, openDescriptors(), threads,
                statusField("Threads:"));
}

}  // namespace

int main(int argc, char** argv) {
    const int drops = argc > 1 ? std::atoi(argv[1]) : 200;
    if (argc > 2 && std::string(argv[2]) == "soak") {
        soak("current generation", true, drops);
        soak("older generation", false, drops);
        return 0;
    }
    triesInTenMinutes();
    timeToPicture("current generation", true);
    timeToPicture("older generation", false);
    idleWaiting();
    soak("current generation", true, drops);
    soak("older generation", false, drops);
}
