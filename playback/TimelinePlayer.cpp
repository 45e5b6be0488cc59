/*
 * Turns positions on a day's timeline into planned frame requests on a PlaybackSession, and keeps
 * track of which file and index each published picture belongs to. Days are cached in days_ as
 * their file-list rows plus a Timeline. Open files sit in the opened_ deque, oldest (the one
 * shown) at the front and any opened ahead at the back, each with its own tag so a FramePosition
 * names it. Every jump goes through goToPlace and seek, which close the other files and request
 * from a key frame up to the target; pace() then runs each tick to keep enough frames outstanding,
 * open the next file ahead and close files already shown. The picture rate is watched so that fast
 * speeds can fall back to key frames only.
 */
#include "playback/TimelinePlayer.h"

#include <algorithm>
#include <cmath>

#include "playback/PlaybackTime.h"

namespace ambro::playback {

namespace {

// Frame indices are 16-bit on the wire.
constexpr int kMostIndices = 65536;
// Key frames asked for ahead while only key frames play.
constexpr int kKeyFramesAhead = 6;
// A rate below this share of the speed's counts as falling behind.
constexpr double kBehindShare = 0.7;
// Files that may fail to open in one tick before the tick gives up.
constexpr int kOpenTries = 4;

// Two to the power of the level's distance from kNormalSpeed: level 0 gives 1/8, level 3 gives 1
// and level 7 gives 16.
double speedFactor(int level) { return std::ldexp(1.0, level - TimelinePlayer::kNormalSpeed); }

// Batches of 10 at 1x and above, fewer below, so a slow speed does not ask
// for seconds of pictures at once.
int batchFor(int level) {
    // With a batch of 10, level 1 (1/4x) gives 2.5, which truncates to 2, and level 0 gives 1.25,
    // which truncates to 1; the lower clamp bound of 1 keeps at least one frame per request.
    return std::clamp(static_cast<int>(PlaybackSession::kBatch * speedFactor(level)), 1,
                      PlaybackSession::kBatch);
}

// 13 outstanding at 1x (a batch above the low-water mark of 4), scaled by
// the speed, within what the picture queue holds.
int outstandingFor(int level) {
    // Level 0 gives 1.625, which truncates to 1 and is lifted to 2, level 4 gives 26, and level 5
    // and above (52 and more) are capped at 48.
    return std::clamp(static_cast<int>(13 * speedFactor(level)), 2, 48);
}

}  // namespace

// Interpolates linearly between the file's first and last recorded times, assuming evenly spaced
// frames. For example, 250 frames over 10 s with `at` 4 s after the first time gives (4000.999 ms
// × 250) / 10000 ms, which is 100.02, so frame 100. A moment before the file, or a file with no
// time span, gives frame 0, and a moment past the end is capped at the last frame.
std::optional<int> frameAtMoment(const FileInformation& file, std::uint32_t day, DayMs at) {
    const auto first = file.firstTime.toFileTime();
    const auto last = file.lastTime.toFileTime();
    const auto start = dayStart(day);
    if (!first || !last || !start || file.frameCount == 0) return std::nullopt;
    // The count is capped because indices are 16-bit, while the interpolation below still divides
    // by the full frameCount.
    const std::int64_t count = std::min<std::int64_t>(file.frameCount, kMostIndices);
    // Moments are whole milliseconds: one within a millisecond before a
    // picture's time is that picture's.
    const std::int64_t target = *start + (at + 1) * platform::DateTime::kStepsPerMs - 1;
    if (*last <= *first || target <= *first) return 0;
    // The product of a file-time difference and the frame count is done in 128 bits so that long
    // spans in fine steps cannot overflow.
    const __int128 index = static_cast<__int128>(target - *first) * file.frameCount / (*last - *first);
    return static_cast<int>(std::min<__int128>(index, count - 1));
}

// Whole milliseconds from the day's start. A time before that start gives a negative moment, and
// one on a later day gives a moment past kDayLength.
std::optional<DayMs> momentOn(std::uint32_t day, const platform::DateTime& time) {
    const auto start = dayStart(day);
    const auto at = time.toFileTime();
    if (!start || !at) return std::nullopt;
    return (*at - *start) / platform::DateTime::kStepsPerMs;
}

int TimelinePlayer::Opened::total() const {
    return static_cast<int>(std::min<std::uint32_t>(opened.information.frameCount, kMostIndices));
}

TimelinePlayer::TimelinePlayer(PlaybackSession& session)
    : session_(session), pictures_(session.picturePath()) {}

// Passing nullptr matches no entry, so every file still open is closed on the server.
TimelinePlayer::~TimelinePlayer() { closeAllBut(nullptr); }

// The Timeline is rebuilt only when the rows differ, so times and failures already learned for an
// unchanged day are kept. Cached days other than the shown one are dropped unless an open file
// still plays in them, which keeps `days_` small while playback crosses days.
void TimelinePlayer::showDay(std::uint32_t day, const std::vector<TimeCodeRow>& rows) {
    const auto known = days_.find(day);
    if (known == days_.end() || known->second.rows != rows) days_[day] = {rows, Timeline(rows)};
    day_ = day;
    std::erase_if(days_, [&](const auto& entry) {
        return entry.first != day_ && std::none_of(opened_.begin(), opened_.end(), [&](const Opened& o) {
                   return o.day == entry.first;
               });
    });
}

const Timeline& TimelinePlayer::timeline() const {
    // Gives callers a reference even when the shown day was never loaded.
    static const Timeline kNone;
    const auto found = days_.find(day_);
    return found == days_.end() ? kNone : found->second.timeline;
}

std::optional<std::vector<TimeCodeRow>> TimelinePlayer::rowsOf(std::uint32_t day) const {
    const auto found = days_.find(day);
    if (found == days_.end()) return std::nullopt;
    return found->second.rows;
}

// Handles at most one unknown file per call: it opens the file only to read its first and last
// times, then closes it again. The caller repeats the call until it returns false. A file that
// will not open is marked failed, so the next call skips it, while a Failed outcome ends probing.
bool TimelinePlayer::probeNext() {
    const auto found = days_.find(day_);
    if (found == days_.end()) return false;
    DayFiles& files = found->second;
    const auto& all = files.timeline.files();
    for (std::size_t file = 0; file < all.size(); ++file) {
        if (all[file].length || all[file].failed) continue;
        const auto day = recordingDayOf(day_);
        if (!day) return false;
        const OpenResult result = session_.openFile(*day, files.rows[all[file].row], false);
        if (result.outcome == OpenOutcome::Failed) return false;
        if (result.outcome == OpenOutcome::NotOpened) {
            files.timeline.setFailed(file);
        } else {
            learnTimes(day_, file, result.file);
            session_.closeFile(result.file.handle);
        }
        return true;
    }
    return false;
}

// Returns the cached day, or asks the session for the day's rows and caches a new Timeline built
// from them. The pointer points into a std::map node, so it stays valid across other insertions
// until that day is erased, for example by showDay.
TimelinePlayer::DayFiles* TimelinePlayer::loadDay(std::uint32_t day) {
    if (const auto found = days_.find(day); found != days_.end()) return &found->second;
    const auto recordingDay = recordingDayOf(day);
    if (!recordingDay) return nullptr;
    const auto rows = session_.chooseDay(*recordingDay);
    if (!rows) return nullptr;
    return &(days_[day] = {*rows, Timeline(*rows)});
}

void TimelinePlayer::learnTimes(std::uint32_t day, std::size_t file, const OpenedFile& opened) {
    const auto found = days_.find(day);
    if (found == days_.end()) return;
    const auto first = momentOn(day, opened.information.firstTime);
    const auto last = momentOn(day, opened.information.lastTime);
    // Records the file's span on the timeline as its start moment plus its length in milliseconds;
    // nothing is recorded when either time cannot be placed on the day.
    if (first && last) found->second.timeline.setRecorded(file, *first, *last - *first);
}

// Only NotOpened marks the file failed; a Failed outcome returns null and leaves the file to be
// tried again. Tags start at 1 and only grow, so each open gets a tag that no earlier picture
// position carries. The returned pointer stays valid until closeAllBut clears the deque, because
// push_back on a deque does not move existing elements.
TimelinePlayer::Opened* TimelinePlayer::open(Place place) {
    DayFiles* files = loadDay(place.day);
    const auto day = recordingDayOf(place.day);
    if (!files || !day || place.file >= files->timeline.files().size()) return nullptr;
    const TimeCodeRow& row = files->rows[files->timeline.files()[place.file].row];
    const OpenResult result = session_.openFile(*day, row, true);
    if (result.outcome == OpenOutcome::NotOpened) files->timeline.setFailed(place.file);
    if (result.outcome != OpenOutcome::Opened) return nullptr;
    learnTimes(place.day, place.file, result.file);
    opened_.push_back({nextTag_++, place.day, place.file, result.file, 0});
    return &opened_.back();
}

TimelinePlayer::Opened* TimelinePlayer::openedAt(Place place) {
    // Searches from the newest entry, so when one place is open twice the copy opened ahead is
    // found.
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
        if (it->day == place.day && it->file == place.file) return &*it;
    }
    return nullptr;
}

