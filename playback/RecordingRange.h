#pragma once

#include <cstdint>
#include <vector>

#include "playback/DayTree.h"
#include "playback/TimeCodeRows.h"

namespace ambro::playback {

// A recorded file that may hold pictures of a time range: its day, its row
// of the day's file list and the start time the row tells, in 100-ns steps
// since 1601 (the recorder's wall clock).
struct RangeFile {
    RecordingDay day;
    TimeCodeRow row;
    std::int64_t start = 0;
};

// Plans an export of the range [from, to) (100-ns steps since 1601) across
// the recorded files of one camera. Only the start of a file is known
// before it is opened, so the plan holds the last file that starts at or
// before `from` (it may run into the range) and every file that starts
// within the range; the exporter skips a file whose pictures end before it.
class RecordingRange {
public:
    RecordingRange(std::int64_t from, std::int64_t to) : from_(from), to_(to) {}

    // The recording days (YYYYMMDD numbers) whose files can hold pictures of
    // the range: from the day before the range's first day (a file may run
    // past midnight) to its last day.
    std::vector<RecordingDay> days(const std::vector<std::uint32_t>& recordingDays) const;
    // The files of one day's file list; rows whose text is no time are left
    // out.
    static std::vector<RangeFile> filesOfDay(const RecordingDay& day,
                                             const std::vector<TimeCodeRow>& rows);
    // The files to open, in time order.
    std::vector<RangeFile> plan(std::vector<RangeFile> files) const;

private:
    std::int64_t from_;
    std::int64_t to_;
};

}  // namespace ambro::playback
