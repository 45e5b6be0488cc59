#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ambro::exports {

// SHA-256 over bytes given in pieces.
class Sha256 {
public:
    static constexpr std::size_t kSize = 32;
    using Digest = std::array<std::uint8_t, kSize>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::span<const std::uint8_t> bytes);
    Digest finish();

private:
    alignas(16) std::array<std::uint8_t, 128> state_{};  // holds libsodium's state
};

// Lower-case hexadecimal of bytes.
std::string hexText(std::span<const std::uint8_t> bytes);

// A file's size and SHA-256 (lower-case hexadecimal), read from disk.
struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;
};

// None when the file cannot be read to its end.
std::optional<FileDigest> digestFile(const std::filesystem::path& file);

}  // namespace ambro::exports
