/*
 * Checks an export folder against its manifest. It reads manifest.json (capped at 16 MiB) and
 * parses it with readManifest. It then chooses a key: the caller's trusted key if given, otherwise
 * the one the manifest names. Next it checks manifest.json.minisig over the manifest's exact
 * bytes, then hashes each listed file and compares size and SHA-256. Every problem found is added
 * as one line to the outcome rather than stopping at the first. The kind stays ManifestUnreadable
 * unless the manifest parses; otherwise it is AllHolds or Differs by whether any line was added.
 */
#include "export/ExportVerifier.h"

#include <fstream>
#include <span>

#include "export/ExportManifest.h"
#include "export/MinisignSignature.h"
#include "export/Sha256.h"

namespace ambro::exports {

namespace {

// A manifest of thousands of files is far below this.
constexpr std::size_t kLargestManifest = 16 << 20;

// Reads at most limit + 1 bytes; getting more than limit means the file is too large. With limit
// 4096, a 4097-byte file gives none and a 4096-byte one is kept. An empty file gives empty text.
std::optional<std::string> readText(const std::filesystem::path& file, std::size_t limit) {
    std::ifstream input(file, std::ios::binary);
    if (!input) return std::nullopt;
    std::string text(limit + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > limit) return std::nullopt;
    return text;
}

// Maps each check result to the text that follows the file name in a problem line. Good maps to an
// empty string, but the caller never reports Good.
std::string signatureProblem(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Good: return "";
        case SignatureCheck::Malformed: return "not a minisign signature";
        case SignatureCheck::OtherKey: return "signed by another key";
        case SignatureCheck::MessageChanged: return "the signature does not match the manifest";
        case SignatureCheck::CommentChanged: return "the trusted comment was changed";
    }
    return "unknown";
}

void checkSignature(const std::filesystem::path& folder, const std::string& manifest,
                    VerifyOutcome& outcome) {
    // The detached signature is expected beside the manifest as "manifest.json.minisig".
    const std::string name = std::string(ExportManifest::kFileName) + ".minisig";
    const auto signature = readText(folder / name, 4096);
    if (!signature) {
        outcome.problems.push_back(name + ": missing or unreadable");
        return;
    }
    // When there is no key to check with, this is recorded as a problem and the file checks still
    // run afterwards.
    if (!outcome.key) {
        outcome.problems.push_back(std::string(ExportManifest::kFileName) +
                                   ": names no public key to check the signature with");
        return;
    }
    std::string comment;
    // The signature is checked over the manifest text exactly as read from disk, so even a
    // whitespace edit shows up.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                 manifest.size());
    // The trusted comment is filled in but not used here.
    const SignatureCheck check = checkMinisignSignature(bytes, *signature, *outcome.key, comment);
    if (check != SignatureCheck::Good) {
        outcome.problems.push_back(std::string(ExportManifest::kFileName) + ": " +
                                   signatureProblem(check));
    }
}

// entry.name already passed safeName, so the joined path stays inside the folder. The tests run in
// order (missing, then size, then hash), so each file yields at most one problem.
void checkFile(const std::filesystem::path& folder, const ManifestEntry& entry,
               VerifyOutcome& outcome) {
    const auto digest = digestFile(folder / entry.name);
    if (!digest) {
        outcome.problems.push_back(entry.name + ": missing or unreadable");
    } else if (digest->size != entry.size) {
        outcome.problems.push_back(entry.name + ": " + std::to_string(digest->size) +
                                   " bytes, the manifest says " + std::to_string(entry.size));
    } else if (digest->sha256 != entry.sha256) {
        outcome.problems.push_back(entry.name + ": SHA-256 differs from the manifest's");
    }
}

}  // namespace

VerifyOutcome verifyExport(const std::filesystem::path& folder,
                           const std::optional<PublicKey>& trusted) {
    VerifyOutcome outcome;
    const auto text = readText(folder / ExportManifest::kFileName, kLargestManifest);
    const auto manifest = text ? readManifest(*text) : std::nullopt;
    // An unreadable, oversized or non-manifest file returns the default outcome:
    // ManifestUnreadable, no problems, no key.
    if (!manifest) return outcome;
    outcome.key = trusted;
    if (!trusted) {
        outcome.key = PublicKey::fromText(manifest->signingKey);
        // Records that the key came from the very document being checked, so a good signature only
        // shows the text is unchanged since that key signed it.
        outcome.keyFromManifest = true;
    }
    checkSignature(folder, *text, outcome);
    // Files are checked even after a signature problem, so the report lists every difference.
    for (const ManifestEntry& entry : manifest->files) checkFile(folder, entry, outcome);
    outcome.kind = outcome.problems.empty() ? VerifyOutcome::Kind::AllHolds
                                            : VerifyOutcome::Kind::Differs;
    return outcome;
}

}  // namespace ambro::exports
