/*
 * Runs the accept thread and the per-connection threads of a ServerPort. acceptLoop() polls the
 * listener, joins finished threads on each pass and hands each new socket to serve(), which starts
 * a thread running the handler on a ClientLink and records it in connections_ under
 * connectionsMutex_. stop() ends the accept thread before it takes the list, so no connection is
 * added after it shuts down and joins the rest.
 */
#include "tools/sim/ServerPort.h"

#include <unistd.h>

namespace ambro::sim {

namespace {
// Accept wait per pass; it bounds how long stop() waits for the accept thread to see stopping_.
constexpr std::chrono::milliseconds kAcceptPoll{100};
}

ServerPort::ServerPort(Listener listener, Handler handler, bool trickle)
    : listener_(std::move(listener)), handler_(std::move(handler)), trickle_(trickle) {}

ServerPort::~ServerPort() {
    stop();
}

void ServerPort::start() {
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void ServerPort::stop() {
    stopping_ = true;
    // Joined before the list is taken, so serve() cannot add a connection afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    std::list<Connection> remaining;
    {
        std::lock_guard lock(connectionsMutex_);
        remaining.swap(connections_);
    }
    // All links are shut down before any join, so threads blocked on their clients wake together.
    for (auto& connection : remaining) connection.link->shutdown();
    for (auto& connection : remaining) {
        if (connection.thread.joinable()) connection.thread.join();
    }
}

void ServerPort::acceptLoop() {
    while (!stopping_) {
        const int socket = listener_.acceptWithin(kAcceptPoll);
        joinFinished();
        if (socket < 0) continue;
        // A socket accepted while stopping is closed unserved.
        if (stopping_) {
            ::close(socket);
            break;
        }
        if (acceptHook_) acceptHook_();
        serve(socket);
    }
}

void ServerPort::serve(int socket) {
    Connection connection;
    // Each link sees the shared stopping_ flag.
    connection.link = std::make_shared<ClientLink>(socket, stopping_, trickle_);
    connection.finished = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own copies of the link and flag, so they outlive moves of the
    // Connection entry.
    connection.thread = std::thread([this, link = connection.link, done = connection.finished] {
        handler_(*link);
        link->shutdown();
        *done = true;
    });
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(connection));
}

void ServerPort::dropConnections(bool controlOnly) {
    std::lock_guard lock(connectionsMutex_);
    for (auto& connection : connections_) {
        if (!controlOnly || connection.link->control()) connection.link->cut();
    }
}

// Threads whose client has gone are joined as new clients come, so a long
// run does not collect finished threads.
void ServerPort::joinFinished() {
    std::list<Connection> finished;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            // splice moves the entry without copying; the threads are joined only after the lock
            // is released.
            if (it->finished->load()) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (auto& connection : finished) connection.thread.join();
}

}  // namespace ambro::sim
