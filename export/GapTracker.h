#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "export/ExportManifest.h"

namespace ambro::exports {

// Finds the stretches of an export range [from, to) without pictures, from
// the times of the pictures written, in order (milliseconds since 1601). A
// step between pictures is a gap when it is longer than twice the
// recording's picture interval and at least kShortestGapMs; so are a late
// first picture and an early last one.
class GapTracker {
public:
    static constexpr std::int64_t kShortestGapMs = 1000;

    GapTracker(std::int64_t fromMs, std::int64_t toMs) : fromMs_(fromMs), toMs_(toMs) {}

    // A picture at `timeMs`, recorded `intervalMs` after the one before.
    void picture(std::int64_t timeMs, std::int64_t intervalMs);
    // Once the last picture is in: the gaps, the range's end included.
    std::vector<ExportGap> gaps() const;

    std::optional<std::int64_t> firstMs() const { return firstMs_; }
    std::optional<std::int64_t> lastMs() const { return lastMs_; }

private:
    void add(std::int64_t startMs, std::int64_t endMs);

    std::int64_t fromMs_;
    std::int64_t toMs_;
    std::optional<std::int64_t> firstMs_;
    std::optional<std::int64_t> lastMs_;
    std::int64_t intervalMs_ = 0;
    std::vector<ExportGap> gaps_;
};

}  // namespace ambro::exports
