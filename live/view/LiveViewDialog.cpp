/*
 * The modal live-view window. It builds the picture area, the toolbar strip and the key filter,
 * and it starts a reconnecting session the first time it is shown. The session's reports come back
 * through onWindowThread and become changes to the picture, the camera and preset lists and the
 * toolbar model. User input (taps, keys, toolbar buttons, list choices) passes through the
 * navigator or the toolbar model, and the resulting action or command is run here, mostly by
 * queueing work on the session with later(). When reconnectTick sees a fresh session it sets
 * restoring_, so the next sessionReady puts back the old place instead of starting over. The
 * stopped_ and ending_ flags make every later report or tick do nothing.
 */
#include "live/view/LiveViewDialog.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QTime>
#include <QVBoxLayout>

#include "live/view/SessionPictures.h"
#include "live/model/ConnectingText.h"
#include "live/view/InputMonitorDialog.h"
#include "live/view/LiveKeyFilter.h"
#include "live/view/LivePictureWidget.h"
#include "live/view/LiveToolbarStrip.h"

namespace ambro::live {

namespace {

// How many average characters of a server's name a list shows.
constexpr int kWidestNameCharacters = 32;

// Builds one list of decoded input names per module, in module order. A module with no inputs
// still gets an empty list, so the outer index keeps matching the module's index in modules_.
std::vector<std::vector<std::string>> inputNamesOf(const std::vector<IoModule>& modules,
                                                   const platform::ServerText& text) {
    std::vector<std::vector<std::string>> names;
    for (const IoModule& module : modules) {
        auto& shown = names.emplace_back();
        for (const std::string& name : module.inputNames) shown.push_back(text.decode(name));
    }
    return names;
}

// Long names are cut in the middle for the list; the whole name is the
// item's tooltip.
void addNameItem(QComboBox& combo, const QString& name) {
    // The elide width in pixels. For example, an average character width of 7 px gives 7 × 32 =
    // 224 px; a longer name keeps its start and end, with an ellipsis in the middle.
    const int widest = combo.fontMetrics().averageCharWidth() * kWidestNameCharacters;
    combo.addItem(combo.fontMetrics().elidedText(name, Qt::ElideMiddle, widest));
    // count() - 1 is the item just added, so the full, unelided name becomes its tooltip.
    combo.setItemData(combo.count() - 1, name, Qt::ToolTipRole);
}

}  // namespace

// The window itself is the session's observer. link_ is created in the initializer list because
// the body and buildWindow both reach the session through it.
LiveViewDialog::LiveViewDialog(LiveSessionSettings settings, LiveMessageFunction showMessage,
                               QWidget* parent, LiveViewOptions options)
    : QDialog(parent),
      showMessage_(std::move(showMessage)),
      serverText_(platform::ServerText::forEncodingOrDefault(settings.textEncoding)),
      link_(std::make_unique<ReconnectingLiveSession>(
          std::move(settings), static_cast<LiveSessionObserver&>(*this), options.reconnect)) {
    // The link is given a pointer to the navigator's cell selection, so navigator_ must live as
    // long as the link uses it.
    link_->setCellSelection(&navigator_.cells());
    // Must come before buildWindow, which hands *pictures_ to the picture widget as its source.
    pictures_ = std::make_unique<SessionPictures>(*link_);
    setModal(true);
    setWindowTitle(QStringLiteral("Ambro Live"));
    buildWindow();
    connectingTimer_.setInterval(kConnectingInterval);
    connect(&connectingTimer_, &QTimer::timeout, this, [this] { connectingTick(); });
    displayTimer_.setInterval(kDisplayInterval);
    // The display tick both drives the session's display and polls the key filter, so it asks for
    // a precise timer.
    displayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&displayTimer_, &QTimer::timeout, this, [this] { displayTick(); });
    cameraStatusTimer_.setInterval(kStatusPageRefresh);
    // While the camera status page is on, this timer only repaints the picture widget;
    // setCameraStatusPage starts and stops it.
    connect(&cameraStatusTimer_, &QTimer::timeout, picture_, qOverload<>(&QWidget::update));
    picture_->setStallAfter(options.stallAfter);
    // Just before the link replaces a session, the widget keeps a copy of the last picture. It
    // draws that copy dimmed until the new session's first picture arrives, so the area does not
    // go blank.
    link_->setBeforeReplace([this](LiveSession&) { picture_->holdPicture(); });
    // Polls reconnectTick every kReconnectPoll and wires the banner's button to reconnectNow; the
    // timer itself starts only in startSession.
    reconnectNow_ = platform::setUpReconnecting(
        *this, reconnectTimer_, std::chrono::milliseconds(kReconnectPoll),
        picture_->connectionBanner(), [this] { reconnectTick(); }, [this] { reconnectNow(); });
    resize(640, 560);
}

