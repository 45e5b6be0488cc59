/*
 * Carries coded frames from the receiver thread to a picture thread that decodes, paces and
 * publishes them. The FrameSink calls copy each item into a fixed ring buffer under mutex_, and
 * each frame takes the front entry of plan_ when there is one. run() takes the items one at a time
 * with next() and ends each with finished(). A generation counter, raised whenever queued frames
 * are dropped, lets every stage discard work begun for a position that has been left, while stale_
 * counts the plan entries whose frames must be thrown away on arrival. Decoded pictures go to the
 * observer and to a slot read by takeShown, and stepped pictures also go to a small cache that
 * showCached can publish again.
 */
#include "playback/PicturePath.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "media/FrameDecoder.h"
#include "media/SnapshotName.h"

namespace ambro::playback {

PicturePath::PicturePath(PlaybackObserver& observer, std::filesystem::path snapshotFolder,
                         SnapshotClock clock)
    : observer_(observer), snapshots_(std::move(snapshotFolder)), clock_(std::move(clock)) {
    // Without a clock given, snapshot names use the local time.
    if (!clock_) clock_ = [] { return platform::DateTime::localNow(); };
    // The thread starts in the body, after every member has been initialised, because run() uses
    // them at once.
    thread_ = std::thread([this] { run(); });
}

PicturePath::~PicturePath() { stop(); }

void PicturePath::stop() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock, so no thread can miss it between its check and its
        // wait.
        stopping_ = true;
    }
    changed_.notify_all();
    // joinable lets stop run twice, e.g. an explicit call followed by the destructor's.
    if (thread_.joinable()) thread_.join();
}

void PicturePath::pictureSizeAnnounced(std::uint32_t width, std::uint32_t height) {
    enqueue(Kind::Size, {}, width, height);
}

void PicturePath::frameArrived(std::span<const std::uint8_t> payload,
                               const std::optional<platform::DateTime>& recordedAt) {
    enqueue(Kind::Frame, payload, 0, 0, recordedAt);
}

void PicturePath::frameRefused() { enqueue(Kind::Refused, {}, 0, 0); }

// Waits for room while the queue is full: the picture thread frees a place
// at every frame's time, and a stop ends the wait.
void PicturePath::enqueue(Kind kind, std::span<const std::uint8_t> payload, std::uint32_t width,
                          std::uint32_t height,
                          const std::optional<platform::DateTime>& recordedAt) {
    std::unique_lock lock(mutex_);
    // Every frame takes its plan entry, also one that is dropped.
    std::optional<PlannedFrame> planned;
    if (kind != Kind::Size && !plan_.empty()) {
        planned = plan_.front();
        plan_.pop_front();
        // Frames whose plan entries were pending at the last restart, halt or dropPlanned are
        // dropped here; with 3 entries pending at a seek, the next 3 frames are thrown away and
        // the 4th is the first of the new plan.
        if (stale_ > 0) {
            --stale_;
            return;
        }
    }
    // The generation is read before any wait for room, so a planned frame is dropped if the path
    // restarts while it waits.
    const std::uint64_t generation = generation_;
    const auto wanted = [&] {
        // Size announcements are always queued; frames need accepting_, which halt clears, and
        // planned frames also need an unchanged generation.
        return kind == Kind::Size || (accepting_ && (!planned || generation == generation_));
    };
    if (!wanted()) return;
    changed_.wait(lock, [&] { return stopping_ || count_ < kQueueCapacity; });
    if (stopping_ || !wanted()) return;
    Item& item = queue_[(head_ + count_) % kQueueCapacity];
    item.planned = planned.has_value();
    if (planned) item.plan = *planned;
    item.kind = kind;
    item.width = width;
    item.height = height;
    item.length = payload.size();
    // The buffer has kInputPadding bytes more than the payload for the decoder, while length keeps
    // the payload's own size.
    item.bytes.resize(payload.size() + media::FrameDecoder::kInputPadding);
    if (!payload.empty()) std::memcpy(item.bytes.data(), payload.data(), payload.size());
    // The arrival time lets waitForTurn count frames that came after they were due.
    item.arrival = Clock::now();
    item.recordedAt = recordedAt;
    ++count_;
    lock.unlock();
    changed_.notify_all();
}

