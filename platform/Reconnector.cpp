/*
 * Keeps the reconnect state machine behind one mutex. ended() is called from session threads and
 * moves the state either to Reconnecting, with a try scheduled on the injected clock, or to
 * Stopped. due() runs on the owner's thread and uses up the waiting try. connected() sets the
 * attempt count back to zero, so the next outage starts again from the first delay. Once the state
 * is Stopped, neither connected() nor ended() changes it.
 */
#include "platform/Reconnector.h"

#include <algorithm>

namespace ambro::platform {

using Phase = ConnectionState::Phase;

Reconnector::Reconnector(bool enabled, ReconnectPolicy policy, Clock clock)
    : enabled_(enabled), policy_(std::move(policy)), clock_(std::move(clock)) {}

void Reconnector::setGiveUpAfter(std::optional<std::chrono::milliseconds> limit) {
    std::lock_guard lock(mutex_);
    giveUpAfter_ = limit;
}

void Reconnector::connected() {
    std::lock_guard lock(mutex_);
    // A connection reported after the state has stopped must not bring it back to Connected.
    if (phase_ == Phase::Stopped) return;
    phase_ = Phase::Connected;
    attempt_ = 0;
    waiting_ = false;
    reason_.clear();
}

bool Reconnector::ended(bool retryable, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Stopped) return false;
    // A session that ends while a try waits (a late report) changes nothing.
    if (waiting_) return true;
    const auto now = clock_();
    if (!enabled_ || !retryable) {
        phase_ = Phase::Stopped;
        reason_ = reason;
        return false;
    }
    // The first end after a connection opens an outage: its time anchors the give-up limit, and
    // outages_ counts it.
    if (attempt_ == 0) {
        outageStart_ = now;
        ++outages_;
    }
    ++attempt_;
    const auto delay = policy_.delayBefore(attempt_);
    // Measured from the start of the outage to when the try would begin: with a 60000 ms limit and
    // an outage that began at t = 0, an end at t = 50 s that draws a 12 s delay would try at 62 s,
    // which is over the limit, so the state stops instead.
    if (giveUpAfter_ && now + delay - outageStart_ > *giveUpAfter_) {
        phase_ = Phase::Stopped;
        reason_ = reason + "; no more tries after " +
                  std::to_string(giveUpAfter_->count() / 1000) + " s";
        return false;
    }
    phase_ = Phase::Reconnecting;
    reason_ = reason;
    waiting_ = true;
    nextTry_ = now + delay;
    return true;
}

bool Reconnector::due() {
    std::lock_guard lock(mutex_);
    // Clearing waiting_ makes a second poll return false, and lets the next end schedule a new try
    // instead of being treated as a late report.
    if (!waiting_ || phase_ != Phase::Reconnecting || clock_() < nextTry_) return false;
    waiting_ = false;
    ++triesMade_;
    return true;
}

void Reconnector::tryNow() {
    std::lock_guard lock(mutex_);
    // Only moves a try that is already waiting; when none is waiting, nothing is scheduled.
    if (waiting_) nextTry_ = clock_();
}

void Reconnector::stop(const std::string& reason) {
    std::lock_guard lock(mutex_);
    phase_ = Phase::Stopped;
    waiting_ = false;
    reason_ = reason;
}

ConnectionState Reconnector::state() const {
    std::lock_guard lock(mutex_);
    return stateLocked();
}

ConnectionState Reconnector::stateLocked() const {
    switch (phase_) {
        case Phase::Connecting: return ConnectionState::connecting();
        case Phase::Connected: return ConnectionState::connected();
        case Phase::Stopped: return ConnectionState::stopped(reason_);
        case Phase::Reconnecting:
            return ConnectionState::reconnecting(
                attempt_, untilNextTryLocked().value_or(std::chrono::milliseconds(0)), reason_);
    }
    // Reached only for a phase value outside the four cases handled above.
    return {};
}

int Reconnector::triesMade() const {
    std::lock_guard lock(mutex_);
    return triesMade_;
}

int Reconnector::outages() const {
    std::lock_guard lock(mutex_);
    return outages_;
}

std::optional<std::chrono::milliseconds> Reconnector::untilNextTry() const {
    std::lock_guard lock(mutex_);
    return untilNextTryLocked();
}

std::optional<std::chrono::milliseconds> Reconnector::untilNextTryLocked() const {
    if (!waiting_) return std::nullopt;
    // Clamped at zero, so an overdue try reads as 0 ms rather than a negative value.
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(nextTry_ - clock_()),
                    std::chrono::milliseconds(0));
}

}  // namespace ambro::platform
