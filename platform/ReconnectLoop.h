#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/ConnectionState.h"
#include "platform/ReconnectPolicy.h"
#include "platform/Reconnector.h"

namespace ambro::platform {

// What every session that is made again after a drop shares, whatever its
// kind: its ends are reported from the session's threads and decided here;
// the owner polls on its own thread, and when a try is due the old session
// is closed fully (every thread joined) before a fresh one is made and
// started. Nothing waits here, so a close is never held up by a back-off.
class ReconnectLoop {
public:
    struct Hooks {
        // On the owner's thread: closes the session and makes a fresh one,
        // not started yet.
        std::function<void()> replace;
        // Starts the session made by `replace`.
        std::function<void()> start;
        // Where the connection stands now; from any thread.
        std::function<void(const ConnectionState&)> report;
    };

    ReconnectLoop(bool enabled, ReconnectPolicy policy, Hooks hooks);

    ReconnectLoop(const ReconnectLoop&) = delete;
    ReconnectLoop& operator=(const ReconnectLoop&) = delete;

    Reconnector& reconnector() { return reconnector_; }
    const Reconnector& reconnector() const { return reconnector_; }
    ConnectionState state() const { return reconnector_.state(); }
    bool enabled() const { return reconnector_.enabled(); }

    // The first session starts.
    void start();
    // The owner stops: no more tries; the owner closes its session itself.
    void close();

    // On the owner's thread: makes the next try when it is due. True when a
    // fresh session was started.
    bool poll();
    // "Reconnect now": a waiting try is due at once. The owner's next poll()
    // makes it, so that what the owner does with a fresh session (keys,
    // player, place) is done for this one too.
    void reconnectNow();

    // From the session's threads: the session ended. True when the end is
    // taken here (a try follows, or the owner is closing); false when it is
    // final and goes on to the owner as it always did.
    bool takeEnd(bool retryable, const std::string& reason);
    // The session now has reported its end (or the owner closes): what it
    // reports afterwards belongs to a session that is going.
    bool going() const { return ended_.load() || closed_.load(); }
    // The session is usable again.
    void ready();

    // Sessions made after the first.
    int reconnections() const { return reconnections_.load(); }

private:
    Reconnector reconnector_;
    const Hooks hooks_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> closed_{false};
    std::atomic<int> reconnections_{0};
};

}  // namespace ambro::platform
