/*
 * The connection's two sides meet in `replies_`. `connect` opens the socket and starts the
 * receiver thread, which reads length-prefixed messages, hands frame messages to the frame sink
 * and files every other reply into its slot under `repliesMutex_`. A request with a reply goes
 * through `exchange`: it clears its slot, sets the arrived flag to -1, sends, then `awaitReply`
 * polls until the receiver sets the flag to 1. A broken stream, a failed send or a late reply all
 * go through `end`, which interrupts the socket and reports the end once.
 */
#include "playback/PlaybackConnection.h"

#include <cstring>
#include <utility>

#include "net/SessionEndpoint.h"
#include "net/StreamIo.h"
#include "platform/TcpSocket.h"

namespace ambro::playback {

PlaybackConnection::PlaybackConnection(FrameSink& frames, std::function<void()> ended)
    : frames_(frames),
      ended_(std::move(ended)),
      sendBuffer_(kTransportBufferSize),
      receiveBuffer_(kMaxMessageLength) {}

// Joins the receiver thread before the members it uses are destroyed.
PlaybackConnection::~PlaybackConnection() { close(); }

int PlaybackConnection::connect(const std::string& host, const std::string& port) {
    const int socket = platform::createTcpSocket();
    if (socket < 0) return kNoSocket;
    // Stored before the later steps, so the socket is closed by `close()` even when resolving or
    // connecting fails and `connect` returns early.
    socket_ = socket;
    const auto address = platform::resolveIpv4(host);
    if (!address) return kUnknownHost;
    const auto portNumber = net::parsePortText(port);
    // A port of 0 is reported as a failed connect, like an unparsable port.
    if (!portNumber || *portNumber == 0) return kConnectFailed;
    // Passing `stopped_` lets `interrupt()` from another thread abandon a connect still in
    // progress.
    if (platform::connectIpv4(socket, *address, *portNumber, platform::replyDeadline(),
                              &stopped_) != platform::ConnectResult::Connected) {
        return kConnectFailed;
    }
    // The receiver starts only once connected; `close()` joins it.
    receiver_ = std::thread([this] { receive(); });
    return kConnected;
}

bool PlaybackConnection::send(const Message& message, platform::Deadline deadline) {
    // A message over `kMaxMessageLength` is refused without ending the connection. Any message
    // that passes fits the send buffer: 262136 + 5 prefix bytes is at most 262144.
    if (stopped_ || message.size() > kMaxMessageLength) return false;
    bool sent = false;
    {
        // One sender at a time, so the prefix and body of two threads' messages never interleave
        // on the stream.
        std::lock_guard lock(sendMutex_);
        writePrefix(sendBuffer_.data(), static_cast<std::uint32_t>(message.size()));
        std::memcpy(sendBuffer_.data() + kPrefixSize, message.data(), message.size());
        const int total = static_cast<int>(kPrefixSize + message.size());
        sent = net::sendAll(socket_, sendBuffer_.data(), total, deadline) == net::IoResult::Done;
    }
    // A failed or timed-out send ends the whole connection, not just this request.
    if (!sent) end();
    return sent;
}

template <typename Reply>
std::optional<Reply> PlaybackConnection::exchange(const Message& request,
                                                  std::optional<Reply> Replies::*slot) {
    {
        std::lock_guard lock(repliesMutex_);
        (replies_.*slot).reset();
        replyArrived_ = -1;
    }
    if (!send(request) || !awaitReply()) return std::nullopt;
    std::lock_guard lock(repliesMutex_);
    // Takes the reply out and leaves the slot empty for the next exchange.
    return std::exchange(replies_.*slot, std::nullopt);
}

bool PlaybackConnection::awaitReply() {
    // The deadline is fixed once, so wakeups by other messages do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + platform::replyTimeout();
    {
        std::unique_lock lock(repliesMutex_);
        for (;;) {
            if (stopped_) return false;
            if (replyArrived_ != -1) return true;
            if (std::chrono::steady_clock::now() >= deadline) break;
            // `stopped_` is set without this lock, so a notify can slip in between the check and
            // the wait. The 10 ms poll bounds how long such a miss can delay noticing the stop.
            replyFiled_.wait_for(lock, kReplyPoll);
        }
    }
    // A reply that does not come in time ends the session.
    end();
    return false;
}

std::optional<WorkPathReply> PlaybackConnection::exchangeWorkPath() {
    return exchange(workPathRequest(), &Replies::workPath);
}
std::optional<LoginReply> PlaybackConnection::exchangeLogin(const Message& request) {
    return exchange(request, &Replies::login);
}
std::optional<CameraReply> PlaybackConnection::exchangeCamera(const Message& request) {
    return exchange(request, &Replies::camera);
}
std::optional<DayReply> PlaybackConnection::exchangeDay(const Message& request) {
    return exchange(request, &Replies::day);
}
std::optional<FileReply> PlaybackConnection::exchangeFile(const Message& request) {
    return exchange(request, &Replies::file);
}
std::optional<OpenReply> PlaybackConnection::exchangeOpen(const Message& request) {
    return exchange(request, &Replies::open);
}
std::optional<SeekReply> PlaybackConnection::exchangeSeek(const Message& request) {
    return exchange(request, &Replies::seek);
}

// Stops everything that waits on the connection and reports the end once.
void PlaybackConnection::end() {
    interrupt();
    // `interrupt()` runs on every call, but the exchange lets only the first caller, on any
    // thread, call `ended_`.
    if (!endReported_.exchange(true) && ended_) ended_();
}

void PlaybackConnection::interrupt() {
    stopped_ = true;
    // Shutting the socket down wakes a receiver blocked in a read, so its loop ends.
    platform::shutdownSocket(socket_.load());
    replyFiled_.notify_all();
}

void PlaybackConnection::close() {
    interrupt();
    // Join first, so the socket is not closed under a receiver still reading it.
    if (receiver_.joinable()) receiver_.join();
    platform::closeSocket(socket_);
}

void PlaybackConnection::receive() {
    while (!stopped_) {
        const auto length = receiveMessage();
        if (!length) break;
        fileMessage(std::span(receiveBuffer_.data(), *length));
    }
    // Whichever way the loop ends, a broken stream or a stop, the end is reported.
    end();
}

std::optional<std::size_t> PlaybackConnection::receiveMessage() {
    std::uint8_t prefix[kPrefixSize];
    if (net::receiveExactly(socket_, prefix, sizeof prefix) != net::IoResult::Done) {
        return std::nullopt;
    }
    const auto length = announcedLength(prefix);
    // A message always holds its header; a shorter one cannot be followed.
    if (!length || *length < kHeaderSize) return std::nullopt;
    std::uint8_t* message = receiveBuffer_.data();
    if (net::receiveExactly(socket_, message, kHeaderSize) != net::IoResult::Done) {
        return std::nullopt;
    }
    const std::size_t rest = *length - kHeaderSize;
    // A header-only command keeps just its header. For example, a length of 100 keeps 64 bytes and
    // discards the other 36, so the stream stays aligned.
    if (message[2] == kHeaderOnlyCommand) {
        // Nothing of the body is used, but the stream continues behind it.
        if (net::discardExactly(socket_, rest) != net::IoResult::Done) return std::nullopt;
        return kHeaderSize;
    }
    // `rest` is at most 262136 - 64, so it fits an int and the receive buffer.
    const int restBytes = static_cast<int>(rest);
    if (net::receiveExactly(socket_, message + kHeaderSize, restBytes) != net::IoResult::Done) {
        return std::nullopt;
    }
    return *length;
}

void PlaybackConnection::fileMessage(std::span<const std::uint8_t> message) {
    // Byte 1 is the group and byte 2 the command, as in the header. A group outside the three
    // listed files nothing, so a waiting exchange runs on to its timeout.
    const auto group = static_cast<Group>(message[1]);
    const std::uint8_t commandNumber = message[2];
    switch (group) {
        case Group::Playback:
            if (commandNumber == command::kFrame) {
                if (const auto payload = framePayload(message)) {
                    frames_.frameArrived(*payload, frameRecordingTime(message));
                } else {
                    // A frame without a readable payload is still reported, so the picture path
                    // can count it as refused.
                    frames_.frameRefused();
                }
            } else if (commandNumber == command::kOpen) {
                auto reply = parseOpenReply(message);
                // The size goes to the sink before the reply is filed, so the picture path knows
                // it before the opener wakes. This happens only for a nonzero handle and while
                // announcements are on.
                if (reply && reply->fileHandle != 0 && announceSizes_) {
                    frames_.pictureSizeAnnounced(reply->information.width,
                                                 reply->information.height);
                }
                fileReply(&Replies::open, std::move(reply));
            } else if (commandNumber == command::kSeek) {
                fileReply(&Replies::seek, parseSeekReply(message));
            } else {
                // Other playback commands, including header-only ones, only wake a waiting
                // exchange, whose slot stays empty.
                markArrived();
            }
            break;
        case Group::Session:
            if (commandNumber == command::kWorkPath) {
                fileReply(&Replies::workPath, parseWorkPathReply(message));
            } else if (commandNumber == command::kLogin) {
                fileReply(&Replies::login, parseLoginReply(message));
            }
            break;
        case Group::Database:
            if (commandNumber == command::kCamera) {
                fileReply(&Replies::camera, parseCameraReply(message));
            } else if (commandNumber == command::kDay) {
                fileReply(&Replies::day, parseDayReply(message));
            } else if (commandNumber == command::kFile) {
                fileReply(&Replies::file, parseFileReply(message));
            }
            break;
    }
}

// A refused reply leaves its slot empty, so the request it answers fails.
template <typename Reply>
void PlaybackConnection::fileReply(std::optional<Reply> Replies::*slot, std::optional<Reply> reply) {
    {
        std::lock_guard lock(repliesMutex_);
        // A parse failure files an empty optional, which still counts as arrived.
        replies_.*slot = std::move(reply);
        replyArrived_ = 1;
    }
    replyFiled_.notify_all();
}

void PlaybackConnection::markArrived() {
    {
        std::lock_guard lock(repliesMutex_);
        replyArrived_ = 1;
    }
    replyFiled_.notify_all();
}

}  // namespace ambro::playback
