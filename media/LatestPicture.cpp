/*
 * Hands the newest decoded picture across threads by swapping buffers under one mutex. A flag
 * tells whether the slot holds a picture that has not yet been taken.
 */
#include "media/LatestPicture.h"

#include <utility>

namespace ambro::media {

void Picture::reserveFor(int pictureWidth, int pictureHeight, std::size_t rowStride,
                         std::size_t bytes) {
    // Only grows: a 230400-byte buffer is kept when a smaller picture comes along.
    if (pixels.size() < bytes) pixels.resize(bytes);
    width = pictureWidth;
    height = pictureHeight;
    stride = rowStride;
}

void LatestPicture::publish(Picture& picture) {
    std::lock_guard lock(mutex_);
    std::swap(ready_, picture);
    fresh_ = true;
}

bool LatestPicture::take(Picture& picture) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    std::swap(ready_, picture);
    fresh_ = false;
    return true;
}

void LatestPicture::clear() {
    std::lock_guard lock(mutex_);
    fresh_ = false;
}

}  // namespace ambro::media
