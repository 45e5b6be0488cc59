/*
 * Turns frames queued in the shared frame ring into decoded pictures for the display tick. produce
 * loops over produceOne, which makes sure a decoder of the stream's size exists, holds pictures
 * back until audio has come when the selection has an audio word, checks the pacing, decodes the
 * front frame and publishes it to the latest-picture slot. The decoder is rebuilt whenever the
 * session raises the set-up count, and pacing restarts whenever the stream-start count changes.
 */
#include "live/older/OlderPictures.h"

#include <new>

#include "platform/DateTime.h"

namespace ambro::live {

namespace {

constexpr std::uint32_t kFrameInterval = 33;
constexpr std::uint32_t kSlowFrameInterval = 66;  // pictures 320 wide
constexpr std::int64_t kStepsPerMillisecond = 10000;

}  // namespace

bool OlderPictures::produce(bool paced) {
    bool produced = false;
    // Paced, at most one frame is shown per call, so the display tick spreads frames over time;
    // unpaced, the loop goes on until a frame is not ready or fails to decode.
    while (produceOne(paced)) {
        produced = true;
        if (paced) break;
    }
    return produced;
}

bool OlderPictures::produceOne(bool paced) {
    FrameRing& ring = shared_.ring;
    if (!ring.streaming || ring.empty() || !setUpForStream()) return false;
    if (shared_.tables.selection().audioWord != 0 && !shared_.audioArrived) return false;
    platform::DateTime time;
    // A front frame without a usable time, or not yet due, stays in the ring, so the next tick
    // tries it again.
    if (!ring.frontTime(time) || (paced && !due(time))) return false;

    work_.reserveFor(decoder_->width(), decoder_->height(), decoder_->stride(),
                     decoder_->pictureBytes());
    // Stays rejected if the callback never runs, so nothing is published then.
    int result = media::kPayloadRejected;
    ring.consumeFront([&](FrameRing::Slot& slot) {
        result = decoder_->decode(slot.data.data(), slot.length, work_.pixels.data());
    });
    if (result != media::kDecoderDone) return false;
    const auto stamp = time.toFileTime();
    // Milliseconds from the frame's own time; a time that cannot be converted falls back to the
    // arrival time.
    work_.timeMs = stamp ? *stamp / kStepsPerMillisecond : arrivalTimeMs();
    shared_.observer.pictureDecoded(
        {work_.pixels.data(), work_.width, work_.height, work_.stride, work_.timeMs});
    slot_.publish(work_);
    return true;
}

// The decoder of the stream's picture size, made again when the session
// asks for it (a new size, a new camera).
bool OlderPictures::setUpForStream() {
    const std::uint32_t setUps = shared_.pictureSetUps;
    // Comparing counts lets the session ask for a rebuild just by raising pictureSetUps; otherwise
    // the live decoder is kept.
    if (decoder_ && setUps == setUpsSeen_) return true;
    const std::uint32_t size = shared_.pictureSize;
    // Width sits in the high 16 bits, height in the low: 320 << 16 | 240 gives 320 x 240.
    const int width = static_cast<int>(size >> 16);
    const int height = static_cast<int>(size & 0xFFFF);
    if (width == 0 || height == 0) return false;
    try {
        decoder_ = std::make_unique<media::PictureDecoder>(width, height);
        work_.pixels.assign(decoder_->pictureBytes(), 0);
    } catch (const std::bad_alloc&) {
        decoder_.reset();
        shared_.observer.connectFailed(LiveFailure::MemoryAllocationFailed,
                                       "no memory for pictures of " + std::to_string(width) +
                                           " x " + std::to_string(height));
        return false;
    }
    setUpsSeen_ = setUps;
    shared_.observer.pictureSizeChanged(width, height);
    return true;
}

// Pacing: a frame is shown once the wall clock since the stream's first
// shown frame has caught up with the frame's own time since then.
bool OlderPictures::due(const platform::DateTime& time) {
    const std::uint32_t now = platform::tickCount();
    const std::int64_t stamp = time.toFileTime().value_or(0);
    if (const std::uint32_t streams = shared_.streamStarts; streams != streamSeen_) {
        streamSeen_ = streams;
        firstShown_ = false;
    }
    if (!firstShown_) {
        firstShown_ = true;
        firstTick_ = now;
        firstTime_ = stamp;
        return true;
    }
    // Worked: a frame 10,000,000 steps after the first is 1000 ms into the stream; with 970 ms of
    // wall time and the 33 ms interval, 970 + 33 >= 1000, so it is due.
    const std::int64_t streamTime = (stamp - firstTime_) / kStepsPerMillisecond;
    const std::int64_t wallTime = platform::ticksBetween(firstTick_, now);
    const std::uint32_t interval =
        decoder_ && decoder_->width() == 320 ? kSlowFrameInterval : kFrameInterval;
    return wallTime + interval >= streamTime;
}

}  // namespace ambro::live
