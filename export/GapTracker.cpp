/*
 * Collects gaps as pictures arrive in time order through picture(). gaps() then adds the gap at
 * the range's end without storing it, so it can be called repeatedly.
 */
#include "export/GapTracker.h"

#include <algorithm>

namespace ambro::exports {

void GapTracker::picture(std::int64_t timeMs, std::int64_t intervalMs) {
    intervalMs_ = std::max<std::int64_t>(intervalMs, 1);
    if (!lastMs_) {
        firstMs_ = timeMs;
        if (timeMs - fromMs_ >= kShortestGapMs) add(fromMs_, timeMs);
    } else {
        const std::int64_t step = timeMs - *lastMs_;
        // For example, with a 200 ms interval, a last picture at 10,000 and the next at 11,500:
        // the step 1,500 exceeds 400 and 1,000, so a gap is recorded from 10,200 lasting 1,300 ms.
        if (step > 2 * intervalMs_ && step >= kShortestGapMs) add(*lastMs_ + intervalMs_, timeMs);
    }
    lastMs_ = timeMs;
}

std::vector<ExportGap> GapTracker::gaps() const {
    std::vector<ExportGap> all = gaps_;
    // With no pictures at all, the trailing gap spans the whole range from fromMs_.
    const std::int64_t end = lastMs_ ? *lastMs_ + intervalMs_ : fromMs_;
    if (toMs_ - end >= kShortestGapMs) all.push_back({manifestTime(end), toMs_ - end});
    return all;
}

void GapTracker::add(std::int64_t startMs, std::int64_t endMs) {
    gaps_.push_back({manifestTime(startMs), endMs - startMs});
}

}  // namespace ambro::exports
