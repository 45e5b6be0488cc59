/*
 * Names every keyring item through keyFor, so find, keep and forget reach the same item for one
 * kind, address, port and user. find and keep check the preferences first; forget does not.
 */
#include "app/PasswordVault.h"

#include "net/SessionEndpoint.h"

namespace ambro::app {

platform::SecretKey PasswordVault::keyFor(SessionKind kind, const ServerEntry& entry) {
    // The port goes through canonicalPortText, so the item name uses that text rather than the
    // port as typed.
    return {kind == SessionKind::Live ? "live" : "playback",
            entry.address + ":" + net::canonicalPortText(entry.port), entry.userName};
}

platform::SecretLookup PasswordVault::find(SessionKind kind, const ServerEntry& entry) {
    if (!keyringWanted()) return {platform::SecretStatus::NotFound, {}};
    return secrets_.lookup(keyFor(kind, entry));
}

PasswordVault::Place PasswordVault::keep(SessionKind kind, const ServerEntry& entry) {
    if (!keyringWanted()) return Place::Nowhere;
    if (entry.password.empty()) {
        forget(kind, entry);
        return Place::Nowhere;
    }
    const platform::SecretStatus stored = secrets_.store(keyFor(kind, entry), entry.password);
    // Any outcome other than Done reports File, so the caller leaves the password in the list.
    return stored == platform::SecretStatus::Done ? Place::Keyring : Place::File;
}

void PasswordVault::forget(SessionKind kind, const ServerEntry& entry) {
    // Nothing to remove and no service are both fine here.
    (void)secrets_.remove(keyFor(kind, entry));
}

bool PasswordVault::fileNoteDue() {
    if (fileNoteSaid_ || !keyringWanted() || secrets_.answers()) return false;
    fileNoteSaid_ = true;
    return true;
}

}  // namespace ambro::app
