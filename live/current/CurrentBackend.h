#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

#include "live/LiveBackend.h"
#include "live/current/CurrentGenerationSession.h"
#include "platform/TcpSocket.h"

namespace ambro::live {

// A current-generation server: the framed protocol's handshake, its video
// and auxiliary readers (which decode pictures into the latest-picture
// slot), the camera choice, dome commands and output pulses.
class CurrentBackend : public LiveBackend, private CurrentGenerationSession::Listener {
public:
    // `runLater` runs a job on the session's control thread.
    CurrentBackend(const BackendContext& context, std::function<void(std::function<void()>)> runLater);
    ~CurrentBackend() override;

    // The handshake, which every live session starts with: an older server
    // answers it with its greeting (OlderGeneration).
    net::ConnectOutcome connect() { return session_.connect(); }

    Generation generation() const override { return Generation::Current; }
    SessionTraits traits() const override { return {}; }
    void start(std::function<void()> startControl) override;

    [[nodiscard]] bool refreshCameraList() override { return true; }
    CameraCatalogue catalogue() const override;
    SelectResult select(const CameraListModel& list, int position) override;
    CameraAbilities abilities() const override;
    std::vector<IoModule> ioModules() const override;
    bool statusRecordReceived(int camera) const override;

    PtzResult domeAction(ptz::DomeAction action, int speed, bool askFirst) override;
    PtzResult goPreset(int presetNumber, int speed, bool askFirst) override;
    [[nodiscard]] bool forceOutput(int module, int output, bool askFirst) override;
    // The image toolbar's commands have no counterpart in this protocol.
    [[nodiscard]] bool imageCommand(const ImageCommand&) override { return false; }

    bool controlConnectionEnded() override {
        return platform::connectionEnded(connection_.commandSocket().load());
    }

    void interrupt() override { session_.interrupt(); }
    void close() override { session_.close(); }

private:
    // CurrentGenerationSession::Listener, from the readers.
    void pictureSizeChanged(int width, int height) override;
    void pictureDecoded(const PictureView& picture) override;
    void videoLost() override;
    void unsupportedImageSize(int code) override;
    void disconnected() override;
    void videoStopped() override;
    void ptzChanged(bool present, std::uint8_t capabilities, int presetCount) override;

    net::LiveConnection& connection_;
    LiveSessionObserver& observer_;
    std::stop_token stop_;
    std::atomic<LiveState>& state_;
    std::function<void(std::function<void()>)> runLater_;
    CurrentGenerationSession session_;
    std::atomic<bool> ptz_{false};
    std::atomic<std::uint32_t> capabilities_{0};
    std::atomic<int> presets_{0};
    std::atomic<bool> modulesPresent_{false};
    std::stop_callback<std::function<void()>> onStop_;
};

}  // namespace ambro::live
