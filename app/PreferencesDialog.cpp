/*
 * Shows the three preferences in a form. The constructor builds the form and loads the current
 * values, and accept writes all three back before closing. Cancel goes to QDialog::reject and
 * writes nothing. The password box's item order must match kStorages, since its index picks the
 * stored value.
 */
#include "app/PreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ambro::app {

namespace {

// The password box's items, in the order of PasswordStorage.
constexpr PasswordStorage kStorages[] = {PasswordStorage::KeyringWhenAvailable,
                                         PasswordStorage::Never};

}  // namespace

PreferencesDialog::PreferencesDialog(Preferences& preferences, QWidget* parent)
    : QDialog(parent), preferences_(preferences) {
    setWindowTitle(QStringLiteral("Preferences"));
    buildForm();
    reconnect_->setChecked(preferences_.reconnectAutomatically());
    stall_->setValue(preferences_.pictureStallSeconds());
    // Index 1 is the Never item and 0 the keyring item, matching kStorages.
    passwords_->setCurrentIndex(
        preferences_.passwordStorage() == PasswordStorage::Never ? 1 : 0);
}

void PreferencesDialog::buildForm() {
    reconnect_ = new QCheckBox(QStringLiteral("&Reconnect automatically"), this);
    reconnect_->setAccessibleName(QStringLiteral("Reconnect automatically"));
    reconnect_->setToolTip(QStringLiteral(
        "A live session that the network ends is made again after a short wait; off, it ends "
        "with its message"));

    stall_ = new QSpinBox(this);
    // The same bounds Preferences keeps, so the spin box never offers a value that would be
    // clamped on saving.
    stall_->setRange(Preferences::kFewestStallSeconds, Preferences::kMostStallSeconds);
    stall_->setSuffix(QStringLiteral(" s"));
    stall_->setAccessibleName(QStringLiteral("Seconds without a new picture before it is dimmed"));
    auto* stallLabel =
        new QLabel(QStringLiteral("&Dim a picture after this long without a new one:"), this);
    // The buddy lets the label's Alt+D mnemonic move focus to the spin box.
    stallLabel->setBuddy(stall_);

    passwords_ = new QComboBox(this);
    passwords_->addItem(QStringLiteral("In the keyring when one is available"));
    passwords_->addItem(QStringLiteral("Never (asked for every time)"));
    passwords_->setAccessibleName(QStringLiteral("Where passwords are kept"));
    auto* passwordLabel = new QLabel(QStringLiteral("&Keep passwords:"), this);
    passwordLabel->setBuddy(passwords_);

    auto* form = new QFormLayout;
    form->addRow(reconnect_);
    form->addRow(stallLabel, stall_);
    form->addRow(passwordLabel, passwords_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches the override, which saves before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
}

void PreferencesDialog::accept() {
    preferences_.setReconnectAutomatically(reconnect_->isChecked());
    preferences_.setPictureStallSeconds(stall_->value());
    // currentIndex is -1 only when no item is chosen. Raising it to 0 keeps the array index valid
    // and falls back to the keyring.
    const int chosen = std::max(0, passwords_->currentIndex());
    preferences_.setPasswordStorage(kStorages[static_cast<std::size_t>(chosen)]);
    // Closes as accepted only after all three values are written.
    QDialog::accept();
}

}  // namespace ambro::app
