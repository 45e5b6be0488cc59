// ambro-cli playback export of several cameras over a time range against
// the simulated installation, read back with ffprobe, sha256sum and
// minisign, and checked with ambro-cli verify.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "export/JsonValue.h"
#include "tests/sim/SimHarness.h"
#include "tools/cli/KeyCommand.h"
#include "tools/cli/PlaybackCommand.h"
#include "tools/cli/VerifyCommand.h"
#include "tools/sim/LocalTime.h"

// Runs ambro-cli's playback export of several cameras over a time range against the simulated
// installation and reads the results back with ffprobe, sha256sum and minisign. The fixture gives
// each test its own temporary folder and XDG_DATA_HOME and yesterday's date, and builds export
// command words with them. A test calls runPlayback, then reads the files and manifest and calls
// runVerify. environ is declared here for posix_spawn, which passes the test's environment, its
// XDG_DATA_HOME included, to the spawned ambro-cli.
extern char** environ;

namespace ambro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// A tool of the machine, its standard output and error, bounded by timeout(1).
ProgramRun runProgram(const std::string& command) {
    ProgramRun run;
    // timeout 60 bounds every tool, and 2>&1 merges standard error into the captured output.
    FILE* pipe = ::popen(("timeout 60 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // status stays -1 when popen fails or the tool ended by a signal; a tool ended by timeout(1)
    // exits normally with timeout's own status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readText(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// Every video picture's presentation time, in milliseconds, as ffprobe reads it.
std::vector<long> pictureTimesMs(const fs::path& file) {
    // Presentation times come one per line in seconds; each is rounded to whole milliseconds, so
    // 0.040 gives 40, and then sorted so packet order does not matter.
    const auto run = runProgram("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time "
                                "-of csv=p=0 '" + file.string() + "'");
    std::vector<long> times;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) times.push_back(std::lround(std::stod(line) * 1000));
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Times from `from` ms, 40 ms apart, before `to`.
std::vector<long> every40(long from, long to) {
    std::vector<long> times;
    for (long t = from; t < to; t += 40) times.push_back(t);
    return times;
}

// Three of four cameras, camera 3 without the pictures from 1 s to 2 s after
// the start of each of its files. The range runs over the last two seconds
// of yesterday's 07:00 file and the first two of its 08:00 file.
class EvidenceExport : public testing::Test {
protected:
    // The data folder sits under the per-test root, so the signing key and other data of one test
    // never reach another. date is yesterday in local time, as YYYY-MM-DD.
    void SetUp() override {
        fs::create_directories(root);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        const auto yesterday = sim::localDateTime(sim::Clock::now() - 24h);
        char day[32];
        std::snprintf(day, sizeof day, "%04d-%02d-%02d", yesterday.year, yesterday.month,
                      yesterday.day);
        date = day;
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }
    // Words for an export from the simulator's playback port; from and to are times of day joined
    // to date. Index 1 is the address, which the reconnect test replaces.
    std::vector<std::string> exportWords(const std::string& cameras, const std::string& from,
                                         const std::string& to) const {
        return {"export", "127.0.0.1:" + std::to_string(sim.playbackPort()), "--user", "admin",
                "--password", "1234", "--camera", cameras, "--from", date + "T" + from, "--to",
                date + "T" + to, "--out", out.string()};
    }
    // Output and error streams are cleared before each run, so a check reads only the last run's
    // text.
    int run(std::vector<std::string> words, std::vector<std::string> extra = {}) {
        words.insert(words.end(), extra.begin(), extra.end());
        output.str("");
        errors.str("");
        return cli::runPlayback(words, output, errors);
    }
    int verify(std::vector<std::string> extra = {}) {
        std::vector<std::string> words = {out.string()};
        words.insert(words.end(), extra.begin(), extra.end());
        output.str("");
        errors.str("");
        return cli::runVerify(words, output, errors);
    }
    // The public key as key show prints it, without its trailing newline, so it can go on a
    // command line.
    std::string publicKey() {
        std::ostringstream key;
        std::ostringstream ignored;
        EXPECT_EQ(cli::runKey({"show"}, key, ignored), 0);
        std::string text = key.str();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Builds the expected file name from the camera and range start, colons removed; camera 4 from
    // 07:09:58 gives camera04_<date>T070958.mkv in the export folder.
    fs::path fileOf(int camera, const std::string& from) const {
        std::string compact = date + "T" + from;
        compact.erase(std::remove(compact.begin(), compact.end(), ':'), compact.end());
        char name[16];
        std::snprintf(name, sizeof name, "camera%02d_", camera);
        return out / (name + compact + ".mkv");
    }

    // Four cameras, and camera 3 gets the recording gap described in the fixture's comment.
    SimHarness sim{[](sim::SimOptions& options) {
        options.cameras = 4;
        options.recordingGaps.push_back({2, 1, 1});
    }};
    // The process id and test name keep concurrent runs and tests in separate folders.
    const fs::path root = fs::temp_directory_path() /
                          ("ambro-evidence-" + std::to_string(::getpid()) + "-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name());
    const fs::path out = root / "export";
    std::string date;
    std::ostringstream output;
    std::ostringstream errors;
};

TEST_F(EvidenceExport, ThreeCamerasAcrossTwoFilesWithTheirTimesGapsAndASignedManifest) {
    ASSERT_EQ(run(exportWords("1,3,4", "07:09:58", "08:00:02"), {"--parallel", "3"}), 0)
        << errors.str();
    // From 07:09:58 to 08:00:00 is 50 min 2 s, so the second file's pictures begin 3,002,000 ms
    // after the first.
    constexpr long kSecondFile = 3002000;  // 08:00:00 after 07:09:58
    // Two seconds of 40 ms pictures from each file, 50 plus 50 times.
    const auto whole = [&] {
        auto times = every40(0, 2000);
        const auto later = every40(kSecondFile, kSecondFile + 2000);
        times.insert(times.end(), later.begin(), later.end());
        return times;
    }();
    // Camera 3 keeps its first 2 s, but only the first second of the 08:00 file because its gap
    // starts there: 50 plus 25 times, the last at 08:00:00.960.
    auto gapped = every40(0, 2000);
    const auto beforeGap = every40(kSecondFile, kSecondFile + 1000);
    gapped.insert(gapped.end(), beforeGap.begin(), beforeGap.end());
    struct Expected {
        int camera;
        std::vector<long> times;
        std::vector<std::pair<std::string, long>> gaps;  // start, length
        std::string last;
    };
    // Each camera has the gap between the two files, from 07:10:00 for 3,000,000 ms (50 min);
    // camera 3 also has its 1 s gap at 08:00:01.
    const Expected expected[] = {
        {1, whole, {{date + "T07:10:00.000", 3000000}}, "08:00:01.960"},
        {3, gapped, {{date + "T07:10:00.000", 3000000}, {date + "T08:00:01.000", 1000}},
         "08:00:00.960"},
        {4, whole, {{date + "T07:10:00.000", 3000000}}, "08:00:01.960"},
    };
    const auto manifest = exports::JsonValue::parse(readText(out / "manifest.json"));
    ASSERT_TRUE(manifest.has_value());
    const auto& files = manifest->member("files")->items();
    // Manifest entries are expected in camera order 1, 3, 4, matching expected.
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Expected& want = expected[i];
        const fs::path file = fileOf(want.camera, "07:09:58");
        EXPECT_EQ(pictureTimesMs(file), want.times) << file;
        const auto recorded = runProgram("ffprobe -v error -show_entries format_tags=DATE_RECORDED "
                                         "-of default=nw=1:nk=1 '" + file.string() + "'");
        EXPECT_EQ(recorded.output, date + "T07:09:58.000\n");
        const exports::JsonValue& entry = files[i];
        EXPECT_EQ(entry.member("name")->text(), file.filename().string());
        EXPECT_EQ(entry.member("size")->unsignedNumber(), fs::file_size(file));
        const auto sum = runProgram("sha256sum '" + file.string() + "'");
        // sha256sum prints the 64 hex digits first, then the name.
        EXPECT_EQ(entry.member("sha256")->text(), sum.output.substr(0, 64));
        EXPECT_EQ(entry.member("pictures")->unsignedNumber(), want.times.size());
        EXPECT_EQ(entry.member("first_picture")->text(), date + "T07:09:58.000");
        EXPECT_EQ(entry.member("last_picture")->text(), date + "T" + want.last);
        std::vector<std::pair<std::string, long>> gaps;
        for (const auto& gap : entry.member("gaps")->items()) {
            gaps.emplace_back(*gap.member("start")->text(),
                              static_cast<long>(*gap.member("length_ms")->unsignedNumber()));
        }
        EXPECT_EQ(gaps, want.gaps) << "camera " << want.camera;
    }
    EXPECT_EQ(manifest->member("range_asked")->member("to")->text(), date + "T08:00:02.000");

    const std::string key = publicKey();
    // The same check runs again after the manifest is changed, where it must fail.
    const std::string check = "minisign -Vm '" + (out / "manifest.json").string() + "' -P " + key;
    const auto accepted = runProgram(check);
    EXPECT_EQ(accepted.status, 0) << accepted.output;
    EXPECT_EQ(verify({"--public-key", key}), 0) << output.str() << errors.str();

    // One byte flipped in a video file: verify names it.
    const fs::path third = fileOf(4, "07:09:58");
    {
        // Flips the lowest bit of byte 1000 in camera 4's file in place; the file size stays the
        // same.
        std::fstream video(third, std::ios::in | std::ios::out | std::ios::binary);
        video.seekg(1000);
        const char byte = static_cast<char>(video.get() ^ 0x01);
        video.seekp(1000);
        video.put(byte);
    }
    // A content mismatch makes verify return 3 and name the file and SHA-256, while the manifest's
    // signature still holds.
    EXPECT_EQ(verify(), 3);
    EXPECT_NE(output.str().find("DIFFERS " + third.filename().string() + ": SHA-256"),
              std::string::npos)
        << output.str();
    EXPECT_EQ(output.str().find("manifest.json:"), std::string::npos) << output.str();

    // A changed manifest: the signature no longer holds, for minisign and verify.
    std::string text = readText(out / "manifest.json");
    // Seven is the length of the quoted "admin", so only that token is replaced.
    text.replace(text.find("\"admin\""), 7, "\"admix\"");
    std::ofstream(out / "manifest.json", std::ios::binary | std::ios::trunc) << text;
    EXPECT_NE(runProgram(check).status, 0);
    EXPECT_EQ(verify({"--public-key", key}), 3);
    EXPECT_NE(output.str().find("DIFFERS manifest.json: the signature does not match"),
              std::string::npos)
        << output.str();

    fs::remove(out / "manifest.json");
    // With no manifest verify returns 1.
    EXPECT_EQ(verify(), 1);
}

// Both cameras' connections dropped while they export: with --reconnect
// each file holds the same pictures at the same times as without drops.
// Sessions last a quarter of the steady export; a faster second run that
// saw fewer than two drops is made again with shorter ones.
TEST_F(EvidenceExport, AReconnectingExportHasThePicturesOfOneWithoutDrops) {
    // The range is 10 s before and 10 s after 08:00, so each camera holds 500 pictures at 40 ms.
    auto words = exportWords("1,3", "07:09:50", "08:00:10");
    words.insert(words.end(), {"--parallel", "2"});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run(words), 0) << errors.str();
    // A session lasts a quarter of the steady run's time, but never under 100 ms.
    auto session = std::max<std::chrono::milliseconds>(
        100ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                   (std::chrono::steady_clock::now() - start) / 4));
    const std::vector<long> steady[] = {pictureTimesMs(fileOf(1, "07:09:50")),
                                        pictureTimesMs(fileOf(3, "07:09:50"))};
    ASSERT_EQ(steady[0].size(), 500u);
    words.insert(words.end(), {"--reconnect"});
    int status = -1;
    // Up to three runs, each halving the session length down to 50 ms. The loop stops on a failed
    // run or once the simulator counted at least two drops; after three runs the last status
    // stands.
    for (int attempt = 0; attempt < 3; ++attempt, session = std::max(session / 2, 50ms)) {
        fs::remove_all(out);
        SimHarness dropping([session](sim::SimOptions& options) {
            options.cameras = 4;
            options.recordingGaps.push_back({2, 1, 1});
            // Same installation as the fixture's, except that every connection is dropped after
            // session.
            options.faults.setDropAfter(session);
        });
        words[1] = "127.0.0.1:" + std::to_string(dropping.playbackPort());
        status = run(words);
        if (status != 0 || dropping.simulator().drops() >= 2) break;
    }
    ASSERT_EQ(status, 0) << errors.str();
    const auto counted = output.str().find("reconnections: ");
    ASSERT_NE(counted, std::string::npos) << output.str();
    // The text after the label must not be 0; the first 16 characters are compared, the length of
    // "reconnections: 0".
    EXPECT_NE(output.str().compare(counted, 16, "reconnections: 0"), 0) << output.str();
    EXPECT_EQ(pictureTimesMs(fileOf(1, "07:09:50")), steady[0]);
    EXPECT_EQ(pictureTimesMs(fileOf(3, "07:09:50")), steady[1]);
    EXPECT_EQ(verify(), 0) << output.str() << errors.str();
}

TEST_F(EvidenceExport, AFailedCameraIsNamedAndLeavesNothingUnlessPartialFilesAreKept) {
    // Camera 7 is not among the four, so the export returns 3, names that camera and writes
    // nothing, even for camera 1.
    EXPECT_EQ(run(exportWords("1,7", "07:09:58", "07:10:00")), 3);
    EXPECT_NE(errors.str().find("camera 7: not in the server's camera list"), std::string::npos)
        << errors.str();
    EXPECT_TRUE(fs::is_empty(out));

    // With --keep-partial camera 1's file stays, but no manifest is written.
    EXPECT_EQ(run(exportWords("1,7", "07:09:58", "07:10:00"), {"--keep-partial"}), 3);
    EXPECT_TRUE(fs::exists(fileOf(1, "07:09:58")));
    EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

// The program itself, interrupted as a user would with Ctrl-C while it
// writes: it ends with 130 and leaves no file at all.
TEST_F(EvidenceExport, AnInterruptedExportLeavesNothing) {
    fs::create_directories(out);
    std::vector<std::string> words = exportWords("1,3,4", "07:00:00", "07:10:00");
    // The program path is argv[0], then the playback command and the export words; the ten-minute
    // range gives time to interrupt it while it writes.
    words.insert(words.begin(), {AMBRO_CLI_PROGRAM, "playback"});
    std::vector<char*> argv;
    // argv points into words, so words must outlive the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, AMBRO_CLI_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    // A file with the .part extension shows that writing has begun, so the interrupt comes
    // mid-export.
    const auto partialSeen = [&] {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".part") return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!partialSeen() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(partialSeen());
    ::kill(child, SIGINT);
    int status = 0;
    pid_t ended = 0;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    // Waits up to 30 s without blocking; a child still running after that is killed and reaped, so
    // no process outlives the test.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "ambro-cli did not end after Ctrl-C";
    }
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is the status the export must end with after SIGINT, and the output folder must then be
    // empty.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace ambro::test
