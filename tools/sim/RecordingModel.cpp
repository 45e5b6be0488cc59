/*
 * Works out recorded files from camera, day and hour instead of storing them. fileAt() and
 * fileOfPath() check their input and reach file(), which builds a RecordedFile starting at the
 * given local hour, applies any gap configured for the camera, and refuses files not yet finished
 * or older than the kept days. filesOf() asks fileAt() for each of the 24 hours of a day, and
 * daysOf() keeps those kept days for which filesOf() finds any file. RecordedFile maps picture
 * indices to times and back around its gap, and lists its key pictures.
 */
#include "tools/sim/RecordingModel.h"

#include <algorithm>
#include <cstdio>

namespace ambro::sim {

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// 1000 / 25 gives 40 ms per picture.
constexpr milliseconds kFrameInterval{1000 / RecordedFile::kFramesPerSecond};

// Splits a YYYYMMDD number: day / 10000 is the year, day / 100 % 100 the month, day % 100 the day
// of month, taken at local midnight.
TimePoint dayStartOf(std::uint32_t day) {
    return timePointOf(DateTime::fromFields(static_cast<int>(day / 10000),
                                            static_cast<int>(day / 100 % 100),
                                            static_cast<int>(day % 100)));
}

}  // namespace

std::string RecordedFile::path() const {
    char text[96];
    // Camera 0 at hour 9 gives /rec/ch01/, then the YYYYMMDD day, then /090000.m4v; fileOfPath()
    // parses this form back.
    std::snprintf(text, sizeof text, "/rec/ch%02d/%04d%02d%02d/%02d0000.m4v", camera + 1,
                  startTime.year, startTime.month, startTime.day, startTime.hour);
    return text;
}

TimePoint RecordedFile::frameTime(int index) const {
    // Pictures from gapStart on move back by the gap: with gapStart 250 and gapFrames 125, index
    // 250 lies at slot 375, that is 15 s in.
    return start + (index < gapStart ? index : index + gapFrames) * kFrameInterval;
}

int RecordedFile::frameAt(TimePoint time) const {
    // Times at or before the start give picture 0.
    if (time <= start) return 0;
    long long slot = (time - start) / kFrameInterval;
    if (slot >= gapStart + gapFrames) {
        slot -= gapFrames;
    } else if (slot >= gapStart) {
        // With the gap above, 12 s is slot 300, inside the gap, so it maps to the first picture
        // after it, 250; 16 s is slot 400, giving 275.
        slot = gapStart;
    }
    // Times past the end are clamped to the last picture.
    return static_cast<int>(std::min<long long>(slot, frameCount() - 1));
}

std::vector<std::uint16_t> RecordedFile::keyFrames() const {
    std::vector<std::uint16_t> keys;
    // Indices 0, 30, 60 and so on below frameCount(), so 500 keys for a file with no gap.
    for (int index = 0; index < frameCount(); index += kKeyInterval) {
        keys.push_back(static_cast<std::uint16_t>(index));
    }
    return keys;
}

RecordingModel::RecordingModel(const CameraCatalogue& cameras, int days,
                               std::vector<RecordingGap> gaps)
    : cameras_(cameras), days_(days), gaps_(std::move(gaps)) {}

std::optional<RecordedFile> RecordingModel::file(int camera, TimePoint dayStart, int hour,
                                                 TimePoint now) const {
    if (!cameras_.exists(camera) || hour < 0 || hour > 23) return std::nullopt;
    // Built from the calendar fields, so a day with a clock change still
    // gets its hours right.
    DateTime start = localDateTime(dayStart);
    start.hour = static_cast<std::uint16_t>(hour);
    RecordedFile recorded;
    recorded.camera = camera;
    recorded.start = timePointOf(start);
    recorded.startTime = localDateTime(recorded.start);
    // Each gap of the camera overwrites the previous one, so the last listed gap is the one
    // applied.
    for (const RecordingGap& gap : gaps_) {
        if (gap.camera != camera) continue;
        recorded.gapStart = gap.startSeconds * RecordedFile::kFramesPerSecond;
        recorded.gapFrames = gap.lengthSeconds * RecordedFile::kFramesPerSecond;
    }
    // A file appears only once its last picture time has passed.
    if (recorded.lastFrameTime() > now) return std::nullopt;
    // Files starting more than days_ × 24 hours before now are dropped.
    if (now - recorded.start > hours(24 * days_)) return std::nullopt;
    return recorded;
}

std::vector<std::uint32_t> RecordingModel::daysOf(int camera, TimePoint now) const {
    std::vector<std::uint32_t> days;
    const TimePoint today = startOfDay(now);
    // Walks from days_ - 1 days back up to today, so the result is oldest first; days with no file
    // are left out.
    for (int back = days_ - 1; back >= 0; --back) {
        // Noon of each day keeps a clock change from skipping or doubling one.
        const TimePoint noon = startOfDay(today - hours(24 * back) + hours(12));
        const std::uint32_t day = dayNumberOf(localDateTime(noon));
        if (!filesOf(camera, day, now).empty()) days.push_back(day);
    }
    return days;
}

std::vector<RecordedFile> RecordingModel::filesOf(int camera, std::uint32_t day,
                                                  TimePoint now) const {
    std::vector<RecordedFile> files;
    for (int hour = 0; hour < 24; ++hour) {
        if (auto recorded = fileAt(camera, day, hour, now)) files.push_back(*recorded);
    }
    return files;
}

std::optional<RecordedFile> RecordingModel::fileAt(int camera, std::uint32_t day, int hour,
                                                   TimePoint now) const {
    // Numbers outside this range are refused before any date is built.
    if (day < 19700101 || day > 21001231) return std::nullopt;
    return file(camera, dayStartOf(day), hour, now);
}

std::optional<RecordedFile> RecordingModel::fileOfPath(const std::string& path,
                                                       TimePoint now) const {
    int channel = 0;
    unsigned day = 0;
    int hour = 0;
    int consumed = 0;
    if (std::sscanf(path.c_str(), "/rec/ch%2d/%8u/%2d0000.m4v%n", &channel, &day, &hour,
                    &consumed) != 3 ||
        static_cast<std::size_t>(consumed) != path.size()) {
        return std::nullopt;
    }
    auto recorded = fileAt(channel - 1, day, hour, now);
    // Parsing accepts forms that path() would not write, such as ch1 for ch01; comparing with the
    // rebuilt path refuses them.
    if (recorded && recorded->path() != path) return std::nullopt;
    return recorded;
}

}  // namespace ambro::sim