void TimelinePlayer::closeAllBut(const Opened* kept) {
    // The kept entry is copied out before clear() destroys it, so any pointer to it, including
    // `kept`, dangles afterwards; callers must then use opened_.front().
    std::optional<Opened> keep;
    for (const Opened& file : opened_) {
        if (&file == kept) {
            keep = file;
        } else {
            session_.closeFile(file.opened.handle);
        }
    }
    opened_.clear();
    if (keep) opened_.push_back(*keep);
}

// Goes first to the next file of the same day, and otherwise to the first file in play order of
// the next recorded day that has one. Days with nothing to play are skipped, but a day whose rows
// cannot be loaded ends the search.
std::optional<TimelinePlayer::Place> TimelinePlayer::following(Place place) {
    if (DayFiles* files = loadDay(place.day)) {
        if (const auto next = files->timeline.nextFile(place.file)) return Place{place.day, *next};
    }
    const auto days = session_.recordingDays();
    for (auto day = nextRecordedDay(days, place.day); day; day = nextRecordedDay(days, *day)) {
        DayFiles* files = loadDay(*day);
        if (!files) return std::nullopt;
        const auto order = files->timeline.playOrder();
        if (!order.empty()) return Place{*day, order.front()};
    }
    return std::nullopt;
}

const TimelinePlayer::Opened* TimelinePlayer::openedOf(FramePosition position) const {
    for (const Opened& file : opened_) {
        if (file.tag == position.file) return &file;
    }
    return nullptr;
}

