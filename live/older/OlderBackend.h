#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "live/LiveBackend.h"
#include "live/older/ControlConnection.h"
#include "live/older/OlderGenerationSession.h"
#include "live/older/OlderPictures.h"
#include "live/older/OlderShared.h"

namespace ambro::live {

// An older-generation server: the session thread on the handshake's command
// socket (log-in, mailbox, stream into the frame ring, alarm polls), the
// byte-coded control connection (dome keep-alive, I/O polls, dome commands,
// outputs) and the pictures decoded from the frame ring.
class OlderBackend : public LiveBackend {
public:
    // The camera selection waits this long after asking for the camera list.
    static constexpr std::chrono::milliseconds kSelectPause{200};
    // User name and password are cut to this field size, terminator included.
    static constexpr std::size_t kTextField = 64;

    explicit OlderBackend(const BackendContext& context);
    ~OlderBackend() override;

    Generation generation() const override { return Generation::Older; }
    SessionTraits traits() const override;
    void start(std::function<void()> startControl) override;

    [[nodiscard]] bool refreshCameraList() override;
    CameraCatalogue catalogue() const override { return shared_.catalogue(); }
    SelectResult select(const CameraListModel& list, int position) override;
    CameraAbilities abilities() const override;
    std::vector<IoModule> ioModules() const override { return shared_.tables.modules(); }
    CameraStatusTable cameraStatus() const override { return shared_.tables.statusTable(); }

    PtzResult domeAction(ptz::DomeAction action, int speed, bool askFirst) override;
    PtzResult goPreset(int presetNumber, int speed, bool askFirst) override;
    [[nodiscard]] bool forceOutput(int module, int output, bool askFirst) override;
    [[nodiscard]] bool imageCommand(const ImageCommand& command) override;
    void setCameraStatusPage(bool shown) override;
    void setInputMonitor(bool open) override { shared_.ioMonitoring = open; }

    void controlPass(const IoPage& page) override;
    bool controlConnectionEnded() override;
    bool producePictures(bool paced) override { return pictures_.produce(paced); }

    void interrupt() override;
    void close() override;

private:
    void fail(const std::string& detail, LiveFailure failure = LiveFailure::ConnectedFailed);
    ControlConnection* control();
    PtzResult cameraCommand(int code, int parameter, int speed, bool askFirst);
    [[nodiscard]] bool post(const CommandBlock& block);
    // Posts and waits until the session thread has served the block.
    [[nodiscard]] bool postAndWait(const CommandBlock& block);

    const LiveSessionSettings& settings_;
    net::LiveConnection& connection_;
    std::atomic<LiveState>& state_;
    OlderShared shared_;
    OlderPictures pictures_;
    std::mutex controlMutex_;
    std::unique_ptr<ControlConnection> control_;
    std::unique_ptr<OlderGenerationSession> session_;
    bool pollsFailed_ = false;  // control thread only
    std::jthread sessionThread_;
    std::stop_callback<std::function<void()>> onStop_;
};

}  // namespace ambro::live
