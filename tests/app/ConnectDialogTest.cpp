/*
 * Drives the connect dialog through its widgets and checks what it hands to SessionParameters and
 * what it saves to the server list. Each test opens a shown dialog over the fixture's in-memory
 * store, vault and parameters, fills it, then presses OK or Cancel. A later dialog opened over the
 * same store reads the list that an earlier one saved, which is how the tests see what was kept.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ConnectDialog.h"
#include "tests/support/MemoryKeyValueStore.h"

namespace ambro::app {
namespace {

using test::MemoryKeyValueStore;

class ConnectDialogTest : public testing::Test {
protected:
    // Shown, because a widget inside a hidden window reports not visible, so the mode checks would
    // fail whatever the dialog chose.
    std::unique_ptr<ConnectDialog> open(SessionKind kind) {
        auto dialog = std::make_unique<ConnectDialog>(kind, store, vault, parameters);
        dialog->show();
        return dialog;
    }
    void confirm(ConnectDialog& dialog, const QString& address, const QString& port,
                 const QString& user, const QString& password) {
        dialog.addressBox()->setEditText(address);
        dialog.portBox()->setEditText(port);
        dialog.userField()->setText(user);
        dialog.passwordField()->setText(password);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    }

    MemoryKeyValueStore store;
    MemoryKeyValueStore preferencesStore;
    // Members initialise in declaration order, and preferences and vault take members declared
    // above them, so this order has to stay.
    Preferences preferences{preferencesStore};
    platform::SecretStore secrets;
    PasswordVault vault{secrets, preferences};
    SessionParameters parameters;
};

TEST_F(ConnectDialogTest, PortFieldKeepsDigitsOnly) {
    auto dialog = open(SessionKind::Live);
    // Typed key by key: the letter is dropped, giving 124, and further digits stop at five
    // characters, giving 12456.
    QTest::keyClicks(dialog->portBox()->lineEdit(), QStringLiteral("12a4"));
    EXPECT_EQ(dialog->portBox()->currentText(), QStringLiteral("124"));
    QTest::keyClicks(dialog->portBox()->lineEdit(), QStringLiteral("5678"));
    EXPECT_EQ(dialog->portBox()->currentText(), QStringLiteral("12456"));
    // Keeps the digits in order, up to five: x9y8z7654 gives 98765, and the last 4 is dropped.
    EXPECT_EQ(ConnectDialog::portDigits(QStringLiteral("x9y8z7654")), QStringLiteral("98765"));
}

TEST_F(ConnectDialogTest, ModesShowTheirOwnControls) {
    auto live = open(SessionKind::Live);
    EXPECT_EQ(live->windowTitle(), QStringLiteral("Connect"));
    EXPECT_TRUE(live->snapshotField()->isVisible());
    EXPECT_FALSE(live->databaseTypeBox()->isVisible());
    EXPECT_EQ(live->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(live->cancelButton()->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(live->clearHistoryButton()->text(), QStringLiteral("Clear History"));

    auto playback = open(SessionKind::Playback);
    EXPECT_FALSE(playback->snapshotField()->isVisible());
    ASSERT_TRUE(playback->databaseTypeBox()->isVisible());
    // There are two database types with DVR first, so an untouched box hands index 0.
    EXPECT_EQ(playback->databaseTypeBox()->count(), 2);
    EXPECT_EQ(playback->databaseTypeBox()->currentText(), QStringLiteral("DVR"));
    EXPECT_EQ(playback->databaseTypeBox()->itemText(1), QStringLiteral("Video Server"));
}

TEST_F(ConnectDialogTest, GuestHandsAnEmptyPasswordButTheListKeepsTheTypedOne) {
    auto dialog = open(SessionKind::Live);
    // Guest is handed an empty password, yet the list still saves the typed one with its tab.
    confirm(*dialog, "10.1.1.1", "5000", "Guest", "typed");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(parameters.userName, "Guest");
    EXPECT_EQ(parameters.password, "");
    EXPECT_EQ(parameters.snapshotFolder, "SnapShot");
    EXPECT_FALSE(parameters.databaseType.has_value());
    EXPECT_EQ(store.value(SavedServerList::keyFor(SessionKind::Live), "Pass_0"), "typed\t");

    // Opening again shows the entry with an empty password field.
    auto again = open(SessionKind::Live);
    // The newest entry is preselected, and for Guest the password field stays empty.
    EXPECT_EQ(again->addressBox()->currentText(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(again->userField()->text(), QStringLiteral("Guest"));
    EXPECT_EQ(again->passwordField()->text(), QString());
}

TEST_F(ConnectDialogTest, EmptyUserBecomesGuestAndEmptyPortKeepsThePreviousOne) {
    parameters.port = "6000";
    auto dialog = open(SessionKind::Playback);
    dialog->databaseTypeBox()->setCurrentIndex(1);
    confirm(*dialog, "dvr.local", "", "", "pw");
    EXPECT_EQ(parameters.address, "dvr.local");
    EXPECT_EQ(parameters.port, "6000");
    // An empty user becomes Guest, and Guest takes no password, so the typed pw is dropped.
    EXPECT_EQ(parameters.userName, "Guest");
    EXPECT_EQ(parameters.password, "");
    EXPECT_EQ(parameters.databaseType, 1);
}

TEST_F(ConnectDialogTest, SelectingAnEntryFillsCredentials) {
    // Only b.example uses Guest. The list keeps the newest first, so it reads c, b, a.
    for (const char* address : {"a.example", "b.example", "c.example"}) {
        auto dialog = open(SessionKind::Live);
        const bool guest = std::string(address) == "b.example";
        confirm(*dialog, address, "80", guest ? "Guest" : "admin", "pw-" + QString(address));
    }
    auto dialog = open(SessionKind::Live);
    ASSERT_EQ(dialog->addressBox()->count(), 3);
    EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral("pw-c.example"));
    // Emitting the port box's activated signal for index 1 also selects b.example in the address
    // box, because both boxes list the entries in the same order.
    dialog->portBox()->activated(1);
    EXPECT_EQ(dialog->addressBox()->currentText(), QStringLiteral("b.example"));
    EXPECT_EQ(dialog->userField()->text(), QStringLiteral("Guest"));
    EXPECT_EQ(dialog->passwordField()->text(), QString());
    dialog->addressBox()->activated(2);
    // Index 2 is a.example, so the port box follows it and the password is filled.
    EXPECT_EQ(dialog->portBox()->currentIndex(), 2);
    EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral("pw-a.example"));
}

TEST_F(ConnectDialogTest, ClearHistoryEmptiesTheLists) {
    auto first = open(SessionKind::Live);
    confirm(*first, "a.example", "80", "admin", "pw");
    auto dialog = open(SessionKind::Live);
    // Clearing empties the boxes and the password at once, and a later dialog over the same store
    // finds no entries.
    QTest::mouseClick(dialog->clearHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->addressBox()->count(), 0);
    EXPECT_EQ(dialog->passwordField()->text(), QString());
    EXPECT_EQ(open(SessionKind::Live)->addressBox()->count(), 0);
}

TEST_F(ConnectDialogTest, CancelChangesNothing) {
    auto dialog = open(SessionKind::Live);
    dialog->addressBox()->setEditText(QStringLiteral("x"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(parameters.address, "");
    EXPECT_TRUE(store.values.empty());
}

}  // namespace
}  // namespace ambro::app

namespace ambro::app {
namespace {

TEST_F(ConnectDialogTest, EachServerKeepsTheEncodingOfItsNames) {
    const struct {
        const char* address;
        const char* typed;
        const char* handed;  // to the session; empty is the default
    } servers[] = {
        {"west.example", "WINDOWS-1252", ""},
        {"east.example", "WINDOWS-1251", "WINDOWS-1251"},
        {"typo.example", "NO-SUCH-PAGE", ""},
    };
    // WINDOWS-1252 and an unknown name both reach the session as empty, which is the default,
    // while WINDOWS-1251 is handed on as typed.
    for (const auto& server : servers) {
        auto dialog = open(SessionKind::Live);
        dialog->encodingBox()->setEditText(QString::fromLatin1(server.typed));
        confirm(*dialog, server.address, "80", "admin", "pw");
        EXPECT_EQ(parameters.textEncoding, server.handed) << server.address;
    }
    // Lists written before the encoding existed load with the default.
    EXPECT_FALSE(store.values.count({SavedServerList::keyFor(SessionKind::Live), "Encoding_0"}));
    auto dialog = open(SessionKind::Live);
    // Index 1 is east.example and index 2 is west.example. Each brings its encoding back into the
    // box, and west's shows as WINDOWS-1252 even though the session got empty.
    dialog->addressBox()->activated(1);
    EXPECT_EQ(dialog->encodingBox()->currentText(), QStringLiteral("WINDOWS-1251"));
    dialog->addressBox()->activated(2);
    EXPECT_EQ(dialog->encodingBox()->currentText(), QStringLiteral("WINDOWS-1252"));
}

}  // namespace
}  // namespace ambro::app
