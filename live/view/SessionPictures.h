#pragma once

#include "live/LiveSession.h"
#include "live/view/LivePictureWidget.h"

namespace ambro::live {

// The live session as the picture area's source.
class SessionPictures : public PictureSource {
public:
    explicit SessionPictures(LiveSession& session) : session_(session) {}
    std::unique_lock<std::recursive_timed_mutex> lockPaint(
        std::chrono::milliseconds wait) override {
        return session_.lockPaint(wait);
    }
    PictureView picture() const override { return session_.picture(); }
    CameraStatusTable cameraStatus() const override { return session_.cameraStatus(); }

private:
    LiveSession& session_;
};

}  // namespace ambro::live
