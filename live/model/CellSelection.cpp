/*
 * Keeps the highlighted cell in step with the cameras that send video. Each video header
 * recomputes the mask for the current view and then picks, clears or swaps the selection, while
 * the user-interface setters write under the same lock. The second-half view keeps the other
 * views' cell in saved_ and gives it back when that view is left.
 */
#include "live/model/CellSelection.h"

#include <bit>

namespace ambro::live {

void CellSelection::setView(std::optional<ViewKind> view) {
    std::lock_guard lock(writer_);
    // Stored as an integer so it fits an atomic; -1 stands for a single camera.
    view_ = view ? static_cast<int>(*view) : -1;
}

void CellSelection::setSelected(int cell) {
    std::lock_guard lock(writer_);
    selected_ = cell;
}

std::optional<ViewKind> CellSelection::view() const {
    const int view = view_.load();
    return view < 0 ? std::nullopt : std::optional<ViewKind>(static_cast<ViewKind>(view));
}

void CellSelection::onVideoHeader(const CameraStatusTable& status) {
    std::lock_guard lock(writer_);
    const std::uint32_t mask = videoPresentMask(status, view());
    mask_ = mask;
    if (selected_ == kNone) {
        if (mask == 0) return;
        const std::uint32_t low = mask & 0xFFFFu;
        // Picks the first cell with video among the first sixteen: mask 0b1100 selects 2, and a
        // mask with only upper bits selects 0.
        selected_ = low == 0 ? 0 : std::countr_zero(low);
        return;
    }
    // The first header of the "1~16" view that finds a selection clears it once, so the next
    // header picks a cell with video.
    if (!firstSixteenSeen_ && view() == ViewKind::First16Channel) {
        selected_ = kNone;
        firstSixteenSeen_ = true;
        return;
    }
    if (firstSixteenSeen_) followSecondSixteen(status);
}

void CellSelection::followSecondSixteen(const CameraStatusTable& status) {
    if (view() != ViewKind::Second16Channel) {
        if (saved_ != kNone) {
            selected_ = saved_.load();
            saved_ = kNone;
        }
        return;
    }
    // Already saved: the first header of this view chose the cell, so later headers leave the
    // user's moves alone.
    if (saved_ != kNone) return;
    saved_ = selected_.load();
    for (int camera = 16; camera < kStatusCameras; ++camera) {
        if (hasVideo(status[camera])) {
            // Camera index 16 is cell 0 of the second half; with no video there, the selection
            // stays as it was.
            selected_ = camera - 16;
            return;
        }
    }
}

}  // namespace ambro::live
