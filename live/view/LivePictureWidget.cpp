#include "live/view/LivePictureWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "live/model/CameraStatusPage.h"
#include "live/model/CellGrid.h"

namespace ambro::live {

namespace {

using namespace std::chrono_literals;

// drawPicture tries "PaintMutex" this long and draws nothing without it.
constexpr auto kPaintTry = 5ms;

QRect toQRect(const PixelRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

LivePictureWidget::LivePictureWidget(PictureSource& source, const LiveNavigator& navigator,
                                     QWidget* parent)
    : QWidget(parent), source_(source), navigator_(navigator), bottomRow_(this), banner_(this) {
    setFont(QFont(QStringLiteral("Arial")));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
    noteTimer_.setSingleShot(true);
    connect(&noteTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Twice a second: the age of a stalled picture counts up, and the
    // connection line's countdown with it.
    ageTimer_.setInterval(500);
    connect(&ageTimer_, &QTimer::timeout, this, [this] {
        if (age_.stalled() || connectionLine_) update();
    });
    ageTimer_.start();
}

void LivePictureWidget::setConnectionLine(std::optional<std::string> line) {
    connectionLine_ = line;
    banner_.setLine(std::move(line));
    update();
}

void LivePictureWidget::holdPicture() {
    const auto paint = source_.lockPaint(std::chrono::milliseconds(50));
    if (!paint) return;
    held_.keep(source_.picture());
}

void LivePictureWidget::setConnectingText(std::optional<std::string> text) {
    connecting_ = std::move(text);
    update();
}

void LivePictureWidget::setCameraStatusPage(bool shown) {
    cameraStatusPage_ = shown;
    update();
}

void LivePictureWidget::showStatusText(StatusMessage message) {
    statusText_ = message;
    update();
}

// At 30 pictures a second a note that lasted one picture went unseen: it
// stays for a few seconds whatever the pictures do.
void LivePictureWidget::showNote(std::string text) {
    note_ = std::move(text);
    noteUntil_ = clock_() + kNoteShown;
    noteTimer_.start(kNoteShown);
    update();
}

std::optional<std::string> LivePictureWidget::note() const {
    if (note_ && clock_() < noteUntil_) return note_;
    return std::nullopt;
}

void LivePictureWidget::pictureArrived() {
    statusText_.reset();
    age_.arrived();
    lastArrivalTime_ = QTime::currentTime();
    held_.clear();
    update();
}

void LivePictureWidget::resizeEvent(QResizeEvent*) {
    bottomRow_.layout(width(), height());
    banner_.place(width());
}

void LivePictureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (connecting_) {
        drawCentred(painter, QString::fromStdString(*connecting_));
        return;
    }
    if (cameraStatusPage_) {
        drawCameraStatusPage(painter);
        return;
    }
    if (statusText_ == StatusMessage::VideoLost) {
        const auto plan = statusTextPlan(*statusText_, width(), height());
        drawCentred(painter, QString::fromUtf8(plan.text.data(), plan.text.size()));
        return;
    }
    const bool drawn = drawPicture(painter);
    if (statusText_) {
        const auto plan = statusTextPlan(*statusText_, width(), height());
        drawCentred(painter, QString::fromUtf8(plan.text.data(), plan.text.size()));
    }
    drawAge(painter);
    if (const auto shown = note()) drawCentred(painter, QString::fromStdString(*shown));
    if (drawn) {
        ++picturesPainted_;
        if (painted_) painted_();
    }
}

// The picture is a bottom-up buffer: the painter turns it upright while it
// scales it into place, except for servers that send it upside down, where
// reading it as it lies turns it the right way up.
bool LivePictureWidget::drawPicture(QPainter& painter) {
    const auto paint = source_.lockPaint(kPaintTry);
    if (!paint) return false;
    const PictureView picture = source_.picture();
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) {
        // A fresh session has none yet: the last one's stays, dimmed.
        return !held_.empty() && drawView(painter, held_.view());
    }
    return drawView(painter, picture);
}

// A picture that stopped is never shown as live: dimmed, with its age; and
// dimmed while the connection is being made again.
void LivePictureWidget::drawAge(QPainter& painter) {
    const auto age = ageText();
    if (!age && held_.empty() && !connectionLine_) return;
    painter.fillRect(rect(), QColor(0, 0, 0, platform::kDimmedPictureAlpha));
    if (age) drawCentred(painter, QString::fromStdString(*age));
}

bool LivePictureWidget::drawView(QPainter& painter, const PictureView& picture) {

    DrawRequest request;
    request.pictureWidth = picture.width;
    request.pictureHeight = picture.height;
    request.clientWidth = width();
    request.clientHeight = height();
    request.comboHeight = bottomRow_.height();
    request.fullScreen = navigator_.fullScreen();
    if (const QScreen* display = screen()) {
        request.screenWidth = display->size().width();
        request.screenHeight = display->size().height();
    }
    request.fitEveryWidth = true;
    const DrawPlan plan = layout_.plan(request);
    if (plan.requestSmallImageSize && smallSize_) smallSize_();
    if (plan.clearBackground) painter.fillRect(toQRect(plan.clearArea), palette().window());
    if (plan.destination.empty()) return false;

    const QImage image(picture.pixels, picture.width, picture.height,
                       static_cast<qsizetype>(picture.stride), QImage::Format_BGR888);
    const PixelRect& to = plan.destination;
    const QTransform toScreen = QTransform::fromTranslate(to.x, to.y)
                                    .scale(static_cast<double>(to.width) / picture.width,
                                           static_cast<double>(to.height) / picture.height);
    const QTransform upright(1, 0, 0, -1, 0, picture.height);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(
        sourceUpsideDown(flip_, picture.width, picture.height) ? toScreen
                                                                       : upright * toScreen);
    painter.drawImage(QPointF(0, 0), image);
    painter.setTransform(toScreen);
    drawHighlight(painter, picture);
    painter.restore();
    lastDestination_ = to;
    return true;
}

// The red border of the selected cell, in picture coordinates: it scales
// with the picture.
void LivePictureWidget::drawHighlight(QPainter& painter, const PictureView& picture) {
    const auto view = navigator_.currentView();
    const int selected = navigator_.cells().selected();
    if (!view || selected < 0) return;
    const PixelRect cell = cell_grid::highlightRect({0, 0, picture.width, picture.height},
                                                    gridSize(*view), selected, layout_.rotated());
    for (const PixelRect& strip : cell_grid::borderStrips(cell)) {
        painter.fillRect(toQRect(strip), Qt::red);
    }
}

void LivePictureWidget::drawCameraStatusPage(QPainter& painter) {
    painter.setPen(palette().windowText().color());
    for (const PageText& text : cameraStatusPage(source_.cameraStatus(), width(), height())) {
        const int alignment = Qt::TextSingleLine | Qt::AlignVCenter |
                              (text.centred ? Qt::AlignHCenter : Qt::AlignLeft);
        painter.drawText(toQRect(text.area), alignment, QString::fromStdString(text.text));
    }
}

// Texts over the picture stand on a box of their own, so that they can be
// read on any picture.
void LivePictureWidget::drawCentred(QPainter& painter, const QString& text) {
    painter.setPen(palette().windowText().color());
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(palette().base());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void LivePictureWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool onBottomRow = bottomRow_.visible() && at.y() >= height() - bottomRow_.height();
    if (!onBottomRow && tap_) tap_(at.x(), at.y());
}

}  // namespace ambro::live
