#include "playback/RecordingRange.h"

#include <algorithm>

#include "platform/DateTime.h"

namespace ambro::playback {

namespace {

constexpr std::int64_t kStepsPerDay = 24LL * 3600 * 10'000'000;

std::uint32_t dayNumber(std::int64_t time) {
    const auto date = platform::DateTime::fromFileTime(std::max<std::int64_t>(time, 0));
    if (!date) return 0;
    return static_cast<std::uint32_t>(date->year) * 10000u + date->month * 100u + date->day;
}

// "HH:MM:SS" at the start of a row's text, as seconds of the day.
std::optional<int> rowSeconds(const std::string& text) {
    if (text.size() < 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    int fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char high = text[static_cast<std::size_t>(3 * i)];
        const char low = text[static_cast<std::size_t>(3 * i + 1)];
        if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
        fields[i] = (high - '0') * 10 + (low - '0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
    return (fields[0] * 60 + fields[1]) * 60 + fields[2];
}

}  // namespace

std::vector<RecordingDay> RecordingRange::days(const std::vector<std::uint32_t>& recordingDays) const {
    const std::uint32_t first = dayNumber(from_ - kStepsPerDay);
    const std::uint32_t last = dayNumber(to_);
    std::vector<RecordingDay> days;
    for (const std::uint32_t number : recordingDays) {
        if (number == 0) break;
        if (number < first || number > last) continue;
        if (auto day = recordingDayOf(number)) days.push_back(*day);
    }
    return days;
}

std::vector<RangeFile> RecordingRange::filesOfDay(const RecordingDay& day,
                                                  const std::vector<TimeCodeRow>& rows) {
    const std::uint32_t number = day.number();
    const auto midnight = platform::DateTime::fromFields(static_cast<int>(number / 10000),
                                                         static_cast<int>(number / 100 % 100),
                                                         static_cast<int>(number % 100))
                              .toFileTime();
    std::vector<RangeFile> files;
    if (!midnight) return files;
    for (const TimeCodeRow& row : rows) {
        const auto seconds = rowSeconds(row.text);
        if (!seconds) continue;
        files.push_back({day, row, *midnight + static_cast<std::int64_t>(*seconds) * 10'000'000});
    }
    return files;
}

std::vector<RangeFile> RecordingRange::plan(std::vector<RangeFile> files) const {
    std::stable_sort(files.begin(), files.end(),
                     [](const RangeFile& a, const RangeFile& b) { return a.start < b.start; });
    std::vector<RangeFile> planned;
    for (RangeFile& file : files) {
        if (file.start >= to_) break;
        // A later file that starts at or before `from` supersedes the one before.
        if (file.start <= from_) planned.clear();
        planned.push_back(std::move(file));
    }
    return planned;
}

}  // namespace ambro::playback
