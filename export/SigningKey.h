#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ambro::exports {

// An Ed25519 public key with its 8-byte key id, as minisign writes it:
// base64 of "Ed", the key id and the 32 key bytes.
struct PublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};

    std::string text() const;
    // The key id as minisign shows it: 16 upper-case hexadecimal digits of
    // the id read as a little-endian number.
    std::string keyIdText() const;
    // From the base64 line (white space around it ignored); none for text
    // that is not an Ed25519 minisign public key.
    static std::optional<PublicKey> fromText(const std::string& text);
};

// The user's signing key of exports: an Ed25519 key pair kept in minisign's
// secret-key format (without a password: the file itself is 0600), with the
// public key beside it in minisign's public-key format.
class SigningKey {
public:
    static constexpr std::size_t kSignatureSize = 64;
    using Signature = std::array<std::uint8_t, kSignatureSize>;

    // Where the key lives: "export-signing.key" in the user's data folder.
    static std::optional<std::filesystem::path> defaultFile();
    // The key in `file`; when there is no such file, a new key pair made and
    // written there (folder 0700, file 0600). None with `error` saying why.
    static std::optional<SigningKey> loadOrCreate(const std::filesystem::path& file,
                                                  std::string& error);
    // The key in `file`; none with `error` when it is missing or unreadable.
    static std::optional<SigningKey> load(const std::filesystem::path& file, std::string& error);

    ~SigningKey();
    SigningKey(const SigningKey& other) = default;
    SigningKey& operator=(const SigningKey& other) = default;

    const PublicKey& publicKey() const { return public_; }
    Signature sign(std::span<const std::uint8_t> message) const;

private:
    SigningKey() = default;
    static std::optional<SigningKey> create(const std::filesystem::path& file, std::string& error);

    PublicKey public_;
    std::array<std::uint8_t, 64> secret_{};
};

// Base64 (standard alphabet, padded) of bytes, and back; none for text that
// is not base64.
std::string base64Text(std::span<const std::uint8_t> bytes);
std::optional<std::string> base64Bytes(const std::string& text);

}  // namespace ambro::exports
