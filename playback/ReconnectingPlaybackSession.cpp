/*
 * Puts a ReconnectingSlot between PlaybackSession and the owner's observer. Each session the slot
 * builds reports to this object, so opening and ending reach the slot's loop first. The loop
 * either takes them as the end of a connection it will retry, or lets them through to the owner
 * unchanged. Picture and snapshot reports are passed straight on.
 */
#include "playback/ReconnectingPlaybackSession.h"

namespace ambro::playback {

ReconnectingPlaybackSession::ReconnectingPlaybackSession(PlaybackSettings settings,
                                                         PlaybackObserver& observer,
                                                         bool reconnect,
                                                         platform::ReconnectPolicy policy)
    : settings_(std::move(settings)),
      observer_(observer),
      slot_(reconnect, std::move(policy),
            [this] {
                // Each try builds a new session from the stored settings. settings_ is declared
                // before slot_, so it is already set when the slot is constructed.
                return std::make_unique<PlaybackSession>(settings_,
                                                         static_cast<PlaybackObserver&>(*this));
            },
            [this](const platform::ConnectionState& state) {
                observer_.connectionStateChanged(state);
            }) {}

// Closes the slot's session while this object, its observer for every session, is still whole.
ReconnectingPlaybackSession::~ReconnectingPlaybackSession() { close(); }

// A failed opening is the network's unless the server refused us; a try
// that fails so is the next outage's end, told with the step's message.
void ReconnectingPlaybackSession::openingFinished(int status) {
    if (status == opening::kOpen) {
        slot_.loop().ready();
        observer_.openingFinished(status);
        return;
    }
    const std::string_view message = openingFailureMessage(status);
    // takeEnd's first argument says whether the end may be retried. A server refusal passes false.
    // When the loop does not take the end (returns false), the owner hears the failed opening as
    // is.
    if (!slot_.loop().takeEnd(!refusesUs(status), std::string(message))) observer_.openingFinished(status);
}

void ReconnectingPlaybackSession::sessionEnded() {
    if (!slot_.loop().takeEnd(true, std::string(kDisconnectedMessage))) observer_.sessionEnded();
}

}  // namespace ambro::playback
