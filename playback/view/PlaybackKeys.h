#pragma once

#include <Qt>
#include <optional>

namespace ambro::playback {

// The playback window's keys.
enum class PlaybackKey {
    PlayPause,       // Space
    Back10s,         // Left
    Forward10s,      // Right
    BackMinute,      // Shift+Left
    ForwardMinute,   // Shift+Right
    PictureBack,     // comma, while paused
    PictureForward,  // period, while paused
    Slower,          // [
    Faster,          // ]
    DayStart,        // Home
    DayEnd,          // End
    PreviousFile,    // Page Up
    NextFile,        // Page Down
    Snapshot,        // S
    MarkStart,       // I
    MarkEnd,         // O
    Export,          // E: the marked range, or the file shown
};

std::optional<PlaybackKey> playbackKeyOf(int key, Qt::KeyboardModifiers modifiers);

}  // namespace ambro::playback
