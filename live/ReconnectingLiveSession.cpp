#include "live/ReconnectingLiveSession.h"

#include "live/LiveBackends.h"

namespace ambro::live {

ReconnectingLiveSession::ReconnectingLiveSession(LiveSessionSettings settings,
                                                 LiveSessionObserver& observer, bool reconnect,
                                                 platform::ReconnectPolicy policy)
    : settings_(std::move(settings)),
      observer_(observer),
      reconnector_(reconnect, std::move(policy)),
      session_(makeSession()) {}

ReconnectingLiveSession::~ReconnectingLiveSession() { close(); }

std::unique_ptr<LiveSession> ReconnectingLiveSession::makeSession() {
    auto session = std::make_unique<LiveSession>(settings_, static_cast<LiveSessionObserver&>(*this));
    session->setCellSelection(cells_);
    session->setPicturesWanted(picturesWanted_);
    return session;
}

void ReconnectingLiveSession::start() {
    observer_.connectionStateChanged(reconnector_.state());
    session_->start();
}

void ReconnectingLiveSession::close() {
    closed_ = true;
    reconnector_.stop("closed");
    session_->close();
}

bool ReconnectingLiveSession::poll() {
    if (closed_ || !reconnector_.due()) return false;
    if (beforeReplace_) beforeReplace_(*session_);
    // The old session is closed before the new one exists: no thread of it
    // can report into the new one's time.
    session_->close();
    session_ = makeSession();
    ended_ = false;
    ++reconnections_;
    observer_.connectionStateChanged(reconnector_.state());
    session_->start();
    return true;
}

void ReconnectingLiveSession::reconnectNow() {
    reconnector_.tryNow();
    (void)poll();
}

bool ReconnectingLiveSession::takeEnd(bool retryable, const std::string& reason) {
    if (closed_) return true;
    // Switched off, every report goes on as it comes.
    if (!reconnector_.enabled()) {
        if (!ended_.exchange(true)) (void)reconnector_.ended(false, reason);
        return false;
    }
    if (ended_.exchange(true)) return true;
    const bool again = reconnector_.ended(retryable, reason);
    observer_.connectionStateChanged(reconnector_.state());
    return again;
}

void ReconnectingLiveSession::connectFailed(LiveFailure failure, const std::string& detail) {
    const bool retryable = failure == LiveFailure::ConnectedFailed;
    const std::string reason =
        std::string(liveFailureText(failure)) + (detail.empty() ? "" : ": " + detail);
    if (!takeEnd(retryable, reason)) observer_.connectFailed(failure, detail);
}

void ReconnectingLiveSession::disconnected(const std::string& headline, const std::string& detail) {
    const std::string reason = headline + (detail.empty() ? "" : ": " + detail);
    if (!takeEnd(!refusesLogIn(detail), reason)) observer_.disconnected(headline, detail);
}

// Pictures without dome, outputs or camera choice are half a session: made
// again like a dropped one. Switched off, it goes on as it always has.
void ReconnectingLiveSession::controlLost() {
    if (!reconnector_.enabled()) return observer_.controlLost();
    (void)takeEnd(true, "Disconnect: the server closed the command connection");
}

// The video reader ends after every broken connection too: once the end is
// taken for a try, its stop belongs to a session that is going.
void ReconnectingLiveSession::videoStopped() {
    if (reconnector_.enabled() && (ended_ || closed_)) return;
    observer_.videoStopped();
}

void ReconnectingLiveSession::sessionReady(Generation generation) {
    reconnector_.connected();
    observer_.connectionStateChanged(reconnector_.state());
    observer_.sessionReady(generation);
}

}  // namespace ambro::live
