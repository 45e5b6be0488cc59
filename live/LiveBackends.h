#pragma once

#include <functional>
#include <memory>

#include "live/LiveBackend.h"

namespace ambro::live {

// How the handshake ended: the backend of the generation that answered, or
// why there is none.
struct OpenedBackend {
    net::ConnectOutcome outcome = net::ConnectOutcome::Failed;
    std::unique_ptr<LiveBackend> backend;
};

// Runs the handshake every live session starts with and makes the backend of
// the server generation that answered it. The one place that knows the
// generations: a new one is a new folder and a line here.
OpenedBackend openBackend(const BackendContext& context,
                          std::function<void(std::function<void()>)> runLater);

}  // namespace ambro::live
