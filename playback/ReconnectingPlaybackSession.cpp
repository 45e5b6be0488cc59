#include "playback/ReconnectingPlaybackSession.h"

namespace ambro::playback {

ReconnectingPlaybackSession::ReconnectingPlaybackSession(PlaybackSettings settings,
                                                         PlaybackObserver& observer,
                                                         bool reconnect,
                                                         platform::ReconnectPolicy policy)
    : settings_(std::move(settings)),
      observer_(observer),
      session_(makeSession()),
      loop_(reconnect, std::move(policy),
            {[this] { replaceSession(); }, [this] { session_->start(); },
             [this](const platform::ConnectionState& state) {
                 observer_.connectionStateChanged(state);
             }}) {}

ReconnectingPlaybackSession::~ReconnectingPlaybackSession() { close(); }

std::unique_ptr<PlaybackSession> ReconnectingPlaybackSession::makeSession() {
    return std::make_unique<PlaybackSession>(settings_, static_cast<PlaybackObserver&>(*this));
}

void ReconnectingPlaybackSession::start() { loop_.start(); }

void ReconnectingPlaybackSession::close() {
    loop_.close();
    session_->close();
}

bool ReconnectingPlaybackSession::poll() { return loop_.poll(); }

bool ReconnectingPlaybackSession::reconnectNow() { return loop_.reconnectNow(); }

void ReconnectingPlaybackSession::replaceSession() {
    if (beforeReplace_) beforeReplace_(*session_);
    session_->close();
    session_ = makeSession();
}

// A failed opening is the network's unless the server refused us; a try
// that fails so is the next outage's end, told with the step's message.
void ReconnectingPlaybackSession::openingFinished(int status) {
    if (status == opening::kOpen) {
        loop_.ready();
        observer_.openingFinished(status);
        return;
    }
    const std::string_view message = openingFailureMessage(status);
    if (!loop_.takeEnd(!refusesUs(status), std::string(message))) observer_.openingFinished(status);
}

void ReconnectingPlaybackSession::sessionEnded() {
    if (!loop_.takeEnd(true, std::string(kDisconnectedMessage))) observer_.sessionEnded();
}

}  // namespace ambro::playback
