/*
 * Runs the connect dialog. The constructor builds the controls, shows the password note when the
 * vault says it is due, and fills the address and port boxes from the saved list for the session
 * kind. Choosing an address or port row loads that entry's user, password (keyring first, then the
 * list) and encoding, and the port field is cut to digits as it is typed. OK copies the fields
 * into the caller's parameters, decides where the password goes, saves the entry at the top of the
 * list and accepts. Clear History drops both the keyring items and the list. Loading an entry sets
 * selected_ and passwordFromFile_, and OK reads them.
 */
#include "app/ConnectDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ServerText.h"
#include "platform/SecretStore.h"

namespace ambro::app {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string toUtf8(const QString& text) { return text.toStdString(); }

// Editable, so any address, port or encoding can be typed. NoInsert keeps typed text out of the
// items, so the address and port rows stay aligned with the list's entries by index.
QComboBox* editableList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The code pages recorders are set up with, the default first; any other
// name the converter knows may be typed.
QStringList commonEncodings() {
    // The default encoding heads the list, so item 0 is what selectEntry shows for an entry saved
    // without an encoding.
    QStringList names{QString::fromLatin1(platform::kDefaultServerEncoding.data(),
                                          static_cast<qsizetype>(platform::kDefaultServerEncoding.size()))};
    for (const char* name : {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1253", "WINDOWS-1254",
                             "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258",
                             "WINDOWS-874", "GB18030", "BIG5", "SHIFT_JIS", "EUC-KR", "UTF-8"}) {
        names.push_back(QString::fromLatin1(name));
    }
    return names;
}

}  // namespace

ConnectDialog::ConnectDialog(SessionKind kind, KeyValueStore& store, PasswordVault& vault,
                             SessionParameters& parameters, QWidget* parent)
    : QDialog(parent),
      kind_(kind),
      store_(store),
      vault_(vault),
      parameters_(parameters),
      list_(kind) {
    setWindowTitle(QStringLiteral("Connect"));
    buildControls();
    // The vault answers true at most once for its lifetime, so only the first dialog opened with
    // it shows the note.
    note_->setVisible(vault_.fileNoteDue());
    // Must follow buildControls, since it fills the boxes and fields made there.
    loadList();
}

ConnectDialog::~ConnectDialog() {
    // The held copy carries the typed password as plain text, so it is wiped before its memory is
    // released.
    if (passwordToMove_) platform::wipe(passwordToMove_->password);
}

