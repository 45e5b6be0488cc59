#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "export/SigningKey.h"

namespace ambro::exports {

// A detached signature in minisign's format: the message's BLAKE2b-512
// signed with Ed25519 ("ED"), and a global signature over that signature
// and the trusted comment, four lines in all.
std::string minisignSignature(const SigningKey& key, std::span<const std::uint8_t> message,
                              const std::string& trustedComment);

enum class [[nodiscard]] SignatureCheck {
    Good,
    Malformed,          // not a minisign signature
    OtherKey,           // made by a key with another id
    MessageChanged,     // the signature does not hold for the message
    CommentChanged,     // the trusted comment was changed
};

// Checks a minisign signature ("ED" prehashed or the older "Ed") of
// `message` against `key`. `trustedComment` receives the comment of a
// well-formed signature.
SignatureCheck checkMinisignSignature(std::span<const std::uint8_t> message,
                                      const std::string& signatureText, const PublicKey& key,
                                      std::string& trustedComment);

}  // namespace ambro::exports
