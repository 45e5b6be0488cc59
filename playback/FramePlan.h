#pragma once

#include <cstdint>

namespace ambro::playback {

// How a frame that was asked for is used when it arrives.
enum class FrameUse : std::uint8_t {
    Paced,   // shown at its recorded time
    Hidden,  // decoded only, to reach a later picture of its group
    AtOnce,  // shown as soon as it is decoded (a step while paused)
};

// A frame asked for: which opened file (a number the asker gives it), its
// index in the file, and its use.
struct PlannedFrame {
    std::uint32_t file = 0;
    int index = 0;
    FrameUse use = FrameUse::Paced;
};

// Where in the recordings a picture belongs.
struct FramePosition {
    std::uint32_t file = 0;
    int index = -1;
    bool valid() const { return index >= 0; }
    friend bool operator==(const FramePosition&, const FramePosition&) = default;
};

}  // namespace ambro::playback
