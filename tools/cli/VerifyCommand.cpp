/*
 * Runs the verify command. It checks the command line, then hands the folder and the optional
 * trusted key to exports::verifyExport, and turns the outcome into printed lines and an exit
 * status. Problems are printed before the key line, and the OK line appears only when nothing
 * differs.
 */
#include "tools/cli/VerifyCommand.h"

#include <ostream>

#include "export/ExportVerifier.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/OptionCheck.h"
#include "tools/cli/TextOutput.h"

namespace ambro::cli {

namespace {

constexpr const char* kUsage =
    "usage: ambro-cli verify FOLDER [--public-key KEY]\n"
    "  Checks an export: the minisign signature of FOLDER/manifest.json, then the\n"
    "  size and SHA-256 of every file it lists, naming each file that differs.\n"
    "  KEY is the signer's public key line (ambro-cli key show on the signer's\n"
    "  machine); without it the key the manifest names is used, which shows that\n"
    "  nothing changed since that key signed, not whose key it is.\n"
    "Exit status: 0 everything holds, 3 something differs, 1 the manifest cannot be\n"
    "read (or a usage error).\n";

}  // namespace

const char* verifyUsage() { return kUsage; }

int runVerify(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    const CommandLine line(words, {});
    OptionCheck check(line, "ambro-cli verify", kUsage, err);
    // Every usage problem is reported through OptionCheck and exits with kUsageError.
    const auto usageError = [&](const std::string& message) {
        check.fail(message);
        return kUsageError;
    };
    if (!line.valid()) return usageError(line.error());
    if (const auto unknown = line.unknownOption({"public-key"})) {
        return usageError("unknown option --" + *unknown);
    }
    if (line.arguments().size() != 1) return usageError("one export folder is required");
    // Left empty when --public-key is absent, in which case verifyExport falls back to the key the
    // manifest names.
    std::optional<exports::PublicKey> trusted;
    if (const auto text = line.option("public-key")) {
        trusted = exports::PublicKey::fromText(*text);
        if (!trusted) return usageError("--public-key is not a minisign public key");
    }
    const std::string folder = line.arguments()[0];
    const auto outcome = exports::verifyExport(folder, trusted);
    // An unreadable manifest exits with kUsageError, the status 1 that the usage text gives it,
    // not the status for files that differ.
    if (outcome.kind == exports::VerifyOutcome::Kind::ManifestUnreadable) {
        err << "ambro-cli verify: " << terminalText(folder)
            << "/manifest.json is missing or is not an export manifest\n";
        return kUsageError;
    }
    // Problems pass through terminalText, as the folder name does, so no control character reaches
    // the terminal.
    for (const auto& problem : outcome.problems) out << "DIFFERS " << terminalText(problem) << "\n";
    // The key line is printed whenever a key is reported, even when files differ, and it marks a
    // key that came from the manifest rather than from --public-key.
    if (outcome.key) {
        out << "key " << outcome.key->keyIdText()
            << (outcome.keyFromManifest ? " (named by the manifest itself)" : "") << "\n";
    }
    // Differs exits with kOperationFailed after every difference has been listed; any other kind
    // reaching this point counts as success.
    if (outcome.kind == exports::VerifyOutcome::Kind::Differs) return kOperationFailed;
    out << "OK: the signature and every file hold\n";
    return kSuccess;
}

}  // namespace ambro::cli
