/*
 * Turns one camera's progress counters into a snapshot and derives from it how much of the range
 * is covered, the percentage, the speed as a multiple of real time, and the time left. The
 * counters are read one at a time, so a snapshot's fields can come from moments slightly apart.
 */
#include "playback/export/ExportProgress.h"

#include <algorithm>
#include <cstdio>

#include "export/ExportManifest.h"
#include "playback/export/CameraExport.h"

namespace ambro::exports {

ExportProgress ExportProgress::of(const CameraExport& part,
                                  std::chrono::steady_clock::duration spent) {
    ExportProgress progress;
    progress.camera = part.request().camera;
    progress.pictures = part.pictures();
    progress.fromMs = part.request().fromMs;
    progress.toMs = part.request().toMs;
    progress.reachedMs = part.reachedMs();
    progress.spent = spent;
    progress.finished = part.finished();
    // Only a finished export counts as failed. While it runs, failure() can hold a reason that a
    // reconnection later clears.
    progress.failed = progress.finished && !part.failure().empty();
    return progress;
}

std::int64_t ExportProgress::coveredMs() const {
    // reachedMs starts at fromMs, so coverage is 0 before the first picture; the max also keeps it
    // from going below zero.
    return std::max<std::int64_t>(reachedMs - fromMs, 0);
}

int ExportProgress::percent() const {
    // A span of at least 1 ms avoids dividing by zero on an empty range. For example, 900,000 ms
    // covered of 3,600,000 gives 25.
    const std::int64_t span = std::max<std::int64_t>(toMs - fromMs, 1);
    return static_cast<int>(std::min<std::int64_t>(coveredMs() * 100 / span, 100));
}

double ExportProgress::speed() const {
    const double seconds = std::chrono::duration<double>(spent).count();
    // For example, 900 s of recording covered in 60 s spent gives 15.0.
    return seconds > 0 ? static_cast<double>(coveredMs()) / 1000.0 / seconds : 0.0;
}

std::optional<std::chrono::seconds> ExportProgress::timeLeft() const {
    if (finished) return std::chrono::seconds(0);
    const double pace = speed();
    if (pace <= 0) return std::nullopt;
    const std::int64_t left = std::max<std::int64_t>(toMs - fromMs - coveredMs(), 0);
    // The time left is rounded to the nearest second. At 15.0x with 2,700,000 ms left, it is 2700
    // / 15 = 180 s.
    return std::chrono::seconds(static_cast<std::int64_t>(static_cast<double>(left) / 1000.0 / pace + 0.5));
}

std::string ExportProgress::summary() const {
    char speedText[32];
    std::snprintf(speedText, sizeof speedText, "%.1fx", speed());
    const std::string reached = manifestTime(reachedMs);
    return std::to_string(pictures) + " pictures, up to " +
           (reached.size() >= 19 ? reached.substr(11, 8) : "?") + " (" + std::to_string(percent()) +
           "%), " + speedText;
}

}  // namespace ambro::exports
