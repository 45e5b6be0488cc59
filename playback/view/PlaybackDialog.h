#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "playback/PlaybackMemory.h"
#include "playback/PlaybackObserver.h"
#include "playback/PlaybackSession.h"
#include "playback/ReconnectingPlaybackSession.h"
#include "playback/TimelinePlayer.h"
#include "playback/view/PlaybackKeys.h"
#include "platform/DateTime.h"
#include "platform/ServerText.h"

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace ambro::playback {

class PictureView;
class TimelineWidget;
class WindowExport;

// The remote playback window ("RPB"): opens the session on its worker
// thread, then lets the user choose a camera, a recording day and a file,
// play, pause, stop, seek with the slider and take snapshots. A timeline of
// the chosen day runs under the picture; playing goes on from file to file
// and day to day at the chosen speed, with steps and keys (PlaybackKeys).
// It owns the session core and its player and marshals the core's reports
// to its own thread. `memory`, when given, keeps the server's camera, speed
// and splitter sizes for the next session.

// How the window tells the user something: handed in by whoever opens it,
// so that tests see the text instead of a blocking box.
using PlaybackMessageFunction = std::function<void(QWidget* parent, const QString& text)>;

// Where an export goes: a video file (`folder` false: .mkv or .mp4) or a
// folder for several cameras. An empty text when the user gave none. Handed
// in so that tests pick the path instead of a file dialog.
using PlaybackPathFunction =
    std::function<QString(QWidget* parent, bool folder, const QString& suggested)>;

// What the program's preferences decide for the window.
struct PlaybackViewOptions {
    // Made again after a drop, by the back-off, back where the user was;
    // off: the session ends with "Disconnected" and the window closes, as
    // the system always did.
    bool reconnect = false;
};

class PlaybackDialog : public QDialog, private PlaybackObserver {
public:
    static constexpr int kConnectingTick = 66;  // ms
    static constexpr int kPacingTick = 33;      // ms
    // Files of a chosen day are looked at one by one for their times.
    static constexpr int kProbeTick = 5;        // ms
    // How often a waiting reconnection is looked at.
    static constexpr int kReconnectPoll = 200;  // ms

    PlaybackDialog(PlaybackSettings settings, PlaybackMessageFunction showMessage,
                   QWidget* parent = nullptr, PlaybackMemory* memory = nullptr,
                   PlaybackViewOptions options = {});
    ~PlaybackDialog() override;

    PlaybackSession& session() { return link_->session(); }
    ReconnectingPlaybackSession& link() { return *link_; }
    // "Reconnect now" (F5, and the button over the picture): a waiting try
    // at once.
    void reconnectNow();
    QAction* reconnectNowAction() const { return reconnectNow_; }
    TimelinePlayer& player() { return *player_; }
    TimelineWidget* timeline() const { return timeline_; }
    QLabel* speedText() const { return speedText_; }
    QDateTimeEdit* goToEdit() const { return goToEdit_; }
    QPushButton* goToButton() const { return goToButton_; }
    QLabel* noteText() const { return noteText_; }
    QSplitter* splitter() const { return splitter_; }
    QAction* playOnAction() const { return playOnAction_; }
    // What a key of PlaybackKeys does; the window's key filter calls it.
    void pressKey(PlaybackKey key);
    QComboBox* cameraList() const { return cameraList_; }
    QTreeWidget* dayTree() const { return dayTree_; }
    QTreeWidget* fileList() const { return fileList_; }
    QSlider* slider() const { return slider_; }
    QLabel* timeText() const { return timeText_; }
    PictureView* pictureView() const { return pictureView_; }
    QAction* playAction() const { return playAction_; }
    QAction* pauseAction() const { return pauseAction_; }
    QAction* stopAction() const { return stopAction_; }
    QAction* exitAction() const { return exitAction_; }
    QAction* snapshotAction() const { return snapshotAction_; }
    // "Export...": the marked range (or the file shown) of the cameras
    // checked in its menu (the current one unless the user chose others).
    QAction* exportAction() const { return exportAction_; }
    QMenu* exportMenu() const { return exportMenu_; }
    WindowExport& windowExport() { return *export_; }
    // Replaces the file dialogs that ask where an export goes.
    void setPathPicker(PlaybackPathFunction pick) { pickPath_ = std::move(pick); }
    // Whether the session opened: connected and logged in.
    bool loggedIn() const { return opened_; }
    // Plays camera `camera` (its number) from the moment `at`, once the
    // session has opened; tells the user when either does not exist.
    void startAt(int camera, const platform::DateTime& at);

    // Closes the session (every thread joined) before the window goes.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // PlaybackObserver, called on the session's threads.
    void openingFinished(int status) override;
    void sessionEnded() override;
    void pictureShown(int shownFrames) override;
    void snapshotSaved(const std::filesystem::path& path) override;
    void snapshotFailed(const std::string& why) override;
    void connectionStateChanged(const platform::ConnectionState& state) override;

    // Where the user was when the connection dropped: camera, day, the
    // shown picture's file and moment, paused or playing.
    struct Place {
        int camera = 0;
        std::uint32_t day = 0;
        std::optional<TimeCodeRow> row;
        std::optional<RecordingMoment> at;
        bool paused = false;
    };

    void buildControls();
    void connectControls();
    void onOpeningFinished(int status);
    void onConnectingTick();
    void onCameraChosen(int index);
    void onDayChosen(QTreeWidgetItem* item);
    void onFileChosen(QTreeWidgetItem* item);
    void onPlay();
    void onPace();
    void onStop();
    void onSeek(int position);
    void onPictureShown(int shownFrames);
    void onSessionEnded();
    // Tells the user, for a few seconds over the picture, where a snapshot
    // went or why it could not be saved.
    void showSnapshotNote(const QString& text);

    void fillDayTree();
    void clearDayTree();
    QTreeWidgetItem* dayItemOf(std::uint32_t day) const;
    void showDay(std::uint32_t day, const std::vector<TimeCodeRow>& rows);
    void followPlayer();
    void startPlaying();
    void onProbe();
    void onTimelineClicked(DayMs at);
    void onGoTo();
    void changeSpeed(int step);
    void showSpeed();
    void showMarks();
    void markCalendar();
    void remember(const std::string& name, const std::string& value);
    void recallSplitter();
    void recallCamera();
    void showPlay(bool play);
    void setChoicesEnabled(bool enabled);
    // Play, pause, stop, go-to and the timeline.
    void setPlayingEnabled(bool enabled);
    void fillExportMenu();
    void checkExportCamera(int number);
    std::vector<int> exportCameras() const;
    void startExport();
    void moveSlider(int position);
    void endPlaying();
    void applyStart();

    void reconnectTick();
    void onConnectionState(const platform::ConnectionState& state);
    void beginOutage();
    Place placeNow() const;
    void renewPlayer();
    void restorePlace(const Place& place);
    bool returnToDay(const Place& place);

    PlaybackMessageFunction showMessage_;
    PlaybackPathFunction pickPath_;
    // The session's settings, for the export's own connections.
    PlaybackSettings exportSettings_;
    std::unique_ptr<WindowExport> export_;
    // How the server's names are shown.
    platform::ServerText serverText_;
    std::unique_ptr<ReconnectingPlaybackSession> link_;
    std::unique_ptr<TimelinePlayer> player_;
    // What a fresh player is given after a reconnection.
    int keptSpeed_ = TimelinePlayer::kNormalSpeed;
    MarkedRange keptMarks_;
    PlaybackMemory* memory_ = nullptr;
    std::vector<CameraEntry> cameras_;
    std::vector<TimeCodeRow> rows_;
    // The day the file list and the timeline show (YYYYMMDD), 0 for none.
    std::uint32_t shownDay_ = 0;

    QComboBox* cameraList_ = nullptr;
    QTreeWidget* dayTree_ = nullptr;
    QTreeWidget* fileList_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* timeText_ = nullptr;
    PictureView* pictureView_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* snapshotAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QAction* playOnAction_ = nullptr;
    TimelineWidget* timeline_ = nullptr;
    QLabel* speedText_ = nullptr;
    QLabel* noteText_ = nullptr;
    QDateTimeEdit* goToEdit_ = nullptr;
    QPushButton* goToButton_ = nullptr;
    QSplitter* splitter_ = nullptr;

    QIcon evenRowIcon_;
    QIcon oddRowIcon_;
    QIcon playedIcon_;
    QIcon failedIcon_;

    QTimer connectingTimer_;
    QTimer pacingTimer_;
    QTimer settleTimer_;
    QTimer probeTimer_;
    QTimer reconnectTimer_;
    QAction* reconnectNow_ = nullptr;
    // Between the end of a session and the opening of the fresh one.
    bool reconnecting_ = false;
    // The place to come back to once the fresh session is open.
    std::optional<Place> restore_;
    int connectingTicks_ = 0;
    bool movingSlider_ = false;
    // Where the slider's drag has sought already, so its release does not
    // seek there again.
    std::optional<int> draggedTo_;
    // Off from a stop until the next play, so that a report still queued
    // does not bring back a picture the stop cleared.
    bool takingPictures_ = false;
    bool ending_ = false;
    bool opened_ = false;
    // What startAt() asked for, until the session has opened.
    std::optional<std::pair<int, platform::DateTime>> start_;
};

}  // namespace ambro::playback
