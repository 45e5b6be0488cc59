/*
 * Turns a key press and its modifiers into one of the playback window's keys, or into none when
 * the window should leave the key alone.
 */
#include "playback/view/PlaybackKeys.h"

namespace ambro::playback {

// Control, Alt or Meta gives no key, even with Space. Shift only turns the arrows from ten-second
// steps into minute steps; every other key maps the same with or without Shift, e.g. Shift+S still
// gives Snapshot.
std::optional<PlaybackKey> playbackKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    // Keys with Control or Alt belong to someone else.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Space: return PlaybackKey::PlayPause;
        case Qt::Key_Left: return shift ? PlaybackKey::BackMinute : PlaybackKey::Back10s;
        case Qt::Key_Right: return shift ? PlaybackKey::ForwardMinute : PlaybackKey::Forward10s;
        case Qt::Key_Comma: return PlaybackKey::PictureBack;
        case Qt::Key_Period: return PlaybackKey::PictureForward;
        case Qt::Key_BracketLeft: return PlaybackKey::Slower;
        case Qt::Key_BracketRight: return PlaybackKey::Faster;
        case Qt::Key_Home: return PlaybackKey::DayStart;
        case Qt::Key_End: return PlaybackKey::DayEnd;
        case Qt::Key_PageUp: return PlaybackKey::PreviousFile;
        case Qt::Key_PageDown: return PlaybackKey::NextFile;
        case Qt::Key_S: return PlaybackKey::Snapshot;
        case Qt::Key_I: return PlaybackKey::MarkStart;
        case Qt::Key_O: return PlaybackKey::MarkEnd;
        case Qt::Key_E: return PlaybackKey::Export;
        default: return std::nullopt;
    }
}

}  // namespace ambro::playback
