#pragma once

#include <optional>
#include <string>

#include "platform/ConnectionState.h"

namespace ambro::live {

// The one line drawn over a dimmed picture while a session is being made
// again: the system's words for what ended it ("Disconnect", "Connected
// Failed"), then where the connection stands ("Disconnect — Reconnecting
// (attempt 2, next try in 4 s)"). None in every other phase. The live
// window and the workbench's tiles show the same line.
std::optional<std::string> connectionLine(const platform::ConnectionState& state);

}  // namespace ambro::live
