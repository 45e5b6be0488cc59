/*
 * Turns a command line into a ServerOptions. readServerOptions reads the address first (a
 * HOST:PORT argument, or --host and --port), then --encoding, then the user, then the password,
 * and stops at the first usage problem, which OptionCheck reports. The password is looked for in a
 * fixed order: --password, --password-file, then AMBRO_PASSWORD. Only when none of them gives one
 * is the desktop keyring asked, under the key keyringKeyFor builds from the session kind,
 * HOST:PORT and user.
 */
#include "tools/cli/ServerOptions.h"

#include <cstdlib>
#include <fstream>

namespace ambro::cli {

namespace {

bool readPasswordFile(OptionCheck& check, const std::string& path, std::string& password) {
    std::ifstream file(path);
    // fail's result is passed back, and givenPassword turns a false here into its failed flag.
    if (!file) return check.fail("--password-file cannot be read: " + path);
    // Only the first line is the password; an empty file gives an empty password, which still
    // counts as given.
    std::getline(file, password);
    // Drops the carriage return that Windows line ends leave, so "secret\r" becomes "secret".
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

// The password from the options or the environment; false when none of
// them gives one (an empty one given counts as given).
bool givenPassword(OptionCheck& check, ServerOptions& options, bool& failed) {
    const CommandLine& line = check.line();
    std::string passwordFile;
    // --password wins even when it is empty, so --password= uses an empty password rather than
    // falling back to the keyring.
    if (line.option("password")) {
        options.password = *line.option("password");
    } else if (check.text("password-file", false, passwordFile); !passwordFile.empty()) {
        // An empty --password-file value falls through to the environment as if the option were
        // absent. failed tells a file that cannot be read apart from no password at all.
        failed = !readPasswordFile(check, passwordFile, options.password);
    } else if (const char* fromEnvironment = std::getenv("AMBRO_PASSWORD")) {
        // An AMBRO_PASSWORD that is set but empty still counts as a password given.
        options.password = fromEnvironment;
    } else {
        // Only this outcome sends the caller on to the keyring.
        return false;
    }
    return true;
}

// The keyring's password for the server, or a usage problem naming every
// place that was looked at.
bool keyringPassword(OptionCheck& check, const std::string& kind, ServerOptions& options) {
    // Every refusal below starts with this text, so each one names the user, HOST:PORT and the
    // three places already tried.
    const std::string looked = "no password for " + options.user + " at " + options.server() +
                               ": none of --password, --password-file and AMBRO_PASSWORD is given";
    // Checked before the keyring is touched, so with --no-keyring no SecretStore is made.
    if (check.line().hasSwitch(kNoKeyring)) {
        return check.fail(looked + ", and --no-keyring leaves the keyring out");
    }
    platform::SecretStore keyring;
    platform::SecretLookup kept = keyring.lookup(keyringKeyFor(kind, options));
    switch (kept.status) {
        case platform::SecretStatus::Done:
            options.password.assign(kept.password);  // the look-up wipes its own copy
            return true;
        case platform::SecretStatus::NotFound:
            return check.fail(looked + ", and the keyring holds no " + kind +
                              " password for them (ambro-cli server store)");
        case platform::SecretStatus::NoService:
            return check.fail(looked + ", and no keyring (Secret Service) answers");
        case platform::SecretStatus::Refused:
            break;
    }
    // Refused breaks out to here, and so would any status the switch does not name.
    return check.fail(looked + ", and the keyring refused the look-up (is it locked?)");
}

}  // namespace

platform::SecretKey keyringKeyFor(const std::string& kind, const ServerOptions& server) {
    return {kind, server.server(), server.user};
}

bool readServerAddress(OptionCheck& check, std::size_t serverArgument, bool& argumentUsed,
                       ServerOptions& options) {
    const CommandLine& line = check.line();
    argumentUsed = false;
    int port = 0;
    // --host takes precedence over a HOST:PORT argument, and then --port is required as well.
    // argumentUsed stays false, so the caller can treat that argument as something else.
    if (line.option("host")) {
        if (!check.text("host", true, options.host) || !check.number("port", 1, 65535, true, port)) {
            return false;
        }
    } else if (serverArgument < line.arguments().size()) {
        const std::string& server = line.arguments()[serverArgument];
        // Splitting at the last colon makes only the text after it the port: "cam.local:8000"
        // gives host "cam.local" and port 8000.
        const auto colon = server.rfind(':');
        // No colon at all, or an empty host such as ":8000", is a usage problem.
        if (colon == std::string::npos || colon == 0) {
            return check.fail("the server must be given as HOST:PORT, not '" + server + "'");
        }
        options.host = server.substr(0, colon);
        // The port text is checked by a throwaway CommandLine as if it came with --port, so both
        // ways of giving it share the 1 to 65535 rule.
        const CommandLine portLine({"--port", server.substr(colon + 1)}, {});
        const auto number = portLine.number("port", 1, 65535);
        if (!number) {
            return check.fail("the port of " + server +
                              " must be a whole number from 1 to 65535");
        }
        port = static_cast<int>(*number);
        argumentUsed = true;
    } else {
        return check.fail("a server is required: HOST:PORT, or --host and --port");
    }
    // Kept as the decimal text of the parsed number, which is the form server() joins into
    // HOST:PORT for messages and for the keyring key.
    options.port = std::to_string(port);
    return true;
}

std::optional<ServerOptions> readServerOptions(OptionCheck& check, std::size_t serverArgument,
                                               bool& argumentUsed, bool guestByDefault,
                                               const std::string& kind) {
    ServerOptions options;
    if (!readServerAddress(check, serverArgument, argumentUsed, options)) return std::nullopt;
    if (const auto encoding = check.line().option("encoding")) {
        auto text = platform::ServerText::forEncoding(*encoding);
        if (!text) {
            check.fail("--encoding names no encoding this system can convert: " + *encoding);
            return std::nullopt;
        }
        options.text = std::move(*text);
    }
    // With guestByDefault the user is optional, and an absent or empty one becomes Guest;
    // otherwise text() reports a missing --user.
    if (!check.text("user", !guestByDefault, options.user)) return std::nullopt;
    if (options.user.empty()) options.user = "Guest";
    bool failed = false;
    const bool given = givenPassword(check, options, failed);
    // An unreadable --password-file stops here, before the Guest check, so it is an error even for
    // Guest.
    if (failed) return std::nullopt;
    // Guest here means the name, whether given or defaulted. Any password found is wiped, and the
    // keyring is never asked.
    if (guestByDefault && options.user == "Guest") {
        platform::wipe(options.password);
        return options;
    }
    // Only a user other than Guest, with no password from the options or the environment, reaches
    // the keyring.
    if (!given && !keyringPassword(check, kind, options)) return std::nullopt;
    return options;
}

}  // namespace ambro::cli
