/*
 * Builds and drives the workbench main window. A splitter holds the server and alarm tabs beside a
 * column with the tile wall above the selected tile's toolbar strip, and the menus' actions are
 * registered by command in commands_. The panels and the wall report user actions through handler
 * lambdas that call back into this window, which turns addresses into session settings and assigns
 * them to tiles. Layouts and tours live in a LayoutBook kept in the preferences under kKey, and a
 * 250 ms timer advances the tour runner. Geometry, splitter sizes and the last wall are stored on
 * close and restored at construction, and open() then applies the command line.
 */
#include "workbench/WorkbenchWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Preferences.h"
#include "app/SessionWindows.h"
#include "live/view/LiveToolbarStrip.h"
#include "workbench/AlarmsPanel.h"
#include "workbench/HelpOverlay.h"
#include "workbench/ServerConnection.h"
#include "workbench/ServerPanel.h"
#include "workbench/TileWall.h"
#include "workbench/ViewText.h"

namespace ambro::workbench {

namespace {

// Converts a model string to a QString, reading its bytes as UTF-8.
QString plain(const std::string& text) { return QString::fromStdString(text); }

// Names of values stored in the preferences under the kKey section.
constexpr const char* kGeometry = "Geometry";
constexpr const char* kSplitter = "Splitter";
constexpr const char* kLastWall = "LastWall";
// Name of the layout that storeState writes on every close and that open() reopens when the
// command line asks for nothing; the layout and tour pickers leave it out.
constexpr const char* kLastLayout = "(last wall)";

}  // namespace

WorkbenchWindow::WorkbenchWindow(app::KeyValueStore& lists, app::KeyValueStore& preferences,
                                 app::PasswordVault& vault, app::SessionWindowFactory& windows,
                                 QWidget* parent)
    : app::MainWindow(parent),
      lists_(lists),
      preferences_(preferences),
      vault_(vault),
      windows_(windows) {
    setWindowTitle(QStringLiteral("Ambro"));
    // Layouts and tours are read from the preferences section before anything else is built.
    book_ = LayoutBook::load(bookStore());
    // Widgets come first so that every pointer the command actions dereference is set before any
    // of those actions can fire.
    buildWidgets();
    buildCommands();
    reloadServers();
    // The runner decides when a step is due, so this interval only bounds how late a step shows,
    // here by up to a quarter of a second.
    tourTimer_.setInterval(250);
    connect(&tourTimer_, &QTimer::timeout, this, [this] { tourTick(); });
    // Default size in font units, 160 average character widths by 45 lines, so it scales with the
    // font; restoreState below replaces it when a geometry was saved.
    const int unit = fontMetrics().averageCharWidth();
    resize(unit * 160, fontMetrics().lineSpacing() * 45);
    restoreState();
    // Runs once the tool bars and menu bar exist, since their overflow buttons are searched for
    // among the window's children.
    nameOverflowButtons();
    // Tiles start ticking only once the window is fully set up; closeEvent and the destructor turn
    // ticking off again.
    wall_->setTicking(true);
}

// The buttons Qt adds for toolbar and menu items that do not fit carry no
// text of their own.
void WorkbenchWindow::nameOverflowButtons() {
    // Searches all descendants, so the overflow button of every tool bar is named, not only the
    // first one.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString name = button->objectName();
        if (name == QLatin1String("qt_toolbar_ext_button")) {
            button->setAccessibleName(QStringLiteral("More toolbar buttons"));
        } else if (name == QLatin1String("qt_menubar_ext_button")) {
            button->setAccessibleName(QStringLiteral("More menus"));
        }
    }
}

WorkbenchWindow::~WorkbenchWindow() {
    // Ticking stops first, then every one of the kMostTiles tiles is emptied, including tiles the
    // current layout hides, and only after that are the server connections destroyed.
    wall_->setTicking(false);
    for (int i = 0; i < TileWall::kMostTiles; ++i) wall_->tile(i)->clear();
    connections_.clear();
}

