#pragma once

#include "app/KeyValueStore.h"

namespace ambro::app {

// Where the connect dialog keeps the passwords of saved servers.
enum class PasswordStorage {
    KeyringWhenAvailable,  // the Secret Service; the saved list's file when none answers
    Never,                 // nowhere: the saved lists keep an empty password
};

// The user's preferences, kept in a file of their own beside the saved
// server lists, under the key "Preferences". Unknown or missing values read
// as the defaults.
class Preferences {
public:
    static constexpr const char* kKey = "Preferences";
    static constexpr const char* kPasswordStorage = "PasswordStorage";
    static constexpr const char* kReconnect = "ReconnectAutomatically";
    static constexpr const char* kStallSeconds = "PictureStallSeconds";
    static constexpr int kFewestStallSeconds = 1;
    static constexpr int kMostStallSeconds = 60;

    explicit Preferences(KeyValueStore& store) : store_(store) {}

    // "keyring" (the default) or "never".
    PasswordStorage passwordStorage() const;
    void setPasswordStorage(PasswordStorage storage);

    // "Reconnect automatically": "yes" (the default) or "no". Off, a dropped
    // session ends with its message and the window closes.
    bool reconnectAutomatically() const;
    void setReconnectAutomatically(bool on);
    // Seconds without a new picture before it is shown dimmed with its age,
    // 1 to 60 (default 2).
    int pictureStallSeconds() const;
    // Kept within 1 to 60.
    void setPictureStallSeconds(int seconds);

    // The file the preferences live in, for what keeps more there.
    KeyValueStore& store() const { return store_; }

private:
    KeyValueStore& store_;
};

}  // namespace ambro::app
