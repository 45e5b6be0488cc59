/*
 * Turns an export range into the recorded files to open. days picks the day numbers whose files
 * can reach the range. filesOfDay gives each row of a day an absolute start. plan sorts those
 * starts and keeps the files the range needs.
 */
#include "playback/RecordingRange.h"

#include <algorithm>

#include "platform/DateTime.h"
#include "playback/PlaybackTime.h"
#include "playback/Timeline.h"

namespace ambro::playback {

namespace {

// 864,000,000,000 steps of 100 ns in a day.
constexpr std::int64_t kStepsPerDay = 24LL * 3600 * 10'000'000;

std::uint32_t dayNumber(std::int64_t time) {
    // Negative times are treated as the 1601 origin. A time that fromFileTime cannot convert gives
    // day 0, which every real day number exceeds.
    const auto date = platform::DateTime::fromFileTime(std::max<std::int64_t>(time, 0));
    if (!date) return 0;
    return static_cast<std::uint32_t>(date->year) * 10000u + date->month * 100u + date->day;
}


}  // namespace

std::vector<RecordingDay> RecordingRange::days(const std::vector<std::uint32_t>& recordingDays) const {
    // Starting a day early takes in a file begun the evening before that runs past midnight.
    const std::uint32_t first = dayNumber(from_ - kStepsPerDay);
    const std::uint32_t last = dayNumber(to_);
    std::vector<RecordingDay> days;
    for (const std::uint32_t number : recordingDays) {
        // A 0 entry ends the list; later entries are ignored.
        if (number == 0) break;
        if (number < first || number > last) continue;
        if (auto day = recordingDayOf(number)) days.push_back(*day);
    }
    return days;
}

std::vector<RangeFile> RecordingRange::filesOfDay(const RecordingDay& day,
                                                  const std::vector<TimeCodeRow>& rows) {
    const auto midnight = dayStart(day.number());
    std::vector<RangeFile> files;
    if (!midnight) return files;
    for (const TimeCodeRow& row : rows) {
        const auto at = rowTime(row);
        if (!at) continue;
        // Row times are milliseconds after midnight, so × 10,000 gives steps: 01:00:00 is
        // 3,600,000 ms, or 36,000,000,000 steps.
        files.push_back({day, row, *midnight + *at * 10'000});
    }
    return files;
}

std::vector<RangeFile> RecordingRange::plan(std::vector<RangeFile> files) const {
    // A stable sort keeps equal starts in input order, so of two files both starting at or before
    // `from`, the later one listed is kept.
    std::stable_sort(files.begin(), files.end(),
                     [](const RangeFile& a, const RangeFile& b) { return a.start < b.start; });
    std::vector<RangeFile> planned;
    for (RangeFile& file : files) {
        // Starts are sorted, so once one reaches `to` every later one does too.
        if (file.start >= to_) break;
        // A later file that starts at or before `from` supersedes the one before.
        if (file.start <= from_) planned.clear();
        planned.push_back(std::move(file));
    }
    return planned;
}

}  // namespace ambro::playback
