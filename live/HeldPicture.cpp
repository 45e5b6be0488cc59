#include "live/HeldPicture.h"

namespace ambro::live {

void HeldPicture::keep(const PictureView& picture) {
    // A try that failed has no picture: the one held from before stays.
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return;
    pixels_.assign(picture.pixels,
                   picture.pixels + picture.stride * static_cast<std::size_t>(picture.height));
    view_ = picture;
    view_.pixels = pixels_.data();
}

void HeldPicture::clear() {
    view_ = {};
    pixels_.clear();
}

}  // namespace ambro::live
