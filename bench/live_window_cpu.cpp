// The live window's processor time while it shows a stream: opens the live
// window against a running server (ambro-sim, say) for some seconds and
// prints the pictures drawn and the process's processor time as a share of
// one core. Run under a display or with QT_QPA_PLATFORM=offscreen:
//   live_window_cpu HOST PORT SECONDS

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "live/view/LivePictureWidget.h"
#include "live/view/LiveViewDialog.h"

using namespace ambro;

namespace {

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: live_window_cpu HOST PORT SECONDS\n");
        return 1;
    }
    const int seconds = std::stoi(argv[3]);
    live::LiveSessionSettings settings{{argv[1], argv[2]}, "admin", "1234", "/tmp", AMBRO_PTZ_SETUP_DIR};
    live::LiveViewDialog dialog(settings, [](QWidget*, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toStdString().c_str());
    });
    dialog.resize(800, 640);
    dialog.show();
    // Two seconds to connect and settle, then the measured span.
    int paintedBefore = 0;
    double cpuBefore = 0;
    QTimer::singleShot(2000, [&] {
        paintedBefore = dialog.pictureWidget()->picturesPainted();
        cpuBefore = processSeconds();
    });
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        const int painted = dialog.pictureWidget()->picturesPainted() - paintedBefore;
        const double cpu = processSeconds() - cpuBefore;
        std::printf("%d pictures drawn in %d s (%.1f a second); processor %.1f%% of one core\n",
                    painted, seconds, painted / static_cast<double>(seconds),
                    100.0 * cpu / seconds);
        dialog.reject();
        QApplication::quit();
    });
    return QApplication::exec();
}
