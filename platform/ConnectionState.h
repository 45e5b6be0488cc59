#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ambro::platform {

// Where a session stands with its server, as the user is shown it.
struct ConnectionState {
    enum class Phase { Connecting, Connected, Reconnecting, Stopped };

    Phase phase = Phase::Connecting;
    // Reconnecting: the try about to be made (1 for the first after a drop)
    // and how long until it is made.
    int attempt = 0;
    std::chrono::milliseconds nextTryIn{0};
    // Reconnecting: what ended the last session; Stopped: why it stays ended.
    std::string reason;

    static ConnectionState connecting() { return {}; }
    static ConnectionState connected() { return {Phase::Connected, 0, {}, {}}; }
    static ConnectionState reconnecting(int attempt, std::chrono::milliseconds in,
                                        std::string reason) {
        return {Phase::Reconnecting, attempt, in, std::move(reason)};
    }
    static ConnectionState stopped(std::string reason) {
        return {Phase::Stopped, 0, {}, std::move(reason)};
    }
};

// "Reconnecting (attempt 3, next try in 4 s)", "Connecting", ... one line.
std::string describe(const ConnectionState& state);

// The line a window shows over its last picture while it reconnects: what
// ended the session, the state, and how to reconnect now ("Disconnected —
// Reconnecting (attempt 2, next try in 4 s)"); none in
// any other phase.
std::optional<std::string> reconnectingLine(const ConnectionState& state);

}  // namespace ambro::platform
