/*
 * Implements the server subcommand, which keeps or removes a user's password for a server in the
 * platform keyring. parseRequest turns the words into a ServerRequest holding the command, the
 * kind and the server address with its user. runServer then dispatches on the command to store or
 * forget. store reads the password from the terminal with echo off, or from the first line of
 * standard input, and saves it under a key built from kind and server; forget removes that key.
 * Each keyring status becomes a message and an exit status.
 */
#include "tools/cli/ServerCommand.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <optional>
#include <ostream>

#include "platform/SecretStore.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/OptionCheck.h"
#include "tools/cli/ServerOptions.h"

namespace ambro::cli {

namespace {

constexpr const char* kUsage =
    "usage: ambro-cli server COMMAND HOST:PORT --user U [--kind live|playback]\n"
    "       (or --host H --port P instead of HOST:PORT)\n"
    "  store    keep the user's password for the server in the keyring; it is\n"
    "           read from the terminal without echo (or the first line of\n"
    "           standard input), never from the command line\n"
    "  forget   remove that password from the keyring\n"
    "The kind is live unless given. The live and playback commands and the\n"
    "desktop client find the password there.\n";

// Neither command has options of its own; the shared ones (host, port, user, kind) are listed
// where parseRequest calls check.command.
const CommandOptions kCommandOptions = {{"store", {}}, {"forget", {}}};

struct ServerRequest {
    std::string command;
    std::string kind;
    ServerOptions server;
};

std::optional<ServerRequest> parseRequest(const std::vector<std::string>& words,
                                          std::ostream& err) {
    const CommandLine line(words, {});
    OptionCheck check(line, "ambro-cli server", kUsage, err);
    if (!line.valid()) {
        check.fail(line.error());
        return std::nullopt;
    }
    ServerRequest request;
    auto command = check.command(kCommandOptions, {"host", "port", "user", "kind"});
    if (!command) return std::nullopt;
    request.command = std::move(*command);
    // serverArgument records whether the address came as a positional HOST:PORT at index 1, after
    // the command word.
    bool serverArgument = false;
    if (!readServerAddress(check, 1, serverArgument, request.server) ||
        !check.text("user", true, request.server.user)) {
        return std::nullopt;
    }
    // With "store host:8000" two positional arguments are allowed; with --host and --port only the
    // command word is, so a second word is reported as unexpected.
    const std::size_t arguments = serverArgument ? 2 : 1;
    if (line.arguments().size() > arguments) {
        check.fail("unexpected argument '" + line.arguments()[arguments] + "'");
        return std::nullopt;
    }
    request.kind = line.option("kind").value_or("live");
    if (request.kind != "live" && request.kind != "playback") {
        check.fail("--kind must be live or playback");
        return std::nullopt;
    }
    return request;
}

// Turns the terminal's echo off for as long as it lives.
class EchoOff {
public:
    // active_ is true only when both reading and changing the settings succeed, so the destructor
    // restores only what it changed. When stdin is not a terminal, tcgetattr fails and nothing is
    // touched. TCSAFLUSH also discards input typed before the prompt.
    EchoOff() : saved_(), active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_;
    bool active_;
};

bool readPassword(const ServerRequest& request, std::istream& in, bool inputIsTerminal,
                  std::ostream& err, std::string& password) {
    if (inputIsTerminal) {
        err << "Password for " << request.server.user << " at " << request.server.server() << ": "
            << std::flush;
        // Echo is off only for the getline; the newline is then written by hand because the user's
        // Enter was not echoed.
        const EchoOff quiet;
        std::getline(in, password);
        err << "\n";
    } else {
        std::getline(in, password);
    }
    // A line ending in CRLF, such as "secret\r\n", yields "secret". An empty line or end of input
    // gives false.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return !password.empty();
}

int store(const ServerRequest& request, std::istream& in, bool inputIsTerminal,
          std::ostream& out, std::ostream& err) {
    std::string password;
    if (!readPassword(request, in, inputIsTerminal, err, password)) {
        platform::wipe(password);
        err << "ambro-cli server: no password was given; nothing is stored\n";
        return kUsageError;
    }
    platform::SecretStore keyring;
    const auto status = keyring.store(keyringKeyFor(request.kind, request.server), password);
    // The password is wiped right after the keyring call, before any message is built or written.
    platform::wipe(password);
    const std::string what = request.kind + " password for " + request.server.user + " at " +
                             request.server.server();
    switch (status) {
        case platform::SecretStatus::Done:
            out << "stored the " << what << " in the keyring\n";
            return kSuccess;
        case platform::SecretStatus::NoService:
            err << "ambro-cli server: no keyring (Secret Service) answers; the " << what
                << " is not stored\n";
            return kOperationFailed;
        // Any status other than Done and NoService is reported as a refusal.
        default:
            err << "ambro-cli server: the keyring refused to store the " << what << "\n";
            return kOperationFailed;
    }
}

int forget(const ServerRequest& request, std::ostream& out, std::ostream& err) {
    platform::SecretStore keyring;
    const auto status = keyring.remove(keyringKeyFor(request.kind, request.server));
    const std::string what = request.kind + " password for " + request.server.user + " at " +
                             request.server.server();
    switch (status) {
        case platform::SecretStatus::Done:
            out << "removed the " << what << " from the keyring\n";
            return kSuccess;
        // Removing a password that is not there counts as a failure and exits with
        // kOperationFailed.
        case platform::SecretStatus::NotFound:
            err << "ambro-cli server: the keyring holds no " << what << "\n";
            return kOperationFailed;
        case platform::SecretStatus::NoService:
            err << "ambro-cli server: no keyring (Secret Service) answers\n";
            return kOperationFailed;
        default:
            err << "ambro-cli server: the keyring refused to remove the " << what << "\n";
            return kOperationFailed;
    }
}

}  // namespace

const char* serverUsage() { return kUsage; }

int runServer(const std::vector<std::string>& words, std::istream& in, bool inputIsTerminal,
              std::ostream& out, std::ostream& err) {
    const auto request = parseRequest(words, err);
    if (!request) return kUsageError;
    // Any command that is not store is handled as forget.
    if (request->command == "store") return store(*request, in, inputIsTerminal, out, err);
    return forget(*request, out, err);
}

}  // namespace ambro::cli
