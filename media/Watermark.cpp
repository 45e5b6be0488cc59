/*
 * Writes text into a bottom-up BGR picture. It first clears a black band in the lower right
 * corner, then turns each set bit of a BitmapFont glyph into a white pixel.
 */
#include "media/Watermark.h"

#include <algorithm>
#include <cstring>

#include "media/BitmapFont.h"

namespace ambro::media {

namespace {

constexpr int kMargin = 3;
constexpr std::uint8_t kInk = 0xFF;

// The pixel at x, y counted from the top left.
std::uint8_t* pixelAt(std::uint8_t* pixels, int height, std::size_t stride, int x, int y) {
    // Rows are stored bottom-up, so y 0 lands on the last row: at height 240 that is row 239.
    return pixels + stride * static_cast<std::size_t>(height - 1 - y) +
           static_cast<std::size_t>(x) * 3;
}

}  // namespace

void burnWatermark(std::uint8_t* pixels, int width, int height, std::size_t stride,
                   const std::string& text) {
    const int bandHeight = BitmapFont::kCellHeight + 2;
    // Nothing is drawn when the picture cannot hold the 10-pixel band plus its 3-pixel margin, for
    // example at height 12.
    if (text.empty() || width < 2 * kMargin || height < bandHeight + kMargin) return;
    const int textWidth = BitmapFont::textWidth(text, 1);
    const int right = width - kMargin;
    // For "CAM1" on a 320 x 240 picture: the text is 24 wide, right is 317, left is 291, and the
    // band covers rows 227 to 236.
    const int left = std::max(0, right - textWidth - 2);
    const int top = height - kMargin - bandHeight;
    for (int y = top; y < top + bandHeight; ++y) {
        std::memset(pixelAt(pixels, height, stride, left, y), 0,
                    static_cast<std::size_t>(right - left) * 3);
    }
    // This leaves one pixel of band to the left of the text, and glyph rows start one pixel below
    // the band's top. Pixels left of the band are skipped, which cuts wide text.
    const int textLeft = right - 1 - textWidth;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = BitmapFont::glyph(text[i]);
        const int cell = textLeft + static_cast<int>(i) * BitmapFont::kCellWidth;
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row) {
            for (int column = 0; column < BitmapFont::kGlyphWidth; ++column) {
                const int x = cell + column;
                if (x < left || x >= right || !(glyph[row] & (0x10 >> column))) continue;
                std::memset(pixelAt(pixels, height, stride, x, top + 1 + row), kInk, 3);
            }
        }
    }
}

}  // namespace ambro::media
