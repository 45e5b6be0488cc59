#pragma once

#include <QWidget>
#include <functional>

#include "workbench/model/AlarmList.h"

class QListWidget;
class QPushButton;

namespace ambro::workbench {

// The alarms of every connected server, newest first: acknowledge one or
// all, and show the alarm's camera in the selected tile when the alarm
// names one.
class AlarmsPanel : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(std::uint64_t id)> acknowledge;
        std::function<void()> acknowledgeAll;
        std::function<void(std::uint64_t id)> showCamera;
    };

    AlarmsPanel(const AlarmList& alarms, Handlers handlers, QWidget* parent = nullptr);

    void refresh();
    std::optional<std::uint64_t> chosen() const;
    QListWidget* list() const { return list_; }
    QPushButton* acknowledgeButton() const { return acknowledge_; }
    QPushButton* showCameraButton() const { return showCamera_; }

private:
    void updateButtons();

    const AlarmList& alarms_;
    Handlers handlers_;
    QListWidget* list_;
    QPushButton* acknowledge_;
    QPushButton* acknowledgeAll_;
    QPushButton* showCamera_;
};

}  // namespace ambro::workbench
