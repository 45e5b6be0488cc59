// The input monitor "IO Control" left open on a busy server: 10,000 alarms
// reach it one after another, and the process's resident memory is printed
// every 1,000 alarms and after the monitor is closed. The list keeps only
// the newest alarms, so memory should level off once it is full.
// Run with QT_QPA_PLATFORM=offscreen (or under a display).

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "live/view/InputMonitorDialog.h"

using namespace ambro;

namespace {

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    constexpr int kAlarms = 10000;
    std::printf("alarms  resident kB\n");
    {
        live::InputMonitorDialog monitor({{"Gate", "Fence"}, {"Door", "Window", "Hall"}});
        monitor.show();
        QApplication::processEvents();
        std::printf("%6d  %ld\n", 0, residentKilobytes());
        live::AlarmInputs alarm;
        for (int i = 1; i <= kAlarms; ++i) {
            alarm.masks = {};
            alarm.masks[static_cast<std::size_t>(i % 2)] = static_cast<std::uint16_t>(1 + i % 3);
            alarm.time = platform::DateTime::fromFields(2026, 12, 1 + i / 86400, i / 3600 % 24,
                                                        i / 60 % 60, i % 60);
            monitor.addAlarm(alarm);
            QApplication::processEvents();
            if (i % 1000 == 0) std::printf("%6d  %ld\n", i, residentKilobytes());
        }
    }
    QApplication::processEvents();
    std::printf("closed  %ld\n", residentKilobytes());
    return 0;
}
