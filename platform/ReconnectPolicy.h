#pragma once

#include <chrono>
#include <functional>

namespace ambro::platform {

// How long to wait before each try to reach a server again: 1, 2, 4, 8 and
// 16 s, then every 30 s, each moved by up to 20 % either way so that many
// clients dropped together do not come back in step.
class ReconnectPolicy {
public:
    // A number in [0, 1); injectable so that tests see fixed delays.
    using Random = std::function<double()>;

    static constexpr std::chrono::milliseconds kCeiling{30'000};
    static constexpr double kJitter = 0.2;

    ReconnectPolicy();
    explicit ReconnectPolicy(Random random);

    // The wait without jitter before try `attempt` (1 for the first).
    static std::chrono::milliseconds baseDelay(int attempt);
    // The wait with its jitter.
    std::chrono::milliseconds delayBefore(int attempt) const;

private:
    Random random_;
};

}  // namespace ambro::platform
