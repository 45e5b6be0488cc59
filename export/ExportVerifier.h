#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/SigningKey.h"

namespace ambro::exports {

struct VerifyOutcome {
    enum class Kind {
        AllHolds,            // the signature and every file as the manifest says
        Differs,             // something differs; `problems` says what
        ManifestUnreadable,  // no manifest, or not one
    };
    Kind kind = Kind::ManifestUnreadable;
    // One line per problem, each starting with the name of the file.
    std::vector<std::string> problems;
    // The key the signature was checked against.
    std::optional<PublicKey> key;
    bool keyFromManifest = false;
};

// Checks an export folder: the signature of manifest.json (against
// `trusted` when given, else against the key the manifest names, which only
// shows that nothing changed since that key signed it), then each file's
// size and SHA-256.
VerifyOutcome verifyExport(const std::filesystem::path& folder,
                           const std::optional<PublicKey>& trusted);

}  // namespace ambro::exports
