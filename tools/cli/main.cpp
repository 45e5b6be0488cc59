/*
 * Dispatches ambro-cli's first word to one command's run function, passing it the remaining words
 * and the process's standard streams. --version and --help are recognised only as the first word.
 * For a known command, --help or -h anywhere prints that command's usage instead of running it.
 * The interrupt handler is installed only once a command is about to run.
 */
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/DataFolders.h"
#include "platform/Version.h"
#include "tools/cli/DecodeCommand.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/KeyCommand.h"
#include "tools/cli/LiveCommand.h"
#include "tools/cli/PlaybackCommand.h"
#include "tools/cli/VerifyCommand.h"
#include "tools/cli/ServerCommand.h"

namespace {

using namespace ambro;

constexpr const char* kUsage =
    "usage: ambro-cli COMMAND ...\n"
    "commands:\n"
    "  decode    decode frame payloads into pictures\n"
    "  live      talk to a live server: info, snapshot, record, ptz, output\n"
    "  playback  a recorder's recordings: cameras, days, files, export\n"
    "  key       the public key that signs your exports\n"
    "  verify    check an export folder against its signed manifest\n"
    "  server    keep or remove a server's password in the keyring: store, forget\n"
    "options:\n"
    "  --help     this text (after a command: that command's)\n"
    "  --version  the program's version\n"
    "Exit status: 0 success, 1 usage error, 2 an input cannot be read or the\n"
    "connection or log-in failed, 3 the operation cannot be done, 4 a file cannot\n"
    "be written, 130 interrupted.\n";

using Words = std::vector<std::string>;

// One row of the dispatch table: the command word, its usage text, and a function that takes the
// words after it.
struct Command {
    const char* name;
    const char* (*usage)();
    std::function<int(const Words&)> run;
};

// Scans every word, so -h given as an option's value also counts as asking for help.
bool asksForHelp(const Words& words) {
    for (const auto& word : words) {
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const Words words(argv + 1, argv + argc);
    // No words at all is a usage error, with the overview printed to stderr rather than stdout.
    if (words.empty()) {
        std::cerr << kUsage;
        return cli::kUsageError;
    }
    if (words[0] == "--version") {
        // Reports where the dome description folder was found, or that it was not.
        const auto descriptions = platform::findDataFolder("PTZSetup_New");
        std::cout << "ambro-cli " << platform::kVersion << "\ndome descriptions: "
                  << (descriptions ? descriptions->string() : "not found") << "\n";
        return cli::kSuccess;
    }
    if (words[0] == "--help" || words[0] == "-h") {
        std::cout << kUsage;
        return cli::kSuccess;
    }
    // Computed before the table so the live lambda can capture it by reference; the string
    // outlives every call made in this function.
    const std::string ptzDirectory = platform::ptzFolder().string();
    const Command commands[] = {
        {"decode", cli::decodeUsage,
         [](const Words& rest) { return cli::runDecode(rest, std::cout, std::cerr); }},
        {"live", cli::liveUsage,
         [&](const Words& rest) { return cli::runLive(rest, ptzDirectory, std::cout, std::cerr); }},
        {"playback", cli::playbackUsage,
         [](const Words& rest) {
             // playback is told whether stderr is a terminal, checked with isatty for this run.
             return cli::runPlayback(rest, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
         }},
        {"key", cli::keyUsage, [](const Words& rest) { return cli::runKey(rest, std::cout, std::cerr); }},
        {"verify", cli::verifyUsage,
         [](const Words& rest) { return cli::runVerify(rest, std::cout, std::cerr); }},
        {"server", cli::serverUsage,
         [](const Words& rest) {
             // Whether stdin is a terminal decides between a prompt with echo off and reading the
             // first line of input.
             return cli::runServer(rest, std::cin, ::isatty(STDIN_FILENO) == 1, std::cout,
                                   std::cerr);
         }},
    };
    for (const Command& command : commands) {
        if (words[0] != command.name) continue;
        // Help is checked before the interrupt handler is installed, so asking for help never
        // installs it.
        if (asksForHelp(words)) {
            std::cout << command.usage();
            return cli::kSuccess;
        }
        cli::installInterruptHandler();
        return command.run(Words(words.begin() + 1, words.end()));
    }
    // An unknown command prints the word it got and the overview to stderr.
    std::cerr << "unknown command '" << words[0] << "'\n" << kUsage;
    return cli::kUsageError;
}
