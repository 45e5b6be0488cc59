#pragma once

#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "live/HeldPicture.h"
#include "live/ReconnectingLiveSession.h"
#include "live/model/PictureAge.h"
#include "live/model/ToolbarModel.h"
#include "platform/ServerText.h"
#include "workbench/model/AmbroUrl.h"
#include "workbench/model/TileState.h"

namespace ambro::workbench {

// The drag-and-drop type of a camera or view: its ambro:// address.
inline constexpr const char* kTileMimeType = "application/x-ambro-url";

// What the preferences decide for a tile.
struct TileOptions {
    // A session the network ends is made again by the back-off, and the
    // tile comes back on its camera or view; off, the tile just ends.
    bool reconnect = false;
    // A picture without a successor for this long is dimmed with its age.
    std::chrono::milliseconds stallAfter{2000};
};

// One tile of the wall: its own live session on one camera or one of the
// server's views, the camera's name, the session's state and the picture.
// The session's reports come from its threads and are carried onto the
// window's thread. While a dropped session is made again the tile keeps
// its last picture, dimmed, under one line saying where it stands.
class TileWidget : public QWidget, private live::LiveSessionObserver {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(int tile)> selected;
        std::function<void(int tile)> toggleMaximised;
        std::function<void(int tile, QPoint where)> menu;
        std::function<void(int tile, const AmbroUrl& url)> dropped;
        std::function<void(int tile)> changed;  // state, camera or toolbars
    };

    TileWidget(int index, Handlers handlers, QWidget* parent = nullptr);
    ~TileWidget() override;

    int index() const { return index_; }
    // Opens a session for `url` (a live address); the old one closes first.
    void assign(const AmbroUrl& url, live::LiveSessionSettings settings, std::string label,
                TileOptions options = {});
    void clear();
    const std::optional<AmbroUrl>& source() const { return source_; }
    const TileState& state() const { return state_; }
    // The session now: a reconnection replaces it.
    live::LiveSession* session() const { return link_ ? &link_->session() : nullptr; }
    live::ReconnectingLiveSession* link() const { return link_.get(); }
    live::ToolbarModel& toolbarModel() { return toolbarModel_; }
    bool ready() const { return ready_; }

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // The wall's 33 ms tick: a tile that is seen takes its next picture; one
    // that is not neither decodes nor draws, and keeps its connection.
    void tick(bool seen);
    int picturesShown() const { return picturesShown_; }
    // "No picture since HH:MM:SS (N s)" over a picture that stopped while
    // the session stays up; none while pictures come.
    std::optional<std::string> ageText() const {
        return state_.showsPicture() ? age_.text() : std::nullopt;
    }
    // Where the picture's age is read from (tests).
    void setClock(live::PictureAge::Clock clock) { age_.setClock(std::move(clock)); }
    // The wall's reconnect tick, on the window's thread: makes the next try
    // when it is due and keeps the tile's line up to date. Never waits.
    void reconnectTick();
    // "Reconnect now": the next try at once.
    void reconnectNow();

    // The selected tile's toolbars act on its session.
    void toolbarClicked(live::ToolbarId toolbar, int index);
    void toolbarHeld(live::ToolbarId toolbar, int index, bool down);

signals:
    void pictureCame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectFailed(live::LiveFailure failure, const std::string& detail) override;
    void sessionReady(live::Generation generation) override;
    void disconnected(const std::string& headline, const std::string& detail) override;
    void connectionStateChanged(const platform::ConnectionState& state) override;
    void cameraListChanged(const live::CameraCatalogue& catalogue) override;
    void cameraSelected(const live::CameraAbilities& abilities) override;
    void ioModulesChanged(const std::vector<live::IoModule>& modules) override;
    void controlAnswersChanged(const live::ControlAnswers& answers) override;
    void videoLost() override;
    void pictureReady(const live::PictureView& picture) override;
    void snapshotSaved(const std::filesystem::path& file) override;
    void snapshotFailed(const std::string& reason) override;

    template <typename Work>
    void onWindowThread(Work work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }

    void closeSession();
    void beforeReplace(live::LiveSession& old);
    void showConnectionState(const platform::ConnectionState& state);
    void onReady(live::Generation generation);
    void onCameraList(const live::CameraCatalogue& catalogue);
    void run(const live::ToolbarCommand& command);
    void stateChanged();
    bool drawPicture(QPainter& painter, const QRect& area);
    void drawView(QPainter& painter, const QRect& area, const live::PictureView& picture);
    bool drawHeld(QPainter& painter, const QRect& area);
    void drawAge(QPainter& painter, const QRect& area);
    void drawDimmedLine(QPainter& painter, const QRect& area, const QString& text);
    void drawCaption(QPainter& painter);
    void drawStateText(QPainter& painter, const QRect& area);

    const int index_;
    Handlers handlers_;
    TileState state_;
    std::optional<AmbroUrl> source_;
    platform::ServerText serverText_;
    std::unique_ptr<live::ReconnectingLiveSession> link_;
    // The last picture of a session that dropped, until the next one's first.
    live::HeldPicture held_;
    live::PictureAge age_;
    std::optional<std::chrono::seconds> shownAge_;  // the age last drawn
    live::ToolbarModel toolbarModel_;
    live::ToolbarServer server_;
    live::SessionTraits traits_;
    // Bumped with every session, so that reports of a closed one are
    // dropped; read by the sessions' threads.
    std::atomic<int> generationCount_{0};
    // A fresh session after a drop: the tile's place is put back at ready.
    bool restoring_ = false;
    bool ready_ = false;
    bool selected_ = false;
    bool seen_ = true;
    bool cameraChosen_ = false;
    net::PictureFlip pictureFlip_ = net::PictureFlip::None;
    int picturesShown_ = 0;
    std::string note_;
};

}  // namespace ambro::workbench