// Adapts the preferences store to the book's read, write and remove callbacks, each scoped to the
// kKey section. The lambdas capture this, so the returned BookStore must not be used after the
// window is gone.
BookStore WorkbenchWindow::bookStore() {
    return {[this](const std::string& name) { return preferences_.value(kKey, name); },
            [this](const std::string& name, const std::string& value) {
                preferences_.setValue(kKey, name, value);
            },
            [this](const std::string& name) { preferences_.removeValue(kKey, name); }};
}

void WorkbenchWindow::buildWidgets() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("workbenchSplitter"));
    splitter_->setAccessibleName(QStringLiteral("Workbench"));
    tabs_ = new QTabWidget(splitter_);
    tabs_->setAccessibleName(QStringLiteral("Servers and alarms"));
    // The panel reads the shared panel_ model and reports each request through these handlers in
    // the field order of its handler set. An address opened from the panel goes to whichever tile
    // is selected at that moment.
    servers_ = new ServerPanel(panel_, {
        [this](const ServerId& id) { connectServer(id); },
        [this](const ServerId& id) { disconnectServer(id); },
        [this](const AmbroUrl& url) { showInTile(wall_->selected(), url); },
        [this](ServerKind kind) { addServer(kind); },
        [this](const ServerId& id) { editServer(id); },
        [this](const ServerId& id) { removeServer(id); },
        [this](const ServerId& id) { openPlayback(id); },
    }, tabs_);
    // Showing a camera from the alarms panel discards whether a camera was found.
    alarmsPanel_ = new AlarmsPanel(alarms_, {
        [this](std::uint64_t id) { acknowledge(id); },
        [this] { acknowledgeAll(); },
        [this](std::uint64_t id) { (void)showAlarmCamera(id); },
    }, tabs_);
    tabs_->addTab(servers_, QStringLiteral("Servers"));
    tabs_->addTab(alarmsPanel_, QStringLiteral("Alarms"));

    auto* centre = new QWidget(splitter_);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The fourth handler refreshes the strip only when the tile that changed is the selected one.
    // It checks wall_ because wall_ is still null while TileWall's constructor runs, so a report
    // made during construction is ignored.
    wall_ = new TileWall({
        [this](int tile, QPoint where) { tileMenu(tile, where); },
        [this](int tile, const AmbroUrl& url) { showInTile(tile, url); },
        [this] { refreshToolbars(); },
        [this](int tile) {
            if (wall_ && tile == wall_->selected()) refreshToolbars();
        },
    }, centre);
    strip_ = new live::LiveToolbarStrip(centre);
    strip_->setAccessibleName(QStringLiteral("Toolbars of the selected tile"));
    // Clicks and press-and-hold on strip buttons go to whichever tile is selected when they
    // happen, not to the tile the strip was filled for.
    strip_->setHandlers(
        [this](live::ToolbarId id, int index) { wall_->selectedTile()->toolbarClicked(id, index); },
        [this](live::ToolbarId id, int index, bool down) {
            wall_->selectedTile()->toolbarHeld(id, index, down);
        });
    // A screen reader reads each toolbar button by its tooltip.
    for (QToolButton* button : strip_->findChildren<QToolButton*>()) {
        if (button->defaultAction()) {
            button->setAccessibleName(button->defaultAction()->toolTip());
            button->setAccessibleDescription(button->defaultAction()->toolTip());
        }
    }
    column->addWidget(wall_, 1);
    column->addWidget(strip_);
    splitter_->addWidget(tabs_);
    splitter_->addWidget(centre);
    // Only the wall column takes extra width when the window grows; the side tabs keep theirs.
    splitter_->setStretchFactor(1, 1);
    setCentralWidget(splitter_);
    help_ = new HelpOverlay(this);
    // Fills the strip for the tile selected at start, now that both wall_ and strip_ exist.
    refreshToolbars();
}

