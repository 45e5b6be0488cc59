/*
 * Draws one day as a strip: its recorded spans, a marked range and the playing position, and turns
 * mouse input into zoom, pan, marks and clicks. scale_ converts between milliseconds of the day
 * and x pixels for painting, the mouse handlers and setPosition, and resizeEvent keeps its width
 * equal to the widget's. The press, move and release handlers share pressX_, lastX_, dragging_ and
 * marking_, so a move or release acts only after a left press. Results leave only through the
 * clicked and rangeMarked callbacks, each called only when set.
 */
#include "playback/view/TimelineWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ambro::playback {

namespace {

// The label band is at the top, the repeat lane right below it, then a two-pixel gap, and the main
// lane fills the rest of the height.
constexpr int kLabelHeight = 16;
constexpr int kRepeatLaneHeight = 8;
constexpr int kLeastLabelGap = 64;
// A press that moves less than this is a click.
constexpr double kClickSlack = 3;
// One wheel notch in angleDelta units; because of the integer division, a smaller delta such as 60
// gives zero steps and does not zoom.
constexpr int kWheelStep = 120;

const QColor kGapColour(58, 58, 58);
const QColor kSpanColour(64, 160, 96);
const QColor kEstimatedColour(112, 150, 120);
const QColor kFailedColour(190, 60, 60);
const QColor kRepeatColour(80, 130, 200);
const QColor kMarkColour(240, 200, 40, 110);
const QColor kPositionColour(255, 64, 64);

}  // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumHeight(kLabelHeight + kRepeatLaneHeight + 24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TimelineWidget::sizeHint() const { return {600, kLabelHeight + kRepeatLaneHeight + 28}; }

void TimelineWidget::setTimeline(const Timeline& timeline) {
    spans_ = timeline.spans();
    update();
}

void TimelineWidget::setPosition(std::optional<DayMs> at) {
    if (at == position_) return;
    // The view follows the line unless the user moved it elsewhere.
    const bool followed = !position_ || (*position_ >= scale_.from() && *position_ < scale_.to());
    position_ = at;
    // The new position is scrolled into view only while the old one was visible (or there was
    // none) and no press is under way, so a pan the user made is not undone by the next picture.
    if (at && followed && !pressX_) scale_.keepInView(*at);
    update();
}

void TimelineWidget::setMarkedRange(std::optional<DayMs> from, std::optional<DayMs> to) {
    markFrom_ = from;
    markTo_ = to;
    update();
}

int TimelineWidget::xOf(DayMs at) const { return static_cast<int>(scale_.xOf(at)); }

