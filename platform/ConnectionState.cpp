/*
 * Turns a session's connection state into the one-line texts shown to the user.
 */
#include "platform/ConnectionState.h"

namespace ambro::platform {

std::string describe(const ConnectionState& state) {
    switch (state.phase) {
        case ConnectionState::Phase::Connecting: return "Connecting";
        case ConnectionState::Phase::Connected: return "Connected";
        case ConnectionState::Phase::Reconnecting: {
            // Rounded up to whole seconds, so 3001 ms shows as 4 s and 0 ms as 0 s.
            const auto seconds = (state.nextTryIn.count() + 999) / 1000;
            return "Reconnecting (attempt " + std::to_string(state.attempt) + ", next try in " +
                   std::to_string(seconds) + " s)";
        }
        case ConnectionState::Phase::Stopped:
            return state.reason.empty() ? "Stopped" : "Stopped: " + state.reason;
    }
    return "";
}

// The headline is the system's own word for what ended the session: the
// reason up to its detail.
std::optional<std::string> reconnectingLine(const ConnectionState& state) {
    if (state.phase != ConnectionState::Phase::Reconnecting) return std::nullopt;
    // Without a colon, find gives npos and the whole reason becomes the headline; "Disconnected:
    // peer closed" gives "Disconnected".
    const std::string headline = state.reason.substr(0, state.reason.find(':'));
    return headline + " \u2014 " + describe(state);
}

}  // namespace ambro::platform