// Returns null both for a command that was never registered and for SelectTile, which is
// registered with no action.
QAction* WorkbenchWindow::commandAction(Command command) const {
    const auto found = commands_.find(command);
    return found == commands_.end() ? nullptr : found->second;
}

// Every key alternative of the command's binding becomes a shortcut, but only when bindKeys is
// set; the tooltip shows the binding's key text either way. A command with no binding gets neither
// shortcuts nor a key tooltip.
QAction* WorkbenchWindow::addCommand(QMenu* menu, Command command, const QString& text,
                                     std::function<void()> run, bool bindKeys) {
    auto* action = menu->addAction(text);
    const KeyBinding* binding = bindingOf(command);
    if (binding) {
        QList<QKeySequence> keys;
        for (std::string_view key : keyAlternatives(*binding)) {
            keys.push_back(QKeySequence(textOf(key)));
        }
        if (bindKeys) {
            action->setShortcuts(keys);
            // The keys act anywhere inside this window, child widgets included, but not in other
            // top-level windows.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setToolTip(text + QStringLiteral(" (") +
                           textOf(binding->keys) +
                           QStringLiteral(")"));
    }
    connect(action, &QAction::triggered, this, std::move(run));
    addAction(action);  // the keys work while the menu bar is hidden
    // Registering a command a second time replaces the earlier action in the map.
    commands_[command] = action;
    return action;
}

