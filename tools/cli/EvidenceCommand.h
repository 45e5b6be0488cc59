#pragma once

#include <iosfwd>

#include "playback/export/EvidenceExport.h"

namespace ambro::cli {

// `playback export --camera N[,N...] --from --to --out DIR`: several cameras
// over one time range into a folder, with a signed manifest.
struct EvidenceRequest {
    exports::EvidenceRequest evidence;  // the server, the cameras, the range, the folder
    bool showProgress = false;          // standard error is a terminal
};

// Runs the export with a progress line per camera on a terminal, Ctrl-C
// ending it with nothing left; returns the exit status.
int runEvidenceExport(const EvidenceRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
