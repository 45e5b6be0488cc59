#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "export/ExportManifest.h"
#include "export/GapTracker.h"
#include "playback/PlaybackSession.h"
#include "playback/RecordingRange.h"
#include "playback/export/PictureFile.h"

namespace ambro::exports {

// What one camera's part of an export is given.
struct CameraExportRequest {
    playback::PlaybackSettings session;
    int camera = 0;        // 1..32
    std::int64_t fromMs = 0;  // the range [from, to), ms since 1601, recorder's clock
    std::int64_t toMs = 0;
    std::filesystem::path file;
    std::string codec = "mpeg4";
    std::string watermark;  // burned into every picture when not empty
    // A dropped connection is made again for this long an outage, and the
    // file goes on after its last picture; none: a drop ends the camera.
    std::optional<std::chrono::seconds> reconnectFor;
};

// One camera's video file of a time range, over its own playback session:
// the recorded files that hold the range, played one after the other as
// fast as the server answers, each picture written at its recording time.
// Runs on the calling thread; its progress may be read from any thread.
class CameraExport : public playback::PlaybackObserver {
public:
    // A stop asked of `cancel` ends it, leaving nothing ("interrupted").
    CameraExport(CameraExportRequest request, std::stop_token cancel);

    // The whole export; true when the file is complete under its name.
    // Otherwise nothing is left of it and failure() says why.
    bool run();

    const CameraExportRequest& request() const { return request_; }
    const std::string& failure() const { return failure_; }
    // Whether the failure was that a file could not be written.
    bool writeFailed() const { return writeFailed_; }
    // Once run: what the manifest tells of the file (without size and hash).
    ExportedFile described() const;
    int serverVersion() const { return serverVersion_; }

    // Progress, from any thread.
    int pictures() const { return pictures_.load(); }
    std::int64_t reachedMs() const { return reachedMs_.load(); }
    bool finished() const { return finished_.load(); }
    // Sessions made again after a drop.
    int reconnections() const { return reconnections_.load(); }

private:
    void pictureDecoded(const std::uint8_t* pixels, int width, int height, int frame,
                        const std::optional<platform::DateTime>& recordedAt) override;

    bool exportRange(std::unique_ptr<playback::PlaybackSession>& session);
    bool rideOut(std::unique_ptr<playback::PlaybackSession>& session);
    std::int64_t resumeMs() const;
    std::optional<std::vector<playback::RangeFile>> planFiles(playback::PlaybackSession& session);
    bool exportFile(playback::PlaybackSession& session, const playback::RangeFile& file);
    bool playUntilDone(playback::PlaybackSession& session);
    void beginFile(const playback::FileInformation& information);
    bool fileDone() const;
    bool fail(std::string why);

    const CameraExportRequest request_;
    const std::stop_token cancel_;
    std::string cameraName_;
    int serverVersion_ = 0;
    std::string failure_;
    bool writeFailed_ = false;

    mutable std::mutex mutex_;  // guards what the picture thread touches
    std::condition_variable fileKnown_;
    bool begun_ = false;
    bool fileDone_ = false;
    playback::FileInformation information_;
    std::int64_t intervalMs_ = 40;
    PictureFile file_;
    GapTracker gaps_;
    std::vector<std::uint8_t> marked_;

    std::atomic<int> pictures_{0};
    std::atomic<std::int64_t> reachedMs_{0};
    std::atomic<bool> finished_{false};
    std::atomic<int> reconnections_{0};
};

}  // namespace ambro::exports
