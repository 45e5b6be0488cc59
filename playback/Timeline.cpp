/*
 * Builds one camera-day timeline from file-list rows, keyed by start milliseconds. setRecorded and
 * setFailed refine it once files are opened. spans orders the files and estimates unknown lengths;
 * playableSpans drops failed files; stretches merges spans that nearly touch. Gaps, play order,
 * navigation and lookups all derive from these lists on every call, with nothing cached, so a
 * setRecorded or setFailed shows at once.
 */
#include "playback/Timeline.h"

#include <algorithm>
#include <string_view>

namespace ambro::playback {

namespace {

// Row text holding this marks a daylight-saving repeat, as does the row's daylight flag.
constexpr std::string_view kRepeatSuffix = "(Day Light Save)";

// Reads two decimal digits at `at` and requires a value below `below`: "23:59:07" gives 23 at 0
// with below 24.
std::optional<int> twoDigits(const std::string& text, std::size_t at, int below) {
    if (at + 2 > text.size()) return std::nullopt;
    const char high = text[at];
    const char low = text[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    const int value = (high - '0') * 10 + (low - '0');
    if (value >= below) return std::nullopt;
    return value;
}

// Only checks for eight digits; month and day are not checked.
bool validDay(std::uint32_t day) { return day >= 10000000 && day <= 99999999; }

}  // namespace

std::optional<DayMs> rowTime(const TimeCodeRow& row) {
    const auto hour = twoDigits(row.text, 0, 24);
    const auto minute = twoDigits(row.text, 3, 60);
    const auto second = twoDigits(row.text, 6, 60);
    // The checks short-circuit in order: a parsed second means the text has at least 8 characters,
    // so indices 2 and 5 exist.
    if (!hour || !minute || !second || row.text[2] != ':' || row.text[5] != ':') {
        return std::nullopt;
    }
    // 01:02:03 gives (1 × 60 + 2) × 60 + 3 = 3,723 s, or 3,723,000 ms.
    return ((*hour * 60LL + *minute) * 60 + *second) * 1000;
}

bool repeatRow(const TimeCodeRow& row) {
    return row.daylight || row.text.find(kRepeatSuffix) != std::string::npos;
}

Timeline::Timeline(const std::vector<TimeCodeRow>& rows) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto start = rowTime(rows[row]);
        if (!start) continue;
        // Rows without a time are skipped, so a file index may differ from its row index; the row
        // is kept for fileOfRow.
        files_.push_back({row, *start, std::nullopt, false, repeatRow(rows[row])});
    }
}

std::optional<std::size_t> Timeline::fileOfRow(std::size_t row) const {
    for (std::size_t file = 0; file < files_.size(); ++file) {
        if (files_[file].row == row) return file;
    }
    return std::nullopt;
}

void Timeline::setRecorded(std::size_t file, DayMs start, DayMs length) {
    if (file >= files_.size()) return;
    // A reported start is clamped into the day and a negative length becomes 0. A file that failed
    // before counts as playable again.
    files_[file].start = std::clamp<DayMs>(start, 0, kDayLength - 1);
    files_[file].length = std::max<DayMs>(length, 0);
    files_[file].failed = false;
}

void Timeline::setFailed(std::size_t file) {
    if (file < files_.size()) files_[file].failed = true;
}

std::vector<TimelineSpan> Timeline::spans() const {
    std::vector<std::size_t> order(files_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Equal starts put the ordinary file before the repeat; otherwise the input order stays.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (files_[a].start != files_[b].start) return files_[a].start < files_[b].start;
        return !files_[a].repeat && files_[b].repeat;
    });
    std::vector<TimelineSpan> spans;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TimelineFile& file = files_[order[i]];
        DayMs to = 0;
        if (file.length) {
            to = file.start + *file.length;
        } else {
            // Up to the next file of the same lane that starts later.
            to = std::min(file.start + kLongestEstimate, kDayLength);
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                const TimelineFile& next = files_[order[j]];
                // Only the same lane and a strictly later start end the estimate, so a repeat at
                // the same start does not cut the ordinary file short.
                if (next.repeat == file.repeat && next.start > file.start) {
                    to = std::min(to, next.start);
                    break;
                }
            }
        }
        // A known length may run past midnight, so `to` is clamped again here; estimated marks
        // spans without a known length.
        spans.push_back({file.start, std::min(to, kDayLength), order[i], !file.length, file.failed,
                         file.repeat});
    }
    return spans;
}

std::vector<TimelineSpan> Timeline::playableSpans() const {
    auto spans = this->spans();
    std::erase_if(spans, [](const TimelineSpan& span) { return span.failed; });
    return spans;
}