// stopSession is guarded by stopped_, so running it after done() has already stopped the session
// does nothing.
LiveViewDialog::~LiveViewDialog() { stopSession(); }

void LiveViewDialog::buildWindow() {
    // Both widgets are children of the dialog, which owns and deletes them.
    picture_ = new LivePictureWidget(*pictures_, navigator_, this);
    toolbars_ = new LiveToolbarStrip(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(picture_, 1);
    layout->addWidget(toolbars_);

    picture_->setTapHandler([this](int x, int y) { tapped(x, y); });
    picture_->setSmallSizeHandler([this] { sendImageCommand(ImageCommand::ofSize(ImageSizeChoice::Small)); });
    toolbars_->setHandlers([this](ToolbarId id, int index) { toolbarClicked(id, index); },
                           [this](ToolbarId id, int index, bool down) {
                               toolbarHeld(id, index, down);
                           });
    LiveBottomRow& row = picture_->bottomRow();
    row.cameraList()->setDropDownHandler([this] { cameraListDropsDown(); });
    connect(row.cameraList(), &QComboBox::activated, this, [this](int index) { select(index); });
    connect(row.presetList(), &QComboBox::activated, this,
            [this](int entry) { presetChosen(entry); });
    // The filter watches this dialog and writes held keys into the session's key state. Arrows and
    // a short Enter become navigator actions that applyNavigation carries out.
    keyFilter_ = new LiveKeyFilter(
        *this, session().keys(),
        {[this](int key) { applyNavigation(navigator_.arrowKey(key)); },
         [this] { applyNavigation(navigator_.shortEnter()); }});
    // Draws the toolbars once before any session is ready, so the strip has its initial state.
    refreshToolbars();
}

QComboBox* LiveViewDialog::cameraList() const { return picture_->bottomRow().cameraList(); }
QComboBox* LiveViewDialog::presetList() const { return picture_->bottomRow().presetList(); }

// --- Life of the session ---

void LiveViewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ makes only the first show start the session; a later hide and show does not start
    // it again.
    if (!started_) startSession();
}

void LiveViewDialog::startSession() {
    started_ = true;
    connectingTimer_.start();
    // Ticks once at once, so the connecting text appears without waiting a full interval.
    connectingTick();
    link_->start();
    // Reconnect polling runs only when the reconnector is enabled; otherwise a drop ends the
    // window through disconnected.
    if (link_->reconnector().enabled()) reconnectTimer_.start();
}

void LiveViewDialog::stopSession() {
    // Runs once: done() and the destructor can both reach it.
    if (stopped_) return;
    stopped_ = true;
    connectingTimer_.stop();
    displayTimer_.stop();
    cameraStatusTimer_.stop();
    reconnectTimer_.stop();
    // The filter is stopped before the link closes, so no key reaches a closing session.
    keyFilter_->stop();
    link_->close();
}

void LiveViewDialog::done(int result) {
    // Every close, whether accept or reject, stops the session before the dialog closes.
    stopSession();
    QDialog::done(result);
}

// One message, then the window closes; whatever the session reports after
// it is not shown.
void LiveViewDialog::endWithMessage(const QString& text) {
    // ending_ makes the first message the only one; a stopped window shows none at all.
    if (ending_ || stopped_) return;
    ending_ = true;
    connectingTimer_.stop();
    displayTimer_.stop();
    // Closes an open input monitor before the message box is shown.
    if (monitor_) monitor_->reject();
    showMessage_(this, text);
    // reject() goes through done(), which stops the session.
    reject();
}

void LiveViewDialog::connectingTick() {
    // The key filter has no timer of its own. Before the session is ready it rides on the
    // connecting timer, and afterwards on the display timer, so a long Enter press is noticed in
    // both phases.
    keyFilter_->timerTick();
    // connectingCount_ grows by one on each tick, which steps the animation text.
    picture_->setConnectingText(connectingText(connectingCount_++));
}

