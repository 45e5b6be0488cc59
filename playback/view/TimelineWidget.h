#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "playback/Timeline.h"
#include "playback/TimelineScale.h"

namespace ambro::playback {

// The day timeline under the picture: hour labels, the recorded spans of
// the day (estimated ones lighter, files that could not be opened red,
// daylight-saving repeats in a thin lane of their own), the gaps, the
// marked range and the playing position. The wheel zooms about the
// pointer, a drag pans, hovering tells the time under the pointer, a click
// asks for that moment and a drag with Shift marks a range.
class TimelineWidget : public QWidget {
public:
    explicit TimelineWidget(QWidget* parent = nullptr);

    void setTimeline(const Timeline& timeline);
    // The playing position on this day; none hides the line.
    void setPosition(std::optional<DayMs> at);
    void setMarkedRange(std::optional<DayMs> from, std::optional<DayMs> to);

    std::function<void(DayMs)> clicked;
    std::function<void(DayMs, DayMs)> rangeMarked;

    TimelineScale& scale() { return scale_; }
    // Where a time is drawn, for tests that click at it.
    int xOf(DayMs at) const;
    QString timeText(DayMs at) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawLabels(class QPainter& painter);
    void drawSpans(QPainter& painter);
    void drawMarks(QPainter& painter);
    QRect laneRect(bool repeat) const;

    TimelineScale scale_;
    std::vector<TimelineSpan> spans_;
    std::optional<DayMs> position_;
    std::optional<DayMs> markFrom_;
    std::optional<DayMs> markTo_;
    // The pointer's press: where, and whether it became a drag.
    std::optional<double> pressX_;
    double lastX_ = 0;
    bool dragging_ = false;
    bool marking_ = false;
};

}  // namespace ambro::playback