void WorkbenchWindow::buildCommands() {
    // The system's two commands, the very actions of the command bar, are
    // in the main window's Session menu already.
    QMenu* session = sessionMenu();
    // The two session commands take fixed keys instead of keys from the binding table. They are
    // added to this window so that they fire while the menu bar is hidden.
    liveViewAction()->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    playbackAction()->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(liveViewAction());
    addAction(playbackAction());
    // Registered so that commandAction finds them, although addCommand did not create them.
    commands_[Command::LiveView] = liveViewAction();
    commands_[Command::RemotePlayBack] = playbackAction();
    commands_[Command::Preferences] = preferencesAction();
    addCommand(session, Command::OpenPlayback, QStringLiteral("Playback of the Chosen Recorder"), [this] {
        if (const auto id = servers_->chosenServer()) openPlayback(*id);
    });
    session->addSeparator();
    addCommand(session, Command::Quit, QStringLiteral("Quit"), [this] { close(); });

    QMenu* wall = addMenuBeforeSettings(QStringLiteral("&Wall"));
    const std::pair<Command, WallLayout> layouts[] = {
        {Command::LayoutOne, WallLayout::One}, {Command::LayoutOnePlusFive, WallLayout::OnePlusFive},
        {Command::LayoutTwoByTwo, WallLayout::TwoByTwo}, {Command::LayoutThreeByThree, WallLayout::ThreeByThree},
        {Command::LayoutFourByFour, WallLayout::FourByFour}};
    for (const auto& [command, layout] : layouts) {
        addCommand(wall, command, QStringLiteral("Layout ") + textOf(layoutName(layout)),
                   [this, layout] { setWallLayout(layout); });
    }
    wall->addSeparator();
    // Maximise and Empty Tile show their keys in the tooltip but are not bound as window shortcuts
    // here.
    addCommand(wall, Command::Maximise, QStringLiteral("Maximise Tile"), [this] { wall_->toggleMaximised(); }, false);
    addCommand(wall, Command::ClearTile, QStringLiteral("Empty Tile"), [this] { wall_->selectedTile()->clear(); }, false);
    addCommand(wall, Command::FullScreen, QStringLiteral("Full Screen"), [this] { toggleFullScreen(); });
    wall->addSeparator();
    addCommand(wall, Command::SaveLayout, QStringLiteral("Save Layout..."), [this] { saveLayoutAsked(); });
    addCommand(wall, Command::OpenLayout, QStringLiteral("Open Layout..."), [this] { openLayoutAsked(); });
    addCommand(wall, Command::StartTour, QStringLiteral("Start Tour..."), [this] { startTourAsked(); });
    // Stops both the runner and its timer, so no later tick can advance the tour.
    addCommand(wall, Command::StopTour, QStringLiteral("Stop Tour"), [this] {
        tourRunner_.stop();
        tourTimer_.stop();
    });
    addCommand(wall, Command::NextTourStep, QStringLiteral("Next Tour Step"), [this] {
        // next and previous return null when there is no step to move to; otherwise the step shows
        // at once, without waiting for a tick.
        if (const TourStep* step = tourRunner_.next(TourRunner::Clock::now())) showTourStep(*step);
    });
    addCommand(wall, Command::PreviousTourStep, QStringLiteral("Previous Tour Step"), [this] {
        if (const TourStep* step = tourRunner_.previous(TourRunner::Clock::now())) {
            showTourStep(*step);
        }
    });
    addCommand(wall, Command::FocusWall, QStringLiteral("Go to the Wall"), [this] { wall_->setFocus(); });

    QMenu* serverMenu = addMenuBeforeSettings(QStringLiteral("Se&rvers"));
    addCommand(serverMenu, Command::FocusServers, QStringLiteral("Go to the Servers"), [this] {
        tabs_->setCurrentWidget(servers_);
        servers_->tree()->setFocus();
    });
    // A new server takes the kind of the chosen entry, or Live when nothing is chosen.
    addCommand(serverMenu, Command::AddServer, QStringLiteral("Add Server..."), [this] {
        const auto chosen = servers_->chosenServer();
        addServer(chosen ? chosen->kind : ServerKind::Live);
    });
    addCommand(serverMenu, Command::EditServer, QStringLiteral("Edit Server..."), [this] {
        if (const auto id = servers_->chosenServer()) editServer(*id);
    });
    addCommand(serverMenu, Command::RemoveServer, QStringLiteral("Remove Server"), [this] {
        if (const auto id = servers_->chosenServer()) removeServer(*id);
    });
    addCommand(serverMenu, Command::ConnectServer, QStringLiteral("Connect Server"), [this] {
        if (const auto id = servers_->chosenServer()) connectServer(*id);
    });

    QMenu* alarmMenu = addMenuBeforeSettings(QStringLiteral("&Alarms"));
    addCommand(alarmMenu, Command::FocusAlarms, QStringLiteral("Go to the Alarms"), [this] {
        tabs_->setCurrentWidget(alarmsPanel_);
        alarmsPanel_->list()->setFocus();
    });
    addCommand(alarmMenu, Command::AcknowledgeAlarm, QStringLiteral("Acknowledge"), [this] {
        if (const auto id = alarmsPanel_->chosen()) acknowledge(*id);
    });
    addCommand(alarmMenu, Command::AcknowledgeAllAlarms, QStringLiteral("Acknowledge All"), [this] { acknowledgeAll(); });
    addCommand(alarmMenu, Command::ShowAlarmCamera, QStringLiteral("Show Camera"), [this] {
        if (const auto id = alarmsPanel_->chosen()) (void)showAlarmCamera(*id);
    });

    QMenu* camera = addMenuBeforeSettings(QStringLiteral("&Camera"));
    addCommand(camera, Command::Snapshot, QStringLiteral("Snapshot"), [this] {
        if (live::LiveSession* session = wall_->selectedTile()->session()) session->requestSnapshot();
    });
    addCommand(camera, Command::ReconnectTile, QStringLiteral("Reconnect Now"),
               [this] { wall_->selectedTile()->reconnectNow(); });
    // Focuses the first visible, enabled button in child order and does nothing when no button
    // qualifies.
    addCommand(camera, Command::NextToolbar, QStringLiteral("Go to the Toolbar"), [this] {
        for (QToolButton* button : strip_->findChildren<QToolButton*>()) {
            if (button->isVisible() && button->isEnabled()) {
                button->setFocus();
                return;
            }
        }
    });
    // Nine fixed actions press the first nine buttons the strip shows. The i-th action takes the
    // i-th key alternative of the ToolbarButton binding, so that binding must list at least nine.
    const KeyBinding* buttons = bindingOf(Command::ToolbarButton);
    for (int i = 0; i < 9; ++i) {
        auto* action = new QAction(QStringLiteral("Toolbar Button %1").arg(i + 1), this);
        action->setShortcut(QKeySequence(textOf(keyAlternatives(*buttons)[static_cast<std::size_t>(i)])));
        connect(action, &QAction::triggered, this, [this, i] { pressToolbarButton(i); });
        addAction(action);
    }
    // actions().back() is the ninth toolbar-button action, the last one added to the window, and
    // it stands for the whole group.
    commands_[Command::ToolbarButton] = actions().back();
    // SelectTile is recorded with no action, so lookups of it yield null.
    commands_[Command::SelectTile] = nullptr;

    // Added with menuBar()->addMenu rather than addMenuBeforeSettings, so Help goes last in the
    // menu bar.
    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    addCommand(helpMenu, Command::Help, QStringLiteral("Keys"), [this] { help_->toggle(); });
}

