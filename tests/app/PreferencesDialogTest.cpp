/*
 * Checks the preferences dialog against a real INI file in a temporary folder. One
 * IniKeyValueStore writes the starting values, the dialog shows them through Preferences, and a
 * second store rereads the file once the first is gone. A table covers defaults, stored values,
 * values that fall back to defaults and a cancelled dialog. A second test checks keyboard access,
 * accessible names and the seconds range.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/IniKeyValueStore.h"
#include "app/Preferences.h"
#include "app/PreferencesDialog.h"
#include "tests/support/Screenshot.h"

namespace ambro::app {
namespace {

using Values = std::optional<std::string>;

// The dialog shows what the preferences file holds and writes what is
// chosen on OK, into the file, and nothing on Cancel.
TEST(PreferencesDialog, ShowsTheStoredValuesAndWritesWhatIsChosen) {
    const struct {
        const char* name;
        Values reconnect, seconds, storage;  // in the file before
        bool shownReconnect;
        int shownSeconds, shownStorage;
        bool chooseReconnect;
        int chooseSeconds, chooseStorage;
        bool ok;
        Values writtenReconnect, writtenSeconds, writtenStorage;
    } table[] = {
        {"defaults", {}, {}, {}, true, 2, 0, false, 15, 1, true, "no", "15", "never"},
        {"stored", "no", "30", "never", false, 30, 1, true, 1, 0, true, "yes", "1", "keyring"},
        {"out of range", "maybe", "99", "elsewhere", true, 2, 0, false, 60, 1, true, "no", "60", "never"},
        {"cancelled", {}, {}, {}, true, 2, 0, false, 7, 1, false, {}, {}, {}},
    };
    // Storage index 0 is keyring and index 1 is never: the stored row shows never as 1, and
    // choosing 0 writes keyring. Unreadable or out-of-range values, such as maybe, 99 and
    // elsewhere, show as the defaults true, 2 and 0.
    for (const auto& row : table) {
        // A new folder for each row, so every row starts with no file.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("AmbroPreferences.ini"));
        {
            // The store, preferences and dialog end with this block, before a fresh store rereads
            // the file.
            IniKeyValueStore store(path);
            if (row.reconnect) store.setValue(Preferences::kKey, Preferences::kReconnect, *row.reconnect);
            if (row.seconds) store.setValue(Preferences::kKey, Preferences::kStallSeconds, *row.seconds);
            if (row.storage) store.setValue(Preferences::kKey, Preferences::kPasswordStorage, *row.storage);
            Preferences preferences(store);
            PreferencesDialog dialog(preferences);
            EXPECT_EQ(dialog.reconnectBox()->isChecked(), row.shownReconnect) << row.name;
            EXPECT_EQ(dialog.stallBox()->value(), row.shownSeconds) << row.name;
            EXPECT_EQ(dialog.passwordBox()->currentIndex(), row.shownStorage) << row.name;
            dialog.reconnectBox()->setChecked(row.chooseReconnect);
            dialog.stallBox()->setValue(row.chooseSeconds);
            dialog.passwordBox()->setCurrentIndex(row.chooseStorage);
            if (row.ok) {
                dialog.accept();
            } else {
                dialog.reject();
            }
        }
        IniKeyValueStore reread(path);
        // Cancelled, the file holds what it held.
        const auto written = [&](const Values& before, const Values& after) {
            // Cancelled rows expect the file as it was before, which here is empty.
            return row.ok ? after : before;
        };
        EXPECT_EQ(reread.value(Preferences::kKey, Preferences::kReconnect),
                  written(row.reconnect, row.writtenReconnect)) << row.name;
        EXPECT_EQ(reread.value(Preferences::kKey, Preferences::kStallSeconds),
                  written(row.seconds, row.writtenSeconds)) << row.name;
        EXPECT_EQ(reread.value(Preferences::kKey, Preferences::kPasswordStorage),
                  written(row.storage, row.writtenStorage)) << row.name;
    }
}

// Every control is reached by its label's key and has a name to be read.
TEST(PreferencesDialog, LabelsLeadToTheirControlsAndEveryControlIsNamed) {
    QTemporaryDir folder;
    IniKeyValueStore store(folder.filePath(QStringLiteral("AmbroPreferences.ini")));
    Preferences preferences(store);
    PreferencesDialog dialog(preferences);
    // Each label has an & mnemonic and a buddy, so its key moves focus to its control.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_TRUE(label->text().contains(QLatin1Char('&'))) << label->text().toStdString();
        EXPECT_TRUE(label->buddy()) << label->text().toStdString();
    }
    // The checkbox has no label, so it carries its own mnemonic.
    EXPECT_TRUE(dialog.reconnectBox()->text().contains(QLatin1Char('&')));
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             dialog.reconnectBox(), dialog.stallBox(), dialog.passwordBox()}) {
        // Each control needs an accessible name and must be able to take focus.
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_NE(control->focusPolicy(), Qt::NoFocus);
    }
    // The range is 1 to 60. The table's 99 shows as the default 2 rather than being clamped to 60.
    EXPECT_EQ(dialog.stallBox()->minimum(), 1);
    EXPECT_EQ(dialog.stallBox()->maximum(), 60);
    dialog.adjustSize();
    test::screenshot(dialog, "preferences.png");
}

}  // namespace
}  // namespace ambro::app
