/*
 * Shows the saved live and playback servers as a tree under two groups and turns what the user
 * does on it into handler calls. Each server row carries its kind and its position in the model's
 * list for that kind. Each camera or view row under a live server carries its address as text.
 * serverOf and chosenServer map rows back to a ServerId through these data roles, so the rows must
 * match the model; refresh keeps them matched by rebuilding every row from it. ServerTree puts a
 * row's address into a drag under the tile mime type. While refresh runs, refreshing_ keeps
 * expansion changes from reaching the expanded and collapsed handlers.
 */
#include "workbench/ServerPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "workbench/TileWidget.h"

namespace ambro::workbench {

namespace {

// Roles start above Qt::UserRole so they cannot clash with Qt's own item roles. A kKind of -1
// marks a group row.
enum Role { kServerIndex = Qt::UserRole + 1, kKind, kUrl };

// The tree hands a camera or view to a drag as its address.
class ServerTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(kTileMimeType)}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Only the first dragged item counts. A row without an address, such as a group or a
        // server, gives no mime data, so Qt starts no drag.
        if (items.isEmpty() || items[0]->data(0, kUrl).toString().isEmpty()) return nullptr;
        auto* data = new QMimeData;
        // The address goes out both as tile data in UTF-8 and as plain text.
        data->setData(QString::fromLatin1(kTileMimeType), items[0]->data(0, kUrl).toString().toUtf8());
        data->setText(items[0]->data(0, kUrl).toString());
        return data;
    }
};

QString plain(const std::string& text) { return QString::fromStdString(text); }

QPushButton* button(const QString& text, const QString& description, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setAccessibleDescription(description);
    b->setToolTip(description);
    return b;
}

}  // namespace

std::optional<AmbroUrl> ServerPanel::urlOf(const ServerId& id, const ServerChild& child) {
    unsigned port = 0;
    // The port is saved as text. For example, "8080" gives 8080, while "0", "70000" or text that
    // is not a number give no address.
    const auto [end, error] = std::from_chars(id.port.data(), id.port.data() + id.port.size(), port);
    if (error != std::errc() || port == 0 || port > 65535) return std::nullopt;
    AmbroUrl url;
    url.user = id.user;
    url.host = id.address;
    url.port = static_cast<std::uint16_t>(port);
    url.target = child.view ? UrlTarget::View : UrlTarget::Camera;
    // The child's number is already one-based, as ServerConnection builds it.
    url.number = child.number;
    return url;
}

ServerPanel::ServerPanel(const ServerPanelModel& model, Handlers handlers, QWidget* parent)
    : QWidget(parent), model_(model), handlers_(std::move(handlers)) {
    tree_ = new ServerTree(this);
    tree_->setHeaderHidden(true);
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    tree_->setAccessibleName(QStringLiteral("Servers"));
    tree_->setAccessibleDescription(QStringLiteral(
        "Saved servers and their state; expand a live server to connect it and list its cameras "
        "and views, then drag one to a tile or press Enter to show it in the selected tile"));
    liveGroup_ = new QTreeWidgetItem(tree_, {QStringLiteral("Live View")});
    playbackGroup_ = new QTreeWidgetItem(tree_, {QStringLiteral("Ambro Remote Play Back")});
    // The groups get kind -1 so that serverOf never takes them for servers.
    liveGroup_->setData(0, kKind, -1);
    playbackGroup_->setData(0, kKind, -1);

    add_ = button(QStringLiteral("Add"), QStringLiteral("Add a server (Ctrl+N)"), this);
    edit_ = button(QStringLiteral("Edit"), QStringLiteral("Edit the chosen server (F2)"), this);
    remove_ = button(QStringLiteral("Remove"), QStringLiteral("Remove the chosen server (Ctrl+Delete)"), this);
    playback_ = button(QStringLiteral("Playback"),
                       QStringLiteral("Open the chosen recorder's playback (Ctrl+Shift+P)"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add_, edit_, remove_, playback_}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);

    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { itemExpanded(item); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { itemCollapsed(item); });
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { itemActivated(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(add_, &QPushButton::clicked, this, [this] {
        const auto chosen = chosenServer();
        // With nothing chosen, the add dialog is offered a live server; otherwise it gets the
        // chosen server's kind.
        if (handlers_.add) handlers_.add(chosen ? chosen->kind : ServerKind::Live);
    });
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (auto id = chosenServer(); id && handlers_.edit) handlers_.edit(*id);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (auto id = chosenServer(); id && handlers_.remove) handlers_.remove(*id);
    });
    connect(playback_, &QPushButton::clicked, this, [this] {
        if (auto id = chosenServer(); id && handlers_.playback) handlers_.playback(*id);
    });
    refresh();
}

void ServerPanel::refresh() {
    // Rebuilding re-expands rows. Until refreshing_ is cleared, those expansions reach neither the
    // handlers nor the current item.
    refreshing_ = true;
    // The choice is read before the rows are deleted, because the current item goes with them.
    const auto chosen = chosenServer();
    const auto chosenUrl = chosenCamera();
    for (QTreeWidgetItem* group : {liveGroup_, playbackGroup_}) {
        qDeleteAll(group->takeChildren());
        const ServerKind kind = group == liveGroup_ ? ServerKind::Live : ServerKind::Playback;
        for (const PanelServer* server : model_.servers(kind)) addServerItem(group, *server);
        // Groups are always left open. Each server row's own expansion comes from the model in
        // addServerItem.
        group->setExpanded(true);
    }
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        const QString url = (*it)->data(0, kUrl).toString();
        // A chosen camera or view is found again by comparing its address text; if several rows
        // match, the last one wins.
        if (chosenUrl && url == plain(chosenUrl->text())) tree_->setCurrentItem(*it);
    }
    // The server row is chosen again only when no camera was chosen, matched by ServerId equality.
    if (chosen && !chosenUrl) {
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            if (serverOf(*it) == chosen) tree_->setCurrentItem(*it);
        }
    }
    refreshing_ = false;
    // The buttons are set once more at the end, since the current item may not have changed during
    // the rebuild.
    updateButtons();
}

