#pragma once

#include <string>

#include "platform/DateTime.h"

namespace ambro::media {

// The names of snapshot files taken at `time`, without their extension. The
// two sessions have always named them differently, and users' folders hold
// both kinds. The file writer adds "_2", "_3", ... when the name is taken,
// and ".jpg".
// Live: "20100315_093005".
std::string liveSnapshotStem(const platform::DateTime& time);
// Playback: year, month, day, hour, minute, second and milliseconds as
// digits, "20240105083000250".
std::string playbackSnapshotStem(const platform::DateTime& time);

}  // namespace ambro::media
