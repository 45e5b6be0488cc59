/*
 * The session core owns the settings, the connection, the display and the control worker. start()
 * runs the handshake on its own thread. On success, it stores the backend and starts it, and the
 * backend later starts the worker, which runs controlPass() every pass. Each public operation
 * forwards to the backend when there is one and returns a default result otherwise. close()
 * requests the one stop, which clears the keys and interrupts the connection, then tears down in a
 * fixed order.
 */
#include "live/LiveSession.h"

#include "live/LiveBackends.h"

namespace ambro::live {

namespace {

std::string describe(net::ConnectOutcome outcome) {
    switch (outcome) {
        case net::ConnectOutcome::LoginRefused:
            return "the server refused the user name or password";
        case net::ConnectOutcome::TimedOut:
            // The figure is platform::replyTimeout() in milliseconds.
            return "the server did not answer in time (timed out after " +
                   std::to_string(platform::replyTimeout().count()) + " ms)";
        case net::ConnectOutcome::ConnectFailed: return "the server cannot be reached";
        default: return "the connection broke during the log-in";
    }
}

}  // namespace

LiveSession::LiveSession(LiveSessionSettings settings, LiveSessionObserver& observer)
    : settings_(std::move(settings)),
      observer_(observer),
      display_(observer_, settings_.snapshotFolder),
      connection_(settings_.endpoint, settings_.userName, settings_.password),
      onStop_(stop_.get_token(), [this] {
          keys_.clear();
          connection_.interrupt();
      }) {}

LiveSession::~LiveSession() { close(); }

void LiveSession::start() {
    // Only one connect thread is ever started, and none after close().
    if (connectThread_.joinable() || stop_.stop_requested()) return;
    connectThread_ = std::jthread([this] { runConnect(); });
}

// The stop wakes every thread blocked on the network (the callbacks shut
// the sockets down); then every thread is joined and only then are the
// descriptors closed, so that no number is reused under a running reader.
void LiveSession::close() {
    // request_stop() returns false once a stop was already requested, so the destructor's call
    // after an explicit close() does nothing.
    if (!stop_.request_stop()) return;
    // Joining the connect thread first means backend_ is no longer being assigned while it is read
    // below.
    if (connectThread_.joinable()) connectThread_.join();
    // The worker is stopped before backend->close(), so no job or pass touches a closed backend.
    worker_.stop();
    if (LiveBackend* backend = this->backend()) backend->close();
    connection_.closeSockets();
}

void LiveSession::runConnect() {
    const BackendContext context{settings_, connection_, observer_, display_.slot(),
                                 stop_.get_token(), state_, cells_};
    // Jobs the backend posts here run on the worker thread once it starts; jobs posted before that
    // wait in the queue.
    OpenedBackend opened =
        openBackend(context, [this](std::function<void()> job) { worker_.post(std::move(job)); });
    // If close() came during the handshake, the outcome is dropped without reporting a failure.
    if (stop_.stop_requested()) return;
    if (!opened.backend) {
        // Too many users gets its own state, 11, and no detail text. Other failures get state 3
        // and the text from describe().
        if (opened.outcome == net::ConnectOutcome::TooManyUsers) {
            return fail(LiveState::TooManyUsers, LiveFailure::TooManyUsers, "");
        }
        const LiveFailure failure = opened.outcome == net::ConnectOutcome::LoginRefused
                                        ? LiveFailure::LoginRefused
                                        : LiveFailure::ConnectedFailed;
        return fail(LiveState::Failed, failure, describe(opened.outcome));
    }
    backend_ = std::move(opened.backend);
    backendView_ = backend_.get();
    // The worker starts only when the backend calls this, and it stops with the session's stop
    // token.
    backend_->start([this] { worker_.start(stop_.get_token(), [this] { controlPass(); }); });
}

void LiveSession::fail(LiveState state, LiveFailure failure, const std::string& detail) {
    state_ = state;
    // Failures that arrive after close() has begun are not reported.
    if (!stop_.stop_requested()) observer_.connectFailed(failure, detail);
}

Generation LiveSession::generation() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->generation() : Generation::Unknown;
}

SessionTraits LiveSession::traits() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->traits() : SessionTraits{};
}

