#pragma once

#include <cstdint>
#include <memory>

#include "live/older/OlderShared.h"
#include "media/LatestPicture.h"
#include "media/PictureDecoder.h"

namespace ambro::live {

// The pictures of an older-generation stream, made by the display tick:
// frames are taken from the frame ring when their time stamps say they are
// due (paced against the wall clock from the stream's first shown frame),
// decoded and published to the session's latest-picture slot.
class OlderPictures {
public:
    OlderPictures(OlderShared& shared, media::LatestPicture& slot) : shared_(shared), slot_(slot) {}

    // True when a picture was published. Unpaced, every waiting frame is
    // decoded at once (for tools that keep every picture).
    [[nodiscard]] bool produce(bool paced);

private:
    bool produceOne(bool paced);
    bool setUpForStream();
    bool due(const platform::DateTime& time);

    OlderShared& shared_;
    media::LatestPicture& slot_;
    std::unique_ptr<media::PictureDecoder> decoder_;
    media::Picture work_;
    std::uint32_t setUpsSeen_ = 0;
    // Pacing, restarted with every stream.
    std::uint32_t streamSeen_ = 0;
    bool firstShown_ = false;
    std::uint32_t firstTick_ = 0;
    std::int64_t firstTime_ = 0;
};

}  // namespace ambro::live
