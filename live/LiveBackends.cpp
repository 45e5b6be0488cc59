#include "live/LiveBackends.h"

#include "live/current/CurrentBackend.h"
#include "live/older/OlderBackend.h"

namespace ambro::live {

OpenedBackend openBackend(const BackendContext& context,
                          std::function<void(std::function<void()>)> runLater) {
    auto current = std::make_unique<CurrentBackend>(context, std::move(runLater));
    OpenedBackend opened;
    opened.outcome = current->connect();
    switch (opened.outcome) {
        case net::ConnectOutcome::Accepted: opened.backend = std::move(current); break;
        case net::ConnectOutcome::OlderGeneration:
            opened.backend = std::make_unique<OlderBackend>(context);
            break;
        default: break;
    }
    return opened;
}

}  // namespace ambro::live
