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

bool Preferences::reconnectAutomatically() const {
    return store_.value(kKey, kReconnect) != std::optional<std::string>("no");
}

void Preferences::setReconnectAutomatically(bool on) {
    store_.setValue(kKey, kReconnect, on ? "yes" : "no");
}

int Preferences::pictureStallSeconds() const {
    constexpr int kDefault = 2;
    const auto text = store_.value(kKey, kStallSeconds);
    if (!text || text->empty() || text->size() > 2 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        return kDefault;
    }
    const int seconds = std::stoi(*text);
    return seconds >= 1 && seconds <= 60 ? seconds : kDefault;
}

}  // namespace ambro::app
