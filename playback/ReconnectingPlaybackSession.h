#pragma once

#include <functional>

#include "platform/ReconnectingSlot.h"
#include "playback/PlaybackObserver.h"
#include "playback/PlaybackSession.h"

namespace ambro::playback {

// A playback session that is made again when the network ends it: the
// window owns one instead of a bare PlaybackSession. Each try is a fresh
// session (the old one closed first, every thread joined); the owner puts
// its place back (camera, day, file, moment) once the fresh one reports
// openingFinished with the open status.
//
// The owner calls poll() on its own thread, often (a timer): the back-off is
// not waited anywhere, so a close is never held up by it. An opening that
// the server refuses (a refused log-in, a server too old) is final and
// reaches the observer as it always did; switched off, every end is final,
// exactly as without this class.
class ReconnectingPlaybackSession : private PlaybackObserver {
public:
    ReconnectingPlaybackSession(PlaybackSettings settings, PlaybackObserver& observer,
                                bool reconnect,
                                platform::ReconnectPolicy policy = platform::ReconnectPolicy());
    ~ReconnectingPlaybackSession() override;

    ReconnectingPlaybackSession(const ReconnectingPlaybackSession&) = delete;
    ReconnectingPlaybackSession& operator=(const ReconnectingPlaybackSession&) = delete;

    // Called on the owner's thread with the old session just before it is
    // closed for a new try: whatever holds on to it lets it go here.
    void setBeforeReplace(std::function<void(PlaybackSession&)> hook) {
        slot_.setBeforeReplace(std::move(hook));
    }
    platform::Reconnector& reconnector() { return slot_.loop().reconnector(); }

    void start() { slot_.start(); }
    void close() { slot_.close(); }

    // On the owner's thread: makes the next try when it is due. True when a
    // fresh session was started.
    bool poll() { return slot_.poll(); }
    // "Reconnect now": a waiting try is due at once; the owner's next
    // poll() makes it.
    void reconnectNow() { slot_.reconnectNow(); }

    // The session now; replaced only by poll(), on the owner's thread.
    PlaybackSession& session() { return slot_.session(); }
    platform::ConnectionState state() const { return slot_.loop().state(); }
    // Sessions made after the first.
    int reconnections() const { return slot_.loop().reconnections(); }

private:
    void openingFinished(int status) override;
    void sessionEnded() override;
    void pictureShown(int shownFrames) override { observer_.pictureShown(shownFrames); }
    void pictureDecoded(const std::uint8_t* pixels, int width, int height, int frameIndex,
                        const std::optional<platform::DateTime>& recordedAt) override {
        observer_.pictureDecoded(pixels, width, height, frameIndex, recordedAt);
    }
    void snapshotSaved(const std::filesystem::path& path) override { observer_.snapshotSaved(path); }
    void snapshotFailed(const std::string& why) override { observer_.snapshotFailed(why); }

    const PlaybackSettings settings_;
    PlaybackObserver& observer_;
    platform::ReconnectingSlot<PlaybackSession> slot_;
};

}  // namespace ambro::playback