// Keeps the size announcements, in order; they still apply to what follows.
void PicturePath::dropFramesLocked() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        Item& item = queue_[(head_ + i) % kQueueCapacity];
        // Swapping moves the size items towards the head in their order; kept never passes i, so
        // no item not yet visited is overwritten.
        if (item.kind == Kind::Size) std::swap(queue_[(head_ + kept++) % kQueueCapacity], item);
    }
    count_ = kept;
    // The new generation tells the picture thread and any enqueue waiting for room that their
    // frames are stale; clearing anchored_ makes pacing start again from the next frame.
    ++generation_;
    anchored_ = false;
}

void PicturePath::restart(int index) {
    {
        std::lock_guard lock(mutex_);
        dropFramesLocked();
        stale_ = plan_.size();
        // shown_ becomes the index the next unplanned frame is counted from.
        shown_ = index;
        accepting_ = true;
    }
    changed_.notify_all();
}

void PicturePath::halt() {
    {
        std::lock_guard lock(mutex_);
        dropFramesLocked();
        stale_ = plan_.size();
        // While accepting_ is false, every frame is dropped on arrival until restart or
        // dropPlanned.
        accepting_ = false;
    }
    changed_.notify_all();
}

void PicturePath::resetClock() {
    std::lock_guard lock(mutex_);
    anchored_ = false;
}

void PicturePath::setFrameInterval(std::chrono::microseconds interval) {
    // Negative intervals become 0, which shows each frame as soon as it arrives; long ones are
    // capped at kLongestInterval. The value is stored without taking mutex_.
    intervalMicroseconds_ = std::clamp(interval, std::chrono::microseconds{0}, kLongestInterval).count();
}

PicturePath::Statistics PicturePath::statistics() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

void PicturePath::run() {
    Item item;
    std::uint64_t generation = 0;
    // finished() runs after each item, even after a continue, so processing_ is cleared before the
    // next item is taken.
    for (; next(item, generation); finished()) {
        if (item.kind == Kind::Size) {
            decoder_.announce(item.width, item.height);
            continue;
        }
        if (item.planned) {
            runPlanned(item, generation);
            continue;
        }
        // Unplanned frames are paced by the running count in shown_, all as file 0.
        if (!waitForTurn(item, generation, shown_.load(), 0)) continue;
        const bool decoded =
            item.kind == Kind::Frame && decoder_.decode(item.bytes.data(), item.length, picture_);
        {
            // Frames without a plan have no position to continue from.
            std::lock_guard lock(mutex_);
            decoded_ = {};
        }
        if (decoded && current(generation)) {
            observer_.pictureDecoded(picture_.pixels.data(), picture_.width, picture_.height,
                                     shown_.load(), item.recordedAt);
        }
        // A picture of a position left behind (a seek, a stop) is neither
        // shown nor saved.
        if (decoded && current(generation)) {
            // exchange takes the request away, so each request saves a single picture.
            if (snapshotRequested_.exchange(false)) saveSnapshot(picture_);
            publish(picture_, {0, shown_.load()});
        }
        int shown = 0;
        // The count advances even for a frame that did not decode, but not for one of an old
        // generation.
        if (countShown(generation, decoded, shown)) observer_.pictureShown(shown);
    }
}

