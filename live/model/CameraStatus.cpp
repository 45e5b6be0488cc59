/*
 * Turns the per-camera status codes of the status table into a video-present bit mask for the
 * current view and into fixed-width text lines for the status page.
 */
#include "live/model/CameraStatus.h"

#include <cstdio>

namespace ambro::live {

bool hasVideo(std::uint8_t status) {
    return status == static_cast<std::uint8_t>(CameraStatus::Normal) ||
           status == static_cast<std::uint8_t>(CameraStatus::Recording);
}

std::uint32_t videoPresentMask(const CameraStatusTable& status, std::optional<ViewKind> view) {
    std::uint32_t all = 0;
    for (int camera = 0; camera < kStatusCameras; ++camera) {
        // Camera index 0 lands on bit 0, so the 32 table entries fill the uint32 exactly.
        if (hasVideo(status[camera])) all |= 1u << camera;
    }
    if (!view) return all;
    switch (*view) {
        case ViewKind::FourChannel: return all & 0xFu;
        case ViewKind::NineChannel: return all & 0x1FFu;
        case ViewKind::First16Channel: return all & 0xFFFFu;
        // Shifting right by 16 drops the first sixteen cameras: with only camera 17 sending video
        // (bit 16) the result is 1, cell 0 of the second half.
        case ViewKind::Second16Channel: return all >> 16;
    }
    // A view value outside the four handled ones keeps the full mask.
    return all;
}

std::string cameraStatusLine(int camera, std::uint8_t status) {
    static constexpr const char* kTexts[] = {"Normal    ", "Inactive  ", "Lost      ",
                                             "Recording ", "Connection Lost"};
    // Codes 0 to 4 index the table directly, so 3 gives "Recording ".
    const char* text = status < std::size(kTexts) ? kTexts[status] : "Unknown   ";
    char line[32];
    // snprintf cuts the line at 31 characters; two digits, a space and at most 15 text characters
    // fit.
    std::snprintf(line, sizeof line, "%02d %s", camera, text);
    return line;
}

}  // namespace ambro::live
