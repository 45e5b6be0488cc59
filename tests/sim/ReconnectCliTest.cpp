// ambro-cli's --reconnect against a simulated installation that drops every
// session after a while.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/sim/SimHarness.h"
#include "tests/support/VideoFileReader.h"
#include "tools/cli/LiveCommand.h"
#include "tools/cli/PlaybackCommand.h"

namespace ambro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The name includes the process id and the caller's name, so runs and exports do not overwrite
// each other's files.
fs::path temporary(const std::string& name) {
    return fs::temp_directory_path() /
           ("ambro-reconnect-cli-" + std::to_string(::getpid()) + "-" + name);
}

// Reads the integer that follows the first occurrence of `word`, or returns -1 when the word is
// absent. For example, "reconnections: 3" with "reconnections: " gives 3.
int countOf(const std::string& text, const std::string& word) {
    const auto at = text.find(word);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + word.size()));
}

// The export of one recording's range, through drops or not.
struct Export {
    int status = -1;
    std::string out;
    std::optional<VideoFileContents> contents;
};

// First asks the "days" command for camera 1's days, then exports 01:00:00 to 01:01:00 of the
// first one, reads the file and deletes it.
Export exportRange(SimHarness& sim, const std::string& name, bool reconnect) {
    const fs::path file = temporary(name);
    std::vector<std::string> words = {
        "export", "--host", "127.0.0.1", "--port", std::to_string(sim.playbackPort()),
        "--user", "admin", "--password", "1234", "--no-keyring", "--camera", "1",
        "--day", "", "--time", "01:00:00", "--from", "01:00:00", "--to", "01:01:00",
        "--out", file.string()};
    // The first recorded day of the simulated installation.
    std::ostringstream days;
    std::ostringstream ignored;
    (void)cli::runPlayback({"days", "--host", "127.0.0.1", "--port",
                            std::to_string(sim.playbackPort()), "--user", "admin", "--password",
                            "1234", "--no-keyring", "--camera", "1"},
                           days, ignored);
    // Index 13 is the empty value after "--day". The first 8 characters of the days output are
    // taken as the first YYYYMMDD day.
    words[13] = days.str().substr(0, 8);
    // The export always connects to the same installation; only --reconnect is added when asked
    // for.
    if (reconnect) words.push_back("--reconnect");
    Export result;
    std::ostringstream out;
    std::ostringstream err;
    result.status = cli::runPlayback(words, out, err);
    // Both streams are joined so the counts and messages can be found whichever stream carries
    // them.
    result.out = out.str() + err.str();
    result.contents = readVideoFile(file.string());
    fs::remove(file);
    return result;
}

TEST(ReconnectCli, ExportAcrossDropsHasEveryPictureOnceAtItsTime) {
    SimHarness steady;
    const auto start = std::chrono::steady_clock::now();
    // The baseline runs with no drops and is timed, so the drop interval can be set from it.
    const Export whole = exportRange(steady, "whole.mkv", false);
    ASSERT_EQ(whole.status, 0) << whole.out;
    ASSERT_TRUE(whole.contents);
    // Sessions that last a third of the whole export: two drops or more on
    // any machine, however slow (a sanitizer build is ten times slower). A
    // machine that speeds up between the two runs sees fewer: the sessions
    // are shortened and the export made again, three times at most.
    auto session = std::max<std::chrono::milliseconds>(
        300ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                   (std::chrono::steady_clock::now() - start) / 3));
    Export resumed;
    // Each further run halves the session, down to a floor of 100 ms, for example 400, 200, 100.
    // The loop stops early on a failure or once two reconnections are reported.
    for (int run = 0; run < 3; ++run, session = std::max(session / 2, 100ms)) {
        SimHarness dropping(
            [session](sim::SimOptions& options) { options.faults.setDropAfter(session); });
        resumed = exportRange(dropping, "resumed-" + std::to_string(run) + ".mkv", true);
        if (resumed.status != 0 || countOf(resumed.out, "reconnections: ") >= 2) break;
    }
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_GE(countOf(resumed.out, "reconnections: "), 2) << resumed.out;
    ASSERT_TRUE(resumed.contents);
    EXPECT_EQ(resumed.contents->timesMs.size(), whole.contents->timesMs.size());
    // Equal lists of picture times mean no picture was lost or repeated across the drops, and each
    // kept its time.
    EXPECT_EQ(resumed.contents->timesMs, whole.contents->timesMs);
}

TEST(ReconnectCli, ExportWithoutReconnectEndsAtTheDropAsBefore) {
    SimHarness dropping([](sim::SimOptions& options) { options.faults.setDropAfter(700ms); });
    const Export ended = exportRange(dropping, "ended.mkv", false);
    EXPECT_NE(ended.status, 0);
    EXPECT_NE(ended.out.find("Disconnected"), std::string::npos) << ended.out;
    // Without --reconnect the export fails at the drop, says "Disconnected", and leaves no
    // readable file.
    EXPECT_FALSE(ended.contents);
}

// The parameter chooses the server generation: true the current port, false the older one.
class ReconnectRecord : public testing::TestWithParam<bool> {};

// One file: the drop is a gap in the pictures' times, nothing fills it.
TEST_P(ReconnectRecord, RecordingKeepsOneFileWithItsGap) {
    // Sessions are dropped after 1.5 s during a 4 s recording, so at least one drop falls inside
    // it.
    SimHarness sim([](sim::SimOptions& options) { options.faults.setDropAfter(1500ms); });
    const fs::path file = temporary(GetParam() ? "current.mkv" : "older.mkv");
    const auto port = GetParam() ? sim.currentPort() : sim.olderPort();
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::runLive({"record", "127.0.0.1:" + std::to_string(port), "--user",
                                     "admin", "--password", "1234", "--no-keyring", "--camera",
                                     "2", "--seconds", "4", "--out", file.string(), "--reconnect"},
                                    AMBRO_PTZ_SETUP_DIR, out, err);
    ASSERT_EQ(status, 0) << out.str() << err.str();
    const int gaps = countOf(out.str(), "gaps: ");
    EXPECT_GE(gaps, 1) << out.str();
    const auto contents = readVideoFile(file.string());
    fs::remove(file);
    ASSERT_TRUE(contents);
    int seen = 0;
    // Every step between picture times must be positive. Steps of 500 ms or more are counted as
    // gaps and must match the gap count the tool reports.
    for (std::size_t i = 1; i < contents->timesMs.size(); ++i) {
        const auto step = contents->timesMs[i] - contents->timesMs[i - 1];
        EXPECT_GT(step, 0);
        if (step >= 500) ++seen;
    }
    EXPECT_EQ(seen, gaps) << out.str() << err.str();
}

// The generated test names read Current and Older instead of the parameter values.
INSTANTIATE_TEST_SUITE_P(Generations, ReconnectRecord, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Current" : "Older"; });

}  // namespace
}  // namespace ambro::test
