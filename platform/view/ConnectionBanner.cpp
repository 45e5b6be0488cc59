/*
 * Lays out and paints the reconnect band: a text line and a Reconnect Now button side by side, or
 * the wrapped line above the button when both do not fit in one row. oneRow makes that choice from
 * the text width, the button's size hint and the padding. bandHeight and textHeight size the band,
 * resizeEvent places the button, and lineRoom fits the text around it. setUpReconnecting ties a
 * timer, an F5 action and the button to the caller's handlers.
 */
#include "platform/view/ConnectionBanner.h"

#include <QAction>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace ambro::platform {

namespace {

constexpr int kPadding = 4;

}  // namespace

ConnectionBanner::ConnectionBanner(QWidget* parent) : QWidget(parent) {
    button_ = new QPushButton(QStringLiteral("Reconnect Now (F5)"), this);
    button_->setToolTip(QStringLiteral("Try to reconnect at once (F5)"));
    button_->setAccessibleName(QStringLiteral("Reconnect now"));
    // Reached by mouse or F5; Enter stays with the window's own navigation.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoDefault(false);
    // The handler is looked up at click time, so setReconnectNow may come later; with none set a
    // click does nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (reconnectNow_) reconnectNow_();
    });
    // The band stays hidden until setLine gives it a line.
    hide();
}

void ConnectionBanner::setLine(std::optional<std::string> line) {
    const bool shown = line.has_value();
    // Only a change of text measures the band again; showing the same line again keeps its
    // geometry.
    const bool changed = line_ != line;
    line_ = std::move(line);
    setVisible(shown);
    if (!shown) return;
    raise();
    // A longer line may need the second row.
    if (changed && parentWidget()) place(parentWidget()->width());
    update();
}

bool ConnectionBanner::oneRow(int width) const {
    const int text = line_ ? fontMetrics().horizontalAdvance(QString::fromStdString(*line_)) : 0;
    // Three paddings go left, between and right, e.g. a 200-pixel text and a 120-pixel button fit
    // a width of 332 but not 331.
    return text + button_->sizeHint().width() + 3 * kPadding <= width;
}

int ConnectionBanner::bandHeight(int width) const {
    const int button = button_->sizeHint().height() + 2 * kPadding;
    // In one row the band is as tall as the taller of a padded text line and a padded button.
    if (oneRow(width)) return std::max(fontMetrics().height() + 2 * kPadding, button);
    // In two rows the padded text sits on the padded button, sharing one padding: a text height of
    // 40 and a 30-pixel button give 40 + 38 - 4 = 74.
    return textHeight(width) + button - kPadding;
}

// The line's height across a band of this width, in as many rows as it needs.
int ConnectionBanner::textHeight(int width) const {
    const QString text = line_ ? QString::fromStdString(*line_) : QString();
    // The width is kept at least 1 for a very narrow band; eight text lines give the measuring
    // rectangle its height.
    const QRect room(0, 0, std::max(width - 2 * kPadding, 1), fontMetrics().height() * 8);
    return fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text).height() +
           2 * kPadding;
}

void ConnectionBanner::place(int width) { setGeometry(0, 0, width, bandHeight(width)); }

void ConnectionBanner::resizeEvent(QResizeEvent*) {
    const QSize button = button_->sizeHint();
    // In one row the button is centred vertically; in two rows it sits one padding above the
    // bottom edge, under the wrapped text.
    const int top = oneRow(width()) ? (height() - button.height()) / 2
                                    : height() - button.height() - kPadding;
    button_->setGeometry(width() - button.width() - kPadding, top, button.width(), button.height());
}

// The line beside the button, or above it, wrapped where it must be.
QRect ConnectionBanner::lineRoom() const {
    // The text ends one padding before the button's left edge, so this uses the position
    // resizeEvent gave the button.
    if (oneRow(width())) return {kPadding, 0, button_->x() - 2 * kPadding, height()};
    return {kPadding, 0, width() - 2 * kPadding, textHeight(width())};
}

// Plain text, centred.
void ConnectionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The base colour is filled even with no line, so the band always covers what lies behind it.
    painter.fillRect(rect(), palette().base());
    if (!line_) return;
    painter.setPen(palette().windowText().color());
    painter.drawText(lineRoom(), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(*line_));
}

QAction* setUpReconnecting(QWidget& window, QTimer& timer, std::chrono::milliseconds interval,
                           ConnectionBanner& banner, const std::function<void()>& tick,
                           const std::function<void()>& now) {
    timer.setInterval(interval);
    QObject::connect(&timer, &QTimer::timeout, &window, tick);
    auto* action = new QAction(QStringLiteral("Reconnect now"), &window);
    action->setShortcut(QKeySequence(Qt::Key_F5));
    QObject::connect(action, &QAction::triggered, &window, now);
    // Adding the action to the window makes its F5 shortcut work while that window is active,
    // although the button never takes focus.
    window.addAction(action);
    // The button and the F5 action call the same handler.
    banner.setReconnectNow(now);
    return action;
}

}  // namespace ambro::platform
