/*
 * Formats a date and time into the two snapshot name stems, with each field padded with zeros.
 */
#include "media/SnapshotName.h"

#include <cstdio>

namespace ambro::media {

std::string liveSnapshotStem(const platform::DateTime& time) {
    char stem[64];
    std::snprintf(stem, sizeof stem, "%.4d%.2d%.2d_%.2d%.2d%.2d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return stem;
}

std::string playbackSnapshotStem(const platform::DateTime& time) {
    // Seventeen digits with no separator; 5 milliseconds is written as "005".
    char name[48];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d%03d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return name;
}

}  // namespace ambro::media
