#include "tools/cli/ProgressLines.h"

namespace ambro::cli {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

void ProgressLines::draw(const std::vector<std::string>& texts, bool force) {
    if (!shown_ || lines_ == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && !force && now - last_ < kRedraw) return;
    last_ = now;
    // Back to the first line, then each line cleared and written anew.
    if (drawn_) out_ << "\x1b[" << lines_ << "A";
    for (std::size_t i = 0; i < lines_; ++i) {
        out_ << "\r\x1b[2K" << (i < texts.size() ? texts[i] : std::string()) << "\n";
    }
    out_ << std::flush;
    drawn_ = true;
}

}  // namespace ambro::cli
