/*
 * Paints the newest picture, or the "Connecting" animation, onto a black widget. takePicture()
 * swaps pictures into the view's own buffer, and paintEvent() draws them through drawPicture().
 * drawPicture() wraps that buffer in a QImage and mirrors it while scaling it into targetRect().
 * When a banner line is set, whatever is drawn is dimmed.
 */
#include "playback/view/PictureView.h"

#include <QImage>
#include <QPainter>

namespace ambro::playback {

namespace {

constexpr int kMargin = 10;

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent), banner_(this) {
    // paintEvent fills the whole widget itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

QRect PictureView::targetRect(QSize area, int width, int height) {
    const int areaWidth = area.width() - 2 * kMargin;
    const int areaHeight = area.height() - 2 * kMargin;
    if (areaWidth <= 0 || areaHeight <= 0 || width <= 0 || height <= 0) return {};
    const auto scaled = [](int value, int numerator, int denominator) {
        // Products are computed in long long so that large sizes do not overflow int.
        return static_cast<int>(static_cast<long long>(value) * numerator / denominator);
    };
    if (width == 320) {
        // Wider than the area in proportion: fill the width; else the height.
        if (static_cast<long long>(width) * areaHeight >= static_cast<long long>(height) * areaWidth) {
            const int fittedHeight = scaled(height, areaWidth, width);
            return {kMargin, (area.height() - fittedHeight) / 2, areaWidth, fittedHeight};
        }
        const int fittedWidth = scaled(width, areaHeight, height);
        return {(area.width() - fittedWidth) / 2, kMargin, fittedWidth, areaHeight};
    }
    if (width == 176) {
        return {(area.width() - width) / 2, (area.height() - height) / 2, width, height};
    }
    if (width >= 352) {
        // Only the width is fitted here, and the height follows from it. Example: 704 × 576 in a
        // 1000 × 900 area becomes 980 × 801 at y = 49.
        const int fittedHeight = scaled(height, areaWidth, width);
        return {kMargin, (area.height() - fittedHeight) / 2, areaWidth, fittedHeight};
    }
    return {};
}

bool PictureView::takePicture(media::LatestPicture& slot) {
    if (!slot.take(picture_)) return false;
    // A picture ends the connecting animation.
    connectingDots_ = -1;
    update();
    return true;
}

bool PictureView::takePicture(const std::function<bool(media::Picture&)>& take) {
    if (!take(picture_)) return false;
    connectingDots_ = -1;
    update();
    return true;
}

void PictureView::clearPicture() {
    // A zero width makes targetRect() empty, so nothing is drawn.
    picture_.width = 0;
    picture_.height = 0;
    update();
}

void PictureView::showConnecting(int dots) {
    connectingDots_ = dots;
    update();
}

void PictureView::setConnectionLine(std::optional<std::string> line) {
    banner_.setLine(std::move(line));
    update();
}

void PictureView::resizeEvent(QResizeEvent*) { banner_.place(width()); }

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // While the dot count is non-negative only the text is drawn; the picture waits until the
    // count is ended.
    if (connectingDots_ >= 0) {
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        painter.drawText(rect(), Qt::AlignCenter,
                         QStringLiteral("Connecting") + QString(connectingDots_, QLatin1Char('.')));
        return;
    }
    if (!picture_.empty()) drawPicture(painter);
    // The last picture while the connection is made again: never taken
    // for a live one.
    if (banner_.line()) painter.fillRect(rect(), QColor(0, 0, 0, platform::kDimmedPictureAlpha));
}

// The picture is bottom-up: the painter mirrors it while scaling it into
// place, straight from the decoded buffer.
void PictureView::drawPicture(QPainter& painter) {
    const QRect target = targetRect(size(), picture_.width, picture_.height);
    if (target.isEmpty()) return;
    // The QImage only points at the decoded buffer and lives no longer than this call.
    const QImage image(picture_.pixels.data(), picture_.width, picture_.height,
                       static_cast<qsizetype>(picture_.stride), QImage::Format_BGR888);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the target's bottom-left and the y axis is flipped, so the buffer's
    // first row lands at the bottom.
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, target.width(), target.height()), image);
    painter.restore();
    ++drawn_;
}

}  // namespace ambro::playback
