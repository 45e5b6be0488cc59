#pragma once

#include <memory>

#include "app/KeyValueStore.h"
#include "app/NetworkBringUp.h"
#include "app/PasswordVault.h"
#include "app/SessionKind.h"
#include "app/SessionParameters.h"
#include "app/SessionWindowFactory.h"

namespace ambro::app {

class MainWindow;

// Runs a session command: brings the network up, ends the previous session,
// asks for the server in the connect dialog and runs the session window of
// the chosen kind. At most one session exists at a time. A password that
// came from a list written before the keyring was used moves into the
// keyring once a session has logged in with it.
class SessionLauncher {
public:
    SessionLauncher(MainWindow& window, KeyValueStore& store, PasswordVault& vault,
                    SessionWindowFactory& factory, NetworkBringUp network);
    ~SessionLauncher();

    void run(SessionKind kind);

    // The fields of the last confirmed connect dialog; the port stays from
    // the previous dialog when left empty. The password is wiped once its
    // session has ended.
    const SessionParameters& parameters() const { return parameters_; }

private:
    void closeSessions();
    bool waitForNetwork();
    void moveToKeyring(SessionKind kind, const ServerEntry& entry);

    MainWindow& window_;
    KeyValueStore& store_;
    PasswordVault& vault_;
    SessionWindowFactory& factory_;
    NetworkBringUp network_;
    SessionParameters parameters_;
    std::unique_ptr<SessionWindow> liveSession_;
    std::unique_ptr<SessionWindow> playbackSession_;
};

}  // namespace ambro::app
