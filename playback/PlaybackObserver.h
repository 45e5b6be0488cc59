#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ConnectionState.h"
#include "platform/DateTime.h"

namespace ambro::playback {

// What a playback session reports to its window. Calls come from the
// session's own threads (the opening worker, the receiver, the picture
// thread); an implementation marshals them to its own thread. None comes
// after the session has been closed.
class PlaybackObserver {
public:
    virtual ~PlaybackObserver() = default;

    // The opening ended with a status: 1 open, 4..10 failed
    // (openingFailureMessage says what the user is told).
    virtual void openingFinished(int /*status*/) {}
    // The session ended while open ("Disconnected"): nothing more can be
    // asked and no picture will come.
    virtual void sessionEnded() {}
    // Where the session stands with its server, when it is made again after
    // a drop (ReconnectingPlaybackSession); from any thread.
    virtual void connectionStateChanged(const platform::ConnectionState& /*state*/) {}
    // A frame has been handled; the picture slot holds its picture when one
    // was decoded. `shownFrames` is the new count.
    virtual void pictureShown(int /*shownFrames*/) {}
    // Every decoded picture, on the picture thread, before it is counted:
    // bottom-up BGR rows width x 3 bytes apart, valid only during the call,
    // the index of its frame in the file, and the recording time its frame
    // message carried, when it carried a valid one. For tools that keep them
    // all.
    virtual void pictureDecoded(const std::uint8_t* /*pixels*/, int /*width*/, int /*height*/,
                                int /*frameIndex*/,
                                const std::optional<platform::DateTime>& /*recordedAt*/) {}
    virtual void snapshotSaved(const std::filesystem::path& /*path*/) {}
    virtual void snapshotFailed(const std::string& /*why*/) {}
};

}  // namespace ambro::playback
