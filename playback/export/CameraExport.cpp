#include "playback/export/CameraExport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "media/Watermark.h"
#include "platform/Deadline.h"
#include "platform/ServerText.h"
#include "playback/PlaybackReconnection.h"
#include "playback/PlaybackTime.h"

namespace ambro::exports {

namespace {

using playback::PlaybackSession;
constexpr std::chrono::milliseconds kPacingStep{1};

// The recorded time from one picture to the next, to the nearest
// millisecond: the file's span over its pictures less one.
std::int64_t pictureIntervalMs(const playback::FileInformation& file) {
    constexpr std::int64_t kUsual = 40;
    const auto first = playback::millisecondsOf(file.firstTime);
    const auto last = playback::millisecondsOf(file.lastTime);
    if (!first || !last || *last <= *first || file.frameCount < 2) return kUsual;
    const std::int64_t steps = file.frameCount - 1;
    return std::max<std::int64_t>((*last - *first + steps / 2) / steps, 1);
}

std::string dayText(const playback::RecordingDay& day) { return day.year + day.month + day.day; }

}  // namespace

CameraExport::CameraExport(CameraExportRequest request, std::stop_token cancel)
    : request_(std::move(request)),
      cancel_(std::move(cancel)),
      file_(request_.file.string(), request_.codec),
      gaps_(request_.fromMs, request_.toMs) {
    file_.keepRecordingTimes();
    reachedMs_ = request_.fromMs;
}

bool CameraExport::fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
    return false;
}

bool CameraExport::run() {
    auto session = std::make_unique<PlaybackSession>(request_.session, *this);
    const int status = session->openNow();
    serverVersion_ = session->serverVersion();
    bool complete = false;
    if (status != playback::opening::kOpen) {
        fail(std::string(playback::openingFailureMessage(status)) + " (" +
             request_.session.host + ":" + request_.session.port + ")");
    } else {
        complete = exportRange(session);
    }
    // No picture reaches the file once the session's threads are joined.
    session->close();
    const bool pictured = file_.framesWritten() > 0;
    if (complete && !pictured) {
        complete = fail("no recording between " + manifestTime(request_.fromMs) + " and " +
                        manifestTime(request_.toMs));
    }
    const FileEnd end = file_.finish(complete);
    if (end == FileEnd::WriteFailed) {
        writeFailed_ = true;
        failure_ = file_.error();
    }
    finished_ = true;
    return complete && end == FileEnd::Written;
}

bool CameraExport::exportRange(std::unique_ptr<PlaybackSession>& current) {
    const auto cameras = current->cameras();
    const auto listed = std::find_if(cameras.begin(), cameras.end(), [&](const auto& camera) {
        return camera.number == request_.camera;
    });
    if (listed == cameras.end()) return fail("not in the server's camera list");
    // The manifest names the camera as the windows and ambro-cli show it.
    cameraName_ = platform::ServerText::forEncodingOrDefault(request_.session.textEncoding)
                      .decode(listed->name);
    auto files = current->selectCamera(request_.camera)
                     ? planFiles(*current)
                     : (fail("its recording days could not be read"), std::nullopt);
    while (!files) {
        if (!rideOut(current)) return false;
        files = planFiles(*current);
    }
    for (std::size_t next = 0; next < files->size();) {
        if (cancel_.stop_requested()) return fail("interrupted");
        if (exportFile(*current, (*files)[next])) {
            ++next;
        } else if (!rideOut(current)) {
            return false;
        }
    }
    return true;
}

// A plan or a file cut short by a dropped connection: with reconnection
// asked for, a fresh session on the same camera, to do it again.
bool CameraExport::rideOut(std::unique_ptr<PlaybackSession>& session) {
    if (!request_.reconnectFor || !session->ended() || cancel_.stop_requested()) return false;
    playback::PlaybackReconnection how;
    how.make = [this] { return std::make_unique<PlaybackSession>(request_.session, *this); };
    how.resume = [this](PlaybackSession& fresh) { return fresh.selectCamera(request_.camera); };
    how.giveUpAfter = *request_.reconnectFor;
    how.cancelled = [this] { return cancel_.stop_requested(); };
    std::string why;
    if (!playback::reconnectPlayback(session, how, why)) {
        failure_ += "; " + why;
        return false;
    }
    failure_.clear();
    ++reconnections_;
    return true;
}

// Where a file is played from: the range's start, or after a drop the
// picture after the last one written. The seek lands on a key frame at or
// before it, and pictures up to the last one written are dropped as they
// come, so a second's margin costs nothing and leaves no hole.
std::int64_t CameraExport::resumeMs() const {
    constexpr std::int64_t kMarginMs = 1000;
    std::lock_guard lock(mutex_);
    const auto last = gaps_.lastMs();
    return last ? std::max(request_.fromMs, *last + 1 - kMarginMs) : request_.fromMs;
}

std::optional<std::vector<playback::RangeFile>> CameraExport::planFiles(PlaybackSession& session) {
    using platform::DateTime;
    const playback::RecordingRange range(request_.fromMs * DateTime::kStepsPerMs,
                                         request_.toMs * DateTime::kStepsPerMs);
    std::vector<playback::RangeFile> files;
    for (const auto& day : range.days(session.recordingDays())) {
        const auto rows = session.chooseDay(day);
        if (!rows) {
            fail("the recordings of " + dayText(day) + " could not be read" +
                 (session.ended() ? ": Disconnected" : ""));
            return std::nullopt;
        }
        const auto ofDay = playback::RecordingRange::filesOfDay(day, *rows);
        files.insert(files.end(), ofDay.begin(), ofDay.end());
    }
    return range.plan(std::move(files));
}

