#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/PlaybackSession.h"
#include "playback/TimelinePlayer.h"
#include "playback/export/ExportProgress.h"

class QLabel;
class QProgressDialog;
class QWidget;

namespace ambro::playback {

// What the window exports: cameras over a range, into a file (one camera)
// or a folder (several, with the signed manifest).
struct WindowExportJob {
    PlaybackSettings session;
    std::vector<int> cameras;
    std::int64_t fromMs = 0;  // [from, to), ms since 1601, the recorder's clock
    std::int64_t toMs = 0;
    std::filesystem::path target;
};

// The range to export: the marked one, or the file of the picture shown
// when nothing is marked; none when neither is there.
std::optional<std::pair<std::int64_t, std::int64_t>> exportRangeOf(TimelinePlayer& player);

// An export started from the playback window: it runs on a worker thread
// over connections of its own, shows its progress and the time left in a
// progress dialog whose Cancel stops it, and tells the window how it ended.
// A cancelled or failed export leaves no file behind.
class WindowExport : public QObject, private exports::ExportObserver {
public:
    // `tell` carries a failure to the user; `note` a short word on success
    // or cancel.
    WindowExport(QWidget* window, std::function<void(const QString&)> tell,
                 std::function<void(const QString&)> note);
    // Stops a running export and joins its thread.
    ~WindowExport() override;

    bool running() const { return worker_.joinable(); }
    void start(WindowExportJob job);
    void cancel();
    QProgressDialog* progressDialog() const { return progress_; }

private:
    struct Ending {
        bool written = false;
        bool cancelled = false;
        std::string text;
    };

    void exportProgress(const std::vector<exports::ExportProgress>& cameras, bool last) override;
    Ending exportCameras(const WindowExportJob& job, std::stop_token stop);
    Ending exportOne(const WindowExportJob& job, std::stop_token stop);
    void showProgress(const std::vector<exports::ExportProgress>& cameras);
    void finish(const Ending& ending);
    void closeProgress();

    QWidget* window_;
    std::function<void(const QString&)> tell_;
    std::function<void(const QString&)> note_;
    QProgressDialog* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    std::jthread worker_;
};

}  // namespace ambro::playback
