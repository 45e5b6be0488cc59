/*
 * Reads and writes little-endian 16- and 32-bit integers one byte at a time, so the result does
 * not depend on the host's own byte order.
 */
#pragma once

#include <cstdint>

namespace ambro::platform {

// Every integer on the servers' wires and in their files is little-endian.

inline std::uint16_t loadLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t loadLe32(const std::uint8_t* bytes) {
    // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more reaches bit
    // 31 without overflowing a signed int; {0x78, 0x56, 0x34, 0x12} reads as 0x12345678.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void storeLe16(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeLe32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace ambro::platform
