/*
 * Each tick moves the newest picture from the slot into shown_ under the paint lock, saves a
 * pending snapshot of it, and tells the observer. The window reads picture() under the same lock.
 */
#include "live/LiveDisplay.h"

#include <thread>

#include "media/SnapshotName.h"

namespace ambro::live {

LiveDisplay::LiveDisplay(LiveSessionObserver& observer, std::filesystem::path snapshotFolder)
    : observer_(observer), snapshots_(std::move(snapshotFolder)) {}

bool LiveDisplay::tick() {
    const auto paint = lockPaint(kPaintTry);
    // When the lock is busy or the slot has nothing new, the tick returns false and the picture
    // stays in the slot.
    if (!paint || !slot_.take(shown_)) return false;
    // exchange clears the request, so one request saves exactly one picture, the next new one.
    if (snapshotRequested_.exchange(false)) saveSnapshot();
    observer_.pictureReady(picture());
    return true;
}

void LiveDisplay::saveSnapshot() {
    std::string error;
    const auto file =
        snapshots_.write(shown_.pixels.data(), shown_.stride, shown_.width, shown_.height,
                         media::liveSnapshotStem(platform::DateTime::localNow()), error);
    if (file) {
        observer_.snapshotSaved(*file);
    } else {
        observer_.snapshotFailed(error);
    }
}

std::unique_lock<std::recursive_timed_mutex> LiveDisplay::lockPaint(
    std::chrono::milliseconds wait) {
    std::unique_lock lock(paintMutex_, std::defer_lock);
    const auto end = std::chrono::steady_clock::now() + wait;
    // Polled, like every lock with a time-out here, so the thread sanitizer
    // can follow it.
    while (!lock.try_lock()) {
        // On time-out, returns an empty lock that owns nothing; callers test it as a bool.
        if (std::chrono::steady_clock::now() >= end) return {};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return lock;
}

PictureView LiveDisplay::picture() const {
    // The view points into shown_.pixels and is valid only until the next tick replaces shown_.
    return {shown_.pixels.data(), shown_.width, shown_.height, shown_.stride, shown_.timeMs};
}

}  // namespace ambro::live
