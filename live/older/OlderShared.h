#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "live/model/CellSelection.h"
#include "live/older/CommandMailbox.h"
#include "live/older/FrameRing.h"
#include "live/LiveSessionObserver.h"
#include "live/LiveTables.h"

namespace ambro::live {

// The state an older-generation session's threads share: the session
// thread writes it, the display tick and the control thread read it. Flags
// are atomics; the tables have their own lock. The session's stop token ends
// every loop and cuts every sleep short.
class OlderShared {
public:
    OlderShared(LiveSessionObserver& observer, std::stop_token stop)
        : observer(observer), stop(std::move(stop)) {}

    LiveSessionObserver& observer;
    const std::stop_token stop;
    CommandMailbox mailbox;
    FrameRing ring;
    LiveTables tables;
    // The window's highlighted cell, updated for every video header; none
    // for tools without a view.
    std::atomic<CellSelection*> cells{nullptr};

    // Set once the session thread has finished its log-in and may serve.
    std::atomic<bool> running{false};
    // The camera-status page: 0 off, 1 requested, 2 shown.
    std::atomic<int> statusPage{0};
    // Set while the input monitor is open: alarm polls replace the stream.
    std::atomic<bool> ioMonitoring{false};
    // Set when a stream's first audio block has come.
    std::atomic<bool> audioArrived{false};
    // Counts stream starts: the display restarts its pacing for each.
    std::atomic<std::uint32_t> streamStarts{0};
    // The picture size of an older-generation stream, width << 16 | height,
    // and a count of the times the picture buffers must be set up afresh.
    std::atomic<std::uint32_t> pictureSize{0};
    std::atomic<std::uint32_t> pictureSetUps{0};
    std::atomic<bool> rotated{false};

    // The cameras and views of the camera list reply, as the selector lists them.
    CameraCatalogue catalogue() const {
        CameraCatalogue catalogue;
        catalogue.generation = Generation::Older;
        catalogue.serverVersion = tables.serverVersion();
        catalogue.viewWord = tables.viewWord();
        catalogue.cameras = CameraListModel::fromCameraTable(
            tables.cameraTable(), catalogue.serverVersion, catalogue.viewWord);
        return catalogue;
    }

    void setPictureSize(int width, int height) {
        pictureSize = static_cast<std::uint32_t>(width) << 16 | static_cast<std::uint32_t>(height);
        ++pictureSetUps;
    }

    // Set when the user closes the session: nothing is reported any more.
    bool closing() const { return stop.stop_requested(); }

    // Sleeps that a close cuts short: false when the session is closing.
    bool sleepFor(std::chrono::milliseconds duration) {
        std::unique_lock lock(sleepMutex_);
        return !wake_.wait_for(lock, stop, duration, [] { return false; });
    }

private:
    std::mutex sleepMutex_;
    std::condition_variable_any wake_;
};

}  // namespace ambro::live
