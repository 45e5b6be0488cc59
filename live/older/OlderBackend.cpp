/*
 * Drives an older-generation server for the live window. start() checks the ports in the handshake
 * greeting, logs in on a separate control connection, then runs the OlderGenerationSession on its
 * own thread over the handshake's command socket. Commands for that socket are posted to the
 * shared mailbox and served by the session thread between its passes, and postAndWait polls until
 * the block has been served. Dome, preset, output and poll requests go straight to the control
 * connection instead. close() joins the session thread before closing the control connection.
 */
#include "live/older/OlderBackend.h"

#include "live/older/CameraCommandCodes.h"
#include "live/older/CommandBlock.h"

namespace ambro::live {

namespace {

using namespace std::chrono_literals;

struct QualityWords {
    int quality;
    int second;
};

// Each choice maps to the two words the quality command carries. The return after the switch
// covers values outside the enum and matches Mid.
QualityWords qualityWords(QualityChoice choice) {
    switch (choice) {
        case QualityChoice::High: return {75, 1};
        case QualityChoice::Mid: return {50, 2};
        case QualityChoice::Low: return {30, 2};
    }
    return {50, 2};
}

// A value outside the enum falls back to starting monitoring of the current camera.
int monitoringCode(MonitoringChoice choice) {
    switch (choice) {
        case MonitoringChoice::StartCurrent: return kCurrentCameraMonitoringCode;
        case MonitoringChoice::StopCurrent: return kStopCurrentCameraMonitoringCode;
        case MonitoringChoice::StartAll: return kStartAllMonitoringCode;
        case MonitoringChoice::StopAll: return kStopAllMonitoringCode;
    }
    return kCurrentCameraMonitoringCode;
}

// The size index of the image-size command: 0 is 320 x 240, 1 is 176 x 144.
int sizeIndex(ImageSizeChoice choice) { return choice == ImageSizeChoice::Large ? 0 : 1; }

// Used both for a quality change and for the low-quality request sent before a switch to the large
// size.
CommandBlock qualityBlock(QualityChoice choice) {
    const QualityWords words = qualityWords(choice);
    return CommandBlock::withWords(kQualityCode, {words.quality, words.second});
}

}  // namespace

// onStop_ is declared last, so the stop callback that calls interrupt() is registered only after
// the mutex and the other members exist.
OlderBackend::OlderBackend(const BackendContext& context)
    : settings_(context.settings),
      connection_(context.connection),
      state_(context.state),
      shared_(context.observer, context.stop),
      pictures_(shared_, context.pictures),
      onStop_(context.stop, [this] { interrupt(); }) {
    shared_.cells = context.cells;
}

OlderBackend::~OlderBackend() { close(); }

SessionTraits OlderBackend::traits() const {
    SessionTraits traits;
    traits.listOnRequest = true;
    traits.imageCommands = true;
    traits.imageSetUpAtLogIn = true;
    traits.outputsPerModule = 16;
    return traits;
}

// The state becomes Failed in every case, but the observer hears of it only while the backend is
// not closing.
void OlderBackend::fail(const std::string& detail, LiveFailure failure) {
    state_ = LiveState::Failed;
    if (!shared_.closing()) shared_.observer.connectFailed(failure, detail);
}

void OlderBackend::start(std::function<void()> startControl) {
    // Without a greeting a default-constructed one is checked. Words 2 and 3 become the control
    // connection's two ports, so anything above 0xFFFF cannot be narrowed to a uint16_t port.
    const net::Greeting greeting = connection_.greeting().value_or(net::Greeting{});
    if (greeting[2] > 0xFFFF || greeting[3] > 0xFFFF) {
        return fail("the server announced ports that do not exist");
    }
    ControlConnection* control = nullptr;
    {
        // Made under controlMutex_, so interrupt() and close(), which take the same lock, find
        // either no connection or a whole one. A backend already closing makes none.
        std::lock_guard lock(controlMutex_);
        if (shared_.closing()) return;
        control_ = std::make_unique<ControlConnection>(std::make_unique<net::TwoPortConnection>(
            settings_.endpoint.host, static_cast<std::uint16_t>(greeting[2]),
            static_cast<std::uint16_t>(greeting[3])));
        // The raw pointer stays valid after the lock is released because control_ is kept until
        // the backend is destroyed. open() then blocks without the lock, so interrupt() can still
        // reach it.
        control = control_.get();
    }
    // A limit of 64 keeps at most 63 characters, which leaves room for the terminator.
    const std::string password = settings_.password.substr(0, kTextField - 1);
    const std::string user = settings_.userName.substr(0, kTextField - 1);
    if (!control->open(password, user)) {
        if (control->logInRefused()) {
            return fail("the server's control connection refused the log-in",
                        LiveFailure::LoginRefused);
        }
        return fail("the server's control connection did not accept the log-in");
    }
    // The starting size is the one that size index 1 gives.
    shared_.setPictureSize(176, 144);
    state_ = LiveState::OlderGenerationStarted;
    // session_ is made before the thread starts, since the thread reaches it only through this.
    session_ = std::make_unique<OlderGenerationSession>(shared_, connection_.commandSocket(),
                                                        settings_.userName, settings_.password);
    // startControl goes to run(), which calls it once the log-in has succeeded. A session that
    // ends with ServerRejectClientType leaves the state as Rejected.
    sessionThread_ = std::jthread([this, startControl = std::move(startControl)] {
        const auto ended = session_->run(startControl);
        if (ended == SessionError::ServerRejectClientType) state_ = LiveState::Rejected;
    });
}

bool OlderBackend::post(const CommandBlock& block) {
    // The mailbox is given the running flag along with the block.
    return shared_.mailbox.post(block, shared_.running);
}

bool OlderBackend::postAndWait(const CommandBlock& block) {
    if (!post(block)) return false;
    // The wait polls every 2 ms. It allows one second past the reply timeout and ends early when
    // the session stops or the backend closes.
    const auto deadline = platform::Deadline::after(platform::replyTimeout() + 1s);
    while (shared_.mailbox.pending() && shared_.running && !shared_.closing() &&
           !deadline.expired()) {
        std::this_thread::sleep_for(2ms);
    }
    // A block that is still pending when the wait ends (timeout, session gone) counts as failed.
    // Otherwise the result is whether the session thread served it.
    return !shared_.mailbox.pending() && shared_.mailbox.lastServed();
}

bool OlderBackend::refreshCameraList() {
    return postAndWait(CommandBlock::withWords(kCameraListCode, {}));
}

// As the server wants it: the camera list is asked for first, and the
// selection a moment after its answer.
SelectResult OlderBackend::select(const CameraListModel& list, int position) {
    // selectionFor gives no selection for a position it cannot map, and nothing is sent then.
    const auto selection = list.selectionFor(position);
    if (!selection) return SelectResult::NotInList;
    if (!refreshCameraList()) return SelectResult::Failed;
    shared_.sleepFor(kSelectPause);
    if (!postAndWait(CommandBlock::withWords(kCameraSelectCode, {selection->payload}))) {
        return SelectResult::Failed;
    }
    // A negative camera marks a view, which succeeds once the post is served. A camera succeeds
    // only if the session recorded its number from the select reply.
    const int camera = list.cameraAt(position);
    if (camera < 0) return SelectResult::Selected;  // a view
    return shared_.tables.selection().camera == camera ? SelectResult::Selected
                                                        : SelectResult::Failed;
}

CameraAbilities OlderBackend::abilities() const {
    const CameraSelectWords words = shared_.tables.selection();
    // A negative preset count is reported as 0.
    return {words.camera, words.ptzFlag != 0, words.capabilityWord,
            std::max(0, words.presetCount), words.audioWord != 0};
}

PtzResult OlderBackend::cameraCommand(int code, int parameter, int speed, bool askFirst) {
    const CameraSelectWords selection = shared_.tables.selection();
    ControlConnection* connection = control();
    // Busy until start() has made the control connection.
    if (!connection) return PtzResult::Busy;
    return connection->cameraCommand(code, parameter, selection.camera, selection.ptzFlag != 0,
                                     speed, askFirst);
}

PtzResult OlderBackend::domeAction(ptz::DomeAction action, int speed, bool askFirst) {
    return cameraCommand(olderGenerationCameraCode(action), 0, speed, askFirst);
}

PtzResult OlderBackend::goPreset(int presetNumber, int speed, bool askFirst) {
    // Presets 1 to 16 have their own codes. Higher ones go through the preset-list code with a
    // zero-based parameter at the fixed list speed, so preset 20 sends parameter 19 and the
    // caller's speed is ignored.
    if (presetNumber <= 16) {
        return cameraCommand(olderGenerationPresetCode(presetNumber), 0, speed, askFirst);
    }
    return cameraCommand(kPresetListCameraCode, presetNumber - 1, kPresetListSpeed, askFirst);
}

bool OlderBackend::forceOutput(int module, int output, bool askFirst) {
    ControlConnection* connection = control();
    // False when no control connection has been made yet.
    return connection && connection->forceOutput(module, output, askFirst);
}

bool OlderBackend::imageCommand(const ImageCommand& command) {
    switch (command.kind) {
        case ImageCommand::Kind::Size:
            // The large size is asked for at low quality first.
            if (command.size == ImageSizeChoice::Large && !post(qualityBlock(QualityChoice::Low))) {
                return false;
            }
            return post(CommandBlock::withWords(kImageSizeCode, {sizeIndex(command.size)}));
        case ImageCommand::Kind::Quality: return post(qualityBlock(command.quality));
        case ImageCommand::Kind::Rotation:
            return post(CommandBlock::withWords(kRotationCode, {command.rotated ? 1 : 0}));
        case ImageCommand::Kind::Monitoring:
            return post(CommandBlock::withWords(monitoringCode(command.monitoring), {}));
    }
    // Reached only for a kind outside the enum.
    return false;
}

void OlderBackend::setCameraStatusPage(bool shown) {
    // The session reads statusPage on each pass. The request posted here gives an answer at once,
    // and the session itself repeats it every second after that.
    shared_.statusPage = shown ? 1 : 0;
    if (shown) (void)post(CommandBlock::withWords(kCameraStatusCode, {}));
}

// The dome keep-alive and the I/O polls, until a request fails.
void OlderBackend::controlPass(const IoPage& page) {
    // Once a poll has failed, pollsFailed_ stays set and no later pass polls again.
    if (pollsFailed_) return;
    const CameraSelectWords selection = shared_.tables.selection();
    ControlPoll poll;
    poll.camera = selection.camera;
    poll.cameraHasPtz = selection.ptzFlag != 0;
    poll.ioMode = page.ioMode;
    poll.module = page.module;
    ControlConnection* connection = control();
    if (!connection) return;
    // The answers are compared before and after, so a changed dome answer reaches the observer
    // even when the poll result is not Answered.
    const ControlAnswers before = connection->answers();
    const ControlPollResult result = connection->poll(poll);
    pollsFailed_ = result == ControlPollResult::Failed;
    const ControlAnswers after = connection->answers();
    if (result == ControlPollResult::Answered || after.ptz != before.ptz) {
        shared_.observer.controlAnswersChanged(after);
    }
}

bool OlderBackend::controlConnectionEnded() {
    // False while no control connection exists.
    ControlConnection* connection = control();
    return connection && connection->ended();
}

// Made once by start() and kept until the backend goes; the lock guards
// only its making, never a request.
ControlConnection* OlderBackend::control() {
    std::lock_guard lock(controlMutex_);
    return control_.get();
}

void OlderBackend::interrupt() {
    // Called from the stop callback, and it can run while start() or close() is on another thread,
    // hence the lock.
    std::lock_guard lock(controlMutex_);
    if (control_) control_->interrupt();
}

// Every thread of the backend is joined before its descriptors go.
void OlderBackend::close() {
    // Joining first means the session thread has stopped using the shared state before the control
    // connection is closed. The joinable check lets the destructor call close() again after an
    // explicit close.
    if (sessionThread_.joinable()) sessionThread_.join();
    std::lock_guard lock(controlMutex_);
    if (control_) control_->close();
}

}  // namespace ambro::live
