#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "live/ControlWorker.h"
#include "live/LiveBackend.h"
#include "live/LiveDisplay.h"
#include "live/model/CameraListModel.h"
#include "live/model/LiveKeys.h"
#include "net/LiveConnection.h"

namespace ambro::live {

// One live session with a server of either generation, without widgets:
// the connect thread, the backend of the generation that answered, the
// control thread, the display and the keys. A window owns one, implements
// its observer and calls displayTick from its 33 ms timer.
//
// Each operation has one blocking form, which returns once the server has
// answered; `later` runs any of them on the control thread, so that the
// window never waits for the network. One stop source ends everything:
// close() sets it, its callbacks shut the sockets down, every loop of every
// thread looks at it, and every thread is joined.
class LiveSession {
public:
    LiveSession(LiveSessionSettings settings, LiveSessionObserver& observer);
    ~LiveSession();

    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Where the session keeps the window's highlighted cell up to date; set
    // before start().
    void setCellSelection(CellSelection* cells) { cells_ = cells; }
    // Starts connecting on the connect thread.
    void start();
    // Stops every thread and joins it; the observer hears nothing more.
    // Returns promptly even when the server is silent.
    void close();

    LiveState state() const { return state_.load(); }
    Generation generation() const;
    SessionTraits traits() const;

    // Runs `job` on the control thread, after the jobs posted before it.
    void later(std::function<void(LiveSession&)> job);

    // --- Blocking operations (false or a failure when not connected). ---
    // The camera list as the server has it now.
    [[nodiscard]] bool refreshCameraList();
    SelectResult select(const CameraListModel& list, int position);
    // The camera with this index (0-based), looked up in the list.
    SelectResult selectCamera(int camera);
    // A dome action or preset (1 to 64) of the current camera. With
    // `askFirst` a dome that has not answered the control thread's poll yet
    // is asked once first (for tools); the window leaves it out.
    PtzResult domeAction(ptz::DomeAction action, int speed, bool askFirst = true);
    PtzResult goPreset(int presetNumber, int speed, bool askFirst = true);
    [[nodiscard]] bool forceOutput(int module, int output, bool askFirst = true);
    [[nodiscard]] bool imageCommand(const ImageCommand& command);

    // --- State the window's side sets; it takes effect at once. ---
    // Held: repeated by the control thread every 250 ms; none to release.
    void setHeldAction(std::optional<ptz::DomeAction> action, int speed);
    void setCameraStatusPage(bool shown);
    void setIoPage(IoPage page);
    void setInputMonitor(bool open);
    void requestSnapshot() { display_.requestSnapshot(); }
    // A window that is not seen: the session stays connected but decodes
    // nothing on its own threads until it is wanted again.
    void setPicturesWanted(bool wanted) { display_.slot().setWanted(wanted); }
    LiveKeys& keys() { return keys_; }

    // --- Pictures, on the window's thread. ---
    [[nodiscard]] bool displayTick(bool paced = true);
    std::unique_lock<std::recursive_timed_mutex> lockPaint(std::chrono::milliseconds wait) {
        return display_.lockPaint(wait);
    }
    PictureView picture() const { return display_.picture(); }

    // --- What is known of the server. ---
    CameraCatalogue catalogue() const;
    std::vector<IoModule> ioModules() const;
    CameraAbilities abilities() const;
    CameraStatusTable cameraStatus() const;
    bool statusRecordReceived(int camera) const;

private:
    void runConnect();
    void fail(LiveState state, LiveFailure failure, const std::string& detail);
    void controlPass();
    LiveBackend* backend() const { return backendView_.load(); }

    const LiveSessionSettings settings_;
    LiveSessionObserver& observer_;
    std::stop_source stop_;
    LiveDisplay display_;
    LiveKeys keys_;
    CellSelection* cells_ = nullptr;
    net::LiveConnection connection_;
    std::stop_callback<std::function<void()>> onStop_;
    std::atomic<LiveState> state_{LiveState::Connecting};

    // Made by the connect thread; other threads see it through the view.
    std::unique_ptr<LiveBackend> backend_;
    std::atomic<LiveBackend*> backendView_{nullptr};

    // The window's state the control thread works by.
    std::mutex controlMutex_;
    std::optional<ptz::DomeAction> heldAction_;
    int heldSpeed_ = 1;
    IoPage ioPage_;
    bool controlLost_ = false;  // control thread only

    ControlWorker worker_;
    std::jthread connectThread_;
};

}  // namespace ambro::live
