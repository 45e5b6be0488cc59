#include "live/ReconnectingLiveSession.h"

#include "live/LiveBackends.h"

namespace ambro::live {

ReconnectingLiveSession::ReconnectingLiveSession(LiveSessionSettings settings,
                                                 LiveSessionObserver& observer, bool reconnect,
                                                 platform::ReconnectPolicy policy)
    : settings_(std::move(settings)),
      observer_(observer),
      session_(makeSession()),
      loop_(reconnect, std::move(policy),
            {[this] { replaceSession(); }, [this] { session_->start(); },
             [this](const platform::ConnectionState& state) {
                 observer_.connectionStateChanged(state);
             }}) {}

ReconnectingLiveSession::~ReconnectingLiveSession() { close(); }

std::unique_ptr<LiveSession> ReconnectingLiveSession::makeSession() {
    auto session = std::make_unique<LiveSession>(settings_, static_cast<LiveSessionObserver&>(*this));
    session->setCellSelection(cells_);
    return session;
}

void ReconnectingLiveSession::start() { loop_.start(); }

void ReconnectingLiveSession::close() {
    loop_.close();
    session_->close();
}

bool ReconnectingLiveSession::poll() { return loop_.poll(); }

void ReconnectingLiveSession::reconnectNow() { (void)loop_.reconnectNow(); }

void ReconnectingLiveSession::replaceSession() {
    if (beforeReplace_) beforeReplace_(*session_);
    session_->close();
    session_ = makeSession();
}

void ReconnectingLiveSession::connectFailed(LiveFailure failure, const std::string& detail) {
    const bool retryable = failure == LiveFailure::ConnectedFailed;
    const std::string reason =
        std::string(liveFailureText(failure)) + (detail.empty() ? "" : ": " + detail);
    if (!loop_.takeEnd(retryable, reason)) observer_.connectFailed(failure, detail);
}

void ReconnectingLiveSession::disconnected(const std::string& headline, const std::string& detail) {
    const std::string reason = headline + (detail.empty() ? "" : ": " + detail);
    if (!loop_.takeEnd(!refusesLogIn(detail), reason)) observer_.disconnected(headline, detail);
}

// The video reader ends after every broken connection too: once the end is
// taken for a try, its stop belongs to a session that is going.
void ReconnectingLiveSession::videoStopped() {
    if (loop_.enabled() && loop_.going()) return;
    observer_.videoStopped();
}

void ReconnectingLiveSession::sessionReady(Generation generation) {
    loop_.ready();
    observer_.sessionReady(generation);
}

}  // namespace ambro::live
