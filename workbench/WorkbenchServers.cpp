// The workbench's servers and alarms: the saved lists in the panel, the
// panel's connections, passwords, playback, and the alarms they bring.
#include <QAccessible>
#include <QComboBox>
#include <QListWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <cstdlib>

#include "app/ConnectDialog.h"
#include "app/MessageBox.h"
#include "app/Preferences.h"
#include "app/SavedServerList.h"
#include "app/SessionWindows.h"
#include "net/SessionEndpoint.h"
#include "workbench/AlarmsPanel.h"
#include "workbench/ServerConnection.h"
#include "workbench/ServerPanel.h"
#include "workbench/TileWall.h"
#include "workbench/WorkbenchWindow.h"

namespace ambro::workbench {

namespace {

app::SessionKind sessionKind(ServerKind kind) {
    return kind == ServerKind::Live ? app::SessionKind::Live : app::SessionKind::Playback;
}

// The port by its number: a list may hold "08000" where an address says 8000.
ServerId idOf(ServerKind kind, const app::ServerEntry& entry) {
    // Every lookup below rebuilds ids from list entries with this function, so the port
    // normalisation applies to both sides of each comparison.
    return {kind, entry.address, net::canonicalPortText(entry.port), entry.userName};
}

std::string connectionKey(const ServerId& id) {
    // The kind prefix keeps a live id and a playback id with the same label from sharing one key
    // in connections_.
    return (id.kind == ServerKind::Live ? "live " : "playback ") + id.label();
}

std::optional<app::ServerEntry> savedEntry(const app::KeyValueStore& store, const ServerId& id) {
    // The list is read from the store on every call, so entries saved since the panel was last
    // reloaded are found.
    app::SavedServerList list(sessionKind(id.kind));
    list.load(store);
    for (const app::ServerEntry& entry : list.entries()) {
        // The first matching entry wins; a duplicate further down the list is never reached.
        if (idOf(id.kind, entry) == id) return entry;
    }
    return std::nullopt;
}

}  // namespace

// The ids come in the saved list's order, which is the order the panel shows.
std::vector<ServerId> WorkbenchWindow::listedServers(ServerKind kind) const {
    app::SavedServerList list(sessionKind(kind));
    list.load(lists_);
    std::vector<ServerId> ids;
    for (const app::ServerEntry& entry : list.entries()) ids.push_back(idOf(kind, entry));
    return ids;
}

void WorkbenchWindow::reloadServers() {
    for (ServerKind kind : {ServerKind::Live, ServerKind::Playback}) {
        panel_.setServers(kind, listedServers(kind));
    }
    // Connections of live servers no longer listed go.
    const auto servers = panel_.servers(ServerKind::Live);
    // Each connection whose key matches no live server still in the panel is erased, which
    // destroys its ServerConnection.
    std::erase_if(connections_, [&servers](const auto& item) {
        return std::none_of(servers.begin(), servers.end(), [&](const PanelServer* server) {
            return connectionKey(server->id) == item.first;
        });
    });
    refreshPanel();
}

void WorkbenchWindow::refreshPanel() { servers_->refresh(); }

// The password of a saved server: the list's own, else the keyring's;
// a server that is not saved (an address on the command line) takes
// AMBRO_PASSWORD. The guest logs in without one.
app::SessionParameters WorkbenchWindow::parametersFor(app::SessionKind kind, const ServerId& id) {
    app::SessionParameters parameters;
    parameters.address = id.address;
    parameters.port = id.port;
    // An empty user name means the guest, who returns at once with no password and no text
    // encoding.
    parameters.userName = id.user.empty() ? app::SavedServerList::kGuest : id.user;
    if (parameters.userName == app::SavedServerList::kGuest) return parameters;
    if (const auto entry = savedEntry(lists_, id)) {
        parameters.textEncoding = entry->textEncoding;
        parameters.password = entry->password;
        // The keyring is asked only when the list holds no password for the entry.
        if (parameters.password.empty()) {
            platform::SecretLookup found = vault_.find(kind, *entry);
            if (found.found()) parameters.password = found.password;
        }
        // A saved entry with no password in the list or the keyring falls through to the
        // environment, keeping the text encoding it already set.
        if (!parameters.password.empty()) return parameters;
    }
    if (const char* password = std::getenv("AMBRO_PASSWORD")) parameters.password = password;
    return parameters;
}

// --- The panel's connections ---

void WorkbenchWindow::connectServer(const ServerId& id) {
    if (!panel_.find(id)) return;
    // When expand reports false, no connection is made and the panel is only redrawn.
    const bool wanted = panel_.expand(id);
    if (!wanted) {
        refreshPanel();
        return;
    }
    app::SessionParameters parameters = parametersFor(app::SessionKind::Live, id);
    live::LiveSessionSettings settings = app::liveSettingsOf(parameters);
    // The parameters' own copy of the password is wiped once the settings have been built from
    // them.
    platform::wipe(parameters.password);
    // The handlers run in order for connected, refused, disconnected, alarm and reconnecting, and
    // each one redraws the panel after updating it.
    ServerConnection::Handlers handlers{
        [this, id](std::vector<ServerChild> children) {
            panel_.connected(id, std::move(children));
            refreshPanel();
        },
        [this, id](std::string why) {
            panel_.refused(id, std::move(why));
            refreshPanel();
        },
        [this, id] {
            panel_.disconnected(id);
            refreshPanel();
        },
        [this, id](const live::AlarmInputs& alarm) { alarmArrived(id, alarm.time, alarm.masks); },
        [this, id](int attempt) {
            panel_.reconnecting(id, attempt);
            refreshPanel();
        },
    };
    // The preference is read when the connection is made, so changing it later does not alter
    // connections that are already open.
    const bool reconnect = app::Preferences(preferences_).reconnectAutomatically();
    auto connection =
        std::make_unique<ServerConnection>(std::move(settings), std::move(handlers), reconnect);
    connection->start();
    // Assigning to an existing key destroys any earlier connection to the same server.
    connections_[connectionKey(id)] = std::move(connection);
    panel_.connecting(id);
    refreshPanel();
}

void WorkbenchWindow::disconnectServer(const ServerId& id) {
    panel_.collapse(id);
    connections_.erase(connectionKey(id));
    panel_.disconnected(id);
    refreshPanel();
}

// --- Alarms ---

void WorkbenchWindow::alarmArrived(const ServerId& id, const platform::DateTime& time,
                                   const std::array<std::uint16_t, 8>& masks) {
    const auto found = connections_.find(connectionKey(id));
    // Static empty lists give addPoll references that stay valid when no connection for the server
    // exists.
    static const std::vector<std::vector<std::string>> kNoNames;
    static const std::vector<std::string> kNoCameras;
    const ServerConnection* connection = found == connections_.end() ? nullptr : found->second.get();
    const int added = alarms_.addPoll(id.label(), time, masks,
                                      connection ? connection->inputNames() : kNoNames,
                                      connection ? connection->cameraNames() : kNoCameras);
    // A poll that adds no entry shows nothing and announces nothing.
    if (added == 0) return;
    refreshAlarms();
    // Said aloud by screen readers, and shown in the status bar.
    const QString said = QStringLiteral("New alarm: ") + QString::fromStdString(alarms_.entries().front().text()) +
                         QStringLiteral(" on ") + QString::fromStdString(id.label());
    // The message stays in the status bar for 10000 ms, which is 10 seconds.
    statusBar()->showMessage(said, 10000);
    alarmsPanel_->list()->setAccessibleDescription(said);
    // The Alert event makes screen readers announce the new accessible description set just above.
    QAccessibleEvent event(alarmsPanel_->list(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void WorkbenchWindow::refreshAlarms() {
    alarmsPanel_->refresh();
    // The alarms tab is found by its index, so its title follows the tab wherever it sits.
    tabs_->setTabText(tabs_->indexOf(alarmsPanel_), QString::fromStdString(alarms_.tabText()));
}

void WorkbenchWindow::acknowledge(std::uint64_t id) {
    // The panel is redrawn only when acknowledge reports that it changed something.
    if (alarms_.acknowledge(id)) refreshAlarms();
}

void WorkbenchWindow::acknowledgeAll() {
    alarms_.acknowledgeAll();
    refreshAlarms();
}

bool WorkbenchWindow::showAlarmCamera(std::uint64_t id) {
    const AlarmEntry* entry = alarms_.find(id);
    if (!entry || !entry->camera) return false;
    // Servers are matched to the alarm by their label text, and only live servers are searched.
    for (const PanelServer* server : panel_.servers(ServerKind::Live)) {
        if (server->id.label() != entry->server) continue;
        const auto url = ServerPanel::urlOf(server->id, {{}, false, *entry->camera});
        // If the first server with a matching label yields no address, the search stops there and
        // does not try any later server.
        if (!url) return false;
        showInTile(wall_->selected(), *url);
        return true;
    }
    return false;
}

// --- Adding, editing and removing servers: the connect dialog's rules ---

void WorkbenchWindow::addServer(ServerKind kind) {
    app::SessionParameters parameters;
    app::ConnectDialog dialog(sessionKind(kind), lists_, vault_, parameters, this);
    dialog.setWindowTitle(QStringLiteral("Connect"));
    // The dialog writes the list itself, so accepting it only needs the panel reloaded; cancelling
    // leaves everything as it was.
    if (dialog.exec() == QDialog::Accepted) {
        platform::wipe(parameters.password);
        reloadServers();
    }
}

// The dialog opens on the chosen entry; what it confirms goes first in the
// list, as every confirmed entry does. A changed entry replaces the old one.
void WorkbenchWindow::editServer(const ServerId& id) {
    app::SavedServerList list(sessionKind(id.kind));
    list.load(lists_);
    app::SessionParameters parameters;
    app::ConnectDialog dialog(sessionKind(id.kind), lists_, vault_, parameters, this);
    for (std::size_t i = 0; i < list.entries().size(); ++i) {
        if (idOf(id.kind, list.entries()[i]) == id) {
            dialog.addressBox()->setCurrentIndex(static_cast<int>(i));
            // Emitting activated makes the dialog fill its fields as if the user had chosen the
            // entry; if the id matches more than one entry, the last match wins.
            emit dialog.addressBox()->activated(static_cast<int>(i));
        }
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const ServerId edited{id.kind, parameters.address, parameters.port, parameters.userName};
    platform::wipe(parameters.password);
    // Only a changed id removes the old entry; removeServer reloads the panel itself, and the
    // reload after it runs again.
    if (!(edited == id)) removeServer(id);
    reloadServers();
}

// The list is written again without the entry, the others in their order;
// its keyring item goes too.
void WorkbenchWindow::removeServer(const ServerId& id) {
    app::SavedServerList list(sessionKind(id.kind));
    list.load(lists_);
    // remove writes the shortened list back to the store and returns the entries it took out.
    const auto removed =
        list.remove(lists_, [&](const app::ServerEntry& entry) { return idOf(id.kind, entry) == id; });
    for (const app::ServerEntry& entry : removed) vault_.forget(sessionKind(id.kind), entry);
    // Any live connection to the removed server is destroyed along with its entry.
    connections_.erase(connectionKey(id));
    reloadServers();
}

void WorkbenchWindow::openPlayback(const ServerId& id, const std::optional<AmbroUrl>& start) {
    app::SessionParameters parameters = parametersFor(app::SessionKind::Playback, id);
    parameters.databaseType = 0;
    // The password is wiped only after the window has been created from the parameters, whether or
    // not creation succeeded.
    auto window = windows_.create(app::SessionKind::Playback, parameters, this);
    platform::wipe(parameters.password);
    if (!window) {
        app::showMessage(this, QStringLiteral("Init ImgViewDlg Instance Error"));
        return;
    }
    if (start) {
        // The playback window is moved to a start time only when the address carries a moment;
        // otherwise it opens at its default position.
        if (const auto moment = start->moment()) window->startAt(start->number, *moment);
    }
    (void)window->run();
}

}  // namespace ambro::workbench