void ConnectDialog::buildControls() {
    address_ = editableList(this, "IP Address");
    port_ = editableList(this, "Port");
    // Five characters, the same limit portDigits keeps.
    port_->lineEdit()->setMaxLength(kMaxPortLength);
    user_ = field(this, "User Name");
    password_ = field(this, "Password");
    password_->setEchoMode(QLineEdit::Password);
    snapshot_ = field(this, "SnapShot Path");
    databaseType_ = new QComboBox(this);
    databaseType_->setObjectName(QStringLiteral("MDB Type"));
    databaseType_->addItems({QStringLiteral("DVR"), QStringLiteral("Video Server")});
    encoding_ = editableList(this, "Text Encoding");
    encoding_->addItems(commonEncodings());

    auto* grid = new QGridLayout;
    int row = 0;
    const auto addRow = [&](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1);
        return label;
    };
    addRow(QStringLiteral("IP Address"), address_);
    addRow(QStringLiteral("Port"), port_);
    addRow(QStringLiteral("User Name"), user_);
    addRow(QStringLiteral("Password"), password_);
    snapshotLabel_ = addRow(QStringLiteral("SnapShot Path"), snapshot_);
    databaseTypeLabel_ = addRow(QStringLiteral("MDB Type"), databaseType_);
    addRow(QStringLiteral("Text Encoding"), encoding_);

    // Live sessions ask for a snapshot folder and playback sessions for the database type. confirm
    // still reads the snapshot field for either kind, but uses the database type only for
    // playback.
    const bool live = kind_ == SessionKind::Live;
    snapshotLabel_->setVisible(live);
    snapshot_->setVisible(live);
    databaseTypeLabel_->setVisible(!live);
    databaseType_->setVisible(!live);

    clearHistory_ = new QPushButton(QStringLiteral("Clear History"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("CANCEL"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clearHistory_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    note_ = new QLabel(QString::fromLatin1(kFileNote), this);
    note_->setObjectName(QStringLiteral("passwordNote"));
    note_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    // Both boxes hold one row per entry in the same order, so picking a row in either loads the
    // whole entry.
    connect(address_, &QComboBox::activated, this, &ConnectDialog::selectEntry);
    connect(port_, &QComboBox::activated, this, &ConnectDialog::selectEntry);
    // textEdited fires only for the user's edits, so the setText inside filterPort does not
    // trigger it again.
    connect(port_->lineEdit(), &QLineEdit::textEdited, this, &ConnectDialog::filterPort);
    connect(clearHistory_, &QPushButton::clicked, this, &ConnectDialog::clearHistory);
    connect(ok_, &QPushButton::clicked, this, &ConnectDialog::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void ConnectDialog::loadList() {
    address_->clear();
    port_->clear();
    user_->clear();
    password_->clear();
    // Reset before loading, so an index from an earlier list cannot outlive it.
    selected_ = -1;
    passwordFromFile_ = false;
    list_.load(store_);
    for (const ServerEntry& entry : list_.entries()) {
        address_->addItem(fromUtf8(entry.address));
        port_->addItem(fromUtf8(entry.port));
    }
    // Shows the most recently confirmed entry, since save puts it at index 0.
    if (!list_.entries().empty()) selectEntry(0);
}

void ConnectDialog::selectEntry(int index) {
    // Ignores the -1 a combo box reports when nothing is chosen, and any index past the list.
    if (index < 0 || static_cast<std::size_t>(index) >= list_.entries().size()) return;
    const ServerEntry& entry = list_.entries()[static_cast<std::size_t>(index)];
    address_->setCurrentIndex(index);
    port_->setCurrentIndex(index);
    user_->setText(fromUtf8(entry.userName));
    selected_ = index;
    // The keyring first; a list written before it keeps working.
    platform::SecretLookup kept = entry.userName == SavedServerList::kGuest
                                      ? platform::SecretLookup()
                                      : vault_.find(kind_, entry);
    // True only when the keyring gave nothing and the list's own file supplies a password. confirm
    // uses this to recognise a password carried over from an old list.
    passwordFromFile_ = !kept.found() && !entry.password.empty();
    // For the guest user, passwordFieldFor gives an empty field even when the list holds a
    // password.
    password_->setText(
        fromUtf8(kept.found() ? kept.password : SavedServerList::passwordFieldFor(entry)));
    encoding_->setCurrentText(entry.textEncoding.empty() ? encoding_->itemText(0)
                                                         : fromUtf8(entry.textEncoding));
}

QString ConnectDialog::portDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // Non-digits are dropped and digits past the fifth are ignored: "80a8x1" gives "8081", and
        // "1234567" gives "12345".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < kMaxPortLength) {
            digits += c;
        }
    }
    return digits;
}

void ConnectDialog::filterPort(const QString& text) {
    const QString digits = portDigits(text);
    // Rewrites the field only when something was dropped, so ordinary typing leaves the cursor
    // alone.
    if (digits != text) port_->lineEdit()->setText(digits);
}

void ConnectDialog::clearHistory() {
    // Keyring items are removed first, while the entries that name them are still known.
    for (const ServerEntry& entry : list_.entries()) vault_.forget(kind_, entry);
    list_.clearHistory(store_);
    selected_ = -1;
    passwordFromFile_ = false;
    // The user name, snapshot and encoding fields keep their text.
    address_->clear();
    port_->clear();
    password_->clear();
}

// The default encoding is kept as none, so that a later default applies.
std::string ConnectDialog::chosenEncoding() const {
    // A name the converter cannot build is also stored as none, so a mistyped encoding falls back
    // to the default instead of being saved.
    const std::string typed = toUtf8(encoding_->currentText().trimmed());
    if (typed == platform::kDefaultServerEncoding) return {};
    return platform::ServerText::forEncoding(typed) ? typed : std::string();
}

void ConnectDialog::confirm() {
    const QString typedPort = port_->currentText();
    const QString typedUser = user_->text();
    const QString typedPassword = password_->text();

    parameters_.address = toUtf8(address_->currentText());
    // An empty port leaves whatever port the parameters already held.
    if (!typedPort.isEmpty()) parameters_.port = toUtf8(typedPort);
    // No user name means the guest account, which is always given an empty password.
    parameters_.userName = typedUser.isEmpty() ? SavedServerList::kGuest : toUtf8(typedUser);
    parameters_.password =
        parameters_.userName == SavedServerList::kGuest ? std::string() : toUtf8(typedPassword);
    parameters_.snapshotFolder =
        snapshot_->text().isEmpty() ? std::string("SnapShot") : toUtf8(snapshot_->text());
    parameters_.databaseType =
        kind_ == SessionKind::Playback ? std::optional<int>(databaseType_->currentIndex())
                                       : std::nullopt;

    parameters_.textEncoding = chosenEncoding();

    // The saved entry keeps the port exactly as typed, even when empty, and keeps the typed
    // password even for a guest.
    ServerEntry confirmed{parameters_.address, toUtf8(typedPort), parameters_.userName,
                          toUtf8(typedPassword), parameters_.textEncoding};
    // Cleared on every OK, so a value from an earlier press cannot linger.
    passwordToMove_.reset();
    // A password carried over unchanged from the old list stays in the list for now and is held
    // for moving to the keyring. Otherwise the vault keeps it, and unless the vault says File, the
    // list gets an empty password.
    if (passwordFromOldList(confirmed) && vault_.keyringWanted()) {
        passwordToMove_ = confirmed;
    } else if (!confirmed.address.empty() &&
               vault_.keep(kind_, confirmed) != PasswordVault::Place::File) {
        platform::wipe(confirmed.password);
    }
    // save does nothing for an empty address.
    list_.save(store_, confirmed);
    // The local copy is wiped once the list has taken its value.
    platform::wipe(confirmed.password);
    accept();
}

bool ConnectDialog::passwordFromOldList(const ServerEntry& confirmed) const {
    // -1 means no entry was loaded, so there is nothing to compare with.
    if (!passwordFromFile_ || selected_ < 0) return false;
    // Compares the confirmed entry with the entry loaded from the list, using ServerEntry's
    // equality.
    return list_.entries()[static_cast<std::size_t>(selected_)] == confirmed;
}

}  // namespace ambro::app
