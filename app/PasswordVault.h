#pragma once

#include "app/Preferences.h"
#include "app/ServerEntry.h"
#include "app/SessionKind.h"
#include "platform/SecretStore.h"

namespace ambro::app {

// Where the passwords of saved servers are kept: in the desktop's Secret
// Service when the preferences allow it and one answers, otherwise in the
// saved list's own file (readable by the user only), or nowhere when the
// user chose never to store them. The keyring item of an entry is named by
// the session kind, HOST:PORT and the user name, the same item ambro-cli
// finds.
class PasswordVault {
public:
    enum class Place {
        Keyring,  // the list's password value is written empty
        File,     // the list keeps the password, as it always did
        Nowhere,  // the list's password value is written empty
    };

    PasswordVault(platform::SecretStore& secrets, const Preferences& preferences)
        : secrets_(secrets), preferences_(preferences) {}

    static platform::SecretKey keyFor(SessionKind kind, const ServerEntry& entry);

    // The entry's password from the keyring; nothing found when the
    // preferences keep passwords out of it.
    [[nodiscard]] platform::SecretLookup find(SessionKind kind, const ServerEntry& entry);
    // Keeps the entry's password and says where it went. An empty password
    // removes the entry's keyring item.
    [[nodiscard]] Place keep(SessionKind kind, const ServerEntry& entry);
    // Removes the entry's keyring item, whatever the preferences say.
    void forget(SessionKind kind, const ServerEntry& entry);

    // True the first time in a run of the program that passwords would go
    // to the keyring but no Secret Service answers; the dialog then says
    // where they are kept instead.
    bool fileNoteDue();

    bool keyringWanted() const {
        return preferences_.passwordStorage() == PasswordStorage::KeyringWhenAvailable;
    }

private:
    platform::SecretStore& secrets_;
    const Preferences& preferences_;
    bool fileNoteSaid_ = false;
};

}  // namespace ambro::app