// Makes the next try when it is due; a fresh session gets the window's keys
// (none held: a dome key held through the drop is let go) and, once ready,
// the window's place back.
void LiveViewDialog::reconnectTick() {
    if (stopped_ || ending_) return;
    // poll() is true when a fresh session has replaced the old one.
    if (link_->poll()) {
        keyFilter_->rebind(session().keys());
        session().setHeldAction(std::nullopt, toolbarModel_.speed());
        // Restore only if the window had been ready before. A session that drops before its first
        // ready goes through the normal onSessionReady path.
        restoring_ = ready_;
        // For example, position 3 is remembered, and fillCameraList selects it again if the new
        // list has a position 3; a position of -1 remembers nothing.
        restorePosition_ = navigator_.position() >= 0 ? std::optional<int>(navigator_.position())
                                                      : std::nullopt;
    }
    // The connection line is refreshed on every tick, whether or not a session was replaced.
    onConnectionState(link_->state());
}

void LiveViewDialog::reconnectNow() {
    if (stopped_ || ending_) return;
    link_->reconnectNow();
    // Ticks at once, so the line shows the new try without waiting for the next poll.
    reconnectTick();
}

// The system's words for what ended the session, then the state; the
// line's button makes the next try at once, as F5 does.
void LiveViewDialog::onConnectionState(const platform::ConnectionState& state) {
    picture_->setConnectionLine(platform::reconnectingLine(state));
}

// The state is read again on the window's thread, as the playback window
// and the tiles do: a report that waited in the queue is never older than
// what the window shows.
void LiveViewDialog::connectionStateChanged(const platform::ConnectionState&) {
    // Only `this` is captured; the state is read fresh when the queued call runs.
    onWindowThread([this] {
        if (!stopped_ && !ending_) onConnectionState(link_->state());
    });
}

void LiveViewDialog::displayTick() {
    keyFilter_->timerTick();
    (void)session().displayTick();  // a picture shows through the observer
}

// --- What the session reports ---

void LiveViewDialog::connectFailed(LiveFailure failure, const std::string&) {
    // The failure code is carried across by value and turned into Latin-1 text on the window's
    // thread.
    onWindowThread(
        [this, failure] { endWithMessage(QString::fromLatin1(liveFailureText(failure))); });
}

void LiveViewDialog::disconnected(const std::string& headline, const std::string& detail) {
    // The headline, then a newline and the detail; an empty detail gives the headline alone.
    const QString text =
        QString::fromStdString(detail.empty() ? headline : headline + "\n" + detail);
    onWindowThread([this, text] { endWithMessage(text); });
}

void LiveViewDialog::sessionReady(Generation generation) {
    onWindowThread([this, generation] { onSessionReady(generation); });
}

void LiveViewDialog::cameraListChanged(const CameraCatalogue& catalogue) {
    // The catalogue is copied into the lambda, so the queued call does not depend on the caller's
    // object.
    onWindowThread([this, catalogue] { onCameraList(catalogue); });
}

void LiveViewDialog::cameraSelected(const CameraAbilities& abilities) {
    onWindowThread([this, abilities] { onCameraSelected(abilities); });
}

void LiveViewDialog::cameraStatusChanged(const CameraStatusTable&) {
    onWindowThread([this] {
        if (cameraStatusPage_) picture_->update();
    });
}

void LiveViewDialog::ioModulesChanged(const std::vector<IoModule>& modules) {
    onWindowThread([this, modules] { onIoModules(modules); });
}

void LiveViewDialog::controlAnswersChanged(const ControlAnswers& answers) {
    onWindowThread([this, answers] { onControlAnswers(answers); });
}

void LiveViewDialog::alarmRaised(const AlarmInputs& alarm) {
    onWindowThread([this, alarm] {
        if (monitor_) monitor_->addAlarm(alarm);
    });
}

void LiveViewDialog::videoLost() {
    onWindowThread([this] { picture_->showStatusText(StatusMessage::VideoLost); });
}

void LiveViewDialog::unsupportedImageSize(int) {
    onWindowThread([this] { picture_->showStatusText(StatusMessage::SetupResolution); });
}

void LiveViewDialog::pictureReady(const PictureView&) {
    picture_->pictureArrived();
    // The "Time" field: when the picture on screen arrived.
    picture_->bottomRow().showTime(picture_->lastArrivalTime());
}

