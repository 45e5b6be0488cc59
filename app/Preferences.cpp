#include "app/Preferences.h"

namespace ambro::app {

namespace {

constexpr const char* kKeyring = "keyring";
constexpr const char* kNever = "never";

}  // namespace

PasswordStorage Preferences::passwordStorage() const {
    return store_.value(kKey, kPasswordStorage) == kNever ? PasswordStorage::Never
                                                          : PasswordStorage::KeyringWhenAvailable;
}

void Preferences::setPasswordStorage(PasswordStorage storage) {
    store_.setValue(kKey, kPasswordStorage,
                    storage == PasswordStorage::Never ? kNever : kKeyring);
}

}  // namespace ambro::app
