/*
 * Maps moments of a day to x positions on a strip `width_` pixels wide that shows `span_`
 * milliseconds starting at `from_`. It also zooms around a fixed pixel, pans, and picks label
 * spacing. clampView keeps the whole view inside the day.
 */
#include "playback/TimelineScale.h"

#include <algorithm>
#include <cmath>

namespace ambro::playback {

// A width of at least 1 keeps the divisions below from dividing by zero.
void TimelineScale::setWidth(int width) { width_ = std::max(width, 1); }

double TimelineScale::xOf(DayMs at) const {
    // With from 0, a one-hour span and width 600, moment 60000 maps to x 10.
    return static_cast<double>(at - from_) * width_ / static_cast<double>(span_);
}

DayMs TimelineScale::timeAt(double x) const {
    // The small allowance keeps timeAt(xOf(t)) at t despite rounding.
    const double offset = std::floor(x * static_cast<double>(span_) / width_ + 1e-6);
    return std::clamp<DayMs>(from_ + static_cast<DayMs>(offset), 0, kDayLength - 1);
}

// Keeps the moment under the anchor fixed: at width 600, anchor 300 over the first hour, zooming
// to 30 minutes gives a new start of 900000 ms.
void TimelineScale::zoomTo(DayMs span, double anchor) {
    const DayMs fixed = from_ + static_cast<DayMs>(anchor * static_cast<double>(span_) / width_);
    span_ = std::clamp<DayMs>(span, kShortestView, kDayLength);
    from_ = fixed - static_cast<DayMs>(anchor * static_cast<double>(span_) / width_);
    clampView();
}

void TimelineScale::zoomBy(int steps, double anchor) {
    double span = static_cast<double>(span_) * std::pow(2.0, -steps);
    span = std::clamp(span, static_cast<double>(kShortestView), static_cast<double>(kDayLength));
    zoomTo(static_cast<DayMs>(span), anchor);
}

void TimelineScale::panBy(double pixels) {
    from_ += static_cast<DayMs>(pixels * static_cast<double>(span_) / width_);
    clampView();
}

void TimelineScale::keepInView(DayMs at) {
    if (at >= from_ && at < to()) return;
    from_ = at - span_ / 2;
    clampView();
}

// Picks the first step whose spacing reaches `least` pixels: a full day at width 1000 with least
// 50 gives 2 h, which is 83 px.
DayMs TimelineScale::labelStep(int least) const {
    constexpr DayMs kMinute = 60 * 1000;
    constexpr DayMs kSteps[] = {kMinute,      5 * kMinute,  10 * kMinute,
                                15 * kMinute, 30 * kMinute, 60 * kMinute,
                                120 * kMinute, 180 * kMinute, 360 * kMinute};
    for (const DayMs step : kSteps) {
        if (static_cast<double>(step) * width_ / static_cast<double>(span_) >= least) return step;
    }
    return kSteps[std::size(kSteps) - 1];
}

void TimelineScale::clampView() { from_ = std::clamp<DayMs>(from_, 0, kDayLength - span_); }

}  // namespace ambro::playback