// What the window shows (or is about to: the last picture published).
const TimelinePlayer::Opened* TimelinePlayer::shownOpened() const { return openedOf(shown_); }

// Divides the file's frame interval by the speed factor: 40000 µs at 4x becomes 10000 µs, and at
// 1/8x it becomes 320000 µs.
void TimelinePlayer::applyInterval(const Opened& file) {
    const auto interval = frameInterval(file.opened.information);
    const auto scaled = std::chrono::microseconds(
        static_cast<std::int64_t>(static_cast<double>(interval.count()) / speedFactor(speed_)));
    pictures_.setFrameInterval(scaled);
}

// Starts a new measuring window from the picture counter's current value, so judgeRate counts only
// the pictures shown after this point.
void TimelinePlayer::restartRateWindow() {
    rateFrom_ = std::chrono::steady_clock::now();
    ratePictures_ = pictures_.statistics().pictures;
}

// Reaches `index` from the key frame before it, or from the picture the
// decoder holds when that is the one before.
bool TimelinePlayer::seek(Opened& file, int index) {
    // Clamps the index into the file; an empty file gives index 0.
    index = std::clamp(index, 0, std::max(file.total() - 1, 0));
    // While playing in key-frame mode, the target itself moves to the frame restartFrame gives, so
    // no hidden frames are decoded.
    if (keyFramesOnly_ && !paused_) index = restartFrame(file.opened.keyFrames, static_cast<std::uint32_t>(index));
    // Old planned pictures are dropped and the clock is reset before the new request, so nothing
    // from the previous place is shown after the jump.
    pictures_.dropPlanned();
    restartRateWindow();
    applyInterval(file);
    pictures_.resetClock();
    // pace() continues asking for frames from the one after the target.
    file.next = index + 1;
    const FramePosition target{file.tag, index};
    // While paused, a picture already decoded by earlier steps is shown without any request.
    if (paused_ && pictures_.showCached(target)) return true;
    // When the decoder holds the previous picture of the same file, only the target is requested.
    // Otherwise decoding restarts from a key frame: with a key frame at 30 and a target of 50,
    // frames 30 to 49 are decoded Hidden and frame 50 is shown.
    const bool continues = pictures_.decodedPosition() == FramePosition{file.tag, index - 1};
    const int from =
        continues ? index : restartFrame(file.opened.keyFrames, static_cast<std::uint32_t>(index));
    std::vector<PlannedFrame> frames;
    for (int i = from; i < index; ++i) frames.push_back({file.tag, i, FrameUse::Hidden});
    frames.push_back({file.tag, index, paused_ ? FrameUse::AtOnce : FrameUse::Paced});
    return session_.requestFrames(file.opened, frames);
}

