/*
 * Tries the current generation's handshake first and keeps that backend when accepted. When the
 * server is an older generation, it makes an older backend on the same context instead. Any other
 * outcome yields no backend.
 */
#include "live/LiveBackends.h"

#include "live/current/CurrentBackend.h"
#include "live/older/OlderBackend.h"
#include "live/older/SessionError.h"
#include "live/ReconnectingLiveSession.h"

namespace ambro::live {

OpenedBackend openBackend(const BackendContext& context,
                          std::function<void(std::function<void()>)> runLater) {
    auto current = std::make_unique<CurrentBackend>(context, std::move(runLater));
    OpenedBackend opened;
    opened.outcome = current->connect();
    switch (opened.outcome) {
        case net::ConnectOutcome::Accepted: opened.backend = std::move(current); break;
        case net::ConnectOutcome::OlderGeneration:
            // The current backend is dropped here; the older one reuses the connection the
            // handshake ran on.
            opened.backend = std::make_unique<OlderBackend>(context);
            break;
        default: break;
    }
    return opened;
}

bool refusesLogIn(const std::string& detail) {
    // A log-in refusal is recognised by matching the error text itself.
    return detail == sessionErrorText(SessionError::NameOrPasswordError);
}

}  // namespace ambro::live
