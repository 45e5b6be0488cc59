#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/cli/ServerOptions.h"

namespace ambro::cli {

// `playback export --camera N[,N...] --from --to --out DIR`: several cameras
// over one time range into a folder, with a signed manifest.
struct EvidenceRequest {
    ServerOptions server;
    std::uint8_t database = 0;
    std::vector<int> cameras;      // 1..32, in the order given
    std::int64_t fromMs = 0;       // [from, to), ms since 1601, the recorder's clock
    std::int64_t toMs = 0;
    std::filesystem::path folder;
    std::string extension = ".mkv";
    std::string codec = "mpeg4";
    int parallel = 1;              // connections at once
    std::string watermark;
    bool keepPartial = false;
    bool showProgress = false;     // standard error is a terminal
};

// Runs the export with a progress line per camera on a terminal, Ctrl-C
// ending it with nothing left; returns the exit status.
int runEvidenceExport(const EvidenceRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
