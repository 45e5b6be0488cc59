/*
 * Runs the simulated installation: one Installation is shared by the current and older live
 * servers, the older control server and the playback server. Each server is reached through its
 * own listening ServerPort. start() opens every wanted port before any serves, and keeps the bound
 * numbers in ports_ so that stop() then start() comes back on the same ports. The drop-after fault
 * is wired in at start through a DropTimer that closes connections across the ports.
 */
#include "tools/sim/Simulator.h"

namespace ambro::sim {

// The servers are built from installation_, which is declared before them and so is constructed
// first.
Simulator::Simulator(const SimOptions& options, SimLog& log)
    : options_(options), installation_(options, log), current_(installation_),
      older_(installation_), control_(installation_), playback_(installation_) {}

// Stopping in the destructor body joins the port threads before any member their handlers call is
// destroyed.
Simulator::~Simulator() {
    stop();
}

std::unique_ptr<ServerPort> Simulator::openPort(int port, ServerPort::Handler handler,
                                                std::string& error) {
    auto listener = Listener::open(options_.bindAddress, port, error);
    if (!listener) return nullptr;
    const bool trickle = installation_.faults().has(FaultKind::SlowLink);
    return std::make_unique<ServerPort>(std::move(*listener), std::move(handler), trickle);
}

bool Simulator::start(std::string& error) {
    // Already serving (a second SIGUSR2): nothing to open again.
    if (!servers_.empty()) return true;
    // Started again after a stop: the same ports, the control ports too.
    const auto again = [this](std::optional<int> wanted, std::optional<std::uint16_t> had) {
        return started_ && had ? std::optional<int>(*had) : wanted;
    };
    options_.liveCurrentPort = again(options_.liveCurrentPort, ports_.liveCurrent);
    options_.liveOlderPort = again(options_.liveOlderPort, ports_.liveOlder);
    options_.playbackPort = again(options_.playbackPort, ports_.playback);
    // The older control ports have no option: they take any free port at first, then the ones they
    // had.
    const int commandPort = started_ && ports_.olderCommand ? *ports_.olderCommand : 0;
    const int dataPort = started_ && ports_.olderData ? *ports_.olderData : 0;
    std::vector<std::unique_ptr<ServerPort>> opened;
    const auto open = [&](int port, ServerPort::Handler handler) -> std::optional<std::uint16_t> {
        auto server = openPort(port, std::move(handler), error);
        if (!server) return std::nullopt;
        opened.push_back(std::move(server));
        return opened.back()->port();
    };
    // Ports are collected locally and stored in ports_ only once every open succeeded. On a failed
    // open, returning destroys the opened ports and leaves servers_, ports_ and started_ as they
    // were.
    SimPorts ports;
    if (options_.liveCurrentPort) {
        ports.liveCurrent = open(*options_.liveCurrentPort, [this](ClientLink& l) { current_.serve(l); });
        if (!ports.liveCurrent) return false;
    }
    if (options_.liveOlderPort) {
        // The control ports are opened before the live-older port, so both numbers are known for
        // setControlPorts.
        ports.olderCommand = open(commandPort, [this](ClientLink& l) { control_.serveCommandPort(l); });
        ports.olderData = open(dataPort, [this](ClientLink& l) { control_.serveDataPort(l); });
        ports.liveOlder = open(*options_.liveOlderPort, [this](ClientLink& l) { older_.serve(l); });
        if (!ports.olderCommand || !ports.olderData || !ports.liveOlder) return false;
        older_.setControlPorts(*ports.olderCommand, *ports.olderData);
    }
    if (options_.playbackPort) {
        ports.playback = open(*options_.playbackPort, [this](ClientLink& l) { playback_.serve(l); });
        if (!ports.playback) return false;
    }
    ports_ = ports;
    started_ = true;
    servers_ = std::move(opened);
    if (const auto after = installation_.faults().dropAfter()) {
        const bool controlOnly = installation_.faults().dropsControlOnly();
        dropTimer_ = std::make_unique<DropTimer>(*after, [this, controlOnly] {
            for (auto& server : servers_) server->dropConnections(controlOnly);
        });
        // Hooks are set before any port starts, so every accepted connection reaches the timer.
        // The timer's callback finds the ports through servers_, filled just above.
        for (auto& server : servers_) server->setAcceptHook([this] { dropTimer_->connectionAccepted(); });
    }
    for (auto& server : servers_) server->start();
    return true;
}

void Simulator::stop() {
    // Ports stop before the timer is reset, so no accept hook reaches a destroyed timer. Clearing
    // servers_ lets the next start() open again.
    for (auto& server : servers_) server->stop();
    dropTimer_.reset();
    servers_.clear();
}

std::string Simulator::startupLine() const {
    const std::string& bind = options_.bindAddress;
    std::string line = "ambro-sim:";
    const auto add = [&](const char* name, const std::optional<std::uint16_t>& port) {
        line.append(" ").append(name).append(" ");
        if (port) {
            line.append(bind).append(":").append(std::to_string(*port));
        } else {
            line.append("off");
        }
        line.append(",");
    };
    add("live-current", ports_.liveCurrent);
    add("live-older", ports_.liveOlder);
    if (ports_.liveOlder) {
        line.pop_back();
        line.append(" (control ").append(std::to_string(*ports_.olderCommand)).append(" and ");
        line.append(std::to_string(*ports_.olderData)).append("),");
    }
    add("playback", ports_.playback);
    line.append(" ").append(std::to_string(installation_.cameras().count())).append(" cameras");
    for (const auto& name : FaultPlan::allNames()) {
        if (installation_.faults().has(*FaultPlan::kindOf(name))) line += ", fault " + name;
    }
    return line;
}

std::string Simulator::portsJson() const {
    std::string json = "{\"bind\": \"" + options_.bindAddress + "\"";
    const auto add = [&](const char* name, const std::optional<std::uint16_t>& port) {
        json += std::string(", \"") + name + "\": " + (port ? std::to_string(*port) : "null");
    };
    add("live_current", ports_.liveCurrent);
    add("live_older", ports_.liveOlder);
    add("older_control", ports_.olderCommand);
    add("older_data", ports_.olderData);
    add("playback", ports_.playback);
    return json + "}\n";
}

}  // namespace ambro::sim
