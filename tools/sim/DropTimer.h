#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ambro::sim {

// The "drop-after" fault: the first connection of a session starts the
// clock; when it runs out every connection of the installation is closed,
// and the next connection starts the clock again, so each session is served
// normally for that long and then dropped.
class DropTimer {
public:
    DropTimer(std::chrono::milliseconds after, std::function<void()> drop);
    ~DropTimer();
    DropTimer(const DropTimer&) = delete;
    DropTimer& operator=(const DropTimer&) = delete;

    // A connection was accepted: starts the clock unless it runs already.
    void connectionAccepted();
    // How many times every connection was closed.
    int drops() const;

private:
    void run(std::stop_token stop);

    const std::chrono::milliseconds after_;
    const std::function<void()> drop_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<std::chrono::steady_clock::time_point> dropAt_;
    int drops_ = 0;
    std::jthread thread_;
};

}  // namespace ambro::sim
