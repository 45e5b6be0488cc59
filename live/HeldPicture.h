#pragma once

#include <cstdint>
#include <vector>

#include "live/LiveTypes.h"

namespace ambro::live {

// A copy of the picture on screen, kept while the session it came from is
// replaced by a fresh one after a drop: the window or tile draws it, dimmed,
// until the fresh session's first picture.
class HeldPicture {
public:
    // Copies `picture`; one without pixels leaves what is held as it is.
    void keep(const PictureView& picture);
    void clear();
    bool empty() const { return view_.pixels == nullptr; }
    // Valid until the next keep() or clear().
    const PictureView& view() const { return view_; }

private:
    std::vector<std::uint8_t> pixels_;
    PictureView view_;
};

}  // namespace ambro::live
