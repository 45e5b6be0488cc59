#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambro::exports {

class CameraExport;

// How far one camera's export has come.
struct ExportProgress {
    int camera = 0;
    int pictures = 0;
    std::int64_t fromMs = 0;     // the range, ms since 1601, the recorder's clock
    std::int64_t toMs = 0;
    std::int64_t reachedMs = 0;  // the time of the last picture written
    std::chrono::steady_clock::duration spent{};
    bool finished = false;
    bool failed = false;

    static ExportProgress of(const CameraExport& part, std::chrono::steady_clock::duration spent);

    std::int64_t coveredMs() const;
    // 0..100 of the range.
    int percent() const;
    // Recorded time exported per second spent: a multiple of real time.
    double speed() const;
    // At the speed so far; none before anything has been covered.
    std::optional<std::chrono::seconds> timeLeft() const;
    // "N pictures, up to hh:mm:ss (P%), S.Sx": the line every progress
    // display shows after the camera's number.
    std::string summary() const;
};

// Told of every camera's progress while an export runs, on the thread
// that runs it, every few tens of milliseconds and once at its end.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    virtual void exportProgress(const std::vector<ExportProgress>& cameras, bool last) = 0;
};

}  // namespace ambro::exports
