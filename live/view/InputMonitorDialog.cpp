/*
 * Shows alarms in the "IO Control" dialog by replaying tree operations from the AlarmTree model
 * onto a QTreeWidget. addAlarm builds a report of an alarm's inputs and time, hands each alarm
 * text to the model, and applies the operations it returns. items_ maps the model's node numbers
 * to widget items so that later operations can find them.
 */
#include "live/view/InputMonitorDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "live/model/AlarmReport.h"
#include "live/view/ToolbarIcons.h"

namespace ambro::live {

InputMonitorDialog::InputMonitorDialog(std::vector<std::vector<std::string>> inputNames,
                                       QWidget* parent)
    : QDialog(parent),
      inputNames_(std::move(inputNames)),
      tree_(new QTreeWidget(this)),
      exit_(new QPushButton(QStringLiteral("Exit"), this)) {
    setWindowTitle(QStringLiteral("IO Control"));
    setModal(true);
    tree_->setColumnCount(1);
    tree_->header()->hide();
    tree_->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exit_, 0, Qt::AlignLeft);
    layout->addWidget(tree_, 1);
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
    // The root node goes through the same path as every later operation.
    apply({AlarmTree::root()});
    resize(320, 360);
}

void InputMonitorDialog::addAlarm(const AlarmInputs& alarm) {
    const auto report = buildAlarmReport(alarm.masks, alarm.time, inputNames_);
    // An alarm for which no report can be built adds nothing.
    if (!report) return;
    for (const std::string& text : report->alarms) {
        apply(alarms_.add(report->date, report->time, text));
    }
}

void InputMonitorDialog::addItem(const TreeOperation& operation) {
    QTreeWidgetItem* item = nullptr;
    if (operation.parent < 0) {
        // A negative parent number marks a top-level item.
        item = new QTreeWidgetItem(tree_);
    } else {
        // at() throws std::out_of_range for an unknown parent number instead of inserting a null
        // item.
        QTreeWidgetItem* parent = items_.at(operation.parent);
        item = new QTreeWidgetItem();
        // atTop inserts the entry as the first child instead of the last.
        if (operation.atTop) {
            parent->insertChild(0, item);
        } else {
            parent->addChild(item);
        }
    }
    item->setText(0, QString::fromStdString(operation.text));
    item->setToolTip(0, item->text(0));
    item->setIcon(0, alarmIcon(operation.image));
    // Registered under its node number so that Select, Expand, SetText and Remove can find it.
    items_[operation.node] = item;
}

void InputMonitorDialog::apply(const std::vector<TreeOperation>& operations) {
    for (const TreeOperation& operation : operations) {
        if (operation.kind == TreeOperation::Kind::AddNode) {
            addItem(operation);
            continue;
        }
        const auto found = items_.find(operation.node);
        // Operations on a node the view does not know are skipped.
        if (found == items_.end()) continue;
        QTreeWidgetItem* item = found->second;
        switch (operation.kind) {
            case TreeOperation::Kind::Select:
                // Selecting an entry brings it into view, opening its date.
                tree_->setCurrentItem(item);
                tree_->scrollToItem(item);
                break;
            case TreeOperation::Kind::Expand: item->setExpanded(true); break;
            case TreeOperation::Kind::SetText: item->setText(0, QString::fromStdString(operation.text));
    item->setToolTip(0, item->text(0)); break;
            case TreeOperation::Kind::Remove:
                // The model removes a node's children before the node.
                delete item;
                items_.erase(found);
                break;
            case TreeOperation::Kind::AddNode: break;
        }
    }
}

}  // namespace ambro::live
