/*
 * Wraps the POSIX calls the client needs for IPv4 TCP: creating a socket, resolving a host,
 * connecting within a deadline, setting stream options, moving bytes and noticing a closed
 * connection. A connect runs non-blocking so that finishConnect can poll in slices of at most
 * kConnectSliceMs and check the abandon flag between them. The socket is then switched back to
 * blocking. With a bounded deadline, sends and receives poll first and then make one non-blocking
 * call; with an unbounded one they make one blocking call.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ambro::platform {

namespace {

// A connect in progress is looked at this often for an abandoned attempt.
constexpr int kConnectSliceMs = 20;

// Ready also covers hang-up and error events, because poll counts those as a positive result.
enum class Readiness { Ready, TimedOut, Failed };

// Polls one descriptor until an event or the deadline; an interrupted poll is repeated with the
// time left taken from the deadline again, so signals do not stretch the wait.
Readiness waitFor(int socket, short events, Deadline deadline) {
    pollfd poller{socket, events, 0};
    for (;;) {
        const int result = ::poll(&poller, 1, deadline.pollMilliseconds());
        if (result > 0) return Readiness::Ready;
        if (result == 0) return Readiness::TimedOut;
        if (errno != EINTR) return Readiness::Failed;
    }
}

// Reads the status flags and writes them back with only O_NONBLOCK changed, so other flags are
// kept; false when either fcntl call fails.
bool setBlocking(int socket, bool blocking) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

// The abandon flag is checked before the deadline, so an abandoned attempt reports Abandoned even
// once its time is up.
ConnectResult finishConnect(int socket, Deadline deadline, const std::atomic<bool>* abandon) {
    for (;;) {
        if (abandon && abandon->load()) return ConnectResult::Abandoned;
        if (deadline.expired()) return ConnectResult::TimedOut;
        // With a bounded deadline the slice is the smaller of the time left and kConnectSliceMs,
        // e.g. 7 ms left gives a 7 ms poll; an unbounded deadline polls in full slices until the
        // connect ends or is abandoned.
        const int slice = deadline.bounded()
                              ? std::min(deadline.pollMilliseconds(), kConnectSliceMs)
                              : kConnectSliceMs;
        pollfd poller{socket, POLLOUT, 0};
        const int ready = ::poll(&poller, 1, slice);
        if (ready < 0 && errno != EINTR) return ConnectResult::Refused;
        // A slice that timed out or was interrupted goes back to the abandon and deadline checks.
        if (ready <= 0) continue;
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says the attempt finished; SO_ERROR says whether it succeeded, and any
        // pending error counts as refused.
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return ConnectResult::Refused;
        }
        return ConnectResult::Connected;
    }
}

}  // namespace

int createTcpSocket() {
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return socket < 0 ? kNoSocket : socket;
}

std::uint32_t dottedAddress(const std::string& host) {
    return ::inet_addr(host.c_str());
}

// Only the first entry of the answer is used, and only when it really is a full-size IPv4 address;
// the answer is freed on every path once getaddrinfo succeeded.
std::optional<std::uint32_t> resolveIpv4(const std::string& host) {
    const std::uint32_t dotted = dottedAddress(host);
    if (dotted != kNoneAddress) return dotted;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> address;
    if (answer->ai_family == AF_INET && answer->ai_addrlen >= sizeof(sockaddr_in)) {
        address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
    }
    ::freeaddrinfo(answer);
    return address;
}

ConnectResult connectIpv4(int socket, std::uint32_t address, std::uint16_t port,
                          Deadline deadline, const std::atomic<bool>* abandon) {
    // Non-blocking mode lets connect return at once with EINPROGRESS instead of blocking past the
    // deadline.
    if (socket < 0 || !setBlocking(socket, false)) return ConnectResult::Refused;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    ConnectResult result = ConnectResult::Connected;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // An interrupted connect carries on in the background, so EINTR is finished by polling
        // just like EINPROGRESS.
        result = (errno == EINPROGRESS || errno == EINTR) ? finishConnect(socket, deadline, abandon)
                                                         : ConnectResult::Refused;
    }
    // Blocking mode is restored whatever the outcome; failing to restore it turns a success into
    // Refused, since unbounded sends and receives expect a blocking socket, while a failed attempt
    // keeps its own result.
    if (!setBlocking(socket, true) && result == ConnectResult::Connected) {
        return ConnectResult::Refused;
    }
    return result;
}

bool setStreamSocketOptions(int socket) {
    // l_onoff 1 with l_linger 0 makes close drop unsent data and send a reset instead of an
    // orderly shutdown.
    const linger resetOnClose{1, 0};
    if (::setsockopt(socket, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose) != 0) {
        return false;
    }
    const int on = 1;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return false;
    const int receiveBuffer = 4096;
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) == 0;
}

// Waits for the socket when a deadline is set, then moves what it can
// without blocking; a spurious wake-up waits again.
template <typename Move>
long moveSome(int socket, short events, Deadline deadline, Move move) {
    if (socket < 0) return -1;
    for (;;) {
        // A bounded deadline polls first and then moves with MSG_DONTWAIT, so the call never
        // blocks past it, and EAGAIN after a wake-up polls again; without a deadline the call
        // blocks, and EAGAIN is an error.
        if (deadline.bounded() && waitFor(socket, events, deadline) != Readiness::Ready) return -1;
        const ssize_t moved = move(deadline.bounded() ? MSG_DONTWAIT : 0);
        if (moved >= 0) return moved;
        if (errno == EINTR) continue;
        if (!deadline.bounded() || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
    }
}

long sendSome(int socket, const void* bytes, std::size_t count, Deadline deadline) {
    return moveSome(socket, POLLOUT, deadline, [&](int flags) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        return ::send(socket, bytes, count, flags | MSG_NOSIGNAL);
    });
}

long receiveSome(int socket, void* bytes, std::size_t count, Deadline deadline) {
    return moveSome(socket, POLLIN, deadline,
                    [&](int flags) { return ::recv(socket, bytes, count, flags); });
}

bool waitReadable(int socket, Deadline deadline) {
    if (socket < 0) return true;
    // Only a timeout gives false; a failed poll gives true, as a negative descriptor does above.
    return waitFor(socket, POLLIN, deadline) != Readiness::TimedOut;
}

bool connectionEnded(int socket) {
    if (socket < 0) return false;
    // POLLRDHUP reports a peer that closed its sending side even while unread bytes remain; the
    // zero timeout makes this a check that does not wait.
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    if (entry.revents & (POLLHUP | POLLERR | POLLRDHUP)) return true;
    // Readable: either bytes wait (not an end) or the peer closed.
    char byte = 0;
    const long peeked = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A peek of 0 bytes is an orderly close; any error other than would-block or interruption
    // means the connection is broken.
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void shutdownSocket(int socket) {
    // Unlike close, shutdown leaves the descriptor open, so its number cannot be reused while the
    // woken calls still hold it.
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void closeSocket(SocketField& field) {
    // The descriptor is taken out of the field before it is closed, so a later call finds
    // kNoSocket and closes nothing.
    const int socket = field.exchange(kNoSocket);
    if (socket >= 0) ::close(socket);
}

}  // namespace ambro::platform
