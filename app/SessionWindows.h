#pragma once

#include "app/Preferences.h"
#include "app/SessionWindowFactory.h"
#include "live/LiveSession.h"
#include "playback/PlaybackSession.h"

namespace ambro::app {

// The session windows of the desktop client: the live view and the remote
// playback window.
// With `preferences`, the playback window remembers its camera, speed and
// splitter sizes there for each server.
class SessionWindows : public SessionWindowFactory {
public:
    SessionWindows() = default;
    // The windows get the user's reconnection and picture-age preferences.
    explicit SessionWindows(const Preferences& preferences) : preferences_(&preferences) {}

    std::unique_ptr<SessionWindow> create(SessionKind kind, const SessionParameters& parameters,
                                          QWidget* parent) override;

private:
    const Preferences* preferences_ = nullptr;
};

// What each session is given: the connect dialog's fields as wire text, the
// snapshot folder resolved (the dialog's "SnapShot Path" for live, "SnapShot"
// for playback), the chosen database, the dome descriptions.
live::LiveSessionSettings liveSettingsOf(const SessionParameters& parameters);
playback::PlaybackSettings playbackSettingsOf(const SessionParameters& parameters);

}  // namespace ambro::app
