/*
 * Hands command blocks from posters to the session thread through a single slot guarded by a timed
 * mutex. Atomic flags record whether a block is pending and how the last one ended. post places a
 * block and waits while the session thread takes, serves and finishes it; clear drops any pending
 * block when the session ends.
 */
#include "live/older/CommandMailbox.h"

#include <chrono>
#include <thread>

#include "platform/TimedLock.h"

namespace ambro::live {

namespace {

using namespace std::chrono_literals;

constexpr int kTries = 600;
constexpr auto kTry = 1ms;
constexpr auto kSessionLockWait = 15ms;
constexpr auto kLastChanceWait = 15ms;
// Never set, so these lock attempts end only by timing out.
const std::atomic<bool> kNeverAbandon{false};

bool tryLock(std::timed_mutex& mutex, std::chrono::milliseconds wait) {
    return platform::lockWithTries(mutex, 1, wait, kNeverAbandon);
}

}  // namespace

bool CommandMailbox::post(const CommandBlock& draft, const std::atomic<bool>& running) {
    bool placed = false;
    // Up to 600 rounds, each with a 1 ms lock wait and a 1 ms sleep. Finding a block still pending
    // counts as not placed.
    for (int i = 0; i < kTries && !placed; ++i) {
        if (tryLock(clientMutex_, kTry)) {
            if (!pending_) {
                posted_ = draft;
                pending_ = true;
                placed = true;
            }
            clientMutex_.unlock();
        }
        if (!placed) std::this_thread::sleep_for(kTry);
    }
    if (!placed) {
        // The session thread has not taken the last block for 0.6 s: the
        // newer command replaces it, but never without the lock.
        if (!tryLock(clientMutex_, kLastChanceWait)) return false;
        posted_ = draft;
        pending_ = true;
        clientMutex_.unlock();
    }
    // Waits up to about 0.6 s for the session thread to finish the block, and stops early when
    // running turns false. post returns true either way, so the outcome must be read from
    // lastServed.
    for (int i = 0; i < kTries && pending_ && running; ++i) std::this_thread::sleep_for(kTry);
    return true;
}

CommandMailbox::Take CommandMailbox::take(CommandBlock& sent) {
    if (!tryLock(clientMutex_, kSessionLockWait)) return Take::Busy;
    // The block stays pending after it is taken. Only finish or clear frees the slot, so posters
    // keep waiting while it is being served.
    const bool pending = pending_;
    if (pending) sent = posted_;
    clientMutex_.unlock();
    return pending ? Take::Taken : Take::Nothing;
}

void CommandMailbox::finish(bool served) {
    // The outcome is stored before pending is cleared, so a poster that sees pending turn false
    // reads this block's outcome.
    lastServed_ = served;
    pending_ = false;
}

void CommandMailbox::clear() {
    lastServed_ = false;
    pending_ = false;
}

}  // namespace ambro::live
