#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambro::media {

// Burns one line of text into the lower right corner of a picture, small
// (the 5 x 7 bitmap font at its own size), white on a black band, so it
// stays readable on any scene. The picture is bottom-up BGR, rows `stride`
// bytes apart. Text wider than the picture is cut at its left.
void burnWatermark(std::uint8_t* pixels, int width, int height, std::size_t stride,
                   const std::string& text);

}  // namespace ambro::media
