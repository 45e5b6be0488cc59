/*
 * Shows an AlarmList as one item per entry, in the order entries() gives, with buttons that pass
 * the chosen alarm's id to caller-supplied handlers. Each item stores its alarm id, so selection
 * is tracked by id and the entry is looked up again in the list. The list is held by reference and
 * shown as of the last refresh().
 */
#include "workbench/AlarmsPanel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ambro::workbench {

namespace {

// The item data role that holds the alarm id.
constexpr int kIdRole = Qt::UserRole + 1;

// The text becomes the accessible name, and the description serves as both the accessible
// description and the tooltip.
QPushButton* button(const QString& text, const QString& description, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setAccessibleDescription(description);
    b->setToolTip(description);
    return b;
}

}  // namespace

AlarmsPanel::AlarmsPanel(const AlarmList& alarms, Handlers handlers, QWidget* parent)
    : QWidget(parent), alarms_(alarms), handlers_(std::move(handlers)) {
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Alarms"));
    list_->setAccessibleDescription(
        QStringLiteral("The alarms of every connected server, newest first"));
    acknowledge_ = button(QStringLiteral("Acknowledge"), QStringLiteral("Acknowledge the chosen alarm (Ctrl+K)"), this);
    acknowledgeAll_ = button(QStringLiteral("All"), QStringLiteral("Acknowledge every alarm (Ctrl+Shift+K)"), this);
    showCamera_ = button(QStringLiteral("Show camera"),
                         QStringLiteral("Show the alarm's camera in the selected tile (Ctrl+G)"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {acknowledge_, acknowledgeAll_, showCamera_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    // A handler may be empty, in which case a click does nothing. Activating an item does the same
    // as Show camera.
    connect(acknowledge_, &QPushButton::clicked, this, [this] {
        if (auto id = chosen(); id && handlers_.acknowledge) handlers_.acknowledge(*id);
    });
    connect(acknowledgeAll_, &QPushButton::clicked, this, [this] {
        if (handlers_.acknowledgeAll) handlers_.acknowledgeAll();
    });
    connect(showCamera_, &QPushButton::clicked, this, [this] {
        if (auto id = chosen(); id && handlers_.showCamera) handlers_.showCamera(*id);
    });
    connect(list_, &QListWidget::itemActivated, this, [this] {
        if (auto id = chosen(); id && handlers_.showCamera) handlers_.showCamera(*id);
    });
    refresh();
}

void AlarmsPanel::refresh() {
    // The id is read before clear() drops every item, and the item with that id is made current
    // again. If that alarm is gone, nothing is selected.
    const auto keep = chosen();
    list_->clear();
    for (const AlarmEntry& entry : alarms_.entries()) {
        const QString text = QString::fromStdString(entry.text() + "  " + entry.server);
        auto* item = new QListWidgetItem(text, list_);
        item->setData(kIdRole, QVariant::fromValue<qulonglong>(entry.id));
        QFont font = item->font();
        // Unacknowledged alarms are bold, and the accessible text says "new" or "acknowledged" so
        // the state is not carried by the font alone.
        font.setBold(!entry.acknowledged);
        item->setFont(font);
        item->setData(Qt::AccessibleTextRole,
                      text + (entry.acknowledged ? QStringLiteral(", acknowledged") : QStringLiteral(", new")));
        if (keep && *keep == entry.id) list_->setCurrentItem(item);
    }
    updateButtons();
}

std::optional<std::uint64_t> AlarmsPanel::chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item) return std::nullopt;
    return item->data(kIdRole).toULongLong();
}

void AlarmsPanel::updateButtons() {
    const auto id = chosen();
    // An id no longer in the list disables both buttons. Acknowledge also needs an unacknowledged
    // alarm, and Show camera needs one with a camera.
    const AlarmEntry* entry = id ? alarms_.find(*id) : nullptr;
    acknowledge_->setEnabled(entry && !entry->acknowledged);
    showCamera_->setEnabled(entry && entry->camera.has_value());
    acknowledgeAll_->setEnabled(alarms_.unacknowledged() > 0);
}

}  // namespace ambro::workbench
