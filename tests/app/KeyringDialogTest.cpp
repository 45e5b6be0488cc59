// The connect dialog and the launcher with their passwords in a real Secret
// Service (GNOME Keyring on a private session bus, see
// tests/keyring/with_secret_service.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ConnectDialog.h"
#include "app/MainWindow.h"
#include "app/SessionLauncher.h"
#include "tests/support/MemoryKeyValueStore.h"
#include "tests/support/PrivateSecretService.h"

namespace ambro::app {
namespace {

using test::WithoutSessionBus;

// Key of the live list, used to write an old list by hand.
const std::string kLiveKey = SavedServerList::keyFor(SessionKind::Live);

class KeyringDialogTest : public test::PrivateSecretService {
protected:
    std::unique_ptr<ConnectDialog> open(SessionKind kind = SessionKind::Live) {
        auto dialog = std::make_unique<ConnectDialog>(kind, store, vault, parameters);
        dialog->show();
        return dialog;
    }
    // The port is fixed at 17860, so every keyring item here is named by address:17860.
    void confirm(ConnectDialog& dialog, const QString& address, const QString& user,
                 const QString& password) {
        dialog.addressBox()->setEditText(address);
        dialog.portBox()->setEditText(QStringLiteral("17860"));
        dialog.userField()->setText(user);
        dialog.passwordField()->setText(password);
        dialog.okButton()->click();
    }
    // Returns the raw list value with its trailing tab, as the store holds it.
    std::optional<std::string> listValue(const std::string& name,
                                         SessionKind kind = SessionKind::Live) const {
        return store.value(SavedServerList::keyFor(kind), name);
    }

    test::MemoryKeyValueStore store;
    test::MemoryKeyValueStore preferencesStore;
    Preferences preferences{preferencesStore};
    platform::SecretStore secrets;
    PasswordVault vault{secrets, preferences};
    SessionParameters parameters;
};

TEST_F(KeyringDialogTest, ThePasswordGoesToTheKeyringAndTheListKeepsItEmpty) {
    for (const auto& [kind, name] : {std::pair{SessionKind::Live, "live"},
                                     std::pair{SessionKind::Playback, "playback"}}) {
        SCOPED_TRACE(name);
        auto dialog = open(kind);
        // With a working keyring, the note about file storage stays hidden.
        EXPECT_FALSE(dialog->passwordNote()->isVisible());
        confirm(*dialog, QStringLiteral("10.0.0.1"), QStringLiteral("admin"),
                QStringLiteral("secret"));
        EXPECT_EQ(parameters.password, "secret");
        EXPECT_EQ(listValue("Name_0", kind), "admin\t");
        // The list keeps only the tab. The password lives in the keyring under the kind's name,
        // the address with port, and the user.
        EXPECT_EQ(listValue("Pass_0", kind), "\t");
        EXPECT_EQ(lookedUp({name, "10.0.0.1:17860", "admin"}), "secret");
        // A new dialog fills the password from the keyring.
        EXPECT_EQ(open(kind)->passwordField()->text(), QStringLiteral("secret"));
    }
}

TEST_F(KeyringDialogTest, NeverStorePasswordsKeepsThemNowhere) {
    // With Never, the password still reaches the session but goes to neither the list nor the
    // keyring, so the next dialog starts blank.
    preferences.setPasswordStorage(PasswordStorage::Never);
    confirm(*open(), QStringLiteral("10.0.0.1"), QStringLiteral("admin"), QStringLiteral("pw"));
    EXPECT_EQ(parameters.password, "pw");
    EXPECT_EQ(listValue("Pass_0"), "\t");
    EXPECT_EQ(lookedUp({"live", "10.0.0.1:17860", "admin"}), std::nullopt);
    EXPECT_TRUE(open()->passwordField()->text().isEmpty());
}

TEST_F(KeyringDialogTest, ClearHistoryRemovesTheKeyringItems) {
    confirm(*open(), QStringLiteral("10.0.0.1"), QStringLiteral("admin"), QStringLiteral("a"));
    confirm(*open(), QStringLiteral("10.0.0.2"), QStringLiteral("op"), QStringLiteral("b"));
    ASSERT_EQ(lookedUp({"live", "10.0.0.1:17860", "admin"}), "a");
    // Clearing removes the keyring item of every saved entry, not only the selected one.
    open()->clearHistoryButton()->click();
    EXPECT_EQ(lookedUp({"live", "10.0.0.1:17860", "admin"}), std::nullopt);
    EXPECT_EQ(lookedUp({"live", "10.0.0.2:17860", "op"}), std::nullopt);
}

TEST_F(KeyringDialogTest, WithoutSecretServiceTheFileKeepsThePasswordAndTheDialogSaysSoOnce) {
    // For this scope no session bus can be reached, so there is no keyring.
    const WithoutSessionBus noBus;
    auto first = open();
    EXPECT_TRUE(first->passwordNote()->isVisible());
    EXPECT_EQ(first->passwordNote()->text().toStdString(), ConnectDialog::kFileNote);
    confirm(*first, QStringLiteral("10.0.0.1"), QStringLiteral("admin"), QStringLiteral("pw"));
    // Without a keyring, the list keeps the password itself.
    EXPECT_EQ(listValue("Pass_0"), "pw\t");
    auto second = open();
    // Only the first dialog shows the note. The second dialog still reads the password from the
    // list.
    EXPECT_FALSE(second->passwordNote()->isVisible());
    EXPECT_EQ(second->passwordField()->text(), QStringLiteral("pw"));
}

// A session window that logs in or not, as the test says.
struct FakeSession : SessionWindow {
    explicit FakeSession(bool loggedIn) : loggedIn_(loggedIn) {}
    // Returns at once, so launcher.run is not held up by the session.
    int run() override { return 0; }
    bool loggedIn() const override { return loggedIn_; }
    bool loggedIn_;
};

struct FakeSessions : SessionWindowFactory {
    std::unique_ptr<SessionWindow> create(SessionKind, const SessionParameters& parameters,
                                          QWidget*) override {
        // Records each password handed over, so the test can see that the old one reached the
        // session.
        handedPasswords.push_back(parameters.password);
        return std::make_unique<FakeSession>(logsIn);
    }
    bool logsIn = false;
    std::vector<std::string> handedPasswords;
};

// Confirms the connect dialog as loaded, once it shows.
void confirmAsLoaded(QObject& scope) {
    // Parented to scope, so it is deleted with scope even if no dialog ever shows. It ticks every
    // 10 ms.
    auto* poll = new QTimer(&scope);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto* dialog = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            // Confirms with the values the dialog loaded, with nothing edited.
            dialog->okButton()->click();
        }
    });
    poll->start(10);
}