// Reuses a file already open at the place, or opens it, then closes the others. The target is the
// last frame when `last` is set, the frame at `at` when given, and frame 0 otherwise or when the
// file's times are invalid.
bool TimelinePlayer::goToPlace(Place place, std::optional<DayMs> at, bool last) {
    Opened* file = openedAt(place);
    if (!file) file = open(place);
    if (!file) return false;
    closeAllBut(file);
    Opened& kept = opened_.front();
    int index = 0;
    if (last) {
        index = kept.total() - 1;
    } else if (at) {
        index = frameAtMoment(kept.opened.information, place.day, *at).value_or(0);
    }
    return seek(kept, index);
}

// The moment is clamped into the day. If a file holds it, playback starts there. Going forward
// into a gap starts the next file from its beginning; going back into a gap lands on the last
// frame of the last file in play order that ends at or before the moment.
bool TimelinePlayer::goToMoment(std::uint32_t day, DayMs at, bool forward) {
    DayFiles* files = loadDay(day);
    if (!files) return false;
    at = std::clamp<DayMs>(at, 0, kDayLength - 1);
    const Timeline& timeline = files->timeline;
    if (const auto file = timeline.fileAt(at)) return goToPlace({day, *file}, at);
    if (forward) {
        const auto file = timeline.fileFrom(at);
        return file && goToPlace({day, *file}, std::nullopt);
    }
    // Back into a gap: the last picture before it.
    std::optional<std::size_t> before;
    for (const std::size_t file : timeline.playOrder()) {
        if (timeline.spanOf(file)->to <= at) before = file;
    }
    return before && goToPlace({day, *before}, std::nullopt, true);
}

bool TimelinePlayer::playFile(std::size_t file) {
    // Playback is unpaused only when nothing is open, so a call made while paused keeps the pause
    // and just shows the picture there.
    if (!active()) paused_ = false;
    return goToPlace({day_, file}, std::nullopt);
}

bool TimelinePlayer::playAt(DayMs at) {
    if (!active()) paused_ = false;
    return goToMoment(day_, at, true);
}

bool TimelinePlayer::returnTo(std::size_t file, DayMs at, bool paused) {
    paused_ = paused;
    return goToPlace({day_, file}, at);
}

// Works in the file of the newest published picture, which may already be ahead of the one taken
// into shown_.
bool TimelinePlayer::goToFrame(int index) {
    const Opened* file = openedOf(pictures_.shownPosition());
    if (!file) return false;
    closeAllBut(file);
    return seek(opened_.front(), index);
}