void LiveViewDialog::snapshotSaved(const std::filesystem::path& file) {
    picture_->showNote(file.string());
}

void LiveViewDialog::snapshotFailed(const std::string& reason) {
    picture_->showNote("Snapshot not saved: " + reason);
}

void LiveViewDialog::onSessionReady(Generation generation) {
    if (ending_ || stopped_) return;
    // After a reconnection only the place is restored: the toolbars, the connecting state and the
    // display timer stay as they were.
    if (restoring_) return restorePlace();
    ready_ = true;
    generation_ = generation;
    traits_ = session().traits();
    connectingTimer_.stop();
    picture_->setConnectingText(std::nullopt);
    updateServer();
    toolbarModel_.showMain();
    refreshToolbars();
    if (traits_.listOnRequest) {
        fillRequested_ = true;
        // Records whether the log-in image commands must follow once the requested list arrives.
        firstSetUpPending_ = traits_.imageSetUpAtLogIn;
        askForCameraList();
    }
    // Started only on the first ready; after a reconnection it is already running.
    displayTimer_.start();
}

// A fresh session after a drop: the same camera or view and cell (through
// the camera list, which selects the remembered position), the camera
// status page, the I/O page, the image size and quality chosen. The toolbar
// page and the dome speed are the window's and stay as they were.
void LiveViewDialog::restorePlace() {
    restoring_ = false;
    generation_ = session().generation();
    traits_ = session().traits();
    // The I/O page is always re-sent; the status page is re-sent only if it is shown.
    session().setIoPage({toolbarModel_.ioMode(), toolbarModel_.selectedModule()});
    if (cameraStatusPage_) session().setCameraStatusPage(true);
    if (traits_.listOnRequest) {
        fillRequested_ = true;
        firstSetUpPending_ = traits_.imageSetUpAtLogIn;
        askForCameraList();
    }
    // Size goes before quality, the same order onCameraList uses after the log-in commands.
    if (lastSize_) sendImageCommand(*lastSize_);
    if (lastQuality_) sendImageCommand(*lastQuality_);
}

// A list that comes only on request fills the selector only when the window
// asked for it; the camera selection asks for the list too, and that answer
// leaves the selector as it is.
void LiveViewDialog::onCameraList(const CameraCatalogue& catalogue) {
    // A server that sends its list unasked updates its kind traits and refills the selector on
    // every catalogue.
    if (!traits_.listOnRequest) {
        server_.reducedButtons = catalogue.kindTraits.reducedButtons;
        picture_->setPictureFlip(catalogue.kindTraits.flip);
        updateServer();
        fillCameraList(catalogue.cameras);
        return;
    }
    // fillRequested_ is cleared here, so only the first answer after the window's own request
    // refills the selector.
    if (!fillRequested_) return;
    fillRequested_ = false;
    fillCameraList(catalogue.cameras);
    if (firstSetUpPending_) {
        firstSetUpPending_ = false;
        // The log-in commands run once per request; the user's remembered size and quality come
        // after them, so they win.
        for (const ToolbarCommand& command : ToolbarModel::logInImageCommands()) run(command);
        // After a reconnection the user's own choices follow the log-in's.
        if (lastSize_) sendImageCommand(*lastSize_);
        if (lastQuality_) sendImageCommand(*lastQuality_);
    }
}

void LiveViewDialog::onCameraSelected(const CameraAbilities& abilities) {
    // The preset list is rebuilt before the toolbars, so both show the new camera.
    toolbarModel_.setCamera({abilities.capabilityWord, abilities.hasPtz, abilities.presetCount});
    fillPresetList();
    refreshToolbars();
}

void LiveViewDialog::onIoModules(std::vector<IoModule> modules) {
    modules_ = std::move(modules);
    updateServer();
    refreshToolbars();
}

void LiveViewDialog::onControlAnswers(ControlAnswers answers) {
    answers_ = answers;
    toolbarModel_.refresh(answers.ptz, answers.io);
    refreshToolbars();
}

// --- Camera selector, taps and keys ---

