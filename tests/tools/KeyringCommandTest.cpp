// ambro-cli with its passwords in a real Secret Service (GNOME Keyring on a
// private session bus, see tests/keyring/with_secret_service.sh), against
// the simulated installation, whose account is admin / 1234.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "tests/sim/SimHarness.h"
#include "tests/support/PrivateSecretService.h"
#include "tools/cli/LiveCommand.h"
#include "tools/cli/PlaybackCommand.h"
#include "tools/cli/ServerCommand.h"

namespace ambro::test {
namespace {

// Every test starts from an empty keyring, via PrivateSecretService, and with no AMBRO_PASSWORD.
class KeyringCommand : public PrivateSecretService {
protected:
    void SetUp() override {
        PrivateSecretService::SetUp();
        ::unsetenv("AMBRO_PASSWORD");
    }

    // These address strings are also the server part of each keyring item's key.
    std::string live() const { return "127.0.0.1:" + std::to_string(sim.currentPort()); }
    std::string playback() const { return "127.0.0.1:" + std::to_string(sim.playbackPort()); }

    // input plays the part of standard input, from which store reads the password.
    int server(std::vector<std::string> words, const std::string& input = "") {
        std::istringstream in(input);
        return run([&] { return cli::runServer(words, in, false, out, err); });
    }
    int info(std::vector<std::string> words) {
        // Puts the subcommand and the simulator's address ahead of the test's own options.
        words.insert(words.begin(), {"info", live()});
        return run([&] { return cli::runLive(words, AMBRO_PTZ_SETUP_DIR, out, err); });
    }
    int cameras(std::vector<std::string> words) {
        words.insert(words.begin(), {"cameras", playback()});
        return run([&] { return cli::runPlayback(words, out, err, false); });
    }

    SimHarness sim;
    std::ostringstream out;
    std::ostringstream err;

private:
    // Empties both streams first, so each check sees only this command's output.
    int run(const std::function<int()>& command) {
        out.str("");
        err.str("");
        return command();
    }
};

TEST_F(KeyringCommand, StoredPasswordLogsInWithoutAPasswordOption) {
    // The password is given with a trailing newline, yet lookedUp finds it without one, and it
    // never appears in the output.
    ASSERT_EQ(server({"store", live(), "--user", "admin"}, "1234\n"), 0) << err.str();
    EXPECT_EQ(lookedUp({"live", live(), "admin"}), "1234");
    EXPECT_EQ(out.str().find("1234"), std::string::npos);
    EXPECT_EQ(info({"--user", "admin"}), 0) << err.str();
    EXPECT_EQ(info({"--user", "admin", "--json"}), 0) << err.str();
    EXPECT_EQ(out.str().find("1234"), std::string::npos);

    // This password has no newline; storing it under the playback kind lets the cameras command
    // log in too.
    ASSERT_EQ(server({"store", playback(), "--user", "admin", "--kind", "playback"}, "1234"), 0);
    EXPECT_EQ(cameras({"--user", "admin"}), 0) << err.str();
}

TEST_F(KeyringCommand, TheKeyringComesAfterTheOptionsAndTheEnvironment) {
    // A wrong password placed in the keyring from outside shows which source wins.
    ASSERT_TRUE(storedByTool({"live", live(), "admin"}, "wrong"));
    EXPECT_EQ(info({"--user", "admin"}), 2);  // the keyring's password is the one used
    // An explicit --password wins over the keyring, and so does AMBRO_PASSWORD.
    EXPECT_EQ(info({"--user", "admin", "--password", "1234"}), 0) << err.str();
    ::setenv("AMBRO_PASSWORD", "1234", 1);
    EXPECT_EQ(info({"--user", "admin"}), 0) << err.str();
}

TEST_F(KeyringCommand, MissingPasswordIsAUsageErrorNamingWhereItLooked) {
    ASSERT_TRUE(storedByTool({"live", live(), "admin"}, "1234"));
    struct Case {
        std::vector<std::string> words;
        bool noBus;
        const char* says;
    };
    const Case cases[] = {
        {{"--user", "admin", "--no-keyring"}, false, "--no-keyring leaves the keyring out"},
        {{"--user", "operator"}, false, "the keyring holds no live password"},
        {{"--user", "admin"}, true, "no keyring (Secret Service) answers"},
    };
    // The optional scopes WithoutSessionBus to one case, so the bus address comes back before the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::optional<WithoutSessionBus> noBus;
        if (c.noBus) noBus.emplace();
        // Each case is a usage error, status 1, and lists every source tried plus why the keyring
        // gave nothing.
        EXPECT_EQ(info(c.words), 1);
        EXPECT_NE(err.str().find("none of --password, --password-file and AMBRO_PASSWORD"),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

TEST_F(KeyringCommand, ForgetRemovesOnlyTheNamedItem) {
    ASSERT_EQ(server({"store", live(), "--user", "admin"}, "1234"), 0);
    // Two items for the same server and user that differ only in kind.
    ASSERT_EQ(server({"store", live(), "--user", "admin", "--kind", "playback"}, "1234"), 0);
    EXPECT_EQ(server({"forget", live(), "--user", "admin"}), 0) << err.str();
    EXPECT_EQ(lookedUp({"live", live(), "admin"}), std::nullopt);
    EXPECT_EQ(lookedUp({"playback", live(), "admin"}), "1234");
    // Forgetting an item that no longer exists gives status 3.
    EXPECT_EQ(server({"forget", live(), "--user", "admin"}), 3);
}

TEST_F(KeyringCommand, StoreRefusesBadRequestsBeforeReadingAPassword) {
    struct Case {
        std::vector<std::string> words;
        std::string input;
        int status;
        const char* says;
    };
    // The address only forms a key; nothing has to listen there.
    const Case cases[] = {
        {{"store", "127.0.0.1:17860"}, "pw", 1, "--user is required"},
        {{"store", "127.0.0.1:17860", "--user", "u", "--kind", "rpb"}, "pw", 1, "--kind"},
        {{"store", "127.0.0.1:17860", "--user", "u", "--password", "pw"}, "pw", 1,
         "unknown option --password"},
        {{"store", "127.0.0.1:17860", "--user", "u"}, "", 1, "no password was given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(server(c.words, c.input), c.status);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // None of the refused requests left an item behind.
    EXPECT_EQ(lookedUp({"live", "127.0.0.1:17860", "u"}), std::nullopt);
}

TEST_F(KeyringCommand, WithoutSessionBusStoreSaysSoAndStoresNothing) {
    const WithoutSessionBus noBus;
    // With no session bus, store fails with status 3.
    EXPECT_EQ(server({"store", live(), "--user", "admin"}, "1234"), 3);
    EXPECT_NE(err.str().find("no keyring (Secret Service) answers"), std::string::npos);
    // The other ways of giving a password work as before.
    EXPECT_EQ(info({"--user", "admin", "--password", "1234"}), 0) << err.str();
}

}  // namespace
}  // namespace ambro::test
