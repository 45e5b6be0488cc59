/*
 * Builds the 64-byte log-in block of user name and password, then raises each byte to the server's
 * exponent modulo its modulus in double arithmetic, giving 256 little-endian bytes.
 */
#include "live/older/CredentialBlock.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/ByteOrder.h"

namespace ambro::live {

namespace {

constexpr std::size_t kFieldSize = 32;

}  // namespace

CredentialBlock credentialBlock(std::string_view userName, std::string_view password) {
    CredentialBlock block{};
    // Fields longer than 32 bytes are cut off; shorter ones leave zeros behind them.
    std::copy_n(userName.begin(), std::min(userName.size(), kFieldSize), block.begin());
    std::copy_n(password.begin(), std::min(password.size(), kFieldSize),
                block.begin() + kFieldSize);
    return block;
}

std::int32_t exponentiate(std::uint8_t base, std::int32_t modulus, std::uint32_t exponent) {
    const double m = modulus;
    const double b = base;
    double r = 1.0;
    // Scans the exponent's bits from the top, squaring each time and multiplying by the base when
    // the bit is set. For b=2, e=5 (binary 101), m=7: r goes 2, 4, then 16 mod 7 = 2, then 4,
    // which is 32 mod 7. An exponent of 0 skips the loop and gives 1.
    for (int bit = std::bit_width(exponent) - 1; bit >= 0; --bit) {
        r = std::fmod(r * r, m);
        if ((exponent >> bit) & 1u) r = std::fmod(b * r, m);
    }
    return static_cast<std::int32_t>(r);
}

ExponentiatedCredentials exponentiateCredentials(const CredentialBlock& block,
                                                 std::int32_t modulus, std::uint32_t exponent) {
    ExponentiatedCredentials result{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Each of the 64 bytes becomes a 4-byte word at offset 4i, filling all 256 bytes.
        platform::storeLe32(result.data() + 4 * i,
                            static_cast<std::uint32_t>(exponentiate(block[i], modulus, exponent)));
    }
    return result;
}

}  // namespace ambro::live