void LiveViewDialog::fillCameraList(CameraListModel list) {
    QComboBox* combo = cameraList();
    // Keeps the combo's signals quiet while it is cleared and refilled.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& name : list.names()) {
        addNameItem(*combo, QString::fromStdString(serverText_.decode(name)));
    }
    // Nothing is shown as chosen until select() sets the position.
    combo->setCurrentIndex(-1);
    auto initial = list.initialSelection();
    // A remembered position wins only if it is valid in the new list. It is cleared here, so it is
    // used once.
    if (restorePosition_ && list.valid(*restorePosition_)) initial = restorePosition_;
    restorePosition_.reset();
    // The navigator gets the list before select(), which checks the position against
    // navigator_.cameraList().
    navigator_.setCameraList(std::move(list));
    if (initial) select(*initial);
}

// fillCameraList: a list that comes on request, with nothing selected, is
// asked for again as it drops down.
void LiveViewDialog::cameraListDropsDown() {
    // Asks again only for a list that comes on request and while nothing is selected.
    if (!traits_.listOnRequest || navigator_.position() >= 0) return;
    fillRequested_ = true;
    askForCameraList();
}

void LiveViewDialog::askForCameraList() {
    // Queued to the session with later(); the result is ignored, and the list comes back through
    // cameraListChanged.
    session().later([](LiveSession& session) { (void)session.refreshCameraList(); });
}

void LiveViewDialog::sendImageCommand(const ImageCommand& command) {
    session().later([command](LiveSession& session) { (void)session.imageCommand(command); });
}

// selectCurrent for a list position.
void LiveViewDialog::select(int position) {
    // Positions the current list does not hold, such as -1, are ignored.
    if (!navigator_.cameraList().valid(position)) return;
    {
        // Setting the index under a blocker keeps it from feeding back as a user choice.
        const QSignalBlocker quiet(cameraList());
        cameraList()->setCurrentIndex(position);
    }
    navigator_.selected(position);
    // The list is captured by value, so the queued select uses the list as it was when the choice
    // was made.
    session().later([list = navigator_.cameraList(), position](LiveSession& session) {
        (void)session.select(list, position);
    });
    picture_->update();
}

void LiveViewDialog::tapped(int x, int y) {
    const bool rotated = picture_->layout().rotated();
    // The widget's last drawn rectangle and the rotation let the navigator map the tap to a cell.
    applyNavigation(navigator_.tap(x, y, picture_->lastDestination(), rotated));
}

