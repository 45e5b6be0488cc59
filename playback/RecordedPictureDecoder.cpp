/*
 * Keeps one media::PictureDecoder sized for the current layout and turns payloads into shown
 * bitmaps. The constructor sets it up for 320 × 240. announce rebuilds it only for a changed size
 * that layoutFor accepts. decode fills the picture, then applies the layout's row rules.
 */
#include "playback/RecordedPictureDecoder.h"

#include "media/PictureRows.h"

namespace ambro::playback {

namespace {

constexpr std::uint32_t kFirstWidth = 320;
constexpr std::uint32_t kFirstHeight = 240;

}  // namespace

// 320 and 240 lie within the side limits, so layoutFor returns a layout here.
RecordedPictureDecoder::RecordedPictureDecoder() { setUp(*layoutFor(kFirstWidth, kFirstHeight)); }

void RecordedPictureDecoder::announce(std::uint32_t width, std::uint32_t height) {
    // Compares the announced size, not the decoder's, so a repeated 360-wide announcement, set up
    // 352 wide, does not rebuild the decoder.
    if (width == layout_.announcedWidth && height == layout_.announcedHeight) return;
    if (const auto layout = layoutFor(width, height)) setUp(*layout);
}

void RecordedPictureDecoder::setUp(const RecordedPictureLayout& layout) {
    layout_ = layout;
    decoder_ = std::make_unique<media::PictureDecoder>(layout.width, layout.height);
}

bool RecordedPictureDecoder::decode(std::uint8_t* payload, std::size_t length,
                            media::Picture& picture) {
    // Sized before decoding, since the decoder writes straight into the buffer and the bitmap may
    // have more rows than it decodes.
    picture.pixels.resize(layout_.bitmapBytes());
    if (decoder_->decode(payload, length, picture.pixels.data()) != media::kDecoderDone ||
        !decoder_->pictureProduced()) {
        return false;
    }
    const std::size_t stride = decoder_->stride();
    // For fields the decoder writes `height` rows and doubling fills the 2 × height bitmap.
    if (layout_.fields) media::doubleRows(picture.pixels.data(), stride, layout_.height);
    if (layout_.copyEvenRows) media::copyEvenRows(picture.pixels.data(), stride, layout_.bitmapHeight);
    picture.width = layout_.width;
    picture.height = layout_.bitmapHeight;
    picture.stride = stride;
    return true;
}

}  // namespace ambro::playback