// --- Tiles ---

void WorkbenchWindow::showInTile(int tile, const AmbroUrl& url) {
    // Only live addresses for a tile the current layout shows are taken; anything else is ignored
    // without a message.
    if (url.mode != UrlMode::Live || tile < 0 || tile >= wall_->tileCount()) return;
    // The address becomes a live server id, with the port as decimal text, so that the server's
    // saved parameters can be fetched.
    const ServerId id{ServerKind::Live, url.host, std::to_string(url.port), url.user};
    app::SessionParameters parameters = parametersFor(app::SessionKind::Live, id);
    live::LiveSessionSettings settings = app::liveSettingsOf(parameters);
    // The password in the local parameters is wiped right after the settings are made from them.
    platform::wipe(parameters.password);
    // Gives the tile its title, for example "View 3" or "Camera 3" for address number 3.
    const std::string what = url.target == UrlTarget::View ? "View " : "Camera ";
    const app::Preferences preferences(preferences_);
    // The reconnect choice and the stall time are read from the preferences afresh on every
    // assignment.
    const TileOptions options{preferences.reconnectAutomatically(),
                              std::chrono::seconds(preferences.pictureStallSeconds())};
    wall_->tile(tile)->assign(url, std::move(settings), what + std::to_string(url.number), options);
    wall_->select(tile);
}

void WorkbenchWindow::setWallLayout(WallLayout layout) {
    wall_->setLayout(layout);
    wall_->setFocus();
}

void WorkbenchWindow::refreshToolbars() {
    if (!wall_ || !strip_) return;  // still being built
    TileWidget* tile = wall_->selectedTile();
    strip_->apply(tile->toolbarModel());
    strip_->setEnabled(tile->ready());
}

void WorkbenchWindow::pressToolbarButton(int index) {
    // Counts only visible bars and visible actions, across bars in child order, so index 0 is the
    // first button the user sees. For example, with two bars of 3 and 4 visible actions, index 4
    // triggers the second action of the second bar. A disabled match ends the search without
    // firing, and an index past the end does nothing.
    int shown = 0;
    for (QToolBar* bar : strip_->findChildren<QToolBar*>()) {
        if (!bar->isVisible()) continue;
        for (QAction* action : bar->actions()) {
            if (!action->isVisible()) continue;
            if (shown++ == index) {
                if (action->isEnabled()) action->trigger();
                return;
            }
        }
    }
}