void LiveViewDialog::applyNavigation(const NavigatorAction& action) {
    // The override cursor is set and restored within the same call, so the pair always balances.
    if (action.waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (action.showBottomControls) picture_->bottomRow().setVisible(*action.showBottomControls);
    if (action.selectPosition) select(*action.selectPosition);
    if (action.repaint) picture_->update();
    if (action.waitCursor) QApplication::restoreOverrideCursor();
}

// --- Toolbars ---

void LiveViewDialog::toolbarClicked(ToolbarId toolbar, int index) {
    // Clicks before the first ready or after stopping are ignored.
    if (!ready_ || stopped_) return;
    applyOutcome(toolbarModel_.press(toolbar, index));
}

// A dome button held down repeats its move on the control thread until it
// is let go.
void LiveViewDialog::toolbarHeld(ToolbarId toolbar, int index, bool down) {
    if (!ready_ || stopped_) return;
    if (!down) {
        // Any release stops the held move, whichever button was let go.
        session().setHeldAction(std::nullopt, toolbarModel_.speed());
        return;
    }
    // Only buttons that repeat while held and are enabled start a move. The index must then be
    // valid in toolbarButtons(toolbar).
    if (!toolbarModel_.repeatsWhileHeld(toolbar, index) ||
        !toolbarModel_.buttonEnabled(toolbar, index)) {
        return;
    }
    const ToolbarButton& button = toolbarButtons(toolbar)[static_cast<std::size_t>(index)];
    session().setHeldAction(button.action, toolbarModel_.speed());
}

void LiveViewDialog::presetChosen(int entry) {
    if (!ready_ || stopped_) return;
    applyOutcome(toolbarModel_.choosePresetListEntry(entry));
}

void LiveViewDialog::applyOutcome(const ToolbarOutcome& outcome) {
    // The status page is switched off only if it is on.
    if (outcome.cameraStatusPageOff && cameraStatusPage_) setCameraStatusPage(false);
    if (outcome.presetListChanged) fillPresetList();
    if (outcome.toolbarChanged || outcome.bottomRowChanged) {
        // Sends the I/O page when either the toolbar or the bottom row changed.
        session().setIoPage({toolbarModel_.ioMode(), toolbarModel_.selectedModule()});
    }
    refreshToolbars();
    run(outcome.command);
}

void LiveViewDialog::run(const ToolbarCommand& command) {
    switch (command.kind) {
        case CommandKind::None: return;
        // reject() leads to done(), which stops the session.
        case CommandKind::Close: reject(); return;
        case CommandKind::ToggleCameraStatus: setCameraStatusPage(!cameraStatusPage_); return;
        case CommandKind::CameraMove:
            if (const auto action = command.action) {
                session().later([action = *action, speed = command.speed](LiveSession& session) {
                    (void)session.domeAction(action, speed, false);
                });
            }
            return;
        case CommandKind::GoPreset:
        case CommandKind::GoListedPreset:
            session().later([preset = command.preset, speed = command.speed](LiveSession& session) {
                (void)session.goPreset(preset, speed, false);
            });
            return;
        case CommandKind::SetQuality:
            // Remembered, so restorePlace and onCameraList can re-send it after a reconnection;
            // Monitoring is not remembered.
            lastQuality_ = command.image;
            sendImageCommand(command.image);
            return;
        case CommandKind::Monitoring: sendImageCommand(command.image); return;
        case CommandKind::RotateImage:
            // The layout toggles its rotation first, and the command sent follows the new state.
            sendImageCommand(ImageCommand::ofRotation(picture_->layout().toggleRotation() == 1));
            picture_->update();
            return;
        case CommandKind::TakeSnapshot: session().requestSnapshot(); return;
        case CommandKind::SetImageSize:
            // Remembered for re-sending after a reconnection, as quality is.
            lastSize_ = command.image;
            sendImageCommand(command.image);
            picture_->update();
            return;
        case CommandKind::ForceOutput:
            session().later([module = command.module, output = command.output](LiveSession& session) {
                (void)session.forceOutput(module, output, false);
            });
            return;
        case CommandKind::OpenInputMonitor: openInputMonitor(); return;
    }
}

void LiveViewDialog::refreshToolbars() {
    toolbars_->apply(toolbarModel_);
    picture_->bottomRow().showPair(toolbarModel_.bottomPair(), toolbarModel_.bottomLabel());
}

void LiveViewDialog::updateServer() {
    // Only Generation::Current counts as the current generation.
    server_.currentGeneration = generation_ == Generation::Current;
    server_.outputCounts.clear();
    // One output count per module, in module order.
    for (const IoModule& module : modules_) server_.outputCounts.push_back(module.outputCount);
    toolbarModel_.setServer(server_);
}

void LiveViewDialog::fillPresetList() {
    QComboBox* presets = presetList();
    const QSignalBlocker quiet(presets);
    presets->clear();
    for (int preset : toolbarModel_.presetList()) presets->addItem(QString::number(preset));
    // Preset numbers are listed as text, with none chosen.
    presets->setCurrentIndex(-1);
}

// The page is refreshed every second while it is shown; an older server
// stops its stream meanwhile and sends the status table again each second.
void LiveViewDialog::setCameraStatusPage(bool shown) {
    // The window's flag, the session and the widget are all set before the refresh timer is
    // started or stopped.
    cameraStatusPage_ = shown;
    session().setCameraStatusPage(shown);
    picture_->setCameraStatusPage(shown);
    if (shown) {
        cameraStatusTimer_.start();
    } else {
        cameraStatusTimer_.stop();
    }
}

// "IO Control" runs modally; alarm polls replace the stream meanwhile and
// no toolbar is shown.
void LiveViewDialog::openInputMonitor() {
    // The monitor lives on the stack. monitor_ points to it only while exec() runs, so alarmRaised
    // can add alarms to it, and it is reset before the monitor is destroyed.
    InputMonitorDialog monitor(inputNamesOf(modules_, serverText_), this);
    monitor_ = &monitor;
    refreshToolbars();
    session().setInputMonitor(true);
    monitor.exec();
    session().setInputMonitor(false);
    monitor_ = nullptr;
    // The model hears of the close only after the session has left input-monitor mode; then the
    // toolbars are redrawn.
    toolbarModel_.inputMonitorClosed();
    refreshToolbars();
}

}  // namespace ambro::live