// Pausing only drops the planned frames. Resuming restarts from the picture after the published
// one. If that picture's file is no longer open, the last opened file is restarted from frame 0,
// and past a file's end playback moves on to the following file.
void TimelinePlayer::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!active()) return;
    if (paused) {
        pictures_.dropPlanned();
        return;
    }
    // On from the picture shown.
    const FramePosition shown = pictures_.shownPosition();
    const Opened* file = openedOf(shown);
    if (!file) file = &opened_.back();
    const Place place{file->day, file->file};
    const int index = file->tag == shown.file ? shown.index + 1 : 0;
    if (index < file->total()) {
        closeAllBut(file);
        (void)seek(opened_.front(), index);
    } else if (const auto next = following(place)) {
        (void)goToPlace(*next, std::nullopt);
    }
}

void TimelinePlayer::stop() {
    pictures_.halt();
    closeAllBut(nullptr);
    paused_ = false;
    keyFramesOnly_ = false;
    shown_ = {};
}

// Leaving key-frame mode lets judgeRate measure again at the new speed. The new interval is
// applied to the front file, the one being shown.
void TimelinePlayer::setSpeed(int level) {
    speed_ = std::clamp(level, 0, kSpeeds - 1);
    keyFramesOnly_ = false;
    restartRateWindow();
    if (!opened_.empty()) applyInterval(opened_.front());
    pictures_.resetClock();
}

std::string TimelinePlayer::speedText(int level) {
    static const char* const kTexts[kSpeeds] = {"1/8x", "1/4x", "1/2x", "1x",
                                                "2x",   "4x",   "8x",   "16x"};
    // Out-of-range levels are clamped, so they read as the slowest or the fastest speed.
    return kTexts[std::clamp(level, 0, kSpeeds - 1)];
}

// Closes the files whose pictures have all been shown, and follows the
// played day into the next one when the timeline showed the day left.
void TimelinePlayer::followShownFile() {
    // Files in front of the first one matching either the newest published picture or the last
    // taken picture are finished. For example, with [A on day 5, B on day 6] and B published, A is
    // closed and a timeline showing day 5 moves to day 6.
    const FramePosition newest = pictures_.shownPosition();
    std::size_t cut = 0;
    for (std::size_t i = 0; i < opened_.size(); ++i) {
        if (opened_[i].tag == newest.file || opened_[i].tag == shown_.file) {
            cut = i;
            break;
        }
    }
    // No match, or a match at the front, leaves the deque as it is.
    if (cut == 0) return;
    const std::uint32_t leftDay = opened_.front().day;
    for (std::size_t i = 0; i < cut; ++i) session_.closeFile(opened_[i].opened.handle);
    opened_.erase(opened_.begin(), opened_.begin() + static_cast<std::ptrdiff_t>(cut));
    // The new front file may have another frame rate, so its interval is applied.
    applyInterval(opened_.front());
    if (opened_.front().day != leftDay && day_ == leftDay) day_ = opened_.front().day;
}

// Judges only at speeds of kKeyFramesFrom and above, and only after a full kRateWindow has passed.
// For example, with a 40000 µs interval (25 per second) at 4x over 1.5 s, 150 pictures are wanted,
// and fewer than 105 switches to key frames only. In the code shown, only setSpeed and stop leave
// that mode again.
void TimelinePlayer::judgeRate() {
    if (!options_.keyFramesWhenBehind || keyFramesOnly_ || speed_ < kKeyFramesFrom) return;
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - rateFrom_;
    if (elapsed < kRateWindow) return;
    const auto interval = frameInterval(opened_.front().opened.information);
    // A file with no usable interval is paced as 25 pictures per second.
    const double perSecond = interval.count() > 0 ? 1e6 / static_cast<double>(interval.count()) : 25;
    const double wanted = perSecond * speedFactor(speed_) * elapsed.count();
    const int pictures = pictures_.statistics().pictures - ratePictures_;
    if (pictures < kBehindShare * wanted) keyFramesOnly_ = true;
    restartRateWindow();
}

