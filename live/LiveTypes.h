#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/LiveTables.h"
#include "live/model/CameraListModel.h"
#include "platform/DateTime.h"

namespace ambro::live {

enum class Generation { Unknown, Current, Older };

// Why a session could not be opened, with the system's text to show.
enum class LiveFailure {
    ConnectedFailed,         // "Connected Failed"
    TooManyUsers,            // "Too Many Users"
    Rejected,                // "Server Reject Ambro Client"
    MemoryAllocationFailed,  // "Memory Allocation Failed"
    LoginRefused,            // "Connected Failed": the server refused the user name or password
};
const char* liveFailureText(LiveFailure failure);

// The cameras and views a session offers, as the camera selector lists
// them, and what is known of the server.
struct CameraCatalogue {
    Generation generation = Generation::Unknown;
    CameraListModel cameras;
    std::int32_t serverKind = 0;     // current generation: its server description's kind
    net::ServerKindTraits kindTraits;  // and what that kind means
    std::int32_t serverVersion = 0;  // older generation
    std::uint32_t viewWord = 0;      // older generation: the views it offers
};

// How a server's protocol shapes the window's work; known once the session
// is ready.
struct SessionTraits {
    // The camera list comes only when asked for: the selector is filled
    // from the answer to the window's own request, and asked again when it
    // drops down with nothing chosen.
    bool listOnRequest = false;
    // The image toolbar's size, quality, rotation and monitoring commands
    // reach the server.
    bool imageCommands = false;
    // The window sets the toolbar's small size and mid quality after log-in.
    bool imageSetUpAtLogIn = false;
    // The most outputs one I/O module has.
    int outputsPerModule = 32;
};

// The chosen camera's abilities, for the toolbars.
struct CameraAbilities {
    int camera = -1;
    bool hasPtz = false;
    std::uint32_t capabilityWord = 0;
    int presetCount = 0;
    bool hasAudio = false;
};

// The answers of the older generation's control connection: the current
// camera's dome and the selected I/O module (non-zero when they answered).
struct ControlAnswers {
    std::uint8_t ptz = 0;
    std::uint8_t io = 0;
};

// One alarm poll: the eight modules' input masks (bit i: input i + 1) and
// the alarm time. Only polls whose year is not 0 are reported.
struct AlarmInputs {
    std::array<std::uint16_t, 8> masks{};
    platform::DateTime time;
};

// A decoded picture: bottom-up BGR, `stride` bytes from row to row, and its
// time in milliseconds: the stream's own time stamp where the server sends
// one (older generation), else when it arrived (on a steady clock). Only
// differences between the times of one stream mean anything.
struct PictureView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::int64_t timeMs = 0;
};

// Milliseconds on the steady clock, for pictures without a time stamp.
std::int64_t arrivalTimeMs();

}  // namespace ambro::live
