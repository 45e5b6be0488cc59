#pragma once

#include <optional>
#include <string>

#include "platform/ServerText.h"
#include "platform/SecretStore.h"
#include "tools/cli/OptionCheck.h"

namespace ambro::cli {

// Where a command connects and as whom. The server is given as the first
// argument after the command, HOST:PORT, or with --host and --port. The
// password comes from --password, from the first line of --password-file,
// from the environment variable AMBRO_PASSWORD, or else from the desktop's
// keyring (the item of the session kind, HOST:PORT and user; --no-keyring
// leaves it out), in that order; it is never printed. --encoding names the
// code page of the server's names (Windows-1252 when not given).
struct ServerOptions {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    platform::ServerText text;

    std::string server() const { return host + ":" + port; }
};

// The option names the server takes, for a command's list of known ones,
// and the one among them that takes no value.
inline const char* const kServerOptionNames[] = {"host",          "port",      "user", "password",
                                                 "password-file", "no-keyring", "encoding"};
inline constexpr const char* kNoKeyring = "no-keyring";

// The keyring item of a server for a session kind ("live" or "playback").
platform::SecretKey keyringKeyFor(const std::string& kind, const ServerOptions& server);

// Reads the server's address: HOST:PORT at `serverArgument` (then
// `argumentUsed` is set) or --host and --port.
bool readServerAddress(OptionCheck& check, std::size_t serverArgument, bool& argumentUsed,
                       ServerOptions& options);

// Reads the server options; `serverArgument` is the position of the
// argument that may hold HOST:PORT, and it is set to whether it did. With
// `guestByDefault` a missing user is "Guest", whose password is always
// empty; otherwise --user is required. Any other user without a password
// from the options or the environment takes it from the keyring under
// `kind`; none there is a usage problem that says where it was looked for.
std::optional<ServerOptions> readServerOptions(OptionCheck& check, std::size_t serverArgument,
                                               bool& argumentUsed, bool guestByDefault,
                                               const std::string& kind);

}  // namespace ambro::cli