void WorkbenchWindow::tileMenu(int tile, QPoint where) {
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Tile %1").arg(tile + 1));
    // Each live server with listed children becomes a submenu of its children; children without an
    // address are skipped.
    for (const PanelServer* server : panel_.servers(ServerKind::Live)) {
        if (server->children.empty()) continue;
        QMenu* sub = menu.addMenu(plain(server->id.label()));
        for (const ServerChild& child : server->children) {
            const auto url = ServerPanel::urlOf(server->id, child);
            if (!url) continue;
            sub->addAction(plain(child.name), this, [this, tile, url = *url] { showInTile(tile, url); });
        }
    }
    // A menu that is still empty means no live server has listed children yet, so a disabled hint
    // takes their place.
    if (menu.isEmpty()) {
        menu.addAction(QStringLiteral("Expand a live server to list its cameras"))->setEnabled(false);
    }
    menu.addSeparator();
    // Reconnect Now is offered only while the tile is in the Reconnecting phase.
    if (wall_->tile(tile)->state().phase() == TilePhase::Reconnecting) {
        menu.addAction(QStringLiteral("Reconnect Now"), this, [this, tile] { wall_->tile(tile)->reconnectNow(); });
    }
    menu.addAction(QStringLiteral("Maximise / Restore"), this, [this] { wall_->toggleMaximised(); });
    menu.addAction(QStringLiteral("Empty Tile"), this, [this, tile] { wall_->tile(tile)->clear(); });
    // exec blocks until the menu closes, so the stack-held menu outlives every action it runs.
    menu.exec(where);
}

// --- Layouts and tours ---

void WorkbenchWindow::saveLayout(const std::string& name) {
    // Stores one source per tile the current layout shows, empty tiles included, and the whole
    // book is written back to the preferences after every save.
    NamedLayout layout{name, wall_->layout(), {}};
    for (int i = 0; i < wall_->tileCount(); ++i) layout.tiles.push_back(wall_->tile(i)->source());
    book_.putLayout(std::move(layout));
    book_.save(bookStore());
}

bool WorkbenchWindow::openLayout(const std::string& name) {
    const NamedLayout* layout = book_.layout(name);
    if (!layout) return false;
    // Works from a copy, so nothing done below depends on the book's entry staying in place.
    const NamedLayout chosen = *layout;
    wall_->setLayout(chosen.layout);
    for (int i = 0; i < wall_->tileCount(); ++i) {
        // Tiles are indexed by the wall's count after setLayout, so the stored list must hold at
        // least that many entries, as saveLayout writes them.
        const auto& url = chosen.tiles[static_cast<std::size_t>(i)];
        TileWidget* tile = wall_->tile(i);
        if (!url) {
            tile->clear();
        } else if (tile->source() != url) {
            showInTile(i, *url);
        }
    }
    // The first tile is selected, whatever was selected before.
    wall_->select(0);
    return true;
}

void WorkbenchWindow::saveLayoutAsked() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Save Layout"),
                                               QStringLiteral("Name of the layout:"), QLineEdit::Normal,
                                               QString(), &ok);
    // A name that cleanName reduces to nothing is rejected; otherwise the name is saved as typed,
    // not in its cleaned form.
    if (ok && !cleanName(name.toStdString()).empty()) saveLayout(name.toStdString());
}

void WorkbenchWindow::openLayoutAsked() {
    QStringList names;
    for (const NamedLayout& layout : book_.layouts()) {
        if (layout.name != kLastLayout) names << plain(layout.name);
    }
    if (names.isEmpty()) {
        // The message stays for five seconds.
        statusBar()->showMessage(QStringLiteral("No layout saved yet (Ctrl+S saves the wall)"), 5000);
        return;
    }
    bool ok = false;
    const QString name = QInputDialog::getItem(this, QStringLiteral("Open Layout"),
                                               QStringLiteral("Layout:"), names, 0, false, &ok);
    if (ok) (void)openLayout(name.toStdString());
}

