#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "playback/FramePlan.h"
#include "playback/FrameSink.h"
#include "playback/RecordedPictureDecoder.h"
#include "media/LatestPicture.h"
#include "playback/PlaybackObserver.h"
#include "media/SnapshotWriter.h"
#include "playback/SnapshotClock.h"

namespace ambro::playback {

// The picture thread of a playback session. The receiver hands it frames in
// wire order; it shows each at its recorded time (the file's frame interval
// from the moment playback (re)started), decodes it, writes a pending
// snapshot, publishes the picture to the slot and counts it.
//
// Frames wait in a short queue, so the receiver goes on reading replies
// while pictures wait for their time. A restart (play, seek) drops the
// frames still queued, which belong to the position left behind.
class PicturePath : public FrameSink {
public:
    using Clock = std::chrono::steady_clock;
    // Frames that can wait; the pacing keeps at most 48 outstanding.
    static constexpr std::size_t kQueueCapacity = 64;
    // Pictures of the groups stepped through that are kept for stepping back.
    static constexpr std::size_t kCachedPictures = 64;
    static constexpr std::size_t kCachedBytes = 96u << 20;
    // How long dropPlanned waits for the frame being handled.
    static constexpr std::chrono::milliseconds kSettleLimit{500};
    // A recording slower than this is shown at this pace.
    static constexpr std::chrono::microseconds kLongestInterval{1000000};

    struct Statistics {
        int pictures = 0;     // frames decoded into a picture
        int lateFrames = 0;   // frames that arrived after their time to be shown
    };

    PicturePath(PlaybackObserver& observer, std::filesystem::path snapshotFolder,
                SnapshotClock clock);
    ~PicturePath() override;

    PicturePath(const PicturePath&) = delete;
    PicturePath& operator=(const PicturePath&) = delete;

    // FrameSink, called by the receiver thread. Frames are dropped while the
    // path is halted.
    void pictureSizeAnnounced(std::uint32_t width, std::uint32_t height) override;
    void frameArrived(std::span<const std::uint8_t> payload,
                      const std::optional<platform::DateTime>& recordedAt) override;
    void frameRefused() override;

    // Drops queued frames, counts from `index` on, starts the clock afresh
    // and takes frames again.
    void restart(int index);
    // Drops queued frames and takes no more until the next restart.
    void halt();
    // Starts the clock afresh at the next frame (after a pause).
    void resetClock();
    // The recorded time between frames; 0 shows frames as they come.
    void setFrameInterval(std::chrono::microseconds interval);
    void requestSnapshot() { snapshotRequested_ = true; }
    void cancelSnapshot() { snapshotRequested_ = false; }
    // Saves a picture already shown (while paused no new one comes).
    void saveSnapshotOf(const media::Picture& picture);

    // Plans frames about to be asked for, in the order asked.
    void plan(std::span<const PlannedFrame> frames);
    // Drops queued frames; frames planned and still on their way are
    // dropped when they come. The decoder keeps its state; returns once the
    // frame being handled, if any, is done (bounded), so that
    // decodedPosition() is where the decoder stands.
    void dropPlanned();
    // Frames planned and not yet shown or decoded.
    int outstanding() const;
    // The last picture published, and the last frame the decoder took in.
    FramePosition shownPosition() const;
    FramePosition decodedPosition() const;
    // Takes the newest picture with its position, both of one moment.
    bool takeShown(media::Picture& picture, FramePosition& position);
    // Publishes a kept picture of the groups stepped through; false when
    // it is not kept.
    bool showCached(FramePosition position);

    int shownFrames() const { return shown_.load(); }
    media::LatestPicture& slot() { return slot_; }
    Statistics statistics() const;

    // Ends the picture thread and joins it; frames are dropped afterwards.
    void stop();

private:
    enum class Kind { Frame, Refused, Size };
    struct Item {
        Kind kind = Kind::Frame;
        std::vector<std::uint8_t> bytes;
        std::size_t length = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        Clock::time_point arrival;
        std::optional<platform::DateTime> recordedAt;
        bool planned = false;
        PlannedFrame plan;
    };
    struct CachedPicture {
        FramePosition position;
        media::Picture picture;
    };

    void enqueue(Kind kind, std::span<const std::uint8_t> payload, std::uint32_t width,
                 std::uint32_t height, const std::optional<platform::DateTime>& recordedAt = {});
    void dropFramesLocked();
    void run();
    bool next(Item& item, std::uint64_t& generation);
    void finished();
    void runPlanned(Item& item, std::uint64_t generation);
    bool waitForTurn(const Item& item, std::uint64_t generation, int index, std::uint32_t file);
    bool current(std::uint64_t generation);
    bool countShown(std::uint64_t generation, bool decoded, int& shown);
    void publish(media::Picture& picture, FramePosition position);
    void keep(FramePosition position);
    void saveSnapshot(const media::Picture& picture);

    PlaybackObserver& observer_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Item, kQueueCapacity> queue_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool stopping_ = false;
    bool accepting_ = false;
    // The picture thread holds a frame taken from the queue.
    bool processing_ = false;
    std::uint64_t generation_ = 0;
    bool anchored_ = false;
    Clock::time_point anchorTime_;
    int anchorIndex_ = 0;
    std::uint32_t anchorFile_ = 0;
    Clock::time_point lastDue_;
    Statistics statistics_;
    std::deque<PlannedFrame> plan_;
    // The first entries of the plan that belong to a position left behind.
    std::size_t stale_ = 0;
    FramePosition decoded_;
    // Stepped-through pictures, under a lock of their own: copying one into
    // the cache must not hold up the receiver, which needs `mutex_`.
    mutable std::mutex cacheMutex_;
    std::deque<CachedPicture> cache_;
    std::size_t cacheBytes_ = 0;

    // The published picture's position, set with it.
    mutable std::mutex shownMutex_;
    FramePosition shownPosition_;
    media::Picture cachedOut_;
    std::mutex snapshotMutex_;

    std::atomic<std::int64_t> intervalMicroseconds_{0};
    std::atomic<int> shown_{0};
    std::atomic<bool> snapshotRequested_{false};

    // The picture thread's own.
    RecordedPictureDecoder decoder_;
    media::SnapshotWriter snapshots_;
    SnapshotClock clock_;
    media::Picture picture_;

    media::LatestPicture slot_;
    std::thread thread_;
};

}  // namespace ambro::playback
