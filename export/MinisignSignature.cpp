/*
 * Writes and checks minisign detached signatures with libsodium. A signature text has four lines:
 * an untrusted comment; a base64 record of a two-letter tag, an 8-byte key id and the signature;
 * the trusted comment; and a base64 global signature over the signature bytes followed by the
 * trusted comment text. Writing always signs a BLAKE2b-512 prehash under the "ED" tag. Checking
 * also accepts "Ed", meaning a signature over the message itself. Checks run in order (format, key
 * id, message signature, comment signature), and the first failure sets the result.
 */
#include "export/MinisignSignature.h"

#include <sodium.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace ambro::exports {

namespace {

constexpr const char* kUntrusted = "untrusted comment: ";
constexpr const char* kTrusted = "trusted comment: ";
constexpr std::size_t kPrehashSize = crypto_generichash_BYTES_MAX;  // 64: BLAKE2b-512
// The key id occupies record bytes 2 to 9, and the signature starts at byte 10.
constexpr std::size_t kRecordSize = 2 + 8 + SigningKey::kSignatureSize;

std::array<std::uint8_t, kPrehashSize> prehash(std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, kPrehashSize> digest{};
    // An unkeyed hash: no key is passed.
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    return digest;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct SignatureLines {
    std::string record;
    std::string trustedComment;
    std::string globalSignature;
};

// Lines after the fourth are ignored. A trailing CR is stripped so files with CRLF line endings
// still parse. Only the prefix of the untrusted comment is checked.
bool readLines(const std::string& text, SignatureLines& lines) {
    std::istringstream input(text);
    std::string untrusted;
    std::string trusted;
    if (!std::getline(input, untrusted) || !std::getline(input, lines.record) ||
        !std::getline(input, trusted) || !std::getline(input, lines.globalSignature)) {
        return false;
    }
    for (std::string* line : {&untrusted, &lines.record, &trusted, &lines.globalSignature}) {
        if (!line->empty() && line->back() == '\r') line->pop_back();
    }
    if (!untrusted.starts_with(kUntrusted) || !trusted.starts_with(kTrusted)) return false;
    lines.trustedComment = trusted.substr(std::strlen(kTrusted));
    return true;
}

}  // namespace

std::string minisignSignature(const SigningKey& key, std::span<const std::uint8_t> message,
                              const std::string& trustedComment) {
    const auto digest = prehash(message);
    const auto signature = key.sign(digest);
    std::vector<std::uint8_t> record = {'E', 'D'};
    record.insert(record.end(), key.publicKey().keyId.begin(), key.publicKey().keyId.end());
    record.insert(record.end(), signature.begin(), signature.end());
    // The global signature covers the signature followed by the comment, so editing the trusted
    // comment breaks it without touching the message signature.
    std::vector<std::uint8_t> global(signature.begin(), signature.end());
    const auto comment = bytesOf(trustedComment);
    global.insert(global.end(), comment.begin(), comment.end());
    const auto globalSignature = key.sign(global);
    return std::string(kUntrusted) + "signature from ambro-cli secret key " +
           key.publicKey().keyIdText() + "\n" + base64Text(record) + "\n" + kTrusted +
           trustedComment + "\n" + base64Text(globalSignature) + "\n";
}

SignatureCheck checkMinisignSignature(std::span<const std::uint8_t> message,
                                      const std::string& signatureText, const PublicKey& key,
                                      std::string& trustedComment) {
    // If libsodium cannot initialise, this is reported as Malformed.
    if (sodium_init() < 0) return SignatureCheck::Malformed;
    SignatureLines lines;
    if (!readLines(signatureText, lines)) return SignatureCheck::Malformed;
    const auto record = base64Bytes(lines.record);
    const auto global = base64Bytes(lines.globalSignature);
    // Both lines must decode to exactly the expected lengths; any other length is Malformed.
    if (!record || record->size() != kRecordSize || !global ||
        global->size() != SigningKey::kSignatureSize) {
        return SignatureCheck::Malformed;
    }
    const bool prehashed = record->compare(0, 2, "ED") == 0;
    if (!prehashed && record->compare(0, 2, "Ed") != 0) return SignatureCheck::Malformed;
    // The comment is handed back even when a later check fails.
    trustedComment = lines.trustedComment;
    if (std::memcmp(record->data() + 2, key.keyId.data(), key.keyId.size()) != 0) {
        return SignatureCheck::OtherKey;
    }
    const auto* signature = reinterpret_cast<const std::uint8_t*>(record->data() + 10);
    const auto digest = prehash(message);
    // An "Ed" record is verified against the raw message; an "ED" record against its 64-byte
    // digest.
    const auto signedBytes = prehashed ? std::span<const std::uint8_t>(digest) : message;
    if (crypto_sign_verify_detached(signature, signedBytes.data(), signedBytes.size(),
                                    key.key.data()) != 0) {
        return SignatureCheck::MessageChanged;
    }
    std::vector<std::uint8_t> covered(signature, signature + SigningKey::kSignatureSize);
    const auto comment = bytesOf(lines.trustedComment);
    covered.insert(covered.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<const std::uint8_t*>(global->data()),
                                    covered.data(), covered.size(), key.key.data()) != 0) {
        return SignatureCheck::CommentChanged;
    }
    return SignatureCheck::Good;
}

}  // namespace ambro::exports
