/*
 * Keeps an Ed25519 key pair in minisign's unencrypted secret-key layout and signs with it.
 * loadOrCreate calls create when the file is absent and load otherwise, and both first start
 * libsodium once through sodiumReady. create makes a random key id and key pair, builds the record
 * with its BLAKE2b checksum, writes it as a comment line plus base64 (0600), and writes the public
 * key beside it (0644). load reverses this: it decodes the second line, checks the layout and the
 * checksum, and takes the public key from the secret key. Every temporary copy of the secret is
 * zeroed once it has been used.
 */
#include "export/SigningKey.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/DataFolders.h"
#include "platform/NewFile.h"

namespace ambro::exports {

namespace {

constexpr std::uint8_t kAlgorithm[2] = {'E', 'd'};
constexpr std::uint8_t kChecksumAlgorithm[2] = {'B', '2'};
constexpr std::size_t kSaltSize = 32;
constexpr std::size_t kChecksumSize = 32;
// "Ed", key derivation "\0\0" (none), "B2", salt, two 8-byte limits, key id,
// secret key, checksum.
constexpr std::size_t kSecretRecordSize = 2 + 2 + 2 + kSaltSize + 8 + 8 + 8 + 64 + kChecksumSize;
// Offsets into the 158-byte record: the key id at 54, the secret at 62 and the checksum at 126.
constexpr std::size_t kKeyIdAt = 2 + 2 + 2 + kSaltSize + 8 + 8;
constexpr std::size_t kSecretAt = kKeyIdAt + 8;
constexpr std::size_t kChecksumAt = kSecretAt + 64;
constexpr std::size_t kLargestKeyFile = 4096;

bool sodiumReady() {
    // A function-local static runs sodium_init once, even across threads, and a failure is
    // remembered for later calls too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// BLAKE2b-256 of the algorithm, the key id and the secret key.
std::array<std::uint8_t, kChecksumSize> checksumOf(const std::uint8_t* keyId,
                                                   const std::uint8_t* secret) {
    // Unkeyed BLAKE2b with a 32-byte output. create and load must feed the algorithm, key id and
    // secret in this same order for the checksums to match.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kChecksumSize);
    crypto_generichash_update(&state, kAlgorithm, sizeof kAlgorithm);
    crypto_generichash_update(&state, keyId, 8);
    crypto_generichash_update(&state, secret, 64);
    std::array<std::uint8_t, kChecksumSize> checksum{};
    crypto_generichash_final(&state, checksum.data(), checksum.size());
    return checksum;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream input(file, std::ios::binary);
    if (!input) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    // One byte more than the limit is requested, so a file of exactly 4096 bytes passes and
    // anything larger is caught.
    std::string text(kLargestKeyFile + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > kLargestKeyFile) {
        error = file.string() + " is too large to be a key";
        return std::nullopt;
    }
    return text;
}

// The second line of a minisign key file: the base64 record.
std::optional<std::string> secondLine(const std::string& text) {
    std::istringstream lines(text);
    std::string comment;
    std::string record;
    // Text with fewer than two lines gives none.
    if (!std::getline(lines, comment) || !std::getline(lines, record)) return std::nullopt;
    if (!comment.starts_with("untrusted comment:")) return std::nullopt;
    return record;
}

// Writes `text` into a new file with `mode`, through a temporary name.
bool writePrivately(const std::filesystem::path& file, const std::string& text, unsigned mode,
                    std::string& error) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return platform::replaceFile(file, {bytes, text.size()}, error, mode);
}

}  // namespace

std::string base64Text(std::span<const std::uint8_t> bytes) {
    // The encoded length counts a terminating NUL, so 3 bytes get a 5-char buffer, trimmed to 4
    // chars by the resize below.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> base64Bytes(const std::string& text) {
    // Decoded bytes never outnumber the base64 characters, so the text's size is enough room. The
    // null ignore set means any white space makes decoding fail.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

std::string PublicKey::text() const {
    // "Ed" plus the 8-byte id plus the 32-byte key: 42 bytes, 56 base64 characters.
    std::vector<std::uint8_t> record(kAlgorithm, kAlgorithm + 2);
    record.insert(record.end(), keyId.begin(), keyId.end());
    record.insert(record.end(), key.begin(), key.end());
    return base64Text(record);
}

std::string PublicKey::keyIdText() const {
    std::uint64_t number = 0;
    // Walks from the last byte down, so keyId[0] lands in the lowest bits: bytes 01 02 … 08 read
    // as 0807060504030201.
    for (std::size_t i = keyId.size(); i-- > 0;) number = number << 8 | keyId[i];
    char text[17];
    // 16 digits plus the NUL.
    std::snprintf(text, sizeof text, "%016" PRIX64, number);
    return text;
}

std::optional<PublicKey> PublicKey::fromText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Empty or all-white-space text gives none. `last` is valid whenever `first` is.
    if (first == std::string::npos) return std::nullopt;
    const auto bytes = base64Bytes(text.substr(first, last - first + 1));
    // Exactly 42 bytes that start with "Ed"; a prehashed "ED" key or any other length is rejected.
    if (!bytes || bytes->size() != 2 + 8 + 32 || bytes->compare(0, 2, "Ed") != 0) {
        return std::nullopt;
    }
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

std::optional<std::filesystem::path> SigningKey::defaultFile() {
    const auto folder = platform::userDataFolder();
    if (!folder) return std::nullopt;
    return *folder / "export-signing.key";
}

SigningKey::~SigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

std::optional<SigningKey> SigningKey::loadOrCreate(const std::filesystem::path& file,
                                                   std::string& error) {
    std::error_code missing;
    // A new key is made only when the existence check succeeded and found nothing. An error in the
    // check falls through to load, which reports the file as unreadable.
    if (!std::filesystem::exists(file, missing) && !missing) return create(file, error);
    return load(file, error);
}

std::optional<SigningKey> SigningKey::create(const std::filesystem::path& file,
                                             std::string& error) {
    if (!sodiumReady()) {
        error = "libsodium could not be initialised";
        return std::nullopt;
    }
    std::error_code made;
    // Succeeds without error when the folder already exists.
    std::filesystem::create_directories(file.parent_path(), made);
    if (made) {
        error = "cannot make the folder " + file.parent_path().string() + ": " + made.message();
        return std::nullopt;
    }
    ::chmod(file.parent_path().c_str(), 0700);
    SigningKey key;
    randombytes_buf(key.public_.keyId.data(), key.public_.keyId.size());
    crypto_sign_keypair(key.public_.key.data(), key.secret_.data());
    // The record starts all zero, so the key-derivation bytes 2–3, the salt and the limits stay
    // zero, as load requires.
    std::array<std::uint8_t, kSecretRecordSize> record{};
    std::memcpy(record.data(), kAlgorithm, 2);
    std::memcpy(record.data() + 4, kChecksumAlgorithm, 2);
    std::memcpy(record.data() + kKeyIdAt, key.public_.keyId.data(), 8);
    std::memcpy(record.data() + kSecretAt, key.secret_.data(), 64);
    const auto checksum = checksumOf(key.public_.keyId.data(), key.secret_.data());
    std::memcpy(record.data() + kChecksumAt, checksum.data(), checksum.size());
    const std::string comment = "untrusted comment: ambro-cli export signing key " +
                                key.public_.keyIdText() + " (not encrypted)\n";
    std::string secretText = comment + base64Text(record) + "\n";
    // The encoded copy in secretText still holds the secret until it is zeroed after writing.
    sodium_memzero(record.data(), record.size());
    const bool written = writePrivately(file, secretText, 0600, error);
    sodium_memzero(secretText.data(), secretText.size());
    // When the secret file cannot be written, no public file is attempted.
    if (!written) return std::nullopt;
    std::filesystem::path publicFile = file;
    // "export-signing.key" becomes "export-signing.pub".
    publicFile.replace_extension(".pub");
    const std::string publicText = "untrusted comment: minisign public key " +
                                   key.public_.keyIdText() + "\n" + key.public_.text() + "\n";
    // The secret file written above stays on disk, so a later loadOrCreate loads it instead of
    // making a new pair.
    if (!writePrivately(publicFile, publicText, 0644, error)) return std::nullopt;
    return key;
}

std::optional<SigningKey> SigningKey::load(const std::filesystem::path& file, std::string& error) {
    if (!sodiumReady()) {
        error = "libsodium could not be initialised";
        return std::nullopt;
    }
    auto text = readSmallFile(file, error);
    if (!text) return std::nullopt;
    const auto line = secondLine(*text);
    // The read text holds the secret record too, so it is wiped once the line is copied out.
    sodium_memzero(text->data(), text->size());
    auto record = line ? base64Bytes(*line) : std::nullopt;
    const auto* bytes = record ? reinterpret_cast<const std::uint8_t*>(record->data()) : nullptr;
    // Requires 158 bytes, "Ed", key derivation 00 00 (none) and "B2".
    const bool wellFormed = record && record->size() == kSecretRecordSize &&
                            std::memcmp(bytes, kAlgorithm, 2) == 0 && bytes[2] == 0 &&
                            bytes[3] == 0 && std::memcmp(bytes + 4, kChecksumAlgorithm, 2) == 0;
    // Short-circuiting computes the checksum only for a well-formed record, so `bytes` is never
    // null there and the record is long enough.
    if (!wellFormed || std::memcmp(checksumOf(bytes + kKeyIdAt, bytes + kSecretAt).data(),
                                   bytes + kChecksumAt, kChecksumSize) != 0) {
        if (record) sodium_memzero(record->data(), record->size());
        error = file.string() + " is not an unencrypted minisign secret key";
        return std::nullopt;
    }
    SigningKey key;
    std::memcpy(key.public_.keyId.data(), bytes + kKeyIdAt, 8);
    std::memcpy(key.secret_.data(), bytes + kSecretAt, 64);
    sodium_memzero(record->data(), record->size());
    // An Ed25519 secret key holds its public key in its second half.
    std::memcpy(key.public_.key.data(), key.secret_.data() + 32, 32);
    return key;
}

SigningKey::Signature SigningKey::sign(std::span<const std::uint8_t> message) const {
    Signature signature{};
    // The signature length is fixed at 64, so no length output is asked for.
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                         secret_.data());
    return signature;
}

}  // namespace ambro::exports
