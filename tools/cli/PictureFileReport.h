#pragma once

#include <ostream>
#include <string>

#include "playback/export/PictureFile.h"

namespace ambro::cli {

// Finishes a recording's or an export's file (`what` is "recording" or
// "export") and tells the user how it ended: the file and its pictures, or
// that nothing was written and why. Returns the command's exit status.
int finishAndReport(exports::PictureFile& file, bool complete, const std::string& what,
                    const std::string& why, std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
