#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workbench/model/AmbroUrl.h"

namespace ambro::workbench {

// What the desktop program was asked for on its command line:
//
//   ambro [--classic] [--open URL ...] [--layout NAME] [--fullscreen]
struct CommandLine {
    bool classic = false;       // the single-session main window of before
    std::vector<AmbroUrl> open; // tiles to open, in order
    std::optional<std::string> layout;
    bool fullscreen = false;
    std::string error;  // empty when every argument was understood

    static constexpr const char* kUsage =
        "usage: ambro [--classic] [--open URL ...] [--layout NAME] [--fullscreen]\n"
        "  URL: ambro://USER@HOST:PORT/live/camera/N, .../live/view/N,\n"
        "       .../playback/camera/N?at=YYYY-MM-DDTHH:MM:SS (the password never goes in it)\n";
};

// `arguments` without the program's name. Arguments Qt takes for itself
// are gone by then.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ambro::workbench
