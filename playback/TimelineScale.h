#pragma once

#include "playback/Timeline.h"

namespace ambro::playback {

// Which part of the day a timeline of `width` pixels shows: from the whole
// day down to one minute, moved by whole pixels. Pixel x covers the times
// from timeAt(x) up to timeAt(x + 1).
class TimelineScale {
public:
    static constexpr DayMs kShortestView = 60 * 1000;

    explicit TimelineScale(int width = 1) { setWidth(width); }

    void setWidth(int width);
    int width() const { return width_; }
    DayMs from() const { return from_; }
    DayMs span() const { return span_; }
    DayMs to() const { return from_ + span_; }

    // The position of a time (fractions of a pixel), and the time at one.
    double xOf(DayMs at) const;
    DayMs timeAt(double x) const;

    // Shows `span` of the day (1 minute to 24 hours), keeping the time
    // under pixel `anchor` where it was.
    void zoomTo(DayMs span, double anchor);
    // Wheel steps: each halves (positive) or doubles (negative) the span.
    void zoomBy(int steps, double anchor);
    // Moves the view by pixels (positive: later times come into view).
    void panBy(double pixels);
    // Moves the view so that `at` is shown, centred when it was out of view.
    void keepInView(DayMs at);

    // The distance between labelled ticks: the shortest of 1, 5, 10, 15,
    // 30 minutes, 1, 2, 3, 6 hours that leaves `least` pixels between labels.
    DayMs labelStep(int least) const;

private:
    void clampView();

    int width_ = 1;
    DayMs from_ = 0;
    DayMs span_ = kDayLength;
};

}  // namespace ambro::playback
