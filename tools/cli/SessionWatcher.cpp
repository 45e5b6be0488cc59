/*
 * Collects what the live session reports, from whichever threads call these observer methods, into
 * fields guarded by one mutex. update() applies each change under the lock and then wakes every
 * waiter on changed_. waitForSession is the one blocking call, and the getters copy state out
 * under the same lock.
 */
#include "tools/cli/SessionWatcher.h"

#include <algorithm>

namespace ambro::cli {

void SessionWatcher::connectFailed(live::LiveFailure failure, const std::string& detail) {
    update([&] {
        failure_ = std::string(live::liveFailureText(failure)) + (detail.empty() ? "" : ": " + detail);
    });
}

void SessionWatcher::sessionReady(live::Generation) {
    update([&] {
        ready_ = true;
        ++readies_;
    });
}

void SessionWatcher::disconnected(const std::string& headline, const std::string& detail) {
    update([&] {
        // Before the session is usable, the text is a failure that waitForSession hands back;
        // after that, it is the reason pictures ended.
        const std::string text = headline + (detail.empty() ? "" : ": " + detail);
        (ready_ ? ended_ : failure_) = text;
    });
}

void SessionWatcher::videoStopped() {
    update([&] {
        // Keeps an earlier reason, such as one set by a disconnect, rather than overwriting it.
        if (ended_.empty()) ended_ = "the server sent video the client cannot follow";
    });
}

void SessionWatcher::pictureDecoded(const live::PictureView& picture) {
    PictureSink sink;
    update([&] {
        // Three bytes per pixel, and rows are copied without the source stride's padding, so a
        // 640-wide picture keeps 1920 bytes of each row however long its stride is.
        const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
        picture_.resize(row * static_cast<std::size_t>(picture.height));
        for (int y = 0; y < picture.height; ++y) {
            std::copy_n(picture.pixels + y * picture.stride, row, picture_.begin() + y * row);
        }
        width_ = picture.width;
        height_ = picture.height;
        ++pictures_;
        // The sink is copied under the lock and called after the lock is released, so a slow sink
        // never holds the lock that readers and setSink wait on.
        sink = sink_;
    });
    if (sink) sink(picture);
}

bool SessionWatcher::waitForSession(std::chrono::milliseconds timeout, std::string& why) {
    std::unique_lock lock(mutex_);
    // Wakes on the first readiness or failure; a timeout also falls through to the checks below.
    changed_.wait_for(lock, timeout, [&] { return ready_ || !failure_.empty(); });
    // Ready wins even if a failure was recorded as well, e.g. a failed attempt followed by a
    // usable session.
    if (ready_) return true;
    why = failure_.empty() ? "Connected Failed: the server did not finish the log-in in time"
                           : failure_;
    return false;
}

int SessionWatcher::readyCount() const {
    std::lock_guard lock(mutex_);
    return readies_;
}

int SessionWatcher::pictures() const {
    std::lock_guard lock(mutex_);
    return pictures_;
}

std::string SessionWatcher::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<std::uint8_t> SessionWatcher::picture(int& width, int& height) const {
    std::lock_guard lock(mutex_);
    width = width_;
    height = height_;
    return picture_;
}

void SessionWatcher::setSink(PictureSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

}  // namespace ambro::cli