QString TimelineWidget::timeText(DayMs at) const {
    // Clamps the time to the day and truncates it to whole seconds; e.g. 3,723,999 ms gives 3723
    // s, shown as 01:02:03.
    const int seconds = static_cast<int>(std::clamp<DayMs>(at, 0, kDayLength) / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QRect TimelineWidget::laneRect(bool repeat) const {
    if (repeat) return {0, kLabelHeight, width(), kRepeatLaneHeight};
    const int top = kLabelHeight + kRepeatLaneHeight + 2;
    return {0, top, width(), height() - top};
}

void TimelineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.fillRect(laneRect(false), kGapColour);
    drawSpans(painter);
    drawMarks(painter);
    drawLabels(painter);
    if (position_) {
        const int x = xOf(*position_);
        painter.setPen(QPen(kPositionColour, 2));
        painter.drawLine(x, kLabelHeight - 4, x, height());
    }
}

void TimelineWidget::drawSpans(QPainter& painter) {
    for (const TimelineSpan& span : spans_) {
        if (span.to <= scale_.from() || span.from >= scale_.to()) continue;
        const QRect lane = laneRect(span.repeat);
        const int left = std::max(0, static_cast<int>(scale_.xOf(span.from)));
        const int right = std::min(width(), static_cast<int>(scale_.xOf(span.to)) + 1);
        // Failed outranks estimated, and any repeat span that has not failed is blue; estimated
        // spans also get a darker diagonal hatch.
        QColor colour = span.failed ? kFailedColour : span.estimated ? kEstimatedColour : kSpanColour;
        if (span.repeat && !span.failed) colour = kRepeatColour;
        const QRect box(left, lane.top(), std::max(right - left, 1), lane.height());
        painter.fillRect(box, colour);
        if (span.estimated) painter.fillRect(box, QBrush(colour.darker(130), Qt::BDiagPattern));
    }
}

void TimelineWidget::drawMarks(QPainter& painter) {
    if (!markFrom_ && !markTo_) return;
    // A missing end stands for the visible edge on that side, so a range with only a start runs to
    // the right edge of the view.
    const DayMs from = markFrom_.value_or(scale_.from());
    const DayMs to = markTo_.value_or(scale_.to());
    const int left = xOf(std::max(from, scale_.from()));
    const int right = xOf(std::min(to, scale_.to()));
    painter.fillRect(QRect(left, kLabelHeight, std::max(right - left, 2), height() - kLabelHeight),
                     kMarkColour);
}

void TimelineWidget::drawLabels(QPainter& painter) {
    const DayMs step = scale_.labelStep(kLeastLabelGap);
    painter.setPen(palette().windowText().color());
    // Starts at the last multiple of step at or before the view's start and skips it when it lies
    // before; e.g. from 5,400,000 with a one-hour step, 3,600,000 is skipped and 7,200,000 is
    // drawn first.
    for (DayMs tick = scale_.from() - scale_.from() % step; tick <= scale_.to(); tick += step) {
        if (tick < scale_.from()) continue;
        const int x = xOf(tick);
        painter.drawLine(x, kLabelHeight - 4, x, kLabelHeight);
        // Steps under an hour show HH:MM, hourly or longer steps show only the hour, e.g. "07h".
        const QString text = step < 60 * 60 * 1000 ? timeText(tick).left(5) : timeText(tick).left(2) + QStringLiteral("h");
        painter.drawText(QRect(x + 2, 0, kLeastLabelGap, kLabelHeight - 2), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void TimelineWidget::resizeEvent(QResizeEvent*) { scale_.setWidth(width()); }

void TimelineWidget::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / kWheelStep;
    if (steps != 0) {
        scale_.zoomBy(steps, event->position().x());
        update();
    }
    event->accept();
}

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressX_ = event->position().x();
    lastX_ = *pressX_;
    dragging_ = false;
    // Shift is read only at the press, so pressing or releasing it during the drag does not switch
    // between marking and panning.
    marking_ = event->modifiers() & Qt::ShiftModifier;
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    const DayMs at = scale_.timeAt(x);
    QToolTip::showText(event->globalPosition().toPoint(), timeText(at), this);
    if (!pressX_) return;
    // A press becomes a drag once the pointer is kClickSlack pixels or more from it; after that
    // every move counts, even back inside the slack.
    if (!dragging_ && std::abs(x - *pressX_) < kClickSlack) return;
    dragging_ = true;
    if (marking_) {
        setMarkedRange(std::min(scale_.timeAt(*pressX_), at), std::max(scale_.timeAt(*pressX_), at));
    } else {
        scale_.panBy(lastX_ - x);
        update();
    }
    lastX_ = x;
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressX_) return;
    const DayMs from = scale_.timeAt(*pressX_);
    const DayMs at = scale_.timeAt(event->position().x());
    const bool dragged = dragging_;
    // The press is cleared before the callbacks run, so setPosition keeps the position in view
    // again.
    pressX_.reset();
    dragging_ = false;
    if (marking_) {
        // A Shift press without a drag marks nothing and does not count as a click either.
        if (dragged && rangeMarked) rangeMarked(std::min(from, at), std::max(from, at));
        return;
    }
    if (!dragged && clicked) clicked(at);
}

}  // namespace ambro::playback
