#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "playback/FramePlan.h"
#include "playback/MarkedRange.h"
#include "playback/PlaybackSession.h"
#include "playback/Timeline.h"

namespace ambro::playback {

// Plays the recordings of a camera along their timeline: from any moment of
// a day, on into the next file and the next recorded day, at eight speeds,
// paused with steps of one picture, ten seconds, a file or a gap. It drives
// the frame requests of a session itself (beside the session's own Play)
// and plans every frame it asks for, so each picture shown is known by its
// file and index, and so its recorded time.
//
// A moment is reached from the key frame before it: the frames up to it are
// decoded without being shown. Pictures decoded for steps are kept, so a
// step back within the group needs no request.
//
// Everything is called from one thread, the window's.
class TimelinePlayer {
public:
    // 1/8x, 1/4x, 1/2x, 1x, 2x, 4x, 8x, 16x.
    static constexpr int kSpeeds = 8;
    static constexpr int kNormalSpeed = 3;
    // From this speed on, pictures that come too slowly for it give way to
    // key frames only.
    static constexpr int kKeyFramesFrom = 5;
    // How long the pictures' rate is watched before it is judged.
    static constexpr std::chrono::milliseconds kRateWindow{1500};

    struct Options {
        // Play on into the next file and day (off: stop at the end of a file).
        bool playOn = true;
        // Drop to key frames only when pictures come too slowly for the speed.
        bool keyFramesWhenBehind = true;
    };

    enum class Tick {
        Idle,      // nothing open, or paused
        Playing,
        Finished,  // the last recording was shown
        Failed,    // a request failed (the session reports its end)
    };

    explicit TimelinePlayer(PlaybackSession& session);
    ~TimelinePlayer();
    TimelinePlayer(const TimelinePlayer&) = delete;
    TimelinePlayer& operator=(const TimelinePlayer&) = delete;

    Options& options() { return options_; }

    // The day the timeline shows, with its file-list rows (none shown: 0).
    void showDay(std::uint32_t day, const std::vector<TimeCodeRow>& rows);
    std::uint32_t day() const { return day_; }
    const Timeline& timeline() const;
    // The file-list rows of a day the player knows (the shown day, or one
    // it plays in).
    std::optional<std::vector<TimeCodeRow>> rowsOf(std::uint32_t day) const;
    // Looks at one file of the shown day whose times are not known yet;
    // false when none is left or a request failed.
    bool probeNext();

    // Plays a file of the shown day from its start, or from the moment `at`
    // of the shown day (the file holding it, else the next one to start).
    // Paused stays paused and shows the picture there.
    bool playFile(std::size_t file);
    bool playAt(DayMs at);
    // Back at the moment `at` of a file of the shown day, after the session
    // was made again: paused, the picture there is shown and stays.
    bool returnTo(std::size_t file, DayMs at, bool paused);
    // Goes to a frame of the file shown (the slider).
    bool goToFrame(int index);
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    bool active() const { return !opened_.empty(); }
    // Stops playing and closes the files on the server.
    void stop();
    // The pacing tick: asks for what the speed needs, opens the next file
    // ahead of its time.
    Tick pace();

    void setSpeed(int level);
    int speed() const { return speed_; }
    bool keyFramesOnly() const { return keyFramesOnly_; }
    static std::string speedText(int level);

    // Steps; a picture step pauses first.
    bool stepForward();
    bool stepBack();
    bool jumpBy(std::chrono::milliseconds delta);
    bool toNextFile();
    bool toPreviousFile();
    bool toNextGap();
    bool toPreviousGap();
    bool toDayStart();
    bool toDayEnd();

    // The picture most recently shown: takes it from the session with its
    // place, which position() and the others below then describe.
    bool takePicture(media::Picture& picture);
    std::optional<RecordingMoment> position() const;
    std::optional<platform::DateTime> pictureTime() const;
    // The shown picture's file of the shown day, its index and frame count.
    std::optional<std::size_t> shownFile() const;
    std::optional<std::pair<int, int>> shownFrame() const;
    // The file-list row of the shown picture's file, on whatever day.
    std::optional<TimeCodeRow> shownRow() const;

    // The files open now, oldest first: the one shown, the one asked for
    // and any opened ahead. `tag` is the file of FramePosition.
    struct OpenFile {
        std::uint32_t tag = 0;
        std::uint32_t day = 0;
        std::size_t file = 0;
        FileInformation information;
    };
    std::vector<OpenFile> openFiles() const;

    void markStart();
    void markEnd();
    MarkedRange& marks() { return marks_; }

private:
    struct DayFiles {
        std::vector<TimeCodeRow> rows;
        Timeline timeline;
    };
    struct Opened {
        std::uint32_t tag = 0;
        std::uint32_t day = 0;
        std::size_t file = 0;
        OpenedFile opened;
        int next = 0;  // the next index to ask for
        int total() const;
    };
    struct Place {
        std::uint32_t day = 0;
        std::size_t file = 0;
    };

    DayFiles* loadDay(std::uint32_t day);
    Opened* open(Place place);
    Opened* openedAt(Place place);
    void closeAllBut(const Opened* kept);
    void learnTimes(std::uint32_t day, std::size_t file, const OpenedFile& opened);
    std::optional<Place> following(Place place);
    bool seek(Opened& file, int index);
    bool goToMoment(std::uint32_t day, DayMs at, bool forward);
    bool goToPlace(Place place, std::optional<DayMs> at, bool last = false);
    bool askForMore(Opened& file, int room);
    void followShownFile();
    void judgeRate();
    void restartRateWindow();
    void applyInterval(const Opened& file);
    const Opened* shownOpened() const;
    const Opened* openedOf(FramePosition position) const;
    std::optional<RecordingMoment> momentOf(FramePosition position) const;
    std::optional<RecordingMoment> publishedMoment() const;

    PlaybackSession& session_;
    PicturePath& pictures_;
    Options options_;
    std::uint32_t day_ = 0;
    std::map<std::uint32_t, DayFiles> days_;
    std::deque<Opened> opened_;
    std::uint32_t nextTag_ = 1;
    FramePosition shown_;
    bool paused_ = false;
    int speed_ = kNormalSpeed;
    bool keyFramesOnly_ = false;
    std::chrono::steady_clock::time_point rateFrom_;
    int ratePictures_ = 0;
    MarkedRange marks_;
};

// The frame of a file at a moment of a day (first frame before the file,
// last after it); none when the file's times are not valid.
std::optional<int> frameAtMoment(const FileInformation& file, std::uint32_t day, DayMs at);
// The moment of a picture's time on a day: its time of day, moved by whole
// days when it falls on another.
std::optional<DayMs> momentOn(std::uint32_t day, const platform::DateTime& time);

}  // namespace ambro::playback
