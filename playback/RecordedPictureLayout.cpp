/*
 * Derives from an announced size the size the decoder is set up for, the rows it writes and the
 * rows shown. Any side outside 16 to 2048 is refused.
 */
#include "playback/RecordedPictureLayout.h"

#include "media/FrameDecoder.h"

namespace ambro::playback {

std::optional<RecordedPictureLayout> layoutFor(std::uint32_t width, std::uint32_t height) {
    const auto inRange = [](std::uint32_t side) {
        return side >= kSmallestPictureSide && side <= kLargestPictureSide;
    };
    if (!inRange(width) || !inRange(height)) return std::nullopt;
    RecordedPictureLayout layout;
    layout.announcedWidth = width;
    layout.announcedHeight = height;
    // Servers announce 360-wide pictures whose decoder is set up 352 wide.
    layout.width = width == 360 ? 352 : static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.decodedHeight = media::FrameDecoder::outputHeightFor(layout.width, layout.height);
    layout.fields = layout.width == 720 && (layout.height == 240 || layout.height == 288);
    layout.copyEvenRows = layout.width == 176 && (layout.height == 144 || layout.height == 112);
    // A 720 × 288 field gives a 576-row bitmap; other sizes show the rows FrameDecoder reports it
    // writes for that size.
    layout.bitmapHeight = layout.fields ? 2 * layout.height : layout.decodedHeight;
    return layout;
}

}  // namespace ambro::playback