bool CameraExport::exportFile(PlaybackSession& session, const playback::RangeFile& file) {
    const std::string named = dayText(file.day) + " " + file.row.text;
    if (!session.chooseDay(file.day) || !session.chooseFile(file.row)) {
        return fail("the recording of " + named + " could not be found" +
                    (session.ended() ? ": Disconnected" : ""));
    }
    {
        std::lock_guard lock(mutex_);
        begun_ = false;
        fileDone_ = false;
    }
    const auto played = session.play();
    if (played == playback::PlayResult::FileNotOpened) {
        return fail("the server could not open the recording of " + named);
    }
    if (played != playback::PlayResult::Started) {
        return fail("the recording of " + named + " could not be played" +
                    (session.ended() ? ": Disconnected" : ""));
    }
    const playback::FileInformation information = session.fileInformation();
    const auto first = playback::millisecondsOf(information.firstTime);
    const auto last = playback::millisecondsOf(information.lastTime);
    const bool outside = first && last && (*last < request_.fromMs || *first >= request_.toMs);
    bool kept = true;
    if (outside) {
        // Its pictures are not waited for: they are dropped as they come.
        {
            std::lock_guard lock(mutex_);
            begun_ = true;
            fileDone_ = true;
        }
        fileKnown_.notify_all();
    } else {
        const std::int64_t from = resumeMs();
        beginFile(information);
        if (first && last && *last > *first && from > *first) {
            const std::int64_t frame = (from - *first) * information.frameCount / (*last - *first);
            (void)session.seek(static_cast<int>(std::min<std::int64_t>(frame, information.frameCount)));
        }
        kept = playUntilDone(session);
    }
    if (!session.stop() && kept) {
        return fail("the recording of " + named + " could not be closed" +
                    (session.ended() ? ": Disconnected" : ""));
    }
    return kept;
}

// A server that keeps the connection but sends no picture for a reply's
// time-out ends the camera's export instead of holding it (and the others
// waiting for it) for ever.
bool CameraExport::playUntilDone(PlaybackSession& session) {
    int shown = session.shownFrames();
    auto stalled = platform::replyDeadline();
    while (!fileDone() && session.shownFrames() < session.totalFrames()) {
        if (cancel_.stop_requested()) return fail("interrupted");
        const auto paced = session.pace();
        if (paced == playback::PaceResult::Finished) break;
        if (session.ended() || paced == playback::PaceResult::SendFailed) {
            return fail("Disconnected");
        }
        if (session.shownFrames() != shown) {
            shown = session.shownFrames();
            stalled = platform::replyDeadline();
        } else if (stalled.expired()) {
            return fail("no picture came within " +
                        std::to_string(platform::replyTimeout().count()) + " ms");
        }
        std::this_thread::sleep_for(kPacingStep);
    }
    if (session.ended() && !fileDone() && session.shownFrames() < session.totalFrames()) {
        return fail("Disconnected");
    }
    std::lock_guard lock(mutex_);
    if (file_.failed()) return fail("the file could not be written");
    return true;
}

void CameraExport::beginFile(const playback::FileInformation& information) {
    {
        std::lock_guard lock(mutex_);
        information_ = information;
        intervalMs_ = pictureIntervalMs(information);
        begun_ = true;
    }
    fileKnown_.notify_all();
}

bool CameraExport::fileDone() const {
    std::lock_guard lock(mutex_);
    return fileDone_ || file_.failed();
}

// On the picture thread. A picture decoded before beginFile() has given the
// file's times waits for them (bounded): without them it has no time.
void CameraExport::pictureDecoded(const std::uint8_t* pixels, int width, int height, int frame,
                                  const std::optional<platform::DateTime>& recordedAt) {
    std::unique_lock lock(mutex_);
    fileKnown_.wait_for(lock, platform::replyTimeout(), [&] { return begun_; });
    if (!begun_ || fileDone_ || file_.failed()) return;
    const auto steps = playback::pictureTime(information_, frame, recordedAt);
    if (!steps) return;
    const std::int64_t ms = *steps / platform::DateTime::kStepsPerMs;
    if (ms < request_.fromMs) return;
    if (ms >= request_.toMs) {
        fileDone_ = true;
        return;
    }
    // A picture at or before the last one written (files that overlap)
    // would run the file's time backwards.
    if (gaps_.lastMs() && ms <= *gaps_.lastMs()) return;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    const std::uint8_t* picture = pixels;
    if (!request_.watermark.empty()) {
        marked_.assign(pixels, pixels + stride * static_cast<std::size_t>(height));
        media::burnWatermark(marked_.data(), width, height, stride, request_.watermark);
        picture = marked_.data();
    }
    // A picture of another size than the first is left out; it shows as a gap.
    if (!file_.add(picture, stride, width, height, ms)) return;
    gaps_.picture(ms, intervalMs_);
    pictures_ = file_.framesWritten();
    reachedMs_ = ms;
}

ExportedFile CameraExport::described() const {
    std::lock_guard lock(mutex_);
    ExportedFile file;
    file.camera = request_.camera;
    file.cameraName = cameraName_;
    file.name = request_.file.filename().string();
    file.pictures = file_.framesWritten();
    file.firstPicture = gaps_.firstMs() ? manifestTime(*gaps_.firstMs()) : "";
    file.lastPicture = gaps_.lastMs() ? manifestTime(*gaps_.lastMs()) : "";
    file.gaps = gaps_.gaps();
    return file;
}

}  // namespace ambro::exports
