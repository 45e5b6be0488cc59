/*
 * Builds and places the live view's bottom row: a label, three fields sharing one slot, the
 * "Camera" label and the camera selector. layout asks bottomRowLayout for rectangles from the
 * client size and the selector's height. showPair and setVisible only store their state and then
 * let applyVisibility decide which widgets show, so the two settings can change in any order.
 */
#include "live/view/LiveBottomRow.h"

#include <QLabel>
#include <QLineEdit>

#include "live/model/PictureLayout.h"

namespace ambro::live {

namespace {

QRect toQRect(const PixelRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

QLineEdit* readOnlyField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

}  // namespace

void CameraComboBox::showPopup() {
    // The handler runs before the list opens, so items it adds appear in this same popup.
    if (dropDown_) dropDown_();
    QComboBox::showPopup();
}

LiveBottomRow::LiveBottomRow(QWidget* parent)
    : label_(new QLabel(QStringLiteral("Time"), parent)),
      timeField_(readOnlyField(parent)),
      ioField_(readOnlyField(parent)),
      presetList_(new QComboBox(parent)),
      cameraLabel_(new QLabel(QStringLiteral("Camera"), parent)),
      cameraList_(new CameraComboBox(parent)) {
    for (QLabel* label : {label_, cameraLabel_}) {
        label->setAlignment(Qt::AlignCenter);
        // Filled backgrounds keep the labels opaque over the picture they lie on.
        label->setAutoFillBackground(true);
    }
    presetList_->setFocusPolicy(Qt::NoFocus);
    cameraList_->setFocusPolicy(Qt::NoFocus);
    applyVisibility();
}

int LiveBottomRow::height() const { return cameraList_->sizeHint().height(); }

void LiveBottomRow::layout(int clientWidth, int clientHeight) {
    const BottomRowLayout row = bottomRowLayout(clientWidth, clientHeight, height());
    label_->setGeometry(toQRect(row.label));
    // The time, IO and preset fields share one rectangle; applyVisibility shows at most one of
    // them.
    for (QWidget* field : {static_cast<QWidget*>(timeField_), static_cast<QWidget*>(ioField_),
                           static_cast<QWidget*>(presetList_)}) {
        field->setGeometry(toQRect(row.field));
    }
    cameraLabel_->setGeometry(toQRect(row.cameraLabel));
    cameraList_->setGeometry(toQRect(row.cameraList));
}

void LiveBottomRow::showPair(BottomPair pair, const std::string& label) {
    pair_ = pair;
    label_->setText(QString::fromStdString(label));
    applyVisibility();
}

void LiveBottomRow::setVisible(bool visible) {
    visible_ = visible;
    applyVisibility();
}

void LiveBottomRow::applyVisibility() {
    label_->setVisible(visible_);
    cameraLabel_->setVisible(visible_);
    cameraList_->setVisible(visible_);
    // Only the field of the chosen pair shows, and only while the whole row is visible.
    timeField_->setVisible(visible_ && pair_ == BottomPair::Time);
    ioField_->setVisible(visible_ && pair_ == BottomPair::Io);
    presetList_->setVisible(visible_ && pair_ == BottomPair::Preset);
}

}  // namespace ambro::live

namespace ambro::live {

void LiveBottomRow::showTime(const QTime& time) {
    // Worked: 12:00:01.500 gives second 43201; an invalid time maps to -1, the starting value, so
    // an invalid time first of all leaves the field as it is.
    const int second = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
    if (second == shownSecond_) return;
    shownSecond_ = second;
    timeField_->setText(time.toString(QStringLiteral("HH:mm:ss")));
}

QString LiveBottomRow::timeText() const { return timeField_->text(); }

}  // namespace ambro::live
