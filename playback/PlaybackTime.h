#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "playback/PlaybackReplies.h"

namespace ambro::playback {

// The recording time at frame `position` of a file: first time + (last time
// - first time) x position / frame count, in 100-ns steps. None when the
// file has no frames or its times are not valid dates.
std::optional<platform::DateTime> timeAtFrame(const FileInformation& file, std::int64_t position);

// The recording time of the picture of frame `position`, in 100-ns steps
// since 1601: the time its frame message carried when that lies within the
// file's first and last time (a second either way), else timeAtFrame.
std::optional<std::int64_t> pictureTime(const FileInformation& file, std::int64_t position,
                                        const std::optional<platform::DateTime>& recordedAt);

// Milliseconds since 1601 of a date-time; none when it is not a valid date.
std::optional<std::int64_t> millisecondsOf(const platform::DateTime& time);
// The midnight that starts day YYYYMMDD, in 100-ns steps since 1601.
std::optional<std::int64_t> dayStart(std::uint32_t day);

// "YYYY/MM/DD hh:mm:ss"
std::string pictureTimeText(const platform::DateTime& time);

// The recorded time between two frames; 0 when the file does not tell.
std::chrono::microseconds frameInterval(const FileInformation& file);

// Where playback restarts after a seek to `frame`: the last key frame at or
// below it, or `frame` itself below the first key frame or without any.
int restartFrame(const std::vector<std::uint16_t>& keyFrames, std::uint32_t frame);

}  // namespace ambro::playback