TEST_F(KeyringDialogTest, AnOldListsPasswordMovesToTheKeyringAtTheFirstLogIn) {
    // A failed login runs first, then a successful one, over the same store. The list is written
    // again in each round, so both rounds start from the password in Pass_0.
    for (const bool logsIn : {false, true}) {
        SCOPED_TRACE(logsIn ? "logged in" : "log-in failed");
        // A list written before the keyring was used.
        for (const auto& [name, text] : {std::pair{"CountVal", "1\t"}, {"IP_0", "10.0.0.3\t"},
                                         {"Port_0", "17860\t"}, {"Name_0", "admin\t"},
                                         {"Pass_0", "old\t"}}) {
            store.setValue(kLiveKey, name, text);
        }
        MainWindow window;
        FakeSessions sessions;
        sessions.logsIn = logsIn;
        SessionLauncher launcher(window, store, vault, sessions,
                                 NetworkBringUp([] { return true; }, [](auto) {}));
        QObject scope;
        confirmAsLoaded(scope);
        // Blocks inside the modal dialog, which confirmAsLoaded answers from the event loop.
        launcher.run(SessionKind::Live);

        ASSERT_EQ(sessions.handedPasswords, std::vector<std::string>{"old"});
        // Only a successful login moves the password: the list value drops to just the tab and the
        // keyring gains it. After a failed login, both stay as they were.
        EXPECT_EQ(listValue("Pass_0"), logsIn ? "\t" : "old\t");
        EXPECT_EQ(lookedUp({"live", "10.0.0.3:17860", "admin"}),
                  logsIn ? std::optional<std::string>("old") : std::nullopt);
        // In either round, the launcher keeps no password once run ends.
        EXPECT_TRUE(launcher.parameters().password.empty());
    }
    // The moved password is what the dialog shows next time.
    EXPECT_EQ(open()->passwordField()->text(), QStringLiteral("old"));
}

}  // namespace
}  // namespace ambro::app
