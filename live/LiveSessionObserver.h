#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "live/model/CameraStatus.h"
#include "live/LiveTypes.h"
#include "platform/ConnectionState.h"
#include "platform/DateTime.h"

namespace ambro::live {

// Everything a live session reports to its window or tool, for both server
// generations. Calls come from the session's threads unless noted; an
// implementation marshals them to its own thread. Data is handed over as
// copies, except pictures, which are valid only during the call.
class LiveSessionObserver {
public:
    virtual ~LiveSessionObserver() = default;

    // The session could not be opened; `detail` says why in plain words.
    virtual void connectFailed(LiveFailure /*failure*/, const std::string& /*detail*/) {}
    // The session is logged in and usable.
    virtual void sessionReady(Generation /*generation*/) {}
    // A running session ended: "Disconnect" and what ended it.
    virtual void disconnected(const std::string& /*headline*/, const std::string& /*detail*/) {}
    // The connection that carries requests ended while the pictures go on:
    // dome, outputs and camera choice no longer reach the server. Reported
    // once; the session itself carries on, as it always has.
    virtual void controlLost() {}
    // Where the session stands with its server, when it is made again after
    // a drop (ReconnectingLiveSession); from any thread.
    virtual void connectionStateChanged(const platform::ConnectionState& /*state*/) {}

    virtual void cameraListChanged(const CameraCatalogue& /*catalogue*/) {}
    virtual void cameraSelected(const CameraAbilities& /*abilities*/) {}
    virtual void cameraStatusChanged(const CameraStatusTable& /*status*/) {}
    virtual void ioModulesChanged(const std::vector<IoModule>& /*modules*/) {}
    virtual void controlAnswersChanged(const ControlAnswers& /*answers*/) {}
    virtual void alarmRaised(const AlarmInputs& /*alarm*/) {}

    virtual void streamStarted() {}
    virtual void streamStopped() {}
    virtual void pictureSizeChanged(int /*width*/, int /*height*/) {}
    // Every picture as it is decoded, on the decoding thread (the video
    // reader, or the thread running displayTick): for tools that keep all.
    virtual void pictureDecoded(const PictureView& /*picture*/) {}
    // The picture to draw, on the thread running displayTick, while the
    // session holds "PaintMutex".
    virtual void pictureReady(const PictureView& /*picture*/) {}
    // A frame without payload: draw "Video Lost".
    virtual void videoLost() {}
    // A size the client cannot show: draw "Error!! Please Setup
    // Resolution"; video has been stopped.
    virtual void unsupportedImageSize(int /*code*/) {}
    // No more pictures will come (the video connection ended).
    virtual void videoStopped() {}

    // On the thread running displayTick.
    virtual void snapshotSaved(const std::filesystem::path& /*file*/) {}
    virtual void snapshotFailed(const std::string& /*reason*/) {}
};

}  // namespace ambro::live
