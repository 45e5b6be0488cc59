#include "app/PasswordVault.h"

namespace ambro::app {

namespace {

// "017860" and "17860" are the same port; ambro-cli names it by its number.
std::string portNumber(const std::string& port) {
    const auto first = port.find_first_not_of('0');
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return port;
    return first == std::string::npos ? "0" : port.substr(first);
}

}  // namespace

platform::SecretKey PasswordVault::keyFor(SessionKind kind, const ServerEntry& entry) {
    return {kind == SessionKind::Live ? "live" : "playback",
            entry.address + ":" + portNumber(entry.port), entry.userName};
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
