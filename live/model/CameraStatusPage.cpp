/*
 * Lays out the camera-status page as positioned text items: a title row, then sixteen rows that
 * pair odd and even camera numbers, each row a twentieth of the height.
 */
#include "live/model/CameraStatusPage.h"

namespace ambro::live {

namespace {

constexpr int kPageLines = 20;
constexpr int kCameraLines = kStatusCameras / 2;

}  // namespace

std::vector<PageText> cameraStatusPage(const CameraStatusTable& status, int width, int height) {
    // Integer division: a height of 410 gives 20-pixel lines, and only 17 of the 20 line slots are
    // filled.
    const int line = height / kPageLines;
    const int middle = width / 2;
    std::vector<PageText> texts;
    texts.push_back({"Camera Status", {0, 0, width, line}, true});
    for (int i = 0; i < kCameraLines; ++i) {
        const int top = (i + 1) * line;
        texts.push_back(
            {cameraStatusLine(2 * i + 1, status[2 * i]), {0, top, middle, line}, false});
        // The right half takes width - middle, so an odd width loses no pixel: 101 gives halves of
        // 50 and 51.
        texts.push_back({cameraStatusLine(2 * i + 2, status[2 * i + 1]),
                         {middle, top, width - middle, line},
                         false});
    }
    return texts;
}

}  // namespace ambro::live
