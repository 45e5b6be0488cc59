/*
 * Implements "key show". It accepts exactly the one word "show", finds the default key file and
 * loads the key pair, or creates one when there is none. It then prints the public key line on
 * standard output. Whether the file existed is checked before loadOrCreate, so a newly made key is
 * announced on standard error.
 */
#include "tools/cli/KeyCommand.h"

#include <filesystem>
#include <ostream>

#include "export/SigningKey.h"
#include "tools/cli/ExitStatus.h"

namespace ambro::cli {

namespace {

constexpr const char* kUsage =
    "usage: ambro-cli key show\n"
    "  Prints the public key that signs your exports (the minisign public key\n"
    "  line, for minisign -P), making your key pair first when you have none.\n"
    "  The secret key is export-signing.key in your data folder\n"
    "  (XDG_DATA_HOME/ambro, default ~/.local/share/ambro), readable by you only;\n"
    "  export-signing.pub beside it is the public key file (minisign -p).\n";

}  // namespace

const char* keyUsage() { return kUsage; }

int runKey(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    // Anything but the single word "show" is a usage error, and the message tells an empty command
    // line apart from an unknown word.
    if (words.size() != 1 || words[0] != "show") {
        err << "ambro-cli key: " << (words.empty() ? "a command is required" : "unknown command '" + words[0] + "'")
            << "\n" << kUsage;
        return kUsageError;
    }
    const auto file = exports::SigningKey::defaultFile();
    if (!file) {
        err << "ambro-cli key: no data folder: neither XDG_DATA_HOME nor HOME is set\n";
        return kCannotWriteFile;
    }
    std::error_code missing;
    // An error while checking counts as the file not existing, which only decides whether the
    // new-key message is printed.
    const bool existed = std::filesystem::exists(*file, missing);
    std::string error;
    const auto key = exports::SigningKey::loadOrCreate(*file, error);
    if (!key) {
        err << "ambro-cli key: " << error << "\n";
        return kCannotWriteFile;
    }
    if (!existed) err << "made a new signing key: " << file->string() << "\n";
    out << key->publicKey().text() << "\n";
    return kSuccess;
}

}  // namespace ambro::cli
