/*
 * Runs an export of recorded video for the playback window on a worker thread and shows it in a
 * non-modal progress dialog. start() builds the dialog and starts a std::jthread running
 * exportCameras: one camera goes through ExportRunner to a single file, several through
 * runEvidenceExport to a folder. The export reports progress to this object on the worker thread,
 * and each report is posted with a queued invokeMethod to showProgress; the result reaches
 * finish() the same way. Written and cancelled endings go to the note function, failures to the
 * tell function.
 */
#include "playback/view/WindowExport.h"

#include <QLabel>
#include <QProgressDialog>
#include <QStringList>
#include <cstdio>

#include "export/ExportManifest.h"
#include "platform/DateTime.h"
#include "playback/PlaybackTime.h"
#include "playback/export/EvidenceExport.h"
#include "playback/export/ExportRunner.h"

namespace ambro::playback {

namespace {


// The start of the moment's day, in DateTime steps, is converted to milliseconds and the offset
// into the day is added; the result is none when the day has no start.
std::optional<std::int64_t> msOf(const RecordingMoment& moment) {
    const auto start = dayStart(moment.day);
    if (!start) return std::nullopt;
    return *start / platform::DateTime::kStepsPerMs + moment.at;
}

QString clockText(std::chrono::seconds left) {
    const auto seconds = left.count();
    char text[32];
    // Hours appear only from one hour on; e.g. 3725 s gives "1:02:05" and 125 s gives "2:05".
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return QString::fromLatin1(text);
}

QString progressLine(const exports::ExportProgress& camera) {
    const QString line = QStringLiteral("Camera %1: %2")
                             .arg(camera.camera)
                             .arg(QString::fromStdString(camera.summary()));
    // A finished camera shows done or failed instead of a time left; an unfinished one shows the
    // time left only when timeLeft gives one.
    if (camera.finished) return line + (camera.failed ? QStringLiteral(", failed") : QStringLiteral(", done"));
    const auto left = camera.timeLeft();
    return line + (left ? QStringLiteral(", about %1 left").arg(clockText(*left)) : QString());
}

std::string evidenceText(const exports::EvidenceOutcome& outcome) {
    using exports::EvidenceResult;
    // Incomplete and Cancelled fall through to a list of each camera's failure.
    switch (outcome.result) {
        case EvidenceResult::Written:
            return "Exported " + std::to_string(outcome.files.size()) + " cameras to " +
                   outcome.manifest.parent_path().string() + ", signed by key " + outcome.keyId;
        case EvidenceResult::FolderUnusable: return "Cannot make the folder " + outcome.detail;
        case EvidenceResult::FileExists:
            return outcome.detail + " exists already; an export never replaces one";
        case EvidenceResult::NoSigningKey: return "The signing key: " + outcome.detail;
        case EvidenceResult::CannotReadBack: return "Cannot read back " + outcome.detail;
        case EvidenceResult::ManifestNotWritten:
            return "The manifest could not be written: " + outcome.detail;
        case EvidenceResult::Incomplete:
        case EvidenceResult::Cancelled: break;
    }
    std::string text = "The export failed";
    for (const auto& failure : outcome.failures) {
        text += "\ncamera " + std::to_string(failure.camera) + ": " + failure.why;
    }
    return text + "\nNo file was kept.";
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> exportRangeOf(TimelinePlayer& player) {
    const MarkedRange& marks = player.marks();
    // A complete pair of marks wins: it gives a range only when both ends convert and the end lies
    // after the start, and there is no fallback to the shown file.
    if (marks.complete()) {
        const auto from = msOf(*marks.start());
        const auto to = msOf(*marks.end());
        if (from && to && *to > *from) return std::pair(*from, *to);
        return std::nullopt;
    }
    const auto shown = player.shownFile();
    const auto files = player.openFiles();
    for (const auto& file : files) {
        // Without complete marks, the range is that of the open file matching both the player's
        // day and the shown file.
        if (!shown || file.day != player.day() || file.file != *shown) continue;
        const auto first = millisecondsOf(file.information.firstTime);
        const auto last = millisecondsOf(file.information.lastTime);
        // The pair ends one millisecond past the last time; e.g. a first time of 1000 and a last
        // time of 5000 give 1000 and 5001.
        if (first && last && *last >= *first) return std::pair(*first, *last + 1);
    }
    return std::nullopt;
}

WindowExport::WindowExport(QWidget* window, std::function<void(const QString&)> tell,
                           std::function<void(const QString&)> note)
    : window_(window), tell_(std::move(tell)), note_(std::move(note)) {}

WindowExport::~WindowExport() {
    worker_ = {};  // asks the export to stop and joins it
    closeProgress();
}

void WindowExport::start(WindowExportJob job) {
    // Ignored while an export runs or when no camera is given, so the running export and its
    // dialog stay as they are.
    if (running() || job.cameras.empty()) return;
    progress_ = new QProgressDialog(window_);
    progress_->setWindowTitle(QStringLiteral("Export"));
    progress_->setWindowModality(Qt::NonModal);  // the window stays usable
    // Neither closes nor resets at 100 percent; the dialog goes only through closeProgress.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setRange(0, 100);
    // A label of its own, set to plain text, so camera lines and paths are never read as rich
    // text.
    progressText_ = new QLabel(progress_);
    progressText_->setTextFormat(Qt::PlainText);
    progressText_->setText(QStringLiteral("Connecting..."));
    progress_->setLabel(progressText_);
    progress_->setMinimumWidth(480);
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
    progress_->show();
    // The job is moved into the thread, and the ending is posted back queued so that finish runs
    // on the window's thread.
    worker_ = std::jthread([this, job = std::move(job)](std::stop_token stop) {
        const Ending ending = exportCameras(job, stop);
        QMetaObject::invokeMethod(this, [this, ending] { finish(ending); }, Qt::QueuedConnection);
    });
}

void WindowExport::cancel() {
    // Only asks: the worker watches the stop token, and the dialog stays until finish arrives.
    worker_.request_stop();
    if (progressText_) progressText_->setText(QStringLiteral("Cancelling..."));
}

WindowExport::Ending WindowExport::exportCameras(const WindowExportJob& job, std::stop_token stop) {
    // One camera writes a single file; two or more go to a folder through the evidence export.
    if (job.cameras.size() == 1) return exportOne(job, stop);
    exports::EvidenceRequest request;
    request.session = job.session;
    request.cameras = job.cameras;
    request.fromMs = job.fromMs;
    request.toMs = job.toMs;
    request.folder = job.target;
    request.client = "ambro";
    const auto outcome = exports::runEvidenceExport(request, stop, *this);
    return {outcome.result == exports::EvidenceResult::Written,
            outcome.result == exports::EvidenceResult::Cancelled, evidenceText(outcome)};
}

WindowExport::Ending WindowExport::exportOne(const WindowExportJob& job, std::stop_token stop) {
    exports::CameraExportRequest request;
    request.session = job.session;
    // The export's copy of the session does not pace pictures.
    request.session.pacedPictures = false;
    request.camera = job.cameras.front();
    request.fromMs = job.fromMs;
    request.toMs = job.toMs;
    request.file = job.target;
    exports::ExportRunner runner({std::move(request)}, 1, false);
    const bool written = runner.run(stop, *this);
    const auto& part = *runner.parts().front();
    if (written) {
        return {true, false,
                "Exported " + std::to_string(part.pictures()) + " pictures to " + job.target.string()};
    }
    // A failure after a stop request counts as cancelled and needs no text.
    if (stop.stop_requested()) return {false, true, {}};
    return {false, false,
            "The export of camera " + std::to_string(request.camera) + " failed: " +
                part.failure() + "\nNo file was written."};
}

// On the worker thread.
void WindowExport::exportProgress(const std::vector<exports::ExportProgress>& cameras, bool) {
    QMetaObject::invokeMethod(this, [this, cameras] { showProgress(cameras); },
                              Qt::QueuedConnection);
}

void WindowExport::showProgress(const std::vector<exports::ExportProgress>& cameras) {
    // Reports that arrive after a cancel are dropped, so "Cancelling..." stays shown; reports
    // after the dialog is gone are dropped too.
    if (!progress_ || cameras.empty() || worker_.get_stop_token().stop_requested()) return;
    QStringList lines;
    int percent = 0;
    for (const auto& camera : cameras) {
        lines << progressLine(camera);
        percent += camera.percent();
    }
    progressText_->setText(lines.join(QLatin1Char('\n')));
    // The bar shows the mean of the cameras' percents; e.g. 40 and 90 show 65.
    progress_->setValue(percent / static_cast<int>(cameras.size()));
}

void WindowExport::finish(const Ending& ending) {
    worker_ = {};  // its work is done: joined at once
    closeProgress();
    const QString text = QString::fromStdString(ending.text);
    // A cancel is checked first; a written export is noted, and any other ending is told to the
    // user.
    if (ending.cancelled) {
        note_(QStringLiteral("Export cancelled; nothing was written"));
    } else if (ending.written) {
        note_(text);
    } else {
        tell_(text);
    }
}

void WindowExport::closeProgress() {
    if (!progress_) return;
    // Its signals to this object are cut first, so the dialog, deleted later, can no longer reach
    // cancel().
    progress_->disconnect(this);
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
    progressText_ = nullptr;
}

}  // namespace ambro::playback
