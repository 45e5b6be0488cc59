#include "live/ReconnectingLiveSession.h"

#include "live/LiveBackends.h"

namespace ambro::live {

ReconnectingLiveSession::ReconnectingLiveSession(LiveSessionSettings settings,
                                                 LiveSessionObserver& observer, bool reconnect,
                                                 platform::ReconnectPolicy policy)
    : settings_(std::move(settings)),
      observer_(observer),
      slot_(reconnect, std::move(policy), [this] { return makeSession(); },
            [this](const platform::ConnectionState& state) {
                observer_.connectionStateChanged(state);
            }) {}

ReconnectingLiveSession::~ReconnectingLiveSession() { close(); }

std::unique_ptr<LiveSession> ReconnectingLiveSession::makeSession() {
    auto session = std::make_unique<LiveSession>(settings_, static_cast<LiveSessionObserver&>(*this));
    session->setCellSelection(cells_);
    session->setPicturesWanted(picturesWanted_);
    return session;
}

void ReconnectingLiveSession::connectFailed(LiveFailure failure, const std::string& detail) {
    const bool retryable = failure == LiveFailure::ConnectedFailed;
    const std::string reason =
        std::string(liveFailureText(failure)) + (detail.empty() ? "" : ": " + detail);
    if (!slot_.loop().takeEnd(retryable, reason)) observer_.connectFailed(failure, detail);
}

void ReconnectingLiveSession::disconnected(const std::string& headline, const std::string& detail) {
    const std::string reason = headline + (detail.empty() ? "" : ": " + detail);
    if (!slot_.loop().takeEnd(!refusesLogIn(detail), reason)) observer_.disconnected(headline, detail);
}

// Pictures without dome, outputs or camera choice are half a session: made
// again like a dropped one. Switched off, it goes on as it always has.
void ReconnectingLiveSession::controlLost() {
    if (!slot_.loop().enabled()) return observer_.controlLost();
    (void)slot_.loop().takeEnd(true, "Disconnect: the server closed the command connection");
}

// The video reader ends after every broken connection too: once the end is
// taken for a try, its stop belongs to a session that is going.
void ReconnectingLiveSession::videoStopped() {
    if (slot_.loop().enabled() && slot_.loop().going()) return;
    observer_.videoStopped();
}

void ReconnectingLiveSession::sessionReady(Generation generation) {
    slot_.loop().ready();
    observer_.sessionReady(generation);
}

}  // namespace ambro::live
