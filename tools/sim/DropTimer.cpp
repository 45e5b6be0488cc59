/*
 * Runs one background thread that waits until a connection is accepted, then waits out the delay
 * counted from that first acceptance, counts a drop and calls the drop callback. The next accepted
 * connection arms the clock again. connectionAccepted and drops share dropAt_ and drops_ with that
 * thread under mutex_.
 */
#include "tools/sim/DropTimer.h"

namespace ambro::sim {

// thread_ is the last member, so every field that run uses already exists when the thread starts,
// and the thread is joined before those fields are destroyed.
DropTimer::DropTimer(std::chrono::milliseconds after, std::function<void()> drop)
    : after_(after), drop_(std::move(drop)), thread_([this](std::stop_token stop) { run(stop); }) {}

DropTimer::~DropTimer() {
    thread_.request_stop();
    changed_.notify_all();
}

void DropTimer::connectionAccepted() {
    {
        std::lock_guard lock(mutex_);
        // A clock that is already running is left alone, so later connections do not push the drop
        // back.
        if (dropAt_) return;
        dropAt_ = std::chrono::steady_clock::now() + after_;
    }
    changed_.notify_all();
}

int DropTimer::drops() const {
    std::lock_guard lock(mutex_);
    return drops_;
}

void DropTimer::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!dropAt_) {
            changed_.wait(lock, stop, [this] { return dropAt_.has_value(); });
            continue;
        }
        const auto at = *dropAt_;
        (void)changed_.wait_until(lock, stop, at, [] { return false; });
        if (stop.stop_requested()) break;
        if (std::chrono::steady_clock::now() < at) continue;
        dropAt_.reset();
        ++drops_;
        // drop_ runs without the lock, so it may call connectionAccepted or drops without
        // deadlocking on mutex_.
        lock.unlock();
        drop_();
        lock.lock();
    }
}

}  // namespace ambro::sim
