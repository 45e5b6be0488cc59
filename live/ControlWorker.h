#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ambro::live {

// The control thread of a live session: every 250 ms it runs its pass (the
// dome keep-alive, the I/O polls, held buttons and keys), and in between it
// runs the jobs the window posts, in order, so that no user action waits on
// the network on the window's thread. It ends with the session's stop.
class ControlWorker {
public:
    static constexpr std::chrono::milliseconds kPassInterval{250};

    ControlWorker() = default;
    ~ControlWorker() { stop(); }
    ControlWorker(const ControlWorker&) = delete;
    ControlWorker& operator=(const ControlWorker&) = delete;

    // Runs until `stop` is set (or stop() is called).
    void start(std::stop_token stop, std::function<void()> pass);
    // Jobs posted before start() run once it has started.
    void post(std::function<void()> job);
    // Drops the jobs not yet run, ends the thread after its current job and
    // joins it.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void run(std::stop_token stop);

    std::function<void()> pass_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopped_ = false;
    std::jthread thread_;
};

}  // namespace ambro::live
