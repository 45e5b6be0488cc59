#include "live/model/ConnectionLine.h"

namespace ambro::live {

std::optional<std::string> connectionLine(const platform::ConnectionState& state) {
    if (state.phase != platform::ConnectionState::Phase::Reconnecting) return std::nullopt;
    // The reason is the headline, then ": " and the detail; only the
    // headline is the system's own text.
    const std::string headline = state.reason.substr(0, state.reason.find(':'));
    return headline + " \u2014 " + platform::describe(state);
}

}  // namespace ambro::live
