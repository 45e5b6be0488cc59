// ambro-cli against the simulated installation: the live commands on both
// generations, the playback commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "tests/sim/SimHarness.h"
#include "tests/support/TurboJpeg.h"
#include "tools/cli/LiveCommand.h"
#include "tools/cli/PlaybackCommand.h"
#include "tools/sim/LocalTime.h"

namespace ambro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Picks which simulated endpoint a live command talks to: runLive maps Current to
// sim.currentPort() and Older to sim.olderPort().
enum class Generation { Current, Older };

// One parameter set for the CliLive suite; name is used both as the instantiated test's suffix and
// by PrintTo.
struct GenerationCase {
    const char* name;
    Generation generation;
    int outputModule;  // the module --module names on this generation, 0 for none
};

// Lets googletest print a parameter by its name in failure output instead of dumping the struct's
// bytes.
void PrintTo(const GenerationCase& c, std::ostream* out) {
    *out << c.name;
}

// Owns a fresh SimHarness per test and captures the CLI's standard and error output in the two
// string streams.
class Cli : public testing::Test {
protected:
    int runLive(Generation generation, std::vector<std::string> words) {
        const std::uint16_t port = generation == Generation::Current ? sim.currentPort() : sim.olderPort();
        words.insert(words.begin() + 1, {"127.0.0.1:" + std::to_string(port), "--user", "admin",
                                         "--password", "1234"});
        return run([&] { return cli::runLive(words, AMBRO_PTZ_SETUP_DIR, out, err); });
    }
    // Same splice as runLive, but the playback tool takes host and port as separate options.
    int runPlayback(std::vector<std::string> words) {
        words.insert(words.begin() + 1, {"--host", "127.0.0.1", "--port",
                                         std::to_string(sim.playbackPort()), "--user", "admin",
                                         "--password", "1234"});
        return run([&] { return cli::runPlayback(words, out, err); });
    }
    fs::path temporary(const std::string& name) const {
        // The process id keeps files of test processes running at the same time apart.
        return fs::temp_directory_path() / ("ambro-sim-cli-" + std::to_string(::getpid()) + "-" + name);
    }
    // Reads the whole file into bytes and decodes it to 3-byte-per-pixel BGR, filling width and
    // height.
    static std::optional<Bytes> jpegPicture(const fs::path& file, int& width, int& height) {
        std::ifstream input(file, std::ios::binary);
        const Bytes jpeg((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        return turboDecodeBgr(jpeg, width, height);
    }

    SimHarness sim;
    std::ostringstream out;
    std::ostringstream err;

private:
    // Both streams are emptied before every command, so out holds only the latest command's
    // output; the playback test relies on this when it runs three commands in a row.
    int run(const std::function<int()>& command) {
        out.str("");
        err.str("");
        return command();
    }
};

class CliLive : public Cli, public testing::WithParamInterface<GenerationCase> {};

TEST_P(CliLive, InfoListsEveryCameraAndTheIoNames) {
    ASSERT_EQ(runLive(GetParam().generation, {"info"}), 0) << err.str();
    const auto& cameras = sim.installation().cameras();
    for (int i = 0; i < cameras.count(); ++i) {
        // The CLI numbers cameras from 1, hence i + 1 against the installation's 0-based index.
        EXPECT_NE(out.str().find("camera " + std::to_string(i + 1) + ": " + cameras.camera(i).name),
                  std::string::npos)
            << out.str();
    }
    EXPECT_NE(out.str().find("output: Floodlight"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("input: Panic Button"), std::string::npos) << out.str();
}

TEST_P(CliLive, SnapshotOfTheMaskedCameraHasTheMasksFilled) {
    const fs::path file = temporary("masked.jpg");
    ASSERT_EQ(runLive(GetParam().generation, {"snapshot", "--camera", "4", "--out", file.string()}), 0)
        << err.str();
    int width = 0;
    int height = 0;
    const auto picture = jpegPicture(file, width, height);
    // The file is removed before the assertion so a failed decode does not leave it behind.
    fs::remove(file);
    ASSERT_TRUE(picture);
    // Top-down after the JPEG round trip; the masks are black up to the
    // encoder's rounding.
    for (const auto& mask : sim.installation().synthesiser().masksIn(3, {0, 0, width, height})) {
        const int x = mask.x + mask.width / 2;
        const int y = mask.y + mask.height / 2;
        // Row-major, 3 bytes per pixel: the centre of a mask at x 10, width 20, y 0, height 10 is
        // pixel (20, 5), offset (5 * width + 20) * 3.
        const std::uint8_t* pixel = picture->data() + (static_cast<std::size_t>(y) * width + x) * 3;
        // A channel sum under 30 accepts near-black left by JPEG rounding.
        EXPECT_LT(pixel[0] + pixel[1] + pixel[2], 30) << x << "," << y;
    }
}

TEST_P(CliLive, DomePresetMovesTheDome) {
    ASSERT_EQ(runLive(GetParam().generation, {"ptz", "--camera", "1", "preset", "--preset", "5"}), 0)
        << err.str();
    // Camera 1 is dome 0; the dome's position is sampled right after the command returns.
    const auto at = sim.installation().dome(0)->positionAt(std::chrono::steady_clock::now());
    EXPECT_DOUBLE_EQ(at.x, sim::DomeModel::presetPosition(5).x);
}

TEST_P(CliLive, ForcedOutputIsLogged) {
    std::vector<std::string> words = {"output", "--output", "3"};
    // Only the older generation needs --module; Current has 0 and sends none, so its output 3 is
    // reported on module 1.
    if (GetParam().outputModule) {
        words.insert(words.end(), {"--module", std::to_string(GetParam().outputModule)});
    }
    ASSERT_EQ(runLive(GetParam().generation, words), 0) << err.str();
    const std::string expected = GetParam().outputModule == 2
                                     ? "output 3 (Cam Light 2) of module 2 forced on"
                                     : "output 3 (Gate Lock) of module 1 forced on";
    // Waits up to 5 seconds for the installation log to show the forced output.
    EXPECT_TRUE(sim.waitForLog(expected, 5s));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CliLive,
                         testing::Values(GenerationCase{"Current", Generation::Current, 0},
                                         GenerationCase{"Older", Generation::Older, 2}),
                         [](const testing::TestParamInfo<GenerationCase>& info) {
                             // Names the instantiations BothGenerations/CliLive.X/Current and
                             // .../Older.
                             return std::string(info.param.name);
                         });

// The image toolbar's buttons before the first picture: the older
// generation answers with that size; without them the session's 176 x 144.
TEST_F(Cli, SnapshotSizeAndQualityOfTheOlderGeneration) {
    struct Case {
        std::vector<std::string> options;
        int width, height;
    };
    const Case cases[] = {
        {{}, 176, 144},
        {{"--size", "320x240", "--quality", "high"}, 320, 240},
        {{"--size", "176x144", "--quality", "low"}, 176, 144},
    };
    for (const Case& c : cases) {
        const fs::path file = temporary("sized.jpg");
        std::vector<std::string> words = {"snapshot", "--camera", "2", "--out", file.string()};
        words.insert(words.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runLive(Generation::Older, words), 0) << err.str();
        int width = 0;
        int height = 0;
        EXPECT_TRUE(jpegPicture(file, width, height));
        fs::remove(file);
        EXPECT_EQ(std::pair(width, height), std::pair(c.width, c.height));
    }
    // 640x480 is not an accepted size here, so the command must exit with status 1.
    EXPECT_EQ(runLive(Generation::Older, {"snapshot", "--camera", "2", "--out", "x.jpg", "--size",
                                          "640x480"}),
              1);
}

TEST_F(Cli, SnapshotOfEveryCameraOfTheOlderGeneration) {
    const fs::path folder = temporary("all");
    fs::create_directories(folder);
    // Status and file names are gathered before the folder is removed, so cleanup happens before
    // any expectation runs.
    const int status = runLive(Generation::Older, {"snapshot", "--all", "--out", folder.string()});
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    fs::remove_all(folder);
    EXPECT_EQ(status, 0) << err.str();
    // One file per camera of the installation is expected.
    EXPECT_EQ(static_cast<int>(files.size()), sim.installation().cameras().count());
}

TEST_F(Cli, PlaybackListsCamerasDaysAndFiles) {
    ASSERT_EQ(runPlayback({"cameras"}), 0) << err.str();
    const auto& cameras = sim.installation().cameras();
    for (int i = 0; i < cameras.count(); ++i) {
        EXPECT_NE(out.str().find("camera " + std::to_string(i + 1) + ": " + cameras.camera(i).name),
                  std::string::npos);
    }
    ASSERT_EQ(runPlayback({"days", "--camera", "2"}), 0) << err.str();
    std::istringstream days(out.str());
    std::string oldest;
    ASSERT_TRUE(std::getline(days, oldest));
    // Camera "2" on the command line is index 1 here; the first line printed by days must be the
    // oldest recorded day.
    const auto expected = sim.installation().recordings().daysOf(1, sim::Clock::now());
    EXPECT_EQ(oldest, std::to_string(expected.front()));

    ASSERT_EQ(runPlayback({"files", "--camera", "2", "--day", oldest}), 0) << err.str();
    // The oldest day's file list must span at least its first and last hour.
    EXPECT_NE(out.str().find("00:00:00"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("23:00:00"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace ambro::test