void WorkbenchWindow::startTourAsked() {
    const QString wallCameras = QStringLiteral("The wall's cameras, one after another in the selected tile");
    const QString everyLayout = QStringLiteral("Every named layout");
    QStringList choices;
    // Saved tours come first and the two built-in choices follow, so the dialog's default is the
    // first saved tour when one exists.
    for (const Tour& tour : book_.tours()) choices << plain(tour.name);
    choices << wallCameras << everyLayout;
    bool ok = false;
    const QString choice = QInputDialog::getItem(this, QStringLiteral("Start Tour"), QStringLiteral("Tour:"),
                                                 choices, 0, false, &ok);
    if (!ok) return;
    // A choice that matches a saved tour's name starts that tour as stored, without asking for a
    // dwell time.
    if (const Tour* saved = book_.tour(choice.toStdString())) {
        (void)startTour(*saved);
        return;
    }
    // The dwell time defaults to 10 seconds and ranges from Tour::kShortestDwell to 3600 in steps
    // of 1.
    const int dwell = QInputDialog::getInt(this, QStringLiteral("Start Tour"), QStringLiteral("Seconds per step:"),
                                           10, Tour::kShortestDwell, 3600, 1, &ok);
    if (!ok) return;
    Tour tour{choice.toStdString(), dwell, {}};
    // The wall-cameras tour takes the source of each tile now shown and skips empty tiles; for
    // example, four tiles with two of them filled give two steps.
    if (choice == wallCameras) {
        for (int i = 0; i < wall_->tileCount(); ++i) {
            if (const auto& url = wall_->tile(i)->source()) tour.steps.push_back({url, {}});
        }
    } else {
        for (const NamedLayout& layout : book_.layouts()) {
            if (layout.name != kLastLayout) tour.steps.push_back({std::nullopt, layout.name});
        }
    }
    // The new tour is kept in the book under the choice's text and saved, so it appears among the
    // saved tours next time.
    book_.putTour(tour);
    book_.save(bookStore());
    (void)startTour(tour);
}

bool WorkbenchWindow::startTour(const Tour& tour) {
    // When the runner refuses to start, the timer and the tour tile stay as they were.
    if (!tourRunner_.start(tour, TourRunner::Clock::now())) return false;
    // A camera tour keeps to the tile selected when it starts.
    tourTile_ = wall_->selected();
    tourTimer_.start();
    // The first step shows at once rather than on the first tick.
    showTourStep(*tourRunner_.current());
    return true;
}

// Shows the tour's current step when it changed: a camera goes to the tile
// that was selected when the tour began, a layout to the whole wall.
// Only a step that changed is shown: the wall is the user's in between.
void WorkbenchWindow::tourTick() {
    if (const TourStep* step = tourRunner_.advance(TourRunner::Clock::now())) showTourStep(*step);
}

void WorkbenchWindow::showTourStep(const TourStep& step) {
    // The start tile is clamped to the current layout, so tile 7 becomes tile 3 after a switch to
    // a four-tile layout. A step with neither a camera nor a layout name shows nothing.
    if (step.camera) {
        showInTile(std::min(tourTile_, wall_->tileCount() - 1), *step.camera);
    } else if (!step.layout.empty()) {
        (void)openLayout(step.layout);
    }
}

// --- Full screen ---

void WorkbenchWindow::toggleFullScreen() {
    // One flag drives every part of the window chrome, so calling this twice restores exactly what
    // was hidden.
    wallOnly_ = !wallOnly_;
    tabs_->setVisible(!wallOnly_);
    strip_->setVisible(!wallOnly_);
    menuBar()->setVisible(!wallOnly_);
    statusBar()->setVisible(!wallOnly_);
    // Only the window's own tool bars are toggled here; the bars inside the strip are hidden with
    // the strip itself.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setVisible(!wallOnly_);
    }
    if (wallOnly_) {
        // The maximised state is taken before going full screen, so leaving returns to a maximised
        // or a normal window accordingly.
        wasMaximised_ = isMaximized();
        showFullScreen();
    } else if (wasMaximised_) {
        showMaximized();
    } else {
        showNormal();
    }
    wall_->setFocus();
}

// --- Remembered state ---

