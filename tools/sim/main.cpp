// ambro-sim: a simulated installation of the three servers on one machine.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/sim/Simulator.h"

using namespace ambro::sim;

namespace {

// Written under a temporary name and renamed, so a script that waits for the
// file never reads half of it.
bool writePortFile(const std::string& path, const std::string& json) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << json;
        if (!file) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Waits for SIGINT or SIGTERM, which every thread blocks. SIGHUP restarts
// the servers on the same ports (every connection closes); SIGUSR1 stops
// them and SIGUSR2 starts them again, so a test can keep a server down.
bool serveUntilStopSignal(const sigset_t& signals, Simulator& simulator) {
    const timespec poll{1, 0};
    std::string error;
    for (;;) {
        const int signal = sigtimedwait(&signals, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) return true;
        if (signal == SIGHUP || signal == SIGUSR1) simulator.stop();
        if ((signal == SIGHUP || signal == SIGUSR2) && !simulator.start(error)) {
            std::cerr << "ambro-sim: " << error << "\n";
            return false;
        }
        if (signal == SIGHUP || signal == SIGUSR2) std::cerr << "ambro-sim: serving again" << std::endl;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string error;
    const auto options = SimOptions::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "ambro-sim: " << error << "\n" << SimOptions::usage();
        return 1;
    }
    if (options->help) {
        std::cout << SimOptions::usage();
        return 0;
    }
    // Blocked before any thread starts, so only the main thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SimLog log([](const std::string& line) { std::cerr << line << std::endl; }, options->verbose);
    Simulator simulator(*options, log);
    if (!simulator.start(error)) {
        std::cerr << "ambro-sim: " << error << "\n";
        return 2;
    }
    std::cout << simulator.startupLine() << std::endl;
    if (!options->portFile.empty() && !writePortFile(options->portFile, simulator.portsJson())) {
        std::cerr << "ambro-sim: cannot write " << options->portFile << "\n";
        simulator.stop();
        return 4;
    }
    const bool served = serveUntilStopSignal(signals, simulator);
    std::cerr << "ambro-sim: stopping" << std::endl;
    simulator.stop();
    return served ? 0 : 2;
}
