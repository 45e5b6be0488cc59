#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "playback/TimeCodeRows.h"

namespace ambro::playback {

// Milliseconds since midnight of a recording day, by the recorder's clock.
using DayMs = std::int64_t;
inline constexpr DayMs kDayLength = 24LL * 60 * 60 * 1000;

// One recorded file of a day as the timeline knows it: where it starts (its
// file-list row's time), how long it runs once the file has been opened,
// and whether it could not be opened.
struct TimelineFile {
    std::size_t row = 0;
    DayMs start = 0;
    std::optional<DayMs> length;
    bool failed = false;
    // A daylight-saving row: the hour the clock went back, recorded again.
    bool repeat = false;
};

// A stretch of the day on the timeline. Files whose length is not known
// yet reach to the next file's start (an hour at most) and are estimated.
struct TimelineSpan {
    DayMs from = 0;
    DayMs to = 0;
    std::size_t file = 0;
    bool estimated = false;
    bool failed = false;
    bool repeat = false;
};

struct TimelineGap {
    DayMs from = 0;
    DayMs to = 0;
    friend bool operator==(const TimelineGap&, const TimelineGap&) = default;
};

// The recordings of one camera on one day: spans, gaps, the order the files
// play in, and where a moment of the day lies among them. Rows whose text is
// not a time are left out.
class Timeline {
public:
    // Estimated files reach at most this far.
    static constexpr DayMs kLongestEstimate = 60LL * 60 * 1000;
    // Spans closer than this count as one stretch of recording.
    static constexpr DayMs kJoinedWithin = 2000;

    Timeline() = default;
    explicit Timeline(const std::vector<TimeCodeRow>& rows);

    const std::vector<TimelineFile>& files() const { return files_; }
    bool empty() const { return files_.empty(); }
    // The file of a file-list row.
    std::optional<std::size_t> fileOfRow(std::size_t row) const;

    // What opening a file found out: its real start and length, or that it
    // could not be opened.
    void setRecorded(std::size_t file, DayMs start, DayMs length);
    void setFailed(std::size_t file);

    // Every file's span, in play order (failed files included, marked).
    std::vector<TimelineSpan> spans() const;
    // The stretches of the day without a playable recording.
    std::vector<TimelineGap> gaps() const;

    // The playable files, by start; a repeat follows the ordinary file of the
    // same start.
    std::vector<std::size_t> playOrder() const;
    std::optional<std::size_t> nextFile(std::size_t file) const;
    std::optional<std::size_t> previousFile(std::size_t file) const;

    // The playable file whose span holds `at` (an ordinary one before a
    // repeat unless `repeat`).
    std::optional<std::size_t> fileAt(DayMs at, bool repeat = false) const;
    // The playable file at or after `at`: the one holding it, else the next
    // one to start.
    std::optional<std::size_t> fileFrom(DayMs at) const;
    std::optional<TimelineSpan> spanOf(std::size_t file) const;

    // Where recording starts again after the next gap past `at`, and the
    // start of the stretch before: the start of the stretch holding `at`, or
    // of the one before when `at` is at that start already.
    std::optional<DayMs> afterNextGap(DayMs at) const;
    std::optional<DayMs> startOfStretch(DayMs at) const;

    // The first and last recorded moments of the day.
    std::optional<DayMs> firstRecorded() const;
    std::optional<DayMs> lastRecorded() const;

private:
    std::vector<TimelineSpan> playableSpans() const;
    std::vector<TimelineGap> stretches() const;

    std::vector<TimelineFile> files_;
};

// The recording day after `day` among the recording days (YYYYMMDD, any
// order, 0 ends the list); none when it is the last.
std::optional<std::uint32_t> nextRecordedDay(const std::vector<std::uint32_t>& days,
                                             std::uint32_t day);
std::optional<std::uint32_t> previousRecordedDay(const std::vector<std::uint32_t>& days,
                                                 std::uint32_t day);

// The time of a file-list row's text ("HH:MM:SS..."), none for any other text.
std::optional<DayMs> rowTime(const TimeCodeRow& row);
// Daylight-saving rows: a flag-2 row or one of the repeats after the first run.
bool repeatRow(const TimeCodeRow& row);

}  // namespace ambro::playback
