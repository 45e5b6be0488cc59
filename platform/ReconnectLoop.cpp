#include "platform/ReconnectLoop.h"

namespace ambro::platform {

ReconnectLoop::ReconnectLoop(bool enabled, ReconnectPolicy policy, Hooks hooks)
    : reconnector_(enabled, std::move(policy)), hooks_(std::move(hooks)) {}

void ReconnectLoop::start() {
    hooks_.report(reconnector_.state());
    hooks_.start();
}

void ReconnectLoop::close() {
    closed_ = true;
    reconnector_.stop("closed");
}

bool ReconnectLoop::poll() {
    if (closed_ || !reconnector_.due()) return false;
    // The old session is closed before the new one exists: no thread of it
    // can report into the new one's time.
    hooks_.replace();
    ended_ = false;
    ++reconnections_;
    hooks_.report(reconnector_.state());
    hooks_.start();
    return true;
}

void ReconnectLoop::reconnectNow() { reconnector_.tryNow(); }

bool ReconnectLoop::takeEnd(bool retryable, const std::string& reason) {
    if (closed_) return true;
    // Switched off, every report goes on as it comes.
    if (!reconnector_.enabled()) {
        if (!ended_.exchange(true)) (void)reconnector_.ended(false, reason);
        return false;
    }
    if (ended_.exchange(true)) return true;
    const bool again = reconnector_.ended(retryable, reason);
    hooks_.report(reconnector_.state());
    return again;
}

void ReconnectLoop::ready() {
    reconnector_.connected();
    hooks_.report(reconnector_.state());
}

}  // namespace ambro::platform
