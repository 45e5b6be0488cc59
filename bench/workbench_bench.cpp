// The workbench against ambro-sim in another process: a 3x3 wall of nine
// CIF cameras at 25 pictures/s in a 1280 x 720 window, the client's
// processor time shown, then minimised; beside it nine ffplay processes
// playing a CIF stream at the tile size, when ffplay is installed. With
// --screenshots DIR it saves pictures of a 2x2 wall of both servers and of
// the key help instead.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/PasswordVault.h"
#include "app/Preferences.h"
#include "app/SavedServerList.h"
#include "tests/support/MemoryKeyValueStore.h"
#include "tests/support/ProcessUntil.h"
#include "workbench/HelpOverlay.h"
#include "workbench/TileWall.h"
#include "workbench/WorkbenchWindow.h"

using namespace ambro;
using namespace std::chrono_literals;
// The current environment, passed to posix_spawnp so that spawned programs inherit it.
extern char** environ;

namespace {

// Starts a program found on PATH, with its output and error streams sent to /dev/null. Returns -1
// if the spawn call fails. The words are taken by value because argv needs non-const pointers into
// strings that stay alive until the call returns.
pid_t spawn(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ignores pids that are zero or negative, so failed spawns are skipped. Otherwise it sends SIGTERM
// and waits for the child so that it is reaped.
void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// Returns a process's processor seconds from /proc/PID/stat, or 0 if the file cannot be read. The
// name field is in parentheses and may contain spaces, so parsing starts two characters after the
// last ')', at field 3. Fields 14 and 15 (user and system ticks) are summed and divided by the
// ticks per second.
double processSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ownSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Finds the quoted name followed by a colon and one space, then reads the digits after it. Returns
// 0 when the key is absent.
int portIn(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\": ";
    const auto at = json.find(key);
    return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size());
}

// Re-reads the port file up to 10,000 times, with 1 ms sleeps between reads, until it names a
// non-zero live_current port. Gives up with an empty string, which portIn turns into 0.
std::string waitForPorts(const std::string& file) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (portIn(text.str(), "live_current")) return text.str();
        std::this_thread::sleep_for(1ms);
    }
    return {};
}

// Processes events for the whole time, because the condition is never true.
void run(std::chrono::seconds time) {
    (void)test::processUntil([] { return false; }, time);
}

// A running total across all tiles. Differences between two readings give the drawn rate.
int totalPictures(workbench::TileWall& wall) {
    int total = 0;
    for (int i = 0; i < wall.tileCount(); ++i) total += wall.tile(i)->picturesShown();
    return total;
}

