/*
 * Reads and writes each preference as text under one key of the store. Each read turns the text
 * back into a value and falls back to the default when the text is missing or unexpected.
 */
#include "app/Preferences.h"

#include <algorithm>

namespace ambro::app {

namespace {

constexpr const char* kKeyring = "keyring";
constexpr const char* kNever = "never";
constexpr int kDefaultStallSeconds = 2;

}  // namespace

PasswordStorage Preferences::passwordStorage() const {
    // Only the exact text "never" selects Never; anything else, including a missing value, means
    // the keyring.
    return store_.value(kKey, kPasswordStorage) == kNever ? PasswordStorage::Never
                                                          : PasswordStorage::KeyringWhenAvailable;
}

void Preferences::setPasswordStorage(PasswordStorage storage) {
    store_.setValue(kKey, kPasswordStorage,
                    storage == PasswordStorage::Never ? kNever : kKeyring);
}

bool Preferences::reconnectAutomatically() const {
    // Only the exact text "no" turns it off.
    return store_.value(kKey, kReconnect) != std::optional<std::string>("no");
}

void Preferences::setReconnectAutomatically(bool on) {
    store_.setValue(kKey, kReconnect, on ? "yes" : "no");
}

int Preferences::pictureStallSeconds() const {
    const auto text = store_.value(kKey, kStallSeconds);
    // Only one or two digits get through to stoi, so it cannot throw. "5" gives 5, while "0", "99"
    // and "120" all fall back to 2.
    if (!text || text->empty() || text->size() > 2 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        return kDefaultStallSeconds;
    }
    const int seconds = std::stoi(*text);
    return seconds >= kFewestStallSeconds && seconds <= kMostStallSeconds ? seconds : kDefaultStallSeconds;
}

void Preferences::setPictureStallSeconds(int seconds) {
    // Out-of-range values are pulled in before saving: 0 is saved as 1, and 90 as 60.
    store_.setValue(kKey, kStallSeconds,
                    std::to_string(std::clamp(seconds, kFewestStallSeconds, kMostStallSeconds)));
}

}  // namespace ambro::app
