#pragma once

#include <QDialog>
#include <optional>

#include "app/KeyValueStore.h"
#include "app/PasswordVault.h"
#include "app/SavedServerList.h"
#include "app/SessionKind.h"
#include "app/SessionParameters.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ambro::app {

// "Connect": asks for the server and credentials of a session, offering the
// servers used before for this session kind. OK writes the confirmed fields
// into the given parameters and saves the list; the password goes where the
// vault keeps it, and the list's password value is then left empty.
class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxPortLength = 5;
    static constexpr const char* kFileNote =
        "No keyring answers: passwords are kept in a file readable only by you.";

    ConnectDialog(SessionKind kind, KeyValueStore& store, PasswordVault& vault,
                  SessionParameters& parameters, QWidget* parent = nullptr);
    ~ConnectDialog() override;

    QComboBox* addressBox() const { return address_; }
    QComboBox* portBox() const { return port_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* snapshotField() const { return snapshot_; }
    QComboBox* databaseTypeBox() const { return databaseType_; }
    QComboBox* encodingBox() const { return encoding_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* clearHistoryButton() const { return clearHistory_; }
    // Says where passwords are kept when no keyring answers.
    QLabel* passwordNote() const { return note_; }

    // After OK: the confirmed entry when its password came unchanged from a
    // list written before passwords went to the keyring. It moves there
    // once a log-in with it succeeds.
    const std::optional<ServerEntry>& passwordToMove() const { return passwordToMove_; }

    // Keeps only the digits of a typed port, at most five of them.
    static QString portDigits(const QString& text);

private:
    void buildControls();
    void loadList();
    void selectEntry(int index);
    void filterPort(const QString& text);
    void clearHistory();
    void confirm();
    std::string chosenEncoding() const;
    bool passwordFromOldList(const ServerEntry& confirmed) const;

    SessionKind kind_;
    KeyValueStore& store_;
    PasswordVault& vault_;
    SessionParameters& parameters_;
    SavedServerList list_;
    // The entry last selected, and whether the password field got its text
    // from the list's file rather than from the keyring.
    int selected_ = -1;
    bool passwordFromFile_ = false;
    std::optional<ServerEntry> passwordToMove_;

    QComboBox* address_;
    QComboBox* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLabel* snapshotLabel_;
    QLineEdit* snapshot_;
    QLabel* databaseTypeLabel_;
    QComboBox* encoding_;
    QComboBox* databaseType_;
    QPushButton* clearHistory_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* note_;
};

}  // namespace ambro::app
