// Export speed: three CIF cameras over 15 minutes of recording (the last
// ten minutes of one recorded file and five of the next), one connection
// after the other and three at once, as a multiple of real time; and the
// share of the time spent hashing the files and signing the manifest.
// Not a Google Benchmark: one long run per way, against ambro-sim in this
// process.
//   export_bench [MINUTES]   (5 to 15, default 15)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>

#include "export/MinisignSignature.h"
#include "export/Sha256.h"
#include "export/SigningKey.h"
#include "tests/sim/SimHarness.h"
#include "tools/cli/PlaybackCommand.h"
#include "tools/sim/LocalTime.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

std::string yesterdayAt(const char* time) {
    const auto day = ambro::sim::localDateTime(ambro::sim::Clock::now() - 24h);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%s", day.year, day.month, day.day, time);
    return text;
}

struct Run {
    double seconds = 0;
    double hashSeconds = 0;
    double signSeconds = 0;
    bool ok = false;
};

Run exportOnce(const ambro::test::SimHarness& sim, const fs::path& folder, int parallel,
               int minutes) {
    const int fromMinute = 10 - std::min(minutes, 10);
    char from[32];
    char to[32];
    std::snprintf(from, sizeof from, "07:%02d:00", fromMinute);
    std::snprintf(to, sizeof to, "08:%02d:00", std::max(minutes - 10, 0));
    std::ostringstream out;
    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    const int status = ambro::cli::runPlayback(
        {"export", "127.0.0.1:" + std::to_string(sim.playbackPort()), "--user", "admin",
         "--password", "1234", "--camera", "1,2,3", "--from", yesterdayAt(from), "--to",
         yesterdayAt(to), "--out", folder.string(), "--parallel", std::to_string(parallel)},
        out, err);
    Run run;
    run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    run.ok = status == 0;
    if (!run.ok) std::fprintf(stderr, "export failed (%d): %s", status, err.str().c_str());
    // The same work the export did after its files were complete, timed alone.
    const auto hashing = std::chrono::steady_clock::now();
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".mkv") (void)ambro::exports::digestFile(entry.path());
    }
    run.hashSeconds = Seconds(std::chrono::steady_clock::now() - hashing).count();
    std::string error;
    const auto key = ambro::exports::SigningKey::loadOrCreate(folder / "bench.key", error);
    const std::string manifest(4096, 'm');
    const auto signing = std::chrono::steady_clock::now();
    if (key) {
        (void)ambro::exports::minisignSignature(
            *key, std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()),
            "timestamp:0\tfile:manifest.json\tprehashed");
    }
    run.signSeconds = Seconds(std::chrono::steady_clock::now() - signing).count();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::clamp(std::atoi(argv[1]), 5, 15) : 15;
    const fs::path root = fs::temp_directory_path() / ("ambro-export-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ambro::test::SimHarness sim([](ambro::sim::SimOptions& options) { options.cameras = 3; });
    std::printf("three CIF cameras, %d minutes of recording each (%d pictures in all)\n", minutes,
                3 * minutes * 60 * 25);
    for (const int parallel : {1, 3}) {
        const fs::path folder = root / ("parallel-" + std::to_string(parallel));
        const Run run = exportOnce(sim, folder, parallel, minutes);
        const double recorded = minutes * 60.0;
        std::printf("%-12s %s %7.1f s  the range at %5.1f x real time (%5.1f camera-seconds "
                    "a second)  "
                    "hashing %.3f s, signing %.5f s: %.2f %% of the export\n",
                    parallel == 1 ? "sequential" : "--parallel 3", run.ok ? "ok    " : "FAILED",
                    run.seconds, recorded / run.seconds, 3 * recorded / run.seconds,
                    run.hashSeconds, run.signSeconds,
                    100.0 * (run.hashSeconds + run.signSeconds) / run.seconds);
    }
    fs::remove_all(root);
    return 0;
}