// The control thread's pass: the backend's keep-alives and polls, then the
// buttons and keys held down.
void LiveSession::controlPass() {
    LiveBackend* backend = this->backend();
    if (!backend) return;
    std::optional<ptz::DomeAction> held;
    int speed = 1;
    IoPage page;
    {
        // Copies the shared state under the lock, so the network calls below run without holding
        // it and setHeldAction() never waits on them.
        std::lock_guard lock(controlMutex_);
        held = heldAction_;
        speed = heldSpeed_;
        page = ioPage_;
    }
    backend->controlPass(page);
    // controlLost_ makes the observer hear of a lost control connection once.
    if (!controlLost_ && !stop_.stop_requested() && backend->controlConnectionEnded()) {
        controlLost_ = true;
        observer_.controlLost();
    }
    // A held button is sent again on every pass, that is every 250 ms while it is held.
    if (held) (void)backend->domeAction(*held, speed, false);
    // A key command is taken from the queue, so it is sent once.
    if (const auto key = keys_.takeKeyCommand()) (void)backend->domeAction(*key, speed, false);
}

void LiveSession::later(std::function<void(LiveSession&)> job) {
    // The job runs on the worker thread with this session. It is dropped if the worker was already
    // stopped.
    worker_.post([this, job = std::move(job)] { job(*this); });
}

bool LiveSession::refreshCameraList() {
    LiveBackend* backend = this->backend();
    return backend && backend->refreshCameraList();
}

SelectResult LiveSession::select(const CameraListModel& list, int position) {
    LiveBackend* backend = this->backend();
    return backend ? backend->select(list, position) : SelectResult::Failed;
}

SelectResult LiveSession::selectCamera(int camera) {
    // Refreshes first, so a camera missing from the new list gives NotInList rather than a stale
    // position.
    if (!refreshCameraList()) return SelectResult::Failed;
    const CameraListModel list = catalogue().cameras;
    const auto position = list.positionOfCamera(camera);
    if (!position) return SelectResult::NotInList;
    return select(list, *position);
}

PtzResult LiveSession::domeAction(ptz::DomeAction action, int speed, bool askFirst) {
    LiveBackend* backend = this->backend();
    return backend ? backend->domeAction(action, speed, askFirst) : PtzResult::NoCamera;
}

PtzResult LiveSession::goPreset(int presetNumber, int speed, bool askFirst) {
    // Checked before the backend is asked: for example, preset 0 gives Unsupported even with no
    // camera selected.
    if (presetNumber < 1 || presetNumber > kLastListedPreset) return PtzResult::Unsupported;
    LiveBackend* backend = this->backend();
    return backend ? backend->goPreset(presetNumber, speed, askFirst) : PtzResult::NoCamera;
}

bool LiveSession::forceOutput(int module, int output, bool askFirst) {
    LiveBackend* backend = this->backend();
    return backend && backend->forceOutput(module, output, askFirst);
}

bool LiveSession::imageCommand(const ImageCommand& command) {
    LiveBackend* backend = this->backend();
    return backend && backend->imageCommand(command);
}

void LiveSession::setHeldAction(std::optional<ptz::DomeAction> action, int speed) {
    std::lock_guard lock(controlMutex_);
    heldAction_ = action;
    heldSpeed_ = speed;
}

// The status page is asked for on the control thread: posting it may wait.
void LiveSession::setCameraStatusPage(bool shown) {
    later([shown](LiveSession& session) {
        if (LiveBackend* backend = session.backend()) backend->setCameraStatusPage(shown);
    });
}

void LiveSession::setIoPage(IoPage page) {
    std::lock_guard lock(controlMutex_);
    ioPage_ = page;
}

void LiveSession::setInputMonitor(bool open) {
    // Unlike the status page, this runs on the caller's thread.
    if (LiveBackend* backend = this->backend()) backend->setInputMonitor(open);
}

bool LiveSession::displayTick(bool paced) {
    // The backend's result is ignored; the return value only says whether the display took a new
    // picture from the slot.
    if (LiveBackend* backend = this->backend()) (void)backend->producePictures(paced);
    return display_.tick();
}

CameraCatalogue LiveSession::catalogue() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->catalogue() : CameraCatalogue{};
}

std::vector<IoModule> LiveSession::ioModules() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->ioModules() : std::vector<IoModule>{};
}

CameraAbilities LiveSession::abilities() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->abilities() : CameraAbilities{};
}

CameraStatusTable LiveSession::cameraStatus() const {
    const LiveBackend* backend = this->backend();
    return backend ? backend->cameraStatus() : CameraStatusTable{};
}

bool LiveSession::statusRecordReceived(int camera) const {
    const LiveBackend* backend = this->backend();
    return backend && backend->statusRecordReceived(camera);
}

}  // namespace ambro::live
