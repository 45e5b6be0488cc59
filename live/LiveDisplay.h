#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "live/LiveSessionObserver.h"
#include "media/LatestPicture.h"
#include "media/SnapshotWriter.h"

namespace ambro::live {

// The picture side of a live session, run by the display tick on one thread
// (the window's, every 33 ms): the newest picture of the session's
// latest-picture slot becomes the shown picture, a requested snapshot of it
// is written, and the observer is told, all under "PaintMutex".
class LiveDisplay {
public:
    // "PaintMutex" is tried this long by the tick; the picture waits in the
    // slot for the next tick when it is busy.
    static constexpr std::chrono::milliseconds kPaintTry{3};

    LiveDisplay(LiveSessionObserver& observer, std::filesystem::path snapshotFolder);

    // Where the session's decoding puts its pictures.
    media::LatestPicture& slot() { return slot_; }

    // One tick: true when a new picture was handed over.
    [[nodiscard]] bool tick();

    void requestSnapshot() { snapshotRequested_ = true; }

    // "PaintMutex" (re-entrant): the shown picture changes only while the
    // tick holds it, and the window holds it while it draws.
    std::unique_lock<std::recursive_timed_mutex> lockPaint(std::chrono::milliseconds wait);
    // The picture last shown; read it only while holding the paint lock.
    PictureView picture() const;

private:
    void saveSnapshot();

    LiveSessionObserver& observer_;
    media::SnapshotWriter snapshots_;
    media::LatestPicture slot_;
    std::recursive_timed_mutex paintMutex_;  // "PaintMutex"
    media::Picture shown_;                   // guarded by "PaintMutex"
    std::atomic<bool> snapshotRequested_{false};
};

}  // namespace ambro::live
