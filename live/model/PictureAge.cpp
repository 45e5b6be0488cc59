#include "live/model/PictureAge.h"

#include <cstdio>

#include "platform/DateTime.h"

namespace ambro::live {

std::optional<std::chrono::seconds> PictureAge::stalledFor() const {
    if (!arrival_) return std::nullopt;
    const auto age = clock_() - *arrival_;
    if (age < stallAfter_) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(age);
}

// Formatted only once stalled: the local time is looked up then, not for
// every picture.
std::optional<std::string> PictureAge::text() const {
    const auto seconds = stalledFor();
    if (!seconds) return std::nullopt;
    const platform::DateTime at = platform::DateTime::localAt(arrivalWall_);
    char since[24];
    std::snprintf(since, sizeof since, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    return "No picture since " + std::string(since) + " (" + std::to_string(seconds->count()) + " s)";
}

}  // namespace ambro::live
