/*
 * Wraps libsodium's SHA-256 behind a fixed, aligned byte buffer that add and finish reinterpret as
 * the library's state. The destructor wipes that buffer. digestFile streams a file through it in
 * 64 KiB reads, counting bytes, and hexText turns the digest into text.
 */
#include "export/Sha256.h"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace ambro::exports {

namespace {

constexpr std::size_t kReadSize = 1 << 16;

// The static_assert makes sure the library's state fits the 128-byte member, whose alignas(16)
// covers its alignment.
crypto_hash_sha256_state* stateOf(std::array<std::uint8_t, 128>& bytes) {
    static_assert(sizeof(crypto_hash_sha256_state) <= 128);
    return reinterpret_cast<crypto_hash_sha256_state*>(bytes.data());
}

}  // namespace

Sha256::Sha256() { crypto_hash_sha256_init(stateOf(state_)); }

Sha256::~Sha256() { sodium_memzero(state_.data(), state_.size()); }

void Sha256::add(std::span<const std::uint8_t> bytes) {
    crypto_hash_sha256_update(stateOf(state_), bytes.data(), bytes.size());
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    crypto_hash_sha256_final(stateOf(state_), digest.data());
    return digest;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high nibble comes first, so 0xA7 gives 'a' then '7'.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::optional<FileDigest> digestFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) return std::nullopt;
    Sha256 hash;
    FileDigest digest;
    std::vector<char> buffer(kReadSize);
    // The last read is short and sets eof, but its gcount bytes are still hashed before the loop
    // stops.
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(input.gcount());
        hash.add({reinterpret_cast<const std::uint8_t*>(buffer.data()), count});
        digest.size += count;
    }
    // Only stopping at end of file counts as reading the whole file; a read error gives none.
    if (!input.eof()) return std::nullopt;
    const auto bytes = hash.finish();
    digest.sha256 = hexText(bytes);
    return digest;
}

}  // namespace ambro::exports