void ServerPanel::addServerItem(QTreeWidgetItem* group, const PanelServer& server) {
    // The row's index is the number of rows already in the group. That equals the server's
    // position in model_.servers(kind) because rows are added in that order, which serverOf relies
    // on.
    const int index = group->childCount();
    const QString state = plain(ServerPanelModel::describe(server));
    auto* item = new QTreeWidgetItem(group, {plain(server.id.label()) + QStringLiteral(" — ") + state});
    item->setData(0, kServerIndex, index);
    item->setData(0, kKind, static_cast<int>(server.id.kind));
    item->setData(0, Qt::AccessibleTextRole, plain(server.id.label()) + QStringLiteral(", ") + state);
    item->setToolTip(0, plain(server.id.label()) + QStringLiteral(": ") + state);
    // Server rows are not draggable; only camera and view rows are.
    item->setFlags(item->flags() & ~Qt::ItemIsDragEnabled);
    if (server.id.kind != ServerKind::Live) return;
    // The indicator shows even before any camera is listed, so a live server that is not yet
    // connected can be expanded to connect it.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    for (const ServerChild& child : server.children) {
        const auto url = urlOf(server.id, child);
        auto* row = new QTreeWidgetItem(item, {plain(child.name)});
        row->setData(0, kKind, static_cast<int>(server.id.kind));
        // A child whose server port does not parse gets an empty address, so it can be neither
        // dragged nor opened.
        row->setData(0, kUrl, url ? plain(url->text()) : QString());
        const QString what = child.view ? QStringLiteral("server view") : QStringLiteral("camera");
        row->setData(0, Qt::AccessibleTextRole, plain(child.name) + QStringLiteral(", ") + what);
        row->setToolTip(0, plain(child.name) + QStringLiteral(" (") + what + QStringLiteral("): drag it to a tile"));
    }
    item->setExpanded(server.expanded);
}

// The server of a server item; none for groups and cameras.
std::optional<ServerId> ServerPanel::serverOf(const QTreeWidgetItem* item) const {
    // A server row's parent is a group, and that group has no parent. This test rejects groups,
    // camera rows, which sit one level deeper, and rows with a negative kind.
    if (!item || !item->parent() || item->parent()->parent() || item->data(0, kKind).toInt() < 0) {
        return std::nullopt;
    }
    const auto kind = static_cast<ServerKind>(item->data(0, kKind).toInt());
    const auto servers = model_.servers(kind);
    const int index = item->data(0, kServerIndex).toInt();
    // A row whose index the model no longer has gives no server.
    if (index < 0 || index >= static_cast<int>(servers.size())) return std::nullopt;
    return servers[static_cast<std::size_t>(index)]->id;
}

std::optional<ServerId> ServerPanel::chosenServer() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    // A camera or view row stands for its server.
    if (item && !item->data(0, kUrl).toString().isEmpty()) item = item->parent();
    return serverOf(item);
}

std::optional<AmbroUrl> ServerPanel::chosenCamera() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return std::nullopt;
    // A row without a valid address, such as a group or a server, gives none.
    return parseAmbroUrl(item->data(0, kUrl).toString().toStdString()).url;
}

void ServerPanel::itemExpanded(QTreeWidgetItem* item) {
    if (refreshing_ || !item->parent()) return;
    // The expanded row is made current first, so chosenServer names it and the buttons follow it.
    tree_->setCurrentItem(item);
    if (const auto id = chosenServer(); id && handlers_.expanded) handlers_.expanded(*id);
}

// A server folded away is let go: its session holds one of the recorder's
// user places.
void ServerPanel::itemCollapsed(QTreeWidgetItem* item) {
    if (refreshing_ || !item->parent()) return;
    tree_->setCurrentItem(item);
    if (const auto id = chosenServer(); id && handlers_.collapsed) handlers_.collapsed(*id);
}

void ServerPanel::itemActivated(QTreeWidgetItem* item) {
    // A camera or view row opens in the selected tile. A playback server row opens its playback.
    // Any other row below a group toggles its expansion, which reaches the expanded or collapsed
    // handler.
    if (const auto url = parseAmbroUrl(item->data(0, kUrl).toString().toStdString()).url) {
        if (handlers_.open) handlers_.open(*url);
        return;
    }
    if (item->parent() && item->data(0, kKind).toInt() == static_cast<int>(ServerKind::Playback)) {
        if (const auto id = chosenServer(); id && handlers_.playback) handlers_.playback(*id);
        return;
    }
    if (item->parent()) item->setExpanded(!item->isExpanded());
}

void ServerPanel::updateButtons() {
    const auto chosen = chosenServer();
    edit_->setEnabled(chosen.has_value());
    remove_->setEnabled(chosen.has_value());
    // Playback is offered only for a server from the playback list.
    playback_->setEnabled(chosen && chosen->kind == ServerKind::Playback);
}

}  // namespace ambro::workbench