// The playable spans merged where they touch or nearly touch.
std::vector<TimelineGap> Timeline::stretches() const {
    auto spans = playableSpans();
    std::sort(spans.begin(), spans.end(),
              [](const TimelineSpan& a, const TimelineSpan& b) { return a.from < b.from; });
    std::vector<TimelineGap> merged;
    for (const TimelineSpan& span : spans) {
        // A span starting less than 2,000 ms after the last stretch ends, or overlapping it, joins
        // it. An end at 5,000 and a start at 6,500 merge.
        if (!merged.empty() && span.from - merged.back().to < kJoinedWithin) {
            merged.back().to = std::max(merged.back().to, span.to);
        } else {
            merged.push_back({span.from, span.to});
        }
    }
    return merged;
}

std::vector<TimelineGap> Timeline::gaps() const {
    std::vector<TimelineGap> gaps;
    // Stretches [1,000, 5,000] and [9,000, day end] give gaps [0, 1,000] and [5,000, 9,000].
    DayMs from = 0;
    for (const TimelineGap& stretch : stretches()) {
        if (stretch.from > from) gaps.push_back({from, stretch.from});
        // max keeps `from` from moving back when a stretch ends before one seen earlier.
        from = std::max(from, stretch.to);
    }
    if (from < kDayLength) gaps.push_back({from, kDayLength});
    return gaps;
}

std::vector<std::size_t> Timeline::playOrder() const {
    std::vector<std::size_t> order;
    // Follows spans()'s order, start first and the ordinary file before the repeat.
    for (const TimelineSpan& span : playableSpans()) order.push_back(span.file);
    return order;
}

std::optional<std::size_t> Timeline::nextFile(std::size_t file) const {
    const auto order = playOrder();
    const auto at = std::find(order.begin(), order.end(), file);
    // None when the file is not playable (failed or unknown) or is the last one.
    if (at == order.end() || at + 1 == order.end()) return std::nullopt;
    return *(at + 1);
}

std::optional<std::size_t> Timeline::previousFile(std::size_t file) const {
    const auto order = playOrder();
    const auto at = std::find(order.begin(), order.end(), file);
    if (at == order.end() || at == order.begin()) return std::nullopt;
    return *(at - 1);
}

std::optional<std::size_t> Timeline::fileAt(DayMs at, bool repeat) const {
    std::optional<std::size_t> other;
    for (const TimelineSpan& span : playableSpans()) {
        // Spans are half-open: the moment at `to` belongs to the next file.
        if (at < span.from || at >= span.to) continue;
        if (span.repeat == repeat) return span.file;
        // The first span of the other lane is the fallback when the asked-for lane has none here.
        if (!other) other = span.file;
    }
    return other;
}

std::optional<std::size_t> Timeline::fileFrom(DayMs at) const {
    if (const auto file = fileAt(at)) return file;
    for (const TimelineSpan& span : playableSpans()) {
        // Spans are in start order, so the first one starting after `at` is the nearest.
        if (span.from > at) return span.file;
    }
    return std::nullopt;
}

std::optional<TimelineSpan> Timeline::spanOf(std::size_t file) const {
    // Uses every span, so a failed file's span is found as well.
    for (const TimelineSpan& span : spans()) {
        if (span.file == file) return span;
    }
    return std::nullopt;
}

std::optional<DayMs> Timeline::afterNextGap(DayMs at) const {
    for (const TimelineGap& stretch : stretches()) {
        // Strictly after `at`: a stretch starting exactly at `at` is skipped.
        if (stretch.from > at) return stretch.from;
    }
    return std::nullopt;
}

std::optional<DayMs> Timeline::startOfStretch(DayMs at) const {
    std::optional<DayMs> start;
    for (const TimelineGap& stretch : stretches()) {
        // `at` within 2,000 ms of a stretch start counts as at that start. With stretches at 0 and
        // 10,000, at 11,000 gives 0 but at 12,500 gives 10,000.
        if (stretch.from >= at - kJoinedWithin) break;
        start = stretch.from;
    }
    return start;
}

std::optional<DayMs> Timeline::firstRecorded() const {
    const auto all = stretches();
    if (all.empty()) return std::nullopt;
    return all.front().from;
}

std::optional<DayMs> Timeline::lastRecorded() const {
    const auto all = stretches();
    if (all.empty()) return std::nullopt;
    return all.back().to;
}

std::optional<std::uint32_t> nextRecordedDay(const std::vector<std::uint32_t>& days,
                                             std::uint32_t day) {
    std::optional<std::uint32_t> next;
    for (const std::uint32_t candidate : days) {
        if (candidate == 0) break;
        // Keeps the smallest valid day above `day`. The days may come in any order, and a 0 ends
        // them.
        if (validDay(candidate) && candidate > day && (!next || candidate < *next)) next = candidate;
    }
    return next;
}

std::optional<std::uint32_t> previousRecordedDay(const std::vector<std::uint32_t>& days,
                                                 std::uint32_t day) {
    std::optional<std::uint32_t> previous;
    for (const std::uint32_t candidate : days) {
        if (candidate == 0) break;
        // Keeps the largest valid day below `day`; the same ordering and 0 rules hold.
        if (validDay(candidate) && candidate < day && (!previous || candidate > *previous)) {
            previous = candidate;
        }
    }
    return previous;
}

}  // namespace ambro::playback