workbench::AmbroUrl camera(int port, int number, bool view = false) {
    workbench::AmbroUrl url;
    url.user = "admin";
    url.host = "127.0.0.1";
    url.port = static_cast<std::uint16_t>(port);
    url.number = number;
    url.target = view ? workbench::UrlTarget::View : workbench::UrlTarget::Camera;
    return url;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // indexOf returns -1 when the flag is absent. Requiring more than 0 also excludes the program
    // name at index 0.
    const int shotsAt = static_cast<int>(arguments.indexOf(QStringLiteral("--screenshots")));
    const QString shots = shotsAt > 0 && shotsAt + 1 < arguments.size() ? arguments[shotsAt + 1] : QString();
    const int seconds = 10;

    // The file name includes the pid so runs do not collide. Removing it first keeps waitForPorts
    // from reading ports left by an earlier run.
    const std::string portFile = "/tmp/workbench_bench_" + std::to_string(::getpid()) + ".json";
    std::remove(portFile.c_str());
    // The live ports are given as 0 and then read back from the port file.
    const pid_t sim = spawn({AMBRO_SIM_PROGRAM, "--live-current", "0", "--live-older", "0", "--playback", "off",
                             "--cameras", "9", "--port-file", portFile});
    const std::string ports = waitForPorts(portFile);
    const int current = portIn(ports, "live_current");
    const int older = portIn(ports, "live_older");
    // Only the current server's port is checked. The older one is used only for the screenshots.
    if (!current) {
        std::cerr << "ambro-sim did not start\n";
        stop(sim);
        return 1;
    }

    // The server lists and preferences are kept in memory for this run.
    test::MemoryKeyValueStore lists;
    test::MemoryKeyValueStore preferences;
    app::Preferences prefs(preferences);
    platform::SecretStore secrets;
    app::PasswordVault vault(secrets, prefs);
    app::NoSessionWindows windows;
    app::SavedServerList list(app::SessionKind::Live);
    list.save(lists, {"127.0.0.1", std::to_string(older), "admin", "1234"});
    list.save(lists, {"127.0.0.1", std::to_string(current), "admin", "1234"});
    workbench::WorkbenchWindow window(lists, preferences, vault, windows);
    window.resize(1280, 720);
    window.show();
    workbench::TileWall& wall = *window.wall();

    // The screenshot mode returns here without taking any measurements.
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window.connectServer({workbench::ServerKind::Live, "127.0.0.1", std::to_string(current), "admin"});
        window.connectServer({workbench::ServerKind::Live, "127.0.0.1", std::to_string(older), "admin"});
        window.setWallLayout(workbench::WallLayout::TwoByTwo);
        window.showInTile(0, camera(current, 1));
        window.showInTile(1, camera(current, 2));
        window.showInTile(2, camera(older, 3));
        window.showInTile(3, camera(older, 1, true));
        run(6s);
        window.grab().save(shots + QStringLiteral("/wall.png"));
        window.helpOverlay()->toggle();
        run(1s);
        window.grab().save(shots + QStringLiteral("/help.png"));
        stop(sim);
        std::remove(portFile.c_str());
        return 0;
    }

    window.setWallLayout(workbench::WallLayout::ThreeByThree);
    for (int i = 0; i < 9; ++i) window.showInTile(i, camera(current, i + 1));
    // Five seconds of warm-up before the baseline. The tile size is read after the 3x3 layout is
    // in place.
    run(5s);
    const QSize tile = wall.tile(0)->size();

    double cpu = ownSeconds();
    int pictures = totalPictures(wall);
    run(std::chrono::seconds(seconds));
    // Processor seconds per elapsed second, which is the share of one core.
    const double shownCpu = (ownSeconds() - cpu) / seconds;
    const double shownRate = static_cast<double>(totalPictures(wall) - pictures) / seconds;

    window.showMinimized();
    run(2s);
    cpu = ownSeconds();
    pictures = totalPictures(wall);
    run(std::chrono::seconds(seconds));
    const double minimisedCpu = (ownSeconds() - cpu) / seconds;
    const double minimisedRate = static_cast<double>(totalPictures(wall) - pictures) / seconds;
    // Read so that the printout shows whether minimising actually took effect.
    const bool minimised = window.isMinimized();
    window.showNormal();
    // The server is stopped before the ffplay comparison so that it does not add load.
    stop(sim);
    std::remove(portFile.c_str());

    std::printf("tile size %d x %d, %d s each\n", tile.width(), tile.height(), seconds);
    std::printf("workbench shown:     %.1f %% of a core, %.0f pictures/s drawn over 9 tiles\n",
                shownCpu * 100, shownRate);
    std::printf("workbench minimised: %.1f %% of a core, %.0f pictures/s drawn (window minimised: %s)\n",
                minimisedCpu * 100, minimisedRate, minimised ? "yes" : "no");

    const std::string stream = std::string(AMBRO_FIXTURE_DIR) + "/mpeg4/bench_352x288.m4v";
    std::vector<pid_t> players;
    for (int i = 0; i < 9; ++i) {
        // Each player loops the CIF stream endlessly at 25 pictures a second, scaled to the
        // workbench's tile size.
        players.push_back(spawn({"ffplay", "-loglevel", "quiet", "-autoexit", "-loop", "0", "-f", "m4v",
                                 "-framerate", "25", "-x", std::to_string(tile.width()), "-y",
                                 std::to_string(tile.height()), stream}));
    }
    // Only the first spawn is checked. A failure there is taken to mean ffplay is not available.
    if (players.front() <= 0) {
        std::printf("ffplay: not installed, no comparison\n");
        return 0;
    }
    // Three seconds of player start-up are left out of the measurement.
    std::this_thread::sleep_for(3s);
    double before = 0;
    for (pid_t player : players) before += processSeconds(player);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double after = 0;
    int alive = 0;
    for (pid_t player : players) {
        const double used = processSeconds(player);
        alive += used > 0;
        after += used;
    }
    for (pid_t player : players) stop(player);
    const double ffplayCpu = (after - before) / seconds;
    std::printf("nine ffplay:         %.1f %% of a core (%d running)\n", ffplayCpu * 100, alive);
    // Prints 0 when the players used no measurable processor time.
    std::printf("ratio workbench / ffplay: %.2f\n", ffplayCpu > 0 ? shownCpu / ffplayCpu : 0.0);
    return 0;
}
