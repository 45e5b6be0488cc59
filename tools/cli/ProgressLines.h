#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace ambro::cli {

// Several progress lines, one per task, redrawn in place on a terminal (the
// cursor moves back up over them); nothing at all when the stream is not a
// terminal.
class ProgressLines {
public:
    ProgressLines(std::ostream& terminal, bool isTerminal, std::size_t lines)
        : out_(terminal), shown_(isTerminal), lines_(lines) {}

    // Draws `texts` (one per line) unless the last drawing is recent; `force`
    // draws anyway.
    void draw(const std::vector<std::string>& texts, bool force = false);

private:
    std::ostream& out_;
    const bool shown_;
    const std::size_t lines_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace ambro::cli
