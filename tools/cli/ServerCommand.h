#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ambro::cli {

// ambro-cli server store|forget HOST:PORT --user U [--kind live|playback]:
// keeps a server's password in the desktop's keyring, where the live and
// playback commands and the desktop client find it, or removes it. The
// password is read from `in`, never from the command line: with echo off
// and a prompt on `err` when `in` is a terminal, else its first line.
const char* serverUsage();

int runServer(const std::vector<std::string>& words, std::istream& in, bool inputIsTerminal,
              std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
