/*
 * Runs one CameraExport per request across a pool of worker threads. The constructor gives every
 * export a token of the runner's own stop source. run() forwards the caller's cancel into that
 * source and hands out export indices through an atomic counter. Meanwhile the calling thread
 * reports progress every 20 ms until every worker has left its loop, then once more as final.
 * removeFiles() is meant for afterwards, when the result is not kept.
 */
#include "playback/export/ExportRunner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace ambro::exports {

namespace {
constexpr auto kWatchStep = std::chrono::milliseconds(20);
}  // namespace

ExportRunner::ExportRunner(std::vector<CameraExportRequest> requests, int parallel,
                           bool keepPartial)
    : keepPartial_(keepPartial) {
    for (auto& request : requests) {
        parts_.push_back(std::make_unique<CameraExport>(std::move(request), stop_.get_token()));
    }
    // At least one thread and at most one per export: parallel 0 gives 1, parallel 8 over 3
    // requests gives 3, and no requests still gives 1.
    parallel_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), 1,
                                        std::max<std::size_t>(parts_.size(), 1));
}

std::vector<ExportProgress> ExportRunner::progress(
    std::chrono::steady_clock::time_point started) const {
    std::vector<ExportProgress> all;
    const auto spent = std::chrono::steady_clock::now() - started;
    for (const auto& part : parts_) all.push_back(ExportProgress::of(*part, spent));
    return all;
}

bool ExportRunner::run(std::stop_token cancel, ExportObserver& observer) {
    std::stop_callback forward(cancel, [this] { stop_.request_stop(); });
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> running{parallel_};
    const auto work = [&] {
        // Each next++ hands a distinct index to one worker. A worker leaves when the indices run
        // out or a stop has been asked.
        for (std::size_t i = next++; i < parts_.size() && !stop_.stop_requested(); i = next++) {
            if (!parts_[i]->run() && !keepPartial_) stop_.request_stop();
        }
        --running;
    };
    const auto started = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < parallel_; ++i) workers.emplace_back(work);
        while (running.load() > 0) {
            observer.exportProgress(progress(started), false);
            std::this_thread::sleep_for(kWatchStep);
        }
    }  // the workers are joined here
    observer.exportProgress(progress(started), true);
    // A cancel from outside makes the result false even if every export happened to finish.
    return !cancel.stop_requested() &&
           std::all_of(parts_.begin(), parts_.end(), [](const auto& part) {
               return part->finished() && part->failure().empty();
           });
}

void ExportRunner::removeFiles() const {
    for (const auto& part : parts_) {
        std::error_code ignored;
        std::filesystem::remove(part->request().file, ignored);
    }
}

}  // namespace ambro::exports
