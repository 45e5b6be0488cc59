#include "workbench/model/CommandLine.h"

namespace ambro::workbench {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool opening = false;
    for (std::size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--classic") {
            line.classic = true;
        } else if (argument == "--fullscreen") {
            line.fullscreen = true;
        } else if (argument == "--layout") {
            if (i + 1 == arguments.size()) {
                line.error = "--layout needs a name";
            } else {
                // The next argument is taken as the name as it stands, even one that starts with
                // "--".
                line.layout = arguments[++i];
            }
        } else if (argument == "--open") {
            opening = true;
            if (i + 1 == arguments.size()) line.error = "--open needs an address";
            // Skips the reset at the loop's end so opening stays on for the addresses that follow.
            // --open as the last argument is an error.
            continue;
        } else if (opening && !argument.starts_with("--")) {
            auto parsed = parseAmbroUrl(argument);
            if (!parsed.url) {
                line.error = argument + ": " + parsed.error;
            } else {
                line.open.push_back(std::move(*parsed.url));
            }
            continue;
        } else {
            line.error = "unknown argument " + argument;
        }
        // Any argument other than an address ends the address list, so "--open A --fullscreen B"
        // refuses B as unknown.
        opening = false;
    }
    if (line.error.empty() && line.classic && (!line.open.empty() || line.layout)) {
        line.error = "--classic opens no tiles";
    }
    return line;
}

}  // namespace ambro::workbench
