// Export speed from the playback window: one CIF camera over ten minutes of
// recording across two files (the last five minutes of one, the first five
// of the next), through the window's E key into an MKV file, against
// ambro-sim in this process; printed as a multiple of real time. Run under
// xvfb-run to see the window; a second argument names a PNG of the window
// and its progress dialog, taken half-way through.
//   window_export_bench [MINUTES] [SCREENSHOT.png]   (2 to 10, default 10)
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QProgressDialog>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "playback/view/PlaybackDialog.h"
#include "playback/view/WindowExport.h"
#include "tests/sim/SimHarness.h"
#include "tools/sim/LocalTime.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool processUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The window with its progress dialog drawn over its middle.
void shoot(ambro::playback::PlaybackDialog& dialog, const QString& file) {
    QPixmap picture = dialog.grab();
    if (auto* progress = dialog.windowExport().progressDialog()) {
        const QPixmap over = progress->grab();
        QPainter painter(&picture);
        painter.drawPixmap((picture.width() - over.width()) / 2,
                           (picture.height() - over.height()) / 2, over);
    }
    picture.save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int minutes = std::clamp(argc > 1 ? std::atoi(argv[1]) : 10, 2, 10);
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    ambro::test::SimHarness sim([](ambro::sim::SimOptions& options) { options.cameras = 2; });
    const fs::path folder = fs::temp_directory_path() / ("ambro-window-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "export.mkv";

    ambro::playback::PlaybackSettings settings;
    settings.host = "127.0.0.1";
    settings.port = std::to_string(sim.playbackPort());
    settings.user = "admin";
    settings.password = "1234";
    settings.snapshotFolder = folder;
    ambro::playback::PlaybackDialog dialog(
        settings, [](QWidget*, const QString& text) { std::printf("message: %s\n", qPrintable(text)); });
    dialog.setPathPicker([&](QWidget*, bool, const QString&) { return QString::fromStdString(file.string()); });
    dialog.resize(900, 600);
    dialog.show();
    if (!processUntil([&] { return dialog.cameraList()->count() > 0; }, 10s)) return 1;

    const auto yesterday = ambro::sim::localDateTime(ambro::sim::Clock::now() - 24h);
    const auto day = static_cast<std::uint32_t>(yesterday.year * 10000 + yesterday.month * 100 + yesterday.day);
    const ambro::playback::DayMs eight = 8LL * 3600 * 1000;
    const ambro::playback::DayMs half = minutes * 30LL * 1000;
    const ambro::playback::DayMs tenMinutes = 600LL * 1000;
    dialog.player().marks().mark({day, eight + tenMinutes - half}, {day, eight + 3600 * 1000 + half});
    const auto start = std::chrono::steady_clock::now();
    dialog.pressKey(ambro::playback::PlaybackKey::Export);
    if (!screenshot.isEmpty()) {
        processUntil([&] { return std::chrono::steady_clock::now() - start > 4s; }, 10s);
        shoot(dialog, screenshot);
    }
    if (!processUntil([&] { return !dialog.windowExport().running(); }, 600s)) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool ok = fs::exists(file);
    std::printf("%d minutes across two files from the window: %.1f s, %.1f x real time%s\n", minutes,
                seconds, minutes * 60 / seconds, ok ? "" : " (no file: the export failed)");
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
