#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "live/LiveSession.h"
#include "platform/ReconnectingSlot.h"

namespace ambro::live {

// A live session that is made again when the network ends it: a window or a
// tool owns one instead of a bare LiveSession. Each try is a fresh session
// core (the old one closed fully first, every thread joined), so nothing of
// a broken connection is carried over; the owner puts its place back (camera,
// view, toolbar page, image size) once the new one reports sessionReady.
//
// The owner calls poll() on its own thread, often (a timer, a loop): the
// back-off is not waited anywhere, so a close is never held up by it. Ends
// that say the server will not have us (a refused log-in, too many users, a
// refused client) are final and reach the observer as they always did;
// switched off, every end is final, exactly as without this class.
class ReconnectingLiveSession : private LiveSessionObserver {
public:
    ReconnectingLiveSession(LiveSessionSettings settings, LiveSessionObserver& observer,
                            bool reconnect,
                            platform::ReconnectPolicy policy = platform::ReconnectPolicy());
    ~ReconnectingLiveSession() override;

    ReconnectingLiveSession(const ReconnectingLiveSession&) = delete;
    ReconnectingLiveSession& operator=(const ReconnectingLiveSession&) = delete;

    // Before start(): given to every session made.
    void setCellSelection(CellSelection* cells) {
        cells_ = cells;
        slot_.session().setCellSelection(cells);
    }
    // Before start(): called on the owner's thread with the old session just
    // before it is closed for a new try (to keep its last picture).
    void setBeforeReplace(std::function<void(LiveSession&)> hook) { slot_.setBeforeReplace(std::move(hook)); }
    platform::Reconnector& reconnector() { return slot_.loop().reconnector(); }
    // On the owner's thread: whether pictures are decoded, for the session
    // now and every one made after it.
    void setPicturesWanted(bool wanted) {
        picturesWanted_ = wanted;
        slot_.session().setPicturesWanted(wanted);
    }

    void start() { slot_.start(); }
    void close() { slot_.close(); }

    // On the owner's thread: makes the next try when it is due. True when a
    // fresh session was started.
    bool poll() { return slot_.poll(); }
    // "Reconnect now": a waiting try is due at once; the owner's next
    // poll() makes it.
    void reconnectNow() { slot_.reconnectNow(); }

    // The session now; replaced only by poll(), on the owner's thread.
    LiveSession& session() { return slot_.session(); }
    platform::ConnectionState state() const { return slot_.loop().state(); }
    // Sessions made after the first.
    int reconnections() const { return slot_.loop().reconnections(); }

private:
    // Calls from the session's threads, passed on or turned into a state.
    void connectFailed(LiveFailure failure, const std::string& detail) override;
    void sessionReady(Generation generation) override;
    void disconnected(const std::string& headline, const std::string& detail) override;
    void controlLost() override;
    void cameraListChanged(const CameraCatalogue& c) override { observer_.cameraListChanged(c); }
    void cameraSelected(const CameraAbilities& a) override { observer_.cameraSelected(a); }
    void cameraStatusChanged(const CameraStatusTable& s) override { observer_.cameraStatusChanged(s); }
    void ioModulesChanged(const std::vector<IoModule>& m) override { observer_.ioModulesChanged(m); }
    void controlAnswersChanged(const ControlAnswers& a) override { observer_.controlAnswersChanged(a); }
    void alarmRaised(const AlarmInputs& a) override { observer_.alarmRaised(a); }
    void streamStarted() override { observer_.streamStarted(); }
    void streamStopped() override { observer_.streamStopped(); }
    void pictureSizeChanged(int w, int h) override { observer_.pictureSizeChanged(w, h); }
    void pictureDecoded(const PictureView& p) override { observer_.pictureDecoded(p); }
    void pictureReady(const PictureView& p) override { observer_.pictureReady(p); }
    void videoLost() override { observer_.videoLost(); }
    void unsupportedImageSize(int code) override { observer_.unsupportedImageSize(code); }
    void videoStopped() override;
    void snapshotSaved(const std::filesystem::path& f) override { observer_.snapshotSaved(f); }
    void snapshotFailed(const std::string& r) override { observer_.snapshotFailed(r); }

    std::unique_ptr<LiveSession> makeSession();

    const LiveSessionSettings settings_;
    LiveSessionObserver& observer_;
    CellSelection* cells_ = nullptr;
    bool picturesWanted_ = true;
    // Last: its first session is made from the members above.
    platform::ReconnectingSlot<LiveSession> slot_;
};

// Whether a disconnect's detail is the server refusing the user name or
// password (the older generation says so after the key step).
bool refusesLogIn(const std::string& detail);

}  // namespace ambro::live
