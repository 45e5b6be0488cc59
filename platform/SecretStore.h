#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ambro::platform {

// Overwrites a text's bytes before it is emptied, so that a password does
// not stay behind in freed memory.
void wipe(std::string& text);

// Which password an item holds: the session kind ("live" or "playback"),
// the server as HOST:PORT and the user name. Every item also carries
// application = "ambro".
struct SecretKey {
    std::string kind;
    std::string server;
    std::string user;
};

// How a call to the Secret Service went. NoService: no session bus, no
// Secret Service on it, or no answer in time; the caller falls back to its
// own file. Refused: a service answered but did not do it (a locked
// keyring whose prompt was dismissed, a storage error).
enum class SecretStatus { Done, NotFound, NoService, Refused };

// A looked-up password; its bytes are wiped when it goes.
struct [[nodiscard]] SecretLookup {
    SecretStatus status = SecretStatus::NoService;
    std::string password;

    SecretLookup() = default;
    SecretLookup(SecretStatus status, std::string password)
        : status(status), password(std::move(password)) {}
    SecretLookup(const SecretLookup&) = delete;
    SecretLookup& operator=(const SecretLookup&) = delete;
    SecretLookup(SecretLookup&& other) noexcept;
    SecretLookup& operator=(SecretLookup&& other) noexcept;
    ~SecretLookup() { wipe(password); }

    bool found() const { return status == SecretStatus::Done; }
};

// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet,
// KeePassXC) through libsecret. Items are matched by their attributes alone,
// not by the schema that made them, so an item stored by another tool with
// the same attributes is found. Every call returns within the timeout: with
// no session bus it returns at once, and a service that does not answer in
// time (a prompt left open) is given up and counts as none.
class SecretStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

    explicit SecretStore(std::chrono::milliseconds timeout = kDefaultTimeout)
        : timeout_(timeout) {}

    // Whether a session bus is named at all; no call is made without one.
    static bool sessionBusNamed();

    [[nodiscard]] SecretStatus store(const SecretKey& key, std::string_view password);
    [[nodiscard]] SecretLookup lookup(const SecretKey& key);
    // Removes every item of the key; NotFound when there was none.
    [[nodiscard]] SecretStatus remove(const SecretKey& key);
    // Whether a Secret Service answers now: a search that finds nothing.
    [[nodiscard]] bool answers();

    // The item's label as the keyring shows it; it holds no secret.
    static std::string labelFor(const SecretKey& key);

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace ambro::platform
