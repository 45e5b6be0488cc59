/*
 * Runs the server panel's own reconnecting session and turns what it reports into calls of the
 * panel's handlers. Each observer report is queued onto this object's thread by onWindowThread
 * before any handler or field is touched. The reconnect timer is started by start only when the
 * reconnector is enabled; it polls the link so the back-off can make its next try. showState tells
 * the panel each reconnecting attempt number once. A camera list fills cameraNames and hands the
 * panel its children, and ioModulesChanged keeps the decoded input names.
 */
#include "workbench/ServerConnection.h"

namespace ambro::workbench {

ServerConnection::ServerConnection(live::LiveSessionSettings settings, Handlers handlers,
                                   bool reconnect, QObject* parent)
    : QObject(parent),
      handlers_(std::move(handlers)),
      text_(platform::ServerText::forEncodingOrDefault(settings.textEncoding)),
      link_(std::make_unique<live::ReconnectingLiveSession>(
          std::move(settings), static_cast<live::LiveSessionObserver&>(*this), reconnect)) {
    // The panel only lists cameras and views, so the session is told that no pictures are wanted.
    link_->setPicturesWanted(false);
    // A fresh session opens its own input monitor once it has listed.
    link_->setBeforeReplace([this](live::LiveSession&) { monitoring_ = false; });
    reconnectTimer_.setInterval(kReconnectPoll);
    // Each timeout polls the link and reads its state on the window's thread, so no server wait
    // happens here.
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { reconnectTick(); });
}

ServerConnection::~ServerConnection() {
    // The timer is stopped first so that no further poll reaches the link while it closes.
    reconnectTimer_.stop();
    link_->close();
}

void ServerConnection::start() {
    link_->start();
    // Without reconnecting, the state reaches the panel only through connectionStateChanged.
    if (link_->reconnector().enabled()) reconnectTimer_.start();
}

void ServerConnection::reconnectTick() {
    (void)link_->poll();
    // The poll's own result is dropped; the state read after it is what the panel hears of.
    showState(link_->state());
}

// The panel hears each new attempt once; the connection's own reports say
// when it is back.
void ServerConnection::showState(const platform::ConnectionState& state) {
    // For example, attempts reported as 1, 1, 2 call reconnecting(1) once, then reconnecting(2).
    // Any other phase resets toldAttempt_ to 0, so attempt 1 of a later outage is told again.
    if (state.phase != platform::ConnectionState::Phase::Reconnecting) {
        toldAttempt_ = 0;
        return;
    }
    if (state.attempt == toldAttempt_) return;
    toldAttempt_ = state.attempt;
    if (handlers_.reconnecting) handlers_.reconnecting(state.attempt);
}

void ServerConnection::connectionStateChanged(const platform::ConnectionState&) {
    // The state passed in is ignored; the link's own state is read once the call arrives.
    onWindowThread([this] { showState(link_->state()); });
}

void ServerConnection::connectFailed(live::LiveFailure failure, const std::string&) {
    onWindowThread([this, failure] {
        // Only the failure kind reaches the panel, as text; the detail string is dropped.
        if (handlers_.refused) handlers_.refused(live::liveFailureText(failure));
    });
}

void ServerConnection::disconnected(const std::string&, const std::string&) {
    onWindowThread([this] {
        if (handlers_.disconnected) handlers_.disconnected();
    });
}

void ServerConnection::sessionReady(live::Generation) {
    onWindowThread([this] {
        live::LiveSession& session = link_->session();
        // With listOnRequest set, a camera-list refresh is queued on the session with later
        // instead of being called here.
        if (session.traits().listOnRequest) {
            session.later([](live::LiveSession& s) { (void)s.refreshCameraList(); });
        }
    });
}

void ServerConnection::cameraListChanged(const live::CameraCatalogue& catalogue) {
    onWindowThread([this, catalogue] { onCatalogue(catalogue); });
}

// The first list names the cameras and views; an older server then polls
// its inputs instead of sending pictures.
void ServerConnection::onCatalogue(const live::CameraCatalogue& catalogue) {
    std::vector<ServerChild> children;
    cameraNames_.clear();
    const live::CameraListModel& list = catalogue.cameras;
    for (int position = 0; position < list.size(); ++position) {
        const live::CameraListEntry& entry = list.entry(position);
        const std::string name = text_.decode(entry.name);
        if (entry.view) {
            // Children carry one-based numbers: a view of kind value 2 becomes number 3, and
            // camera 0 becomes number 1.
            children.push_back({name, true, static_cast<int>(*entry.view) + 1});
        } else {
            children.push_back({name, false, entry.camera + 1});
            // Camera names are stored at their zero-based camera number, so cameraNames()[0] names
            // camera number 1.
            cameraNames_.resize(static_cast<std::size_t>(entry.camera) + 1);
            cameraNames_[static_cast<std::size_t>(entry.camera)] = name;
        }
    }
    // monitoring_ stops a second list from opening the monitor again on the same session; the
    // before-replace hook clears it for a fresh one.
    if (!monitoring_ && catalogue.generation == live::Generation::Older) {
        link_->session().setInputMonitor(true);
        monitoring_ = true;
    }
    if (handlers_.connected) handlers_.connected(std::move(children));
}

void ServerConnection::ioModulesChanged(const std::vector<live::IoModule>& modules) {
    std::vector<std::vector<std::string>> names;
    for (const live::IoModule& module : modules) {
        auto& shown = names.emplace_back();
        for (const std::string& name : module.inputNames) shown.push_back(text_.decode(name));
    }
    // Names are decoded on the reporting thread and moved into the queued call, so inputNames_ is
    // only written on the window's thread.
    onWindowThread([this, names = std::move(names)] { inputNames_ = names; });
}

void ServerConnection::alarmRaised(const live::AlarmInputs& alarm) {
    onWindowThread([this, alarm] {
        if (handlers_.alarm) handlers_.alarm(alarm);
    });
}

}  // namespace ambro::workbench
