#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ambro::live {

// How long the picture on screen has gone without a successor, as the user
// is told it: nothing while pictures come, "No picture since HH:MM:SS (N s)"
// once none has come for the stall time, counting up. The live window and
// the workbench's tiles both show it, so that a frozen picture is never
// taken for a live one.
class PictureAge {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit PictureAge(Clock clock = [] { return std::chrono::steady_clock::now(); },
                        WallClock wallClock = [] { return std::chrono::system_clock::now(); })
        : clock_(std::move(clock)), wallClock_(std::move(wallClock)) {}

    void setStallAfter(std::chrono::milliseconds after) { stallAfter_ = after; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // A picture arrived now: two clock readings, nothing formatted.
    void arrived() {
        arrival_ = clock_();
        arrivalWall_ = wallClock_();
    }
    // No picture is shown any more (a fresh session, a camera lost).
    void forget() { arrival_.reset(); }

    // The line to show over a stalled picture; none while pictures come or
    // before the first.
    std::optional<std::string> text() const;
    // Whole seconds since the last picture, once stalled; for a caller that
    // repaints only when the count changes.
    std::optional<std::chrono::seconds> stalledFor() const;
    bool stalled() const { return stalledFor().has_value(); }

private:
    Clock clock_;
    WallClock wallClock_;
    std::chrono::milliseconds stallAfter_{2000};
    std::optional<std::chrono::steady_clock::time_point> arrival_;
    std::chrono::system_clock::time_point arrivalWall_{};
};

}  // namespace ambro::live
