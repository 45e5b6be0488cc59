/*
 * Turns a try number into a wait in two steps: a fixed doubling table gives the base for the first
 * five tries and the ceiling after that, then a jitter factor drawn from an injectable random
 * source scales it. The default source is one engine seeded once and kept behind a shared mutex,
 * so copies of the policy draw from the same sequence and draws from several threads happen one at
 * a time.
 */
#include "platform/ReconnectPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

namespace ambro::platform {

namespace {

constexpr std::array<std::chrono::milliseconds, 5> kFirstDelays = {
    std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
    std::chrono::milliseconds(4000), std::chrono::milliseconds(8000),
    std::chrono::milliseconds(16000)};

ReconnectPolicy::Random defaultRandom() {
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    auto mutex = std::make_shared<std::mutex>();
    return [engine, mutex] {
        std::lock_guard lock(*mutex);
        return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
    };
}

}  // namespace

ReconnectPolicy::ReconnectPolicy() : random_(defaultRandom()) {}

ReconnectPolicy::ReconnectPolicy(Random random) : random_(std::move(random)) {}

std::chrono::milliseconds ReconnectPolicy::baseDelay(int attempt) {
    // Attempts below 1 count as the first, so the index never goes below zero; attempt 6 and every
    // later one get the 30 s ceiling.
    if (attempt < 1) attempt = 1;
    const auto index = static_cast<std::size_t>(attempt - 1);
    return index < kFirstDelays.size() ? kFirstDelays[index] : kCeiling;
}

std::chrono::milliseconds ReconnectPolicy::delayBefore(int attempt) const {
    const double base = static_cast<double>(baseDelay(attempt).count());
    // With no source, 0.5 is used, which gives a factor of exactly 1 and the base delay itself; a
    // value out of range is clamped first.
    const double drawn = std::clamp(random_ ? random_() : 0.5, 0.0, 1.0);
    // Maps a draw in [0, 1] onto [0.8, 1.2]: attempt 3 has a base of 4000 ms, a draw of 0.75 gives
    // a factor of 1.1, and the wait is 4400 ms.
    const double factor = 1.0 + kJitter * (2.0 * drawn - 1.0);
    return std::chrono::milliseconds(std::llround(base * factor));
}

}  // namespace ambro::platform
