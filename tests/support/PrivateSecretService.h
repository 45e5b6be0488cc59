#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/SecretStore.h"

namespace ambro::test {

// What the suites run by tests/keyring/with_secret_service.sh share: the
// private Secret Service that script starts, and secret-tool to look at it
// from outside the program.
class PrivateSecretService : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("AMBRO_TEST_SECRET_SERVICE") == nullptr ||
            !platform::SecretStore::sessionBusNamed()) {
            GTEST_SKIP() << "needs the private Secret Service of with_secret_service.sh "
                            "(dbus-run-session and gnome-keyring-daemon)";
        }
        // Every test starts from an empty keyring.
        ASSERT_EQ(std::system("secret-tool clear application ambro 2>/dev/null || true"), 0);
    }

    static std::string attributes(const platform::SecretKey& key) {
        return "application ambro kind '" + key.kind + "' server '" + key.server + "' user '" +
               key.user + "'";
    }
    // The password secret-tool finds for the key, if any.
    static std::optional<std::string> lookedUp(const platform::SecretKey& key) {
        FILE* tool = ::popen(("secret-tool lookup " + attributes(key) + " 2>/dev/null").c_str(), "r");
        if (tool == nullptr) return std::nullopt;
        std::string found;
        char buffer[256];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, tool)) found.append(buffer, n);
        const bool ok = ::pclose(tool) == 0;
        return ok && !found.empty() ? std::optional<std::string>(found) : std::nullopt;
    }
    // An item made by secret-tool, as a user or another program makes one.
    static bool storedByTool(const platform::SecretKey& key, const std::string& password) {
        FILE* tool = ::popen(("secret-tool store --label=x " + attributes(key)).c_str(), "w");
        if (tool == nullptr) return false;
        std::fwrite(password.data(), 1, password.size(), tool);
        return ::pclose(tool) == 0;
    }
};

// No session bus for as long as it lives: the machine without a keyring.
class WithoutSessionBus {
public:
    WithoutSessionBus() {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = address;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~WithoutSessionBus() {
        if (saved_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    }
    WithoutSessionBus(const WithoutSessionBus&) = delete;
    WithoutSessionBus& operator=(const WithoutSessionBus&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace ambro::test