void PicturePath::runPlanned(Item& item, std::uint64_t generation) {
    const PlannedFrame& plan = item.plan;
    // Only paced frames wait for their time; hidden and at-once frames are decoded at once.
    if (plan.use == FrameUse::Paced && !waitForTurn(item, generation, plan.index, plan.file)) return;
    const bool decoded = item.kind == Kind::Frame &&
                         decoder_.decode(item.bytes.data(), item.length, picture_);
    const FramePosition position{plan.file, plan.index};
    {
        std::lock_guard lock(mutex_);
        // A frame that did not decode leaves the decoder's state unknown.
        decoded_ = decoded ? position : FramePosition{};
        // decoded_ is updated even for an old generation because the decoder's state did change;
        // only counting and showing are skipped.
        if (generation != generation_) return;
        if (decoded) ++statistics_.pictures;
    }
    // Hidden and at-once pictures are cached so that showCached can bring them back later without
    // decoding.
    if (decoded && plan.use != FrameUse::Paced) keep(position);
    if (plan.use == FrameUse::Hidden) return;
    if (decoded) {
        observer_.pictureDecoded(picture_.pixels.data(), picture_.width, picture_.height,
                                 plan.index, item.recordedAt);
        if (snapshotRequested_.exchange(false)) saveSnapshot(picture_);
        publish(picture_, position);
    }
    // The position moves past the frame whether or not it decoded.
    shown_ = plan.index + 1;
    observer_.pictureShown(plan.index + 1);
}

void PicturePath::publish(media::Picture& picture, FramePosition position) {
    // shownMutex_ keeps the position and the slot's picture in step for takeShown.
    std::lock_guard lock(shownMutex_);
    shownPosition_ = position;
    slot_.publish(picture);
}

// Keeps a copy of a stepped-through picture, the oldest going first.
void PicturePath::keep(FramePosition position) {
    std::lock_guard lock(cacheMutex_);
    // A position already cached is not stored twice.
    if (std::any_of(cache_.begin(), cache_.end(),
                    [&](const CachedPicture& kept) { return kept.position == position; })) {
        return;
    }
    cache_.push_back({position, picture_});
    cacheBytes_ += picture_.pixels.size();
    // A picture that alone exceeds kCachedBytes is evicted again at once, together with every
    // older picture.
    while (cache_.size() > kCachedPictures || cacheBytes_ > kCachedBytes) {
        cacheBytes_ -= cache_.front().picture.pixels.size();
        cache_.pop_front();
    }
}


bool PicturePath::showCached(FramePosition position) {
    {
        std::lock_guard lock(cacheMutex_);
        const auto kept = std::find_if(cache_.begin(), cache_.end(), [&](const CachedPicture& c) {
            return c.position == position;
        });
        if (kept == cache_.end()) return false;
        // The picture is taken into cachedOut_ under the cache lock and published after it is
        // released, so publish never holds both locks.
        cachedOut_ = kept->picture;
    }
    publish(cachedOut_, position);
    // shown_ moves past the cached frame, so pacing and counting go on after it as after a decoded
    // one.
    shown_ = position.index + 1;
    observer_.pictureShown(position.index + 1);
    return true;
}

void PicturePath::plan(std::span<const PlannedFrame> frames) {
    std::lock_guard lock(mutex_);
    // Entries must be appended in the order their frames arrive, because each arriving frame takes
    // the front entry.
    plan_.insert(plan_.end(), frames.begin(), frames.end());
}

void PicturePath::dropPlanned() {
    std::unique_lock lock(mutex_);
    dropFramesLocked();
    stale_ = plan_.size();
    accepting_ = true;
    changed_.notify_all();
    // Waits up to kSettleLimit for the picture thread to be between items, so unless the limit
    // passes first, no item taken before the drop is still in progress on return.
    changed_.wait_for(lock, kSettleLimit, [&] { return stopping_ || !processing_; });
}

int PicturePath::outstanding() const {
    std::lock_guard lock(mutex_);
    std::size_t queued = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (queue_[(head_ + i) % kQueueCapacity].kind != Kind::Size) ++queued;
    }
    // Plan entries not stale plus queued frames, without size announcements: 5 planned with 2
    // stale and 1 frame queued give 4.
    return static_cast<int>(plan_.size() - stale_ + queued);
}

FramePosition PicturePath::shownPosition() const {
    std::lock_guard lock(shownMutex_);
    return shownPosition_;
}

