#pragma once

#include <QApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace ambro::test {

// Runs a window's events until the condition holds or the time is up; false
// when the time ran out. Between looks it sleeps `pause` (finer for
// measuring how soon something shows).
inline bool processUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5),
                         std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    const int eventTime = pause < std::chrono::milliseconds(1) ? 1 : 5;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, eventTime);
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace ambro::test
