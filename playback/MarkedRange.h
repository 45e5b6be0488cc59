#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "playback/Timeline.h"

namespace ambro::playback {

// A moment of the recordings: a recording day (YYYYMMDD) and the time on it.
struct RecordingMoment {
    std::uint32_t day = 0;
    DayMs at = 0;
    friend auto operator<=>(const RecordingMoment&, const RecordingMoment&) = default;
};

// The range marked for export: a start and an end, each set on its own. A
// start set after the end, or an end before the start, drops the other.
class MarkedRange {
public:
    void markStart(RecordingMoment moment);
    void markEnd(RecordingMoment moment);
    // Both ends at once, in either order (a drag over the timeline).
    void mark(RecordingMoment a, RecordingMoment b);
    void clear() { start_.reset(), end_.reset(); }

    const std::optional<RecordingMoment>& start() const { return start_; }
    const std::optional<RecordingMoment>& end() const { return end_; }
    bool complete() const { return start_ && end_; }

private:
    std::optional<RecordingMoment> start_;
    std::optional<RecordingMoment> end_;
};

}  // namespace ambro::playback