FramePosition PicturePath::decodedPosition() const {
    std::lock_guard lock(mutex_);
    return decoded_;
}

bool PicturePath::takeShown(media::Picture& picture, FramePosition& position) {
    std::lock_guard lock(shownMutex_);
    position = shownPosition_;
    return slot_.take(picture);
}

bool PicturePath::next(Item& item, std::uint64_t& generation) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || count_ > 0; });
    if (stopping_) return false;
    // The item is swapped out of its ring slot, which then holds the previous item's storage.
    std::swap(item, queue_[head_]);
    head_ = (head_ + 1) % kQueueCapacity;
    --count_;
    generation = generation_;
    // processing_ stays true until finished(), which is what dropPlanned waits for.
    processing_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

// Frame k after the clock started at frame k0 is due k - k0 intervals after
// it. A frame already more than an interval overdue starts the clock afresh,
// so a stall is not followed by a hurried catch-up.
bool PicturePath::waitForTurn(const Item& item, std::uint64_t generation, int index,
                              std::uint32_t file) {
    std::unique_lock lock(mutex_);
    if (stopping_ || generation != generation_) return false;
    const std::chrono::microseconds interval{intervalMicroseconds_.load()};
    const auto now = Clock::now();
    // A frame before the anchor starts the clock afresh; the first frame of
    // the next file comes an interval after the last one of the file before.
    if (!anchored_ || interval.count() == 0 || (file == anchorFile_ && index < anchorIndex_)) {
        anchored_ = true;
        anchorTime_ = now;
        anchorIndex_ = index;
        anchorFile_ = file;
        lastDue_ = now;
        return true;
    }
    if (file != anchorFile_) {
        // For example, if the old file's last frame was due at T with a 40 ms interval, the new
        // file's first frame is due at T + 40 ms.
        anchorTime_ = lastDue_ + interval;
        anchorIndex_ = index;
        anchorFile_ = file;
    }
    // With a 40 ms interval and the anchor at frame 10 at time T, frame 13 is due at T + 120 ms;
    // if it is only reached after T + 160 ms, the anchor moves to it and it is shown at once.
    const auto due = anchorTime_ + interval * (index - anchorIndex_);
    // A frame counts as late when it arrived after its due time, even if it is still shown on
    // schedule.
    if (item.arrival > due) ++statistics_.lateFrames;
    if (now > due + interval) {
        anchorTime_ = now;
        anchorIndex_ = index;
        lastDue_ = now;
        return true;
    }
    lastDue_ = due;
    // A stop or a new generation ends the wait early, so a seek is not held up by a long interval.
    changed_.wait_until(lock, due, [&] { return stopping_ || generation != generation_; });
    return !stopping_ && generation == generation_;
}

void PicturePath::finished() {
    {
        std::lock_guard lock(mutex_);
        processing_ = false;
    }
    changed_.notify_all();
}

bool PicturePath::current(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    return generation == generation_;
}

bool PicturePath::countShown(std::uint64_t generation, bool decoded, int& shown) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return false;
    if (decoded) ++statistics_.pictures;
    shown = ++shown_;
    return true;
}

void PicturePath::saveSnapshotOf(const media::Picture& picture) {
    // An empty picture saves nothing and tells the observer nothing.
    if (!picture.empty()) saveSnapshot(picture);
}

void PicturePath::saveSnapshot(const media::Picture& picture) {
    // snapshotMutex_ lets only one snapshot be written at a time, whether it comes from the
    // picture thread or from a caller of saveSnapshotOf.
    std::lock_guard lock(snapshotMutex_);
    std::string error;
    if (const auto path = snapshots_.write(picture.pixels.data(), picture.stride, picture.width,
                                           picture.height, media::playbackSnapshotStem(clock_()),
                                           error)) {
        observer_.snapshotSaved(*path);
    } else {
        observer_.snapshotFailed(error);
    }
}

}  // namespace ambro::playback
