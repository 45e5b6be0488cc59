/*
 * One worker thread runs posted jobs in order and, between them, the pass given to start() once
 * the pass is due. Both post() and run() share the queue and stopped_ under mutex_. run() drops
 * the lock while a job or the pass executes, so post() from any thread never waits on it.
 */
#include "live/ControlWorker.h"

namespace ambro::live {

void ControlWorker::start(std::stop_token stop, std::function<void()> pass) {
    std::lock_guard lock(mutex_);
    // A second start, a start after stop(), or a start with a token already set does nothing.
    if (thread_.joinable() || stopped_ || stop.stop_requested()) return;
    pass_ = std::move(pass);
    thread_ = std::jthread([this, stop = std::move(stop)] { run(stop); });
}

void ControlWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void ControlWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Skips the join when stop() runs on the worker thread itself, from a job or the pass, since a
    // thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ControlWorker::run(std::stop_token stop) {
    auto nextPass = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested() && !stopped_) {
        // Jobs come before the pass, so a steady stream of jobs can delay the pass.
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextPass) {
            lock.unlock();
            pass_();
            lock.lock();
            // Timed from the end of the pass, so passes start 250 ms after the previous one
            // finished, not on a fixed beat.
            nextPass = std::chrono::steady_clock::now() + kPassInterval;
            continue;
        }
        // Wakes on a new job, stop(), a stop request on the token, or when nextPass is reached.
        wake_.wait_until(lock, stop, nextPass, [this] { return stopped_ || !jobs_.empty(); });
    }
}

}  // namespace ambro::live
