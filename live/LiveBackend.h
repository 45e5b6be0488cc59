#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "live/LiveResults.h"
#include "live/LiveSessionObserver.h"
#include "live/model/CellSelection.h"
#include "live/model/SessionCommand.h"
#include "media/LatestPicture.h"
#include "net/LiveConnection.h"
#include "ptz/PtzProtocol.h"

namespace ambro::live {

struct LiveSessionSettings {
    net::SessionEndpoint endpoint;
    std::string userName;
    std::string password;
    // Absolute: where snapshots are written.
    std::filesystem::path snapshotFolder;
    // Where the dome description files are.
    std::string ptzDirectory;
    // The encoding of the server's names; empty for the default.
    std::string textEncoding = {};
};

// The states a window shows while connecting: the system's numbers.
enum class LiveState : int {
    Connecting = 0,
    OlderGenerationStarted = 1,
    CurrentGenerationConnected = 2,
    Failed = 3,
    TooManyUsers = 11,
    Rejected = 100,
};

// What the session core lends a backend for its life.
struct BackendContext {
    const LiveSessionSettings& settings;
    // The connection the handshake was made on.
    net::LiveConnection& connection;
    LiveSessionObserver& observer;
    // Where decoded pictures go for the display tick.
    media::LatestPicture& pictures;
    // The session's one stop: set by close(), it ends every loop.
    std::stop_token stop;
    std::atomic<LiveState>& state;
    // The window's highlighted cell; none for tools.
    CellSelection* cells = nullptr;
};

// What the control thread's pass needs to know of the window.
struct IoPage {
    bool ioMode = false;  // the I/O pages are shown
    int module = 0;       // the selected I/O module, 1 to 8, 0 for none
};

// One server generation's side of a live session, behind which its wire
// protocol, threads and pictures live. The session core talks to a server
// only through this table; each generation's folder implements it.
//
// Every operation blocks until the server has answered (or the session's
// stop token is set); the core runs them off the window's thread.
class LiveBackend {
public:
    virtual ~LiveBackend() = default;

    virtual Generation generation() const = 0;
    virtual SessionTraits traits() const = 0;

    // Starts what runs beside the session once the handshake is done; it
    // reports sessionReady (or why it could not start) to the observer.
    // `startControl` starts the core's control thread when the backend is
    // ready for it.
    virtual void start(std::function<void()> startControl) = 0;

    // The cameras and views as the selector offers them; the older
    // generation asks the server again.
    [[nodiscard]] virtual bool refreshCameraList() = 0;
    virtual CameraCatalogue catalogue() const = 0;
    virtual SelectResult select(const CameraListModel& list, int position) = 0;
    virtual CameraAbilities abilities() const = 0;
    virtual std::vector<IoModule> ioModules() const = 0;
    virtual CameraStatusTable cameraStatus() const { return {}; }
    virtual bool statusRecordReceived(int /*camera*/) const { return false; }

    // A dome action or preset of the current camera. With `askFirst` a dome
    // that has not answered yet is asked once first (for tools that do not
    // wait for the control thread's poll).
    virtual PtzResult domeAction(ptz::DomeAction action, int speed, bool askFirst) = 0;
    virtual PtzResult goPreset(int presetNumber, int speed, bool askFirst) = 0;
    [[nodiscard]] virtual bool forceOutput(int module, int output, bool askFirst) = 0;
    // An image command of the toolbar in the backend's wire form; false when
    // it was not sent (or the generation has no such command).
    [[nodiscard]] virtual bool imageCommand(const ImageCommand& command) = 0;
    virtual void setCameraStatusPage(bool /*shown*/) {}
    virtual void setInputMonitor(bool /*open*/) {}

    // The control thread's pass: keep-alives and polls.
    virtual void controlPass(const IoPage& /*page*/) {}
    // Whether the connection the requests go on (not the picture stream) has
    // been closed by the server or the network; asked after each pass, as it
    // may sit idle for long and a request is the first to notice otherwise.
    virtual bool controlConnectionEnded() { return false; }
    // The display tick: decodes and paces what the backend does not decode
    // on a thread of its own into the session's latest-picture slot; true
    // when a picture was published. Unpaced, every waiting frame is decoded.
    virtual bool producePictures(bool /*paced*/) { return false; }

    // Wakes every thread of the backend blocked on the network (the
    // session's stop token is set); then the core joins its threads and
    // calls close(), which closes the descriptors.
    virtual void interrupt() = 0;
    virtual void close() = 0;
};

}  // namespace ambro::live
