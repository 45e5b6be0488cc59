/*
 * Turns a picture's size and the window's client area into a drawing plan. plan() leaves the
 * bottom row out of the drawing area, decides the rotation on the first windowed draw, and asks
 * destination() for the rectangle. destination() picks a fitted, margin-filled or natural-size
 * placement by rotation and picture width. The free functions place the bottom row's four cells
 * and the status texts, and say whether a server's picture arrives upside down.
 */
#include "live/model/PictureLayout.h"

namespace ambro::live {

namespace {

// The two fitted forms compare and scale in single precision.
bool widerThanArea(int pw, int ph, int width, int height) {
    // True when the picture is wider, relative to the area, than it is tall, so width is the
    // limit; 320x240 into 400x200 gives 0.8 against 1.2, false, so it is fitted by height.
    return static_cast<float>(pw) / static_cast<float>(width) >
           static_cast<float>(ph) / static_cast<float>(height);
}

// The product is truncated toward zero: scaled(240, 310, 320) is 232.5, giving 232.
int scaled(int length, int to, int from) {
    return static_cast<int>(static_cast<float>(length) *
                            (static_cast<float>(to) / static_cast<float>(from)));
}

// Truncates, so 401 gives 360.
int nineTenths(int length) { return static_cast<int>(static_cast<float>(length) * 0.9f); }

PixelRect fittedByWidth(int pw, int ph, int w, int height) {
    const int h = scaled(ph, w, pw);
    return {PictureLayout::kMargin, (height - h) / 2, w, h};
}

PixelRect fittedByHeight(int pw, int ph, int width, int h) {
    const int w = scaled(pw, h, ph);
    return {(width - w) / 2, PictureLayout::kMargin, w, h};
}

}  // namespace

DrawPlan PictureLayout::plan(const DrawRequest& request) {
    DrawPlan plan;
    const int pw = request.pictureWidth;
    const int ph = request.pictureHeight;
    const int width = request.clientWidth;
    // The drawing area stops above the bottom row; only full screen covers it.
    const int height = request.clientHeight - request.comboHeight;
    if (request.fullScreen) {
        plan.destination = {0, 0, width, request.clientHeight};
    } else {
        // The flag is raised at the end of an earlier call, so the clearing is done on the draw
        // after a size change, not on the draw that saw it.
        if (clearBackground_) {
            plan.clearBackground = true;
            plan.clearArea = {0, 0, width, height};
            clearBackground_ = false;
        }
        // Decided once; a setRotation or toggleRotation before the first windowed draw skips this,
        // and the small-size request with it.
        if (!rotation_) {
            rotation_ = 0;
            plan.requestSmallImageSize = request.screenWidth < request.screenHeight &&
                                         request.screenWidth >= kPortraitMinWidth &&
                                         request.screenHeight >= kPortraitMinHeight;
        }
        // With a zero or negative size the destination stays empty and nothing is drawn.
        if (pw > 0 && ph > 0 && width > 0 && height > 0) {
            plan.destination = destination(pw, ph, width, height, request.fitEveryWidth);
        }
    }
    // Runs in full screen too, so a size change there still clears on the next windowed draw.
    if (pw != lastWidth_ || ph != lastHeight_) {
        clearBackground_ = true;
        lastWidth_ = pw;
        lastHeight_ = ph;
    }
    return plan;
}

PixelRect PictureLayout::destination(int pw, int ph, int width, int height,
                                     bool fitEveryWidth) const {
    // Rotated pictures are fitted into nine tenths of the limiting side.
    if (rotation_ == 1) {
        if (widerThanArea(pw, ph, width, height)) {
            return fittedByWidth(pw, ph, nineTenths(width), height);
        }
        return fittedByHeight(pw, ph, width, nineTenths(height));
    }
    // Fills the width less both margins in integer arithmetic: 352x288 into width 400 gives w 390
    // and h 288 * 390 / 352 = 319.
    if (pw == 352 && !fitEveryWidth) {
        const int w = width - 2 * kMargin;
        const int h = ph * w / pw;
        return {kMargin, (height - h) / 2, w, h};
    }
    if (pw == 320 || fitEveryWidth) {
        if (widerThanArea(pw, ph, width, height)) {
            return fittedByWidth(pw, ph, width - 2 * kMargin, height);
        }
        return fittedByHeight(pw, ph, width, height);
    }
    // Other widths keep their natural size, centred; a picture larger than the area gets negative
    // offsets.
    return {(width - pw) / 2, (height - ph) / 2, pw, ph};
}

int PictureLayout::toggleRotation() {
    rotation_ = rotation_ == 1 ? 0 : 1;
    return *rotation_;
}

bool sourceUpsideDown(net::PictureFlip flip, int pictureWidth, int pictureHeight) {
    switch (flip) {
        case net::PictureFlip::Always: return true;
        case net::PictureFlip::SmallPictures: return pictureWidth == 176 || pictureHeight == 112;
        case net::PictureFlip::None: return false;
    }
    return false;
}

BottomRowLayout bottomRowLayout(int clientWidth, int clientHeight, int comboHeight) {
    // The fourth cell takes the rest of the width: width 322 gives columns of 64 and a last cell
    // of 130.
    const int column = clientWidth / 5;
    const int top = clientHeight - comboHeight;
    return {{0, top, column, comboHeight},
            {column, top, column, comboHeight},
            {2 * column, top, column, comboHeight},
            {3 * column, top, clientWidth - 3 * column, comboHeight}};
}

StatusTextPlan statusTextPlan(StatusMessage message, int clientWidth, int clientHeight) {
    const PixelRect client{0, 0, clientWidth, clientHeight};
    // Only the lost-video text asks for the area to be cleared first.
    if (message == StatusMessage::VideoLost) return {"Video Lost", true, client};
    return {"Error!! Please Setup Resolution", false, client};
}

}  // namespace ambro::live
