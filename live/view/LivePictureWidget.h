#pragma once

#include <QTime>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "live/model/LiveNavigator.h"
#include "live/model/PictureAge.h"
#include "live/HeldPicture.h"
#include "live/LiveTypes.h"
#include "live/model/PictureLayout.h"
#include "live/view/LiveBottomRow.h"
#include "platform/view/ConnectionBanner.h"

namespace ambro::live {

// What the picture area draws from: in the window, the live session.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // "PaintMutex": the picture may be read only while it is held.
    virtual std::unique_lock<std::recursive_timed_mutex> lockPaint(
        std::chrono::milliseconds wait) = 0;
    virtual PictureView picture() const = 0;
    virtual CameraStatusTable cameraStatus() const = 0;
};

// The client area of the live view: the session's picture scaled into the
// place the picture layout gives, the highlighted cell of a view, the texts
// drawn over the picture, the connecting animation and the camera-status
// page; the bottom row lies over its lower edge. Taps are handed on.
class LivePictureWidget : public QWidget {
public:
    using TapHandler = std::function<void(int x, int y)>;

    LivePictureWidget(PictureSource& source, const LiveNavigator& navigator,
                      QWidget* parent = nullptr);

    LiveBottomRow& bottomRow() { return bottomRow_; }
    PictureLayout& layout() { return layout_; }
    // Where the picture was drawn last, for taps.
    PixelRect lastDestination() const { return lastDestination_; }
    int picturesPainted() const { return picturesPainted_; }

    void setTapHandler(TapHandler handler) { tap_ = std::move(handler); }
    // The first draw on a portrait screen asks for the small image size.
    void setSmallSizeHandler(std::function<void()> handler) { smallSize_ = std::move(handler); }
    // Called after every paint that drew a picture (for measuring).
    void setPaintedHandler(std::function<void()> handler) { painted_ = std::move(handler); }

    // Current-generation servers of some kinds send their pictures upside down.
    void setPictureFlip(net::PictureFlip flip) { flip_ = flip; }
    // The connecting animation's text; none once the session has answered.
    void setConnectingText(std::optional<std::string> text);
    void setCameraStatusPage(bool shown);
    void showStatusText(StatusMessage message);
    // The saved snapshot's name, or why none was saved: drawn over the
    // pictures for kNoteShown, or until the next note replaces it.
    static constexpr std::chrono::milliseconds kNoteShown{3000};
    void showNote(std::string text);
    // The note on screen now, if any.
    std::optional<std::string> note() const;
    // Where the note's time and the picture's age are read from (tests).
    void setClock(std::function<std::chrono::steady_clock::time_point()> clock) {
        clock_ = clock;
        age_.setClock(std::move(clock));
    }
    // A new picture is ready: it replaces the status texts.
    void pictureArrived();
    // The wall clock when the last picture came (invalid before the first).
    QTime lastArrivalTime() const { return lastArrivalTime_; }

    // No new picture for this long: the picture is dimmed and its age shown.
    void setStallAfter(std::chrono::milliseconds after) { age_.setStallAfter(after); }
    // "No picture since HH:MM:SS (N s)" while the picture on screen is
    // older than the stall time; none while pictures come.
    std::optional<std::string> ageText() const { return age_.text(); }
    // A line over the picture saying where the connection stands; none
    // while connected. The band's Reconnect Now button is seen exactly
    // while the line is.
    void setConnectionLine(std::optional<std::string> line);
    const std::optional<std::string>& connectionLine() const { return connectionLine_; }
    platform::ConnectionBanner& connectionBanner() { return banner_; }
    // Keeps a copy of the picture on screen, drawn (dimmed) until the next
    // picture arrives: the session it came from is about to go.
    void holdPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool drawPicture(QPainter& painter);
    bool drawView(QPainter& painter, const PictureView& picture);
    void drawAge(QPainter& painter);
    void drawHighlight(QPainter& painter, const PictureView& picture);
    void drawCameraStatusPage(QPainter& painter);
    void drawCentred(QPainter& painter, const QString& text);

    PictureSource& source_;
    const LiveNavigator& navigator_;
    LiveBottomRow bottomRow_;
    platform::ConnectionBanner banner_;
    PictureLayout layout_;
    PixelRect lastDestination_;
    net::PictureFlip flip_ = net::PictureFlip::None;
    int picturesPainted_ = 0;
    std::optional<std::string> connecting_;
    bool cameraStatusPage_ = false;
    std::optional<StatusMessage> statusText_;
    std::optional<std::string> note_;
    std::chrono::steady_clock::time_point noteUntil_{};
    QTimer noteTimer_;
    QTimer ageTimer_;
    PictureAge age_;
    QTime lastArrivalTime_;  // the wall clock when the last picture came
    std::optional<std::string> connectionLine_;
    HeldPicture held_;
    std::function<std::chrono::steady_clock::time_point()> clock_ = [] {
        return std::chrono::steady_clock::now();
    };
    TapHandler tap_;
    std::function<void()> smallSize_;
    std::function<void()> painted_;
};

}  // namespace ambro::live
