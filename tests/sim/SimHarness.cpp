/*
 * Runs a simulator inside the test process and gives tests blocking loopback client sockets and
 * pixel checks on decoded pictures. SimHarness starts a Simulator whose log callback appends lines
 * under a mutex. It can stop that simulator and start a new one on the very ports the system
 * handed out, so clients reconnect to the same numbers. TestSocket wraps one TCP connection whose
 * send and receive loops retry on EINTR and treat a zero-byte read as the end. DecodedPicture
 * turns top-down coordinates into offsets in a bottom-up BGR buffer, which upright and
 * meanDifference then compare.
 */
#include "tests/sim/SimHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/ByteOrder.h"

namespace ambro::test {

namespace {

// Port 0 for every listener lets the system pick a free port; the chosen numbers are read back
// later through Simulator::ports().
sim::SimOptions harnessOptions(const std::vector<sim::FaultKind>& faults) {
    sim::SimOptions options;
    options.liveCurrentPort = 0;
    options.liveOlderPort = 0;
    options.playbackPort = 0;
    for (sim::FaultKind kind : faults) options.faults.add(kind);
    return options;
}

}  // namespace

SimHarness::SimHarness(std::vector<sim::FaultKind> faults)
    : log_([this](const std::string& line) {
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
      }) {
    start(harnessOptions(faults));
}

SimHarness::SimHarness(const std::function<void(sim::SimOptions&)>& adjust)
    : log_([this](const std::string& line) {
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
      }) {
    sim::SimOptions options = harnessOptions({});
    // adjust starts from the harness defaults (every port 0, no faults) and may overwrite
    // anything, ports included.
    adjust(options);
    start(options);
}

void SimHarness::stopServing() { simulator_->stop(); }

void SimHarness::serveAgain(const std::function<void(sim::SimOptions&)>& adjust) {
    // Ports are read before stopping, because options_ still holds 0 for them and only the running
    // simulator knows the assigned numbers.
    const sim::SimPorts ports = simulator_->ports();
    simulator_->stop();
    // Starting from the last options keeps faults and earlier adjustments; adjust runs after the
    // ports are pinned, so it can still change them.
    sim::SimOptions options = options_;
    // An empty port (that listener is off) leaves the option as it was.
    if (ports.liveCurrent) options.liveCurrentPort = *ports.liveCurrent;
    if (ports.liveOlder) options.liveOlderPort = *ports.liveOlder;
    if (ports.playback) options.playbackPort = *ports.playback;
    if (adjust) adjust(options);
    start(options);
}

void SimHarness::start(const sim::SimOptions& options) {
    options_ = options;
    // Reassigning simulator_ destroys any previous simulator; serveAgain stops it first.
    simulator_ = std::make_unique<sim::Simulator>(options, log_);
    std::string error;
    // Throwing here makes either constructor fail, so a test never holds a harness whose simulator
    // did not start.
    if (!simulator_->start(error)) throw std::runtime_error("simulator: " + error);
}

SimHarness::~SimHarness() {
    // Members are destroyed in reverse declaration order, so simulator_ goes before log_, lines_
    // and mutex_, which its callback uses.
    simulator_->stop();
}

std::vector<std::string> SimHarness::log() const {
    // Returns a copy, so callers can scan it without holding the mutex while the simulator keeps
    // logging.
    std::lock_guard lock(mutex_);
    return lines_;
}

bool SimHarness::waitForLog(const std::string& fragment, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // do-while scans the log at least once, even with a zero timeout; after that it rescans the
    // whole copy every 10 ms, about ten times for a 100 ms timeout.
    do {
        for (const auto& line : log()) {
            if (line.find(fragment) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TestSocket::TestSocket(std::uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure socket_ becomes -1, which connected() reports as false.
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        return;
    }
    timeval timeout{};
    // kTimeout is whole seconds (10); once it elapses recv or send returns -1 with EAGAIN, which
    // receive and send treat as failure.
    timeout.tv_sec = kTimeout.count();
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

TestSocket::~TestSocket() {
    if (socket_ >= 0) ::close(socket_);
}

bool TestSocket::send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would kill the test process.
        const ssize_t sent = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A zero or negative result ends the send; partial writes loop until every byte is out.
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

std::optional<Bytes> TestSocket::receive(std::size_t count) {
    Bytes bytes(count);
    std::size_t done = 0;
    while (done < count) {
        // Loops until exactly count bytes arrive; a count of 0 returns an empty vector without
        // touching the socket.
        const ssize_t received = ::recv(socket_, bytes.data() + done, count - done, 0);
        if (received < 0 && errno == EINTR) continue;
        // 0 means the peer closed before count bytes arrived; a receive timeout also lands here.
        if (received <= 0) return std::nullopt;
        done += static_cast<std::size_t>(received);
    }
    return bytes;
}

std::optional<std::uint32_t> TestSocket::receiveLe32() {
    const auto bytes = receive(4);
    if (!bytes) return std::nullopt;
    // Little-endian: bytes 01 00 00 00 give 1.
    return platform::loadLe32(bytes->data());
}

Bytes TestSocket::receiveAvailable(std::chrono::milliseconds wait) {
    Bytes bytes;
    pollfd waiting{socket_, POLLIN, 0};
    // Each poll waits the full `wait` again, so the total can exceed it while data keeps coming;
    // it returns once a wait passes silently or the peer closes.
    while (::poll(&waiting, 1, static_cast<int>(wait.count())) > 0) {
        std::uint8_t buffer[4096];
        const ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
        if (received <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + received);
    }
    return bytes;
}

bool TestSocket::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{socket_, POLLIN, 0};
        // Polls in 50 ms slices until the deadline; any data read meanwhile is discarded.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
        // An orderly close (0) or a hard error such as a reset counts as closed; EINTR and EAGAIN
        // keep waiting.
        if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

void TestSocket::resetOnClose() {
    // Linger on with a zero time makes close() send a reset and drop unsent data.
    const linger reset{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

const std::uint8_t* DecodedPicture::pixel(int x, int yFromTop) const {
    // Height 288, yFromTop 0 gives buffer row 287; each pixel is three bytes, blue first.
    const int row = height - 1 - yFromTop;
    return bgr.data() + (static_cast<std::size_t>(row) * width + x) * 3;
}

double DecodedPicture::blueness(int firstRow, int rows) const {
    double sum = 0;
    for (int y = firstRow; y < firstRow + rows; ++y) {
        // Blue minus red per pixel, so each term is between -255 and 255.
        for (int x = 0; x < width; ++x) sum += pixel(x, y)[0] - pixel(x, y)[2];
    }
    return sum / (static_cast<double>(rows) * width);
}

int DecodedPicture::blackPixels(const sim::PixelRect& rect) const {
    int count = 0;
    for (int y = rect.y; y < rect.bottom(); ++y) {
        for (int x = rect.x; x < rect.right(); ++x) {
            const std::uint8_t* p = pixel(x, y);
            // Black means all three channels exactly 0.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++count;
        }
    }
    return count;
}

bool DecodedPicture::blackInside(const sim::PixelRect& rect) const {
    // True only when every pixel of the rectangle was counted.
    return blackPixels(rect) == rect.width * rect.height;
}

bool upright(const DecodedPicture& picture) {
    // Height 288 gives band 36: rows 36–71 are compared with rows 216–251, and the top must be
    // bluer by more than 20.
    const int band = picture.height / 8;
    return picture.blueness(picture.height / 8, band) >
           picture.blueness(picture.height - 2 * band, band) + 20;
}

double meanDifference(const DecodedPicture& a, const DecodedPicture& b) {
    // 255, the largest possible mean byte difference, stands for pictures that cannot be compared.
    if (a.bgr.size() != b.bgr.size() || a.bgr.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.bgr.size(); ++i) sum += std::abs(a.bgr[i] - b.bgr[i]);
    return sum / static_cast<double>(a.bgr.size());
}

}  // namespace ambro::test