// Asks for up to `room` frames of the file (key frames only when the speed
// needs it); false when the request failed.
bool TimelinePlayer::askForMore(Opened& file, int room) {
    // In key-frame mode, up to `batch` key frames from `next` onward are requested. When none are
    // left, `next` jumps to the end so that pace() moves on to the following file. Returns true
    // when there was nothing to request.
    const int batch = std::min(room, batchFor(speed_));
    std::vector<PlannedFrame> frames;
    const auto& keys = file.opened.keyFrames;
    if (keyFramesOnly_ && !keys.empty()) {
        for (const std::uint16_t key : keys) {
            if (key >= file.next && key < file.total() && static_cast<int>(frames.size()) < batch) {
                frames.push_back({file.tag, key, FrameUse::Paced});
            }
        }
        file.next = frames.empty() ? file.total() : frames.back().index + 1;
    } else {
        const int count = std::min(batch, file.total() - file.next);
        for (int i = 0; i < count; ++i) frames.push_back({file.tag, file.next + i, FrameUse::Paced});
        file.next += count;
    }
    return frames.empty() || session_.requestFrames(file.opened, frames);
}

// Closes finished files even while paused, then fills up to the limit of outstanding frames. When
// the last file has no frames left, the following file is opened ahead, so its first frames are
// queued right after this file's last ones. Up to kOpenTries files that fail to open are skipped
// per tick.
TimelinePlayer::Tick TimelinePlayer::pace() {
    if (opened_.empty()) return Tick::Idle;
    if (session_.ended()) return Tick::Failed;
    followShownFile();
    if (paused_) return Tick::Idle;
    judgeRate();
    const int limit = keyFramesOnly_ ? kKeyFramesAhead : outstandingFor(speed_);
    bool more = true;
    for (int tries = 0; pictures_.outstanding() < limit && tries < kOpenTries;) {
        Opened& last = opened_.back();
        if (last.next < last.total()) {
            if (!askForMore(last, limit - pictures_.outstanding())) return Tick::Failed;
            continue;
        }
        const auto next = options_.playOn ? following({last.day, last.file}) : std::nullopt;
        if (!next) {
            more = false;
            break;
        }
        // Opened ahead: its first pictures follow the last of this file.
        if (!open(*next)) {
            if (session_.ended()) return Tick::Failed;
            ++tries;
        }
    }
    // Finished is reported only when nothing follows and every requested picture has been
    // delivered.
    if (!more && pictures_.outstanding() == 0) return Tick::Finished;
    return Tick::Playing;
}

// Pausing first drops the planned frames. The step then moves to the next frame of the published
// picture's file, or to the first frame of the following file, which may be on the next day.
bool TimelinePlayer::stepForward() {
    if (!active()) return false;
    setPaused(true);
    const FramePosition shown = pictures_.shownPosition();
    const Opened* file = openedOf(shown);
    if (!file) return false;
    if (shown.index + 1 < file->total()) {
        closeAllBut(file);
        return seek(opened_.front(), shown.index + 1);
    }
    const auto next = following({file->day, file->file});
    return next && goToPlace(*next, std::nullopt);
}

// Within a file, a step back is often served from cached pictures. At frame 0 it goes to the last
// frame of the previous file of the same day only.
bool TimelinePlayer::stepBack() {
    if (!active()) return false;
    setPaused(true);
    const FramePosition shown = pictures_.shownPosition();
    const Opened* file = openedOf(shown);
    if (!file) return false;
    if (shown.index > 0) {
        closeAllBut(file);
        return seek(opened_.front(), shown.index - 1);
    }
    const DayFiles* files = loadDay(file->day);
    const auto previous = files ? files->timeline.previousFile(file->file) : std::nullopt;
    return previous && goToPlace({file->day, *previous}, std::nullopt, true);
}

// A jump with delta of zero or more lands on the next file's start when it falls in a gap; a
// negative one lands on the last picture before the gap. goToMoment clamps the moment to the
// published day, so a jump never crosses a day.
bool TimelinePlayer::jumpBy(std::chrono::milliseconds delta) {
    const auto at = publishedMoment();
    return at && goToMoment(at->day, at->at + delta.count(), delta.count() >= 0);
}

bool TimelinePlayer::toNextFile() {
    const Opened* file = openedOf(pictures_.shownPosition());
    if (!file) return false;
    const auto next = following({file->day, file->file});
    return next && goToPlace(*next, std::nullopt);
}

