/*
 * Maps frame positions of a recorded file to recording times and back to display and seek values.
 * All times are 100-ns steps since 1601 (file time). Times come from interpolating between the
 * file's first and last time, or from the time a frame carried when that is plausible. The file
 * also gives the frame interval, the key frame to restart decoding from, milliseconds of a
 * date-time and the midnight of a YYYYMMDD day.
 */
#include "playback/PlaybackTime.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace ambro::playback {

// Linear interpolation: with first 0, last 1,000 and 10 frames, position 5 gives offset 1,000 × 5
// / 10 = 500. A position past the frame count is not rejected and gives a time after the last
// time.
std::optional<platform::DateTime> timeAtFrame(const FileInformation& file, std::int64_t position) {
    const auto first = file.firstTime.toFileTime();
    const auto last = file.lastTime.toFileTime();
    const std::int64_t total = file.frameCount;
    if (!first || !last || total <= 0 || position < 0) return std::nullopt;
    // 128-bit, so that no span and position from a server can overflow.
    const __int128 offset = static_cast<__int128>(*last - *first) * position / total;
    const __int128 time = *first + offset;
    // fromFileTime takes a 64-bit count, so a result below zero (last before first) or past
    // INT64_MAX yields none rather than a wrapped time.
    if (time < 0 || time > INT64_MAX) return std::nullopt;
    return platform::DateTime::fromFileTime(static_cast<std::int64_t>(time));
}

std::optional<std::int64_t> pictureTime(const FileInformation& file, std::int64_t position,
                                        const std::optional<platform::DateTime>& recordedAt) {
    constexpr std::int64_t kSlack = 10'000'000;  // one second
    const auto first = file.firstTime.toFileTime();
    const auto last = file.lastTime.toFileTime();
    const auto carried = recordedAt ? recordedAt->toFileTime() : std::nullopt;
    // A carried time is kept only within a second of the file's span: with first 100,000,000 and
    // last 200,000,000, anything from 90,000,000 to 210,000,000 is used as is. If first or last is
    // invalid, this falls back to timeAtFrame, which then also yields none.
    if (carried && first && last && *carried >= *first - kSlack && *carried <= *last + kSlack) {
        return carried;
    }
    const auto interpolated = timeAtFrame(file, position);
    if (!interpolated) return std::nullopt;
    return interpolated->toFileTime();
}

std::string pictureTimeText(const platform::DateTime& time) {
    char text[40];
    // Fields with the usual number of digits give 19 characters; snprintf cuts anything longer at
    // 39 characters.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::chrono::microseconds frameInterval(const FileInformation& file) {
    const auto first = file.firstTime.toFileTime();
    const auto last = file.lastTime.toFileTime();
    // Zero means unknown: invalid times, a span that does not grow, or no frames, which would also
    // divide by zero below.
    if (!first || !last || *last <= *first || file.frameCount == 0) return {};
    constexpr std::int64_t kStepsPerMicrosecond = 10;
    // A 10 s span is 100,000,000 steps, which gives 10,000,000 µs, and over 250 frames 40,000 µs
    // per frame. Integer division truncates.
    return std::chrono::microseconds((*last - *first) / kStepsPerMicrosecond / file.frameCount);
}

int restartFrame(const std::vector<std::uint16_t>& keyFrames, std::uint32_t frame) {
    // Begins at the frame itself, capped at INT_MAX to fit the int result. The loop expects
    // ascending key frames and stops at the first one past `frame`: keys {0, 50, 100} and frame 75
    // give 50.
    int restart = static_cast<int>(std::min<std::uint32_t>(frame, INT_MAX));
    for (const std::uint16_t key : keyFrames) {
        if (key > frame) break;
        restart = key;
    }
    return restart;
}

std::optional<std::int64_t> millisecondsOf(const platform::DateTime& time) {
    const auto steps = time.toFileTime();
    if (!steps) return std::nullopt;
    // Integer division drops any part of a millisecond.
    return *steps / platform::DateTime::kStepsPerMs;
}

std::optional<std::int64_t> dayStart(std::uint32_t day) {
    // Splits YYYYMMDD: day / 10000 is the year, day / 100 % 100 the month and day % 100 the day.
    // Whether they form a valid date is left to fromFields and toFileTime.
    return platform::DateTime::fromFields(static_cast<int>(day / 10000),
                                          static_cast<int>(day / 100 % 100),
                                          static_cast<int>(day % 100))
        .toFileTime();
}

}  // namespace ambro::playback
