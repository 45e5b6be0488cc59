#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ConnectionState.h"
#include "platform/ReconnectPolicy.h"

namespace ambro::platform {

// Decides, for one window or tool, when its session is made again after it
// ended: the ends are reported from the session's threads, the owner asks on
// its own thread whether a try is due. Nothing waits here, so a close never
// waits for a back-off. Switched off, every end is final.
class Reconnector {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Reconnector(bool enabled, ReconnectPolicy policy = ReconnectPolicy(),
                         Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Tries stop once an outage has lasted this long (none: never).
    void setGiveUpAfter(std::optional<std::chrono::milliseconds> limit);

    bool enabled() const { return enabled_; }
    // The session is usable: the next outage starts from the first delay.
    void connected();
    // The session ended. `retryable` is false for an answer that says the
    // server will not have us. True when another try will follow.
    bool ended(bool retryable, const std::string& reason);
    // On the owner's thread: true when a try is due now; it then counts as
    // made and the owner makes a fresh session.
    bool due();
    // "Reconnect now": the next try is due at once.
    void tryNow();
    // The owner stops: no more tries.
    void stop(const std::string& reason);

    ConnectionState state() const;
    // Tries made since the object was made, and outages begun.
    int triesMade() const;
    int outages() const;
    // How long until the next try; none when no try is waiting.
    std::optional<std::chrono::milliseconds> untilNextTry() const;

private:
    ConnectionState stateLocked() const;
    std::optional<std::chrono::milliseconds> untilNextTryLocked() const;

    const bool enabled_;
    const ReconnectPolicy policy_;
    const Clock clock_;
    mutable std::mutex mutex_;
    ConnectionState::Phase phase_ = ConnectionState::Phase::Connecting;
    int attempt_ = 0;  // the try waiting, or being made
    bool waiting_ = false;
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::steady_clock::time_point outageStart_{};
    std::optional<std::chrono::milliseconds> giveUpAfter_;
    std::string reason_;
    int triesMade_ = 0;
    int outages_ = 0;
};

}  // namespace ambro::platform
