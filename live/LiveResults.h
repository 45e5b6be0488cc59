#pragma once

namespace ambro::live {

// How a dome command of either generation ended.
enum class [[nodiscard]] PtzResult {
    Sent,
    NoCamera,             // no camera is selected
    NoDome,               // the server says the camera has no dome
    ProtocolUnavailable,  // the dome's description file cannot be loaded
    Unsupported,          // the description has no command for the action
    Busy,                 // the command connection stayed busy, or the session closed
    Failed,               // a request failed
};

enum class [[nodiscard]] SelectResult { Selected, NotInList, Busy, Failed };

}  // namespace ambro::live
