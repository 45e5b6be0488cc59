#pragma once

#include "live/ReconnectingLiveSession.h"
#include "live/view/LivePictureWidget.h"

namespace ambro::live {

// The live session as the picture area's source: whichever session the
// reconnecting link holds now.
class SessionPictures : public PictureSource {
public:
    explicit SessionPictures(ReconnectingLiveSession& link) : link_(link) {}
    std::unique_lock<std::recursive_timed_mutex> lockPaint(
        std::chrono::milliseconds wait) override {
        return link_.session().lockPaint(wait);
    }
    PictureView picture() const override { return link_.session().picture(); }
    CameraStatusTable cameraStatus() const override { return link_.session().cameraStatus(); }

private:
    ReconnectingLiveSession& link_;
};

}  // namespace ambro::live