// Unlike stepBack, this starts the previous file from its first frame.
bool TimelinePlayer::toPreviousFile() {
    const Opened* file = openedOf(pictures_.shownPosition());
    if (!file) return false;
    const DayFiles* files = loadDay(file->day);
    const auto previous = files ? files->timeline.previousFile(file->file) : std::nullopt;
    return previous && goToPlace({file->day, *previous}, std::nullopt);
}

bool TimelinePlayer::toNextGap() {
    const auto at = publishedMoment();
    const DayFiles* files = at ? loadDay(at->day) : nullptr;
    const auto next = files ? files->timeline.afterNextGap(at->at) : std::nullopt;
    return next && goToMoment(at->day, *next, true);
}

bool TimelinePlayer::toPreviousGap() {
    const auto at = publishedMoment();
    const DayFiles* files = at ? loadDay(at->day) : nullptr;
    const auto start = files ? files->timeline.startOfStretch(at->at) : std::nullopt;
    return start && goToMoment(at->day, *start, true);
}

bool TimelinePlayer::toDayStart() {
    const auto first = timeline().firstRecorded();
    return first && goToMoment(day_, *first, true);
}

bool TimelinePlayer::toDayEnd() {
    const auto order = timeline().playOrder();
    return !order.empty() && goToPlace({day_, order.back()}, std::nullopt, true);
}

// shown_ changes only when a picture was actually taken, so it lags the path's published position.
bool TimelinePlayer::takePicture(media::Picture& picture) {
    FramePosition at;
    if (!pictures_.takeShown(picture, at)) return false;
    shown_ = at;
    return true;
}

std::optional<platform::DateTime> TimelinePlayer::pictureTime() const {
    const Opened* file = shownOpened();
    if (!file) return std::nullopt;
    return timeAtFrame(file->opened.information, shown_.index);
}

std::optional<RecordingMoment> TimelinePlayer::momentOf(FramePosition position) const {
    const Opened* file = openedOf(position);
    if (!file) return std::nullopt;
    const auto time = timeAtFrame(file->opened.information, position.index);
    const auto at = time ? momentOn(file->day, *time) : std::nullopt;
    if (!at) return std::nullopt;
    return RecordingMoment{file->day, *at};
}

// The last taken picture, whereas publishedMoment below uses the newest published one.
std::optional<RecordingMoment> TimelinePlayer::position() const { return momentOf(shown_); }

std::optional<RecordingMoment> TimelinePlayer::publishedMoment() const {
    return momentOf(pictures_.shownPosition());
}

// None once playback has crossed into a day the timeline does not show.
std::optional<std::size_t> TimelinePlayer::shownFile() const {
    const Opened* file = shownOpened();
    if (!file || file->day != day_) return std::nullopt;
    return file->file;
}

std::optional<std::pair<int, int>> TimelinePlayer::shownFrame() const {
    const Opened* file = shownOpened();
    if (!file) return std::nullopt;
    return std::pair(shown_.index, file->total());
}

std::optional<TimeCodeRow> TimelinePlayer::shownRow() const {
    const Opened* file = shownOpened();
    const auto day = file ? days_.find(file->day) : days_.end();
    if (day == days_.end()) return std::nullopt;
    const auto& files = day->second.timeline.files();
    // Guards both the file index and the row index before reading the rows.
    if (file->file >= files.size() || files[file->file].row >= day->second.rows.size()) {
        return std::nullopt;
    }
    return day->second.rows[files[file->file].row];
}

std::vector<TimelinePlayer::OpenFile> TimelinePlayer::openFiles() const {
    std::vector<OpenFile> files;
    for (const Opened& file : opened_) {
        files.push_back({file.tag, file.day, file.file, file.opened.information});
    }
    return files;
}

void TimelinePlayer::markStart() {
    // Nothing is marked before a picture has been taken.
    if (const auto at = position()) marks_.markStart(*at);
}

void TimelinePlayer::markEnd() {
    if (const auto at = position()) marks_.markEnd(*at);
}

}  // namespace ambro::playback