void WorkbenchWindow::restoreState() {
    // Geometry and splitter state are stored as base64 text, since the store holds strings.
    if (const auto geometry = preferences_.value(kKey, kGeometry)) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
    }
    if (const auto state = preferences_.value(kKey, kSplitter)) {
        splitter_->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*state)));
    } else {
        // Without a saved state the split is 40 character widths for the tabs against 120 for the
        // wall.
        const int unit = fontMetrics().averageCharWidth();
        splitter_->setSizes({unit * 40, unit * 120});
    }
    // Only the shape of the last wall is restored here, and an unknown name is ignored; its tiles
    // come back when open() reopens kLastLayout.
    if (const auto last = preferences_.value(kKey, kLastWall)) {
        if (const auto layout = layoutNamed(*last)) wall_->setLayout(*layout);
    }
}

void WorkbenchWindow::storeState() {
    // Geometry and splitter sizes are not stored in wall-only mode, so the full-screen size and
    // the hidden tabs are never remembered.
    if (!wallOnly_) {
        preferences_.setValue(kKey, kGeometry, saveGeometry().toBase64().toStdString());
        preferences_.setValue(kKey, kSplitter, splitter_->saveState().toBase64().toStdString());
    }
    preferences_.setValue(kKey, kLastWall, std::string(layoutName(wall_->layout())));
    // The wall's tiles are saved as an ordinary layout under the reserved name.
    saveLayout(kLastLayout);
}

void WorkbenchWindow::closeEvent(QCloseEvent* event) {
    // State is stored before ticking stops, while the tiles still hold their sources.
    storeState();
    wall_->setTicking(false);
    QMainWindow::closeEvent(event);
}

// A minimised window draws nothing: the tiles stop decoding at once.
void WorkbenchWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Ticking once on every window state change lets the wall react at once instead of on its next
    // regular tick.
    if (event->type() == QEvent::WindowStateChange) wall_->tick();
}

void WorkbenchWindow::open(const CommandLine& line) {
    // Nothing asked for: the wall as it was left.
    if (line.open.empty() && !line.layout) (void)openLayout(kLastLayout);
    // A named layout that does not exist leaves a ten-second message and the wall as it was.
    if (line.layout && !openLayout(*line.layout)) {
        statusBar()->showMessage(QStringLiteral("No layout named ") + plain(*line.layout), 10000);
    }
    std::vector<AmbroUrl> live;
    std::vector<AmbroUrl> playback;
    // Addresses are split by mode, keeping their order within each group.
    for (const AmbroUrl& url : line.open) (url.mode == UrlMode::Live ? live : playback).push_back(url);
    if (!live.empty()) {
        // A layout is chosen by count only when none was named or the named one has too few tiles.
        // The smallest of One, TwoByTwo, ThreeByThree and FourByFour that fits is used, so 5
        // addresses give ThreeByThree. With more addresses than FourByFour holds, the wall stays
        // on it and the extra addresses are not shown.
        if (!line.layout || static_cast<int>(live.size()) > wall_->tileCount()) {
            WallLayout fits = WallLayout::FourByFour;
            for (WallLayout layout : {WallLayout::One, WallLayout::TwoByTwo, WallLayout::ThreeByThree,
                                      WallLayout::FourByFour}) {
                if (tileCount(layout) >= static_cast<int>(live.size())) {
                    fits = layout;
                    break;
                }
            }
            wall_->setLayout(fits);
        }
        for (std::size_t i = 0; i < live.size() && static_cast<int>(i) < wall_->tileCount(); ++i) {
            showInTile(static_cast<int>(i), live[i]);
        }
        wall_->select(0);
    }
    // Full screen comes after the tiles are filled, so it also applies on top of a named layout.
    if (line.fullscreen) toggleFullScreen();
    for (const AmbroUrl& url : playback) {
        // Each playback address opens its own window from the event loop after open() has
        // returned.
        QTimer::singleShot(0, this, [this, url] {
            openPlayback({ServerKind::Playback, url.host, std::to_string(url.port), url.user}, url);
        });
    }
}

}  // namespace ambro::workbench
