#pragma once

#include <QDialog>

#include "app/Preferences.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace ambro::app {

// The user's preferences on one small page: reconnecting, how soon a
// picture that stopped is dimmed, and where passwords are kept. OK writes
// them through the preferences; windows and tiles opened afterwards use
// them, those open now keep what they were opened with.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(Preferences& preferences, QWidget* parent = nullptr);

    QCheckBox* reconnectBox() const { return reconnect_; }
    QSpinBox* stallBox() const { return stall_; }
    QComboBox* passwordBox() const { return passwords_; }

    void accept() override;

private:
    void buildForm();

    Preferences& preferences_;
    QCheckBox* reconnect_ = nullptr;
    QSpinBox* stall_ = nullptr;
    QComboBox* passwords_ = nullptr;
};

}  // namespace ambro::app
