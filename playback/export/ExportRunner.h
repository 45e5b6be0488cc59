#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>
#include <vector>

#include "playback/export/CameraExport.h"
#include "playback/export/ExportProgress.h"

namespace ambro::exports {

// Runs cameras' exports over a number of connections at once, each on its
// own playback session and thread; all threads are joined before run()
// returns. A failure stops the others unless partial files are kept.
class ExportRunner {
public:
    ExportRunner(std::vector<CameraExportRequest> requests, int parallel, bool keepPartial);

    // True when every camera's file is complete and no stop was asked of
    // `cancel`; the observer hears the progress meanwhile.
    bool run(std::stop_token cancel, ExportObserver& observer);

    const std::vector<std::unique_ptr<CameraExport>>& parts() const { return parts_; }
    // Removes every camera's file (what an incomplete export leaves).
    void removeFiles() const;

private:
    std::vector<ExportProgress> progress(std::chrono::steady_clock::time_point started) const;

    std::stop_source stop_;
    std::vector<std::unique_ptr<CameraExport>> parts_;
    std::size_t parallel_;
    bool keepPartial_;
};

}  // namespace ambro::exports
