/*
 * Runs a remote playback session over one connection and its picture path. The opening (connect,
 * logIn, readCameras) runs on a worker thread or on the caller's, and leaves its outcome in
 * status_; only kOpen makes isOpen true, and the later requests check it. The camera list, current
 * camera, days and database reference are written under camerasMutex_, since the opening and the
 * window's thread both set them. Play opens the chosen path and asks for a first batch of frames;
 * pace tops them up as pictures are shown. Close runs at most once, after which nothing is
 * reported.
 */
#include "playback/PlaybackSession.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "playback/PlaybackTime.h"

namespace ambro::playback {

namespace {

// Camera numbers run 1..32; the opening asks for each of them.
constexpr int kCameraCount = 32;
// Frame indices are 16-bit on the wire; a count beyond int is not a file.
constexpr std::uint32_t kMostFrames = INT_MAX;

// Reads the two decimal digits at `at`. For "12:05:30" this gives 12 at 0, 5 at 3 and 30 at 6.
// Text that is too short, or a non-digit, gives none.
std::optional<int> twoDigits(const std::string& text, std::size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const char high = text[at];
    const char low = text[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    return (high - '0') * 10 + (low - '0');
}

// Any non-digit makes the whole result 0. The value is held at 65535 at each step, so "70000"
// gives 65535 and a long text cannot overflow.
std::uint16_t numberOf(const std::string& digits) {
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), 0xFFFF);
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Members start in declaration order. pictures_ must read settings_ because the parameter has
// already been moved from. connection_ is handed pictures_, so it relies on coming after it.
PlaybackSession::PlaybackSession(PlaybackSettings settings, PlaybackObserver& observer)
    : settings_(std::move(settings)),
      observer_(observer),
      pictures_(observer, settings_.snapshotFolder, settings_.clock),
      connection_(pictures_, [this] { connectionEnded(); }) {}

// close runs once, so this does nothing after an explicit close.
PlaybackSession::~PlaybackSession() { close(); }

void PlaybackSession::start() {
    // A second start, or a start after close began, does nothing.
    if (worker_.joinable() || closing_) return;
    worker_ = std::thread([this] {
        const int status = runOpening();
        // Once close has begun the outcome is not reported, keeping the observer's rule that
        // nothing comes after close.
        if (!closing_) observer_.openingFinished(status);
        // connectionEnded ignores a drop that came while status_ was not yet kOpen; checking again
        // here, once the status is set, still reports it.
        reportEndIfDue();
    });
}

int PlaybackSession::openNow() {
    const int status = runOpening();
    reportEndIfDue();
    return status;
}

// The opening: connection, work path and version, log-in, camera names and
// the days of the current camera. Each failed step leaves its status.
int PlaybackSession::runOpening() {
    int status = connection_.connect(settings_.host, settings_.port);
    // Each step runs only when the one before gave its own success value. logIn's success is
    // kConnecting, which readCameras turns into kOpen; any other status passes through unchanged.
    if (status == PlaybackConnection::kConnected) status = logIn();
    if (status == opening::kConnecting) status = readCameras();
    status_ = status;
    return status;
}

int PlaybackSession::logIn() {
    const auto workPath = connection_.exchangeWorkPath();
    if (!workPath) return opening::kWorkPathFailed;
    // The version is kept before the check, so a server that is too old still shows its version.
    serverVersion_ = workPath->serverVersion;
    if (workPath->serverVersion < kLeastServerVersion) return opening::kServerTooOld;
    const auto credentials = encodeCredentials(settings_.user, settings_.password);
    // Credentials that cannot be encoded count as a failed log-in.
    if (!credentials) return opening::kLoginFailed;
    const auto login = connection_.exchangeLogin(loginRequest(*credentials));
    if (!login || !login->accepted) return opening::kLoginFailed;
    return opening::kConnecting;
}

int PlaybackSession::readCameras() {
    std::vector<CameraEntry> cameras;
    // Every camera is asked for, one by one. An empty name only leaves that camera out of the
    // list, but any missing reply fails the whole opening.
    for (int number = 1; number <= kCameraCount; ++number) {
        const auto reply = connection_.exchangeCamera(cameraRequest(number, settings_.databaseType));
        if (!reply) return opening::kDatabaseFailed;
        if (!reply->name.empty()) cameras.push_back({number, reply->name});
    }
    // The list's first entry is the camera chosen at first.
    const int current = cameras.empty() ? 1 : cameras.front().number;
    const auto reply = connection_.exchangeCamera(cameraRequest(current, settings_.databaseType));
    if (!reply) return opening::kDatabaseFailed;
    // The lock is held only for the writes, so readers of cameras() see the whole change at once.
    std::lock_guard lock(camerasMutex_);
    cameras_ = std::move(cameras);
    cameraNumber_ = current;
    recordingDays_ = reply->days;
    databaseReference_ = reply->databaseReference;
    return opening::kOpen;
}

std::vector<CameraEntry> PlaybackSession::cameras() const {
    std::lock_guard lock(camerasMutex_);
    return cameras_;
}

int PlaybackSession::cameraNumber() const {
    std::lock_guard lock(camerasMutex_);
    return cameraNumber_;
}

std::vector<std::uint32_t> PlaybackSession::recordingDays() const {
    std::lock_guard lock(camerasMutex_);
    return recordingDays_;
}

bool PlaybackSession::selectCamera(int number) {
    // This is refused while a file plays, and for numbers outside 1..32.
    if (!isOpen() || playing_ || number < 1 || number > kCameraCount) return false;
    {
        // The new number and an empty day list are set before the request, and the chosen day and
        // path are dropped. A failed request therefore leaves no days of the old camera under the
        // new number.
        std::lock_guard lock(camerasMutex_);
        cameraNumber_ = number;
        recordingDays_.clear();
    }
    filePath_.clear();
    currentDay_.reset();
    const auto reply = connection_.exchangeCamera(cameraRequest(number, settings_.databaseType));
    if (!reply) return false;
    std::lock_guard lock(camerasMutex_);
    recordingDays_ = reply->days;
    databaseReference_ = reply->databaseReference;
    return true;
}

std::optional<std::vector<TimeCodeRow>> PlaybackSession::chooseDay(const RecordingDay& day) {
    if (!isOpen() || playing_) return std::nullopt;
    // The day is kept even when its request fails, so chooseFile can still use it.
    currentDay_ = day;
    std::uint32_t reference = 0;
    {
        std::lock_guard lock(camerasMutex_);
        reference = databaseReference_;
    }
    const auto reply =
        connection_.exchangeDay(dayRequest(day.number(), reference, settings_.databaseType));
    if (!reply) return std::nullopt;
    return timeCodeRows(reply->timeCodes, numberOf(day.day));
}

// The file request's time block for a row of a day: the day, the row's
// time, and the camera number in the milliseconds slot.
std::optional<platform::DateTime> PlaybackSession::fileTimeOf(const RecordingDay& day,
                                                              const TimeCodeRow& row) const {
    // The row text is read as "hh:mm:ss", with the digits at 0, 3 and 6.
    const auto hour = twoDigits(row.text, 0);
    const auto minute = twoDigits(row.text, 3);
    const auto second = twoDigits(row.text, 6);
    if (!hour || !minute || !second) return std::nullopt;
    platform::DateTime time;
    time.year = numberOf(day.year);
    time.month = numberOf(day.month);
    time.day = numberOf(day.day);
    time.hour = static_cast<std::uint16_t>(*hour);
    time.minute = static_cast<std::uint16_t>(*minute);
    time.second = static_cast<std::uint16_t>(*second);
    std::lock_guard lock(camerasMutex_);
    time.millisecond = static_cast<std::uint16_t>(cameraNumber_);
    return time;
}

bool PlaybackSession::chooseFile(const TimeCodeRow& row) {
    if (!isOpen() || playing_ || !currentDay_) return false;
    const auto time = fileTimeOf(*currentDay_, row);
    if (!time) return false;
    // firstRequest_ is true on every entry, since it starts true and is set true again here. So
    // daylightSaving ends up equal to row.daylight.
    if (row.daylight) firstRequest_ = false;
    const bool daylightSaving = !firstRequest_;
    firstRequest_ = true;

    std::uint32_t reference = 0;
    {
        std::lock_guard lock(camerasMutex_);
        reference = databaseReference_;
    }
    // A failed choice leaves no path behind, so Play cannot open the file
    // of an earlier row.
    filePath_.clear();
    const auto reply = connection_.exchangeFile(
        fileRequest(reference, *time, settings_.databaseType, daylightSaving));
    if (!reply) return false;
    filePath_ = reply->path;
    // Frame requests repeat the file request's time block, so it is kept beside the path.
    fileTime_ = *time;
    return true;
}

OpenResult PlaybackSession::openFile(const RecordingDay& day, const TimeCodeRow& row,
                                     bool announceSize) {
    OpenResult result;
    const auto time = fileTimeOf(day, row);
    // Both checks come before any request, so a closed session or an unreadable row sends nothing.
    if (!isOpen() || !time) return result;
    std::uint32_t reference = 0;
    {
        std::lock_guard lock(camerasMutex_);
        reference = databaseReference_;
    }
    const auto path = connection_.exchangeFile(
        fileRequest(reference, *time, settings_.databaseType, row.daylight));
    if (!path) return result;
    // Size announcements are off only for this open and are turned back on right after, so the
    // opens in play always announce.
    connection_.setSizeAnnouncements(announceSize);
    const auto reply = connection_.exchangeOpen(openRequest(path->path));
    connection_.setSizeAnnouncements(true);
    if (!reply) return result;
    if (reply->fileHandle == 0) {
        result.outcome = OpenOutcome::NotOpened;
        return result;
    }
    result.outcome = OpenOutcome::Opened;
    result.file = {reply->fileHandle, *time, reply->information, reply->keyFrames};
    return result;
}

bool PlaybackSession::requestFrames(const OpenedFile& file, std::span<const PlannedFrame> frames) {
    while (!frames.empty()) {
        // Example: 23 frames go out as batches of 10, 10 and 3.
        const auto batch = frames.first(std::min<std::size_t>(frames.size(), kBatch));
        frames = frames.subspan(batch.size());
        // Planned first: the frames may come before the send returns.
        pictures_.plan(batch);
        std::vector<std::uint16_t> indices;
        for (const PlannedFrame& frame : batch) {
            // Indices go on the wire as 16-bit values.
            indices.push_back(static_cast<std::uint16_t>(frame.index));
        }
        // On a failed send, the batches before it stay planned and sent.
        if (!connection_.send(frameRequest(file.handle, file.fileTime, indices))) return false;
    }
    return true;
}

void PlaybackSession::closeFile(std::uint32_t handle) {
    // A failed send ends the connection, which is reported on its own.
    if (handle != 0 && isOpen()) (void)connection_.send(closeRequest(handle));
}

PlayResult PlaybackSession::play() {
    if (!isOpen()) return PlayResult::NothingToPlay;
    if (playing_) {
        paused_ = !paused_;
        // Resuming resets the picture clock; pausing leaves it as it is.
        if (!paused_) pictures_.resetClock();
        return PlayResult::PauseToggled;
    }
    if (filePath_.empty()) return PlayResult::NothingToPlay;
    // A file that played to its end is still open on the server.
    // A failed send ends the connection; the open below then fails.
    if (fileHandle_ != 0) (void)connection_.send(closeRequest(std::exchange(fileHandle_, 0)));
    const auto reply = connection_.exchangeOpen(openRequest(filePath_));
    if (!reply) return PlayResult::RequestFailed;
    if (reply->fileHandle == 0) return PlayResult::FileNotOpened;

    fileHandle_ = reply->fileHandle;
    fileInformation_ = reply->information;
    keyFrames_ = reply->keyFrames;
    nextFrame_ = 0;
    // The frame count is capped at INT_MAX so the cast to int keeps it.
    totalFrames_ = static_cast<int>(std::min(fileInformation_.frameCount, kMostFrames));
    // Unpaced sessions pass a zero interval.
    pictures_.setFrameInterval(settings_.pacedPictures ? frameInterval(fileInformation_)
                                                       : std::chrono::microseconds{0});
    // The picture path restarts at frame 0 before the first batch is asked for.
    pictures_.restart(0);
    // A failed first request halts the pictures and leaves playing_ false.
    if (!requestFrames()) {
        pictures_.halt();
        return PlayResult::RequestFailed;
    }
    // playing_ is set only after the first batch went out; until then pace returns Idle.
    paused_ = false;
    playing_ = true;
    pictures_.cancelSnapshot();
    return PlayResult::Started;
}

// Frames next .. next + n - 1, n at most 10; nothing to send at the end.
bool PlaybackSession::requestFrames() {
    const int next = nextFrame_;
    // Example: with 23 frames and next at 20 the count is 3; with next at 23 it is 0 and nothing
    // is sent.
    const int count = std::min(totalFrames_.load() - next, kBatch);
    if (count <= 0) return true;
    if (!connection_.send(frameRequest(fileHandle_, fileTime_, static_cast<std::uint32_t>(next),
                                       count))) {
        return false;
    }
    // nextFrame_ moves on only after a successful send, so a failed send asks again for the same
    // frames next time.
    nextFrame_ = next + count;
    return true;
}

PaceResult PlaybackSession::pace() {
    if (!playing_) return PaceResult::Idle;
    const int next = nextFrame_;
    const int shown = pictures_.shownFrames();
    const int total = totalFrames_;
    // Playing ends when every frame was asked for and shown, or when the connection has stopped.
    if ((next >= total && shown >= total) || connection_.stopped()) {
        playing_ = false;
        paused_ = false;
        return PaceResult::Finished;
    }
    // Frames asked for but not yet shown are next - shown. Example: next 14 with 10 shown leaves 4
    // and waits; with 11 shown, 3 are left and the next batch is asked for.
    if (paused_ || next >= total || next - shown >= kLowWater) return PaceResult::Waiting;
    return requestFrames() ? PaceResult::Requested : PaceResult::SendFailed;
}

bool PlaybackSession::stop() {
    // The play state and picture path are stopped even when closing or not open, so no more
    // pictures are shown.
    playing_ = false;
    paused_ = false;
    pictures_.halt();
    if (closing_ || !isOpen()) return false;
    bool closed = true;
    if (fileHandle_ != 0) closed = connection_.send(closeRequest(std::exchange(fileHandle_, 0)));
    return closed && connection_.exchangeWorkPath().has_value();
}

SeekResult PlaybackSession::seek(int position) {
    // Seeking works only on the file that play opened and is playing.
    if (!isOpen() || !playing_ || fileHandle_ == 0) return SeekResult::NotPossible;
    const auto target = timeAtFrame(fileInformation_, position);
    if (!target) return SeekResult::NotPossible;
    // While paused_ is set, pace asks for no frames. After a NoReply it stays set until play
    // resumes.
    paused_ = true;
    const auto reply = connection_.exchangeSeek(seekRequest(fileHandle_, *target));
    if (!reply) {
        // A live connection just gave no matching reply; a stopped one also clears the pause.
        if (!connection_.stopped()) return SeekResult::NoReply;
        paused_ = false;
        return SeekResult::SendFailed;
    }
    const int restart = restartFrame(keyFrames_, reply->frameIndex);
    // The next frame and the picture path restart at the same frame, so the outstanding count in
    // pace starts again from zero.
    nextFrame_ = restart;
    pictures_.restart(restart);
    paused_ = false;
    return SeekResult::Restarted;
}

std::optional<std::string> PlaybackSession::pictureTimeText() const {
    // The shown-frame count stands for the index of the frame on screen.
    const auto time = timeAtFrame(fileInformation_, pictures_.shownFrames());
    if (!time) return std::nullopt;
    return playback::pictureTimeText(*time);
}

void PlaybackSession::close() {
    // The exchange lets only the first call go on, whichever thread or the destructor makes it.
    if (closed_.exchange(true)) return;
    // closing_ is set first, so the worker and reportEndIfDue report nothing from here on.
    closing_ = true;
    playing_ = false;
    paused_ = false;
    if (fileHandle_ != 0 && isOpen()) {
        // Closing goes on whether or not the server heard of it.
        (void)connection_.send(closeRequest(std::exchange(fileHandle_, 0)),
                               platform::Deadline::after(kClosingSendLimit));
    }
    pictures_.stop();
    // The connection is interrupted before the join, so a worker blocked in the opening can
    // return. It is closed only after the join, so the worker never uses a closed connection.
    connection_.interrupt();
    if (worker_.joinable()) worker_.join();
    connection_.close();
}

// This is the callback given to connection_ when the session was built.
void PlaybackSession::connectionEnded() { reportEndIfDue(); }

// "Disconnected" is the session's one message when it ends in use; during
// the opening the failed step's message says it instead.
void PlaybackSession::reportEndIfDue() {
    if (closing_ || status_.load() != opening::kOpen || !connection_.stopped()) return;
    // The exchange lets sessionEnded come at most once, even when both the worker and the
    // connection's callback get this far.
    if (!endReported_.exchange(true)) observer_.sessionEnded();
}

}  // namespace ambro::playback
