/*
 * Turns taps, arrow keys and short Enter presses into camera-list selections. CameraListModel maps
 * view cells to camera positions, and CellSelection holds the highlight and the video mask.
 * Opening a camera from a view stores the view's position separately for taps and for keys, so the
 * next tap or Enter goes back there. The window applies each returned action and then calls
 * selected(), which clears the cell.
 */
#include "live/model/LiveNavigator.h"

#include "live/model/CellGrid.h"

namespace ambro::live {

void LiveNavigator::setCameraList(CameraListModel list) {
    list_ = std::move(list);
    // Positions from the old list would point at the wrong entries of the new one.
    position_ = -1;
    tapReturn_ = -1;
    keyReturn_ = -1;
    cells_.setView(std::nullopt);
    cells_.setSelected(CellSelection::kNone);
}

void LiveNavigator::selected(int position) {
    // An invalid position becomes -1, where currentView() is empty.
    position_ = list_.valid(position) ? position : -1;
    cells_.setView(currentView());
    cells_.setSelected(CellSelection::kNone);
}

std::optional<int> LiveNavigator::returnTo(int& returnPosition) {
    const int view = returnPosition;
    returnPosition = -1;
    // Returns the stored value even when it is -1; both callers check the position before calling.
    return view;
}

NavigatorAction LiveNavigator::tap(int x, int y, const PixelRect& picture, bool rotated) {
    NavigatorAction action;
    action.repaint = true;
    if (fullScreen_) {
        fullScreen_ = false;
        action.showBottomControls = true;
        // Leaving full screen still handles the tap, so it can also go back to a view or open a
        // camera.
        action.selectPosition = handleTap(x, y, picture, rotated).position;
        return action;
    }
    action.waitCursor = true;
    fullScreen_ = true;
    action.showBottomControls = false;
    const TapResult result = handleTap(x, y, picture, rotated);
    action.selectPosition = result.position;
    // A camera opened from a view is shown with its controls at once.
    if (result.openedCamera) {
        fullScreen_ = false;
        action.showBottomControls = true;
    }
    return action;
}

LiveNavigator::TapResult LiveNavigator::handleTap(int x, int y, const PixelRect& picture,
                                                  bool rotated) {
    // A stored view to go back to wins over the cell under the tap.
    if (list_.isView(tapReturn_)) return {returnTo(tapReturn_), false};
    const auto view = currentView();
    if (!view) return {};
    const auto cell = cell_grid::cellAt(picture, gridSize(*view), x, y, rotated);
    // A tap on a cell without video is ignored; the mask is the one the last video header set for
    // the current view.
    if (!cell || !((cells_.mask() >> *cell) & 1u)) return {};
    const auto camera = list_.positionOfCell(*view, *cell);
    if (!camera) return {};
    // Stored before the window switches, because selected() then changes position_.
    tapReturn_ = position_;
    return {camera, true};
}

NavigatorAction LiveNavigator::arrowKey(int virtualKey) {
    NavigatorAction action;
    const auto view = currentView();
    if (!view) {
        cells_.setSelected(CellSelection::kNone);
        return action;
    }
    const int n = gridSize(*view);
    // With no selection yet (kNone), a move lands on the first set cell of that direction's order.
    const int selected = cells_.selected();
    const std::uint32_t mask = cells_.mask();
    int next = selected;
    switch (virtualKey) {
        case kKeyRight: next = cell_grid::nextRight(selected, mask); break;
        case kKeyLeft: next = cell_grid::nextLeft(selected, mask); break;
        case kKeyDown: next = cell_grid::nextDown(n, selected, mask); break;
        case kKeyUp: next = cell_grid::nextUp(n, selected, mask); break;
        default: return action;
    }
    cells_.setSelected(next);
    // A move that finds no other cell needs no repaint.
    action.repaint = next != selected;
    return action;
}

NavigatorAction LiveNavigator::shortEnter() {
    NavigatorAction action;
    // A stored position wins, so Enter in a camera opened by keys goes back to its view.
    if (list_.valid(keyReturn_)) {
        action.selectPosition = returnTo(keyReturn_);
        return action;
    }
    const auto view = currentView();
    if (!view) return action;
    // When no list position is found for the highlighted cell, nothing is selected.
    const auto camera = list_.positionOfCell(*view, cells_.selected());
    if (!camera) return action;
    keyReturn_ = position_;
    action.selectPosition = camera;
    return action;
}

}  // namespace ambro::live
