/*
 * Speaks the older servers' byte-coded protocol over two TCP connections. connect runs the
 * handshake once. The server sends its version and the client answers with its type. The server
 * then hands out a session number, which a second socket on the data port sends back, and the
 * server confirms on the command socket. After that, each log-in, camera and channel command goes
 * through exchange, which sends the request and reads a status byte and a fixed-size reply under
 * one deadline. stopping_ is shared with other threads: shutdownSockets and closeSockets set it so
 * that a connect in progress gives up.
 */
#include "net/TwoPortConnection.h"

#include <algorithm>

#include "net/StreamIo.h"
#include "platform/ByteOrder.h"
#include "platform/TcpSocket.h"

namespace ambro::net {

namespace {

// The status byte a server sends first when it accepts a request; any other value marks a refusal.
constexpr std::uint8_t kAccepted = 1;
constexpr std::uint8_t kLoginCode = 7;
constexpr std::uint8_t kCameraShortCode = 53;
constexpr std::uint8_t kCameraLongCode = 54;
constexpr std::uint8_t kChannelCode = 100;
// Servers with a version above this take the five-byte camera command with a speed byte; this
// version and older take the four-byte form.
constexpr std::int32_t kLastShortFormVersion = 6099;
// The texts pass through 64-byte buffers on their way to the wire.
constexpr std::size_t kLoginTextBuffer = 64;

// Keeps the low eight bits, so 300 goes on the wire as 44 and -1 as 255.
std::uint8_t lowByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// The socket is stored in the field before connecting, so a shutdown from another thread can reach
// a connect in progress; abandon is handed to the connect so it can stop early.
bool openConnected(SocketField& field, std::uint32_t address, std::uint16_t port,
                   const std::atomic<bool>& abandon) {
    field = platform::createTcpSocket();
    return field.load() != platform::kNoSocket &&
           platform::connectIpv4(field, address, port, platform::replyDeadline(), &abandon) ==
               platform::ConnectResult::Connected;
}

}  // namespace

TwoPortConnection::TwoPortConnection(const std::string& host, std::uint16_t commandPort,
                                     std::uint16_t dataPort)
    : address_(platform::resolveIpv4(host).value_or(platform::kNoneAddress)),
      commandPort_(commandPort),
      dataPort_(dataPort) {}

TwoPortConnection::~TwoPortConnection() { closeSockets(); }

void TwoPortConnection::closeSockets() {
    stopping_ = true;
    platform::closeSocket(dataSocket_);
    platform::closeSocket(commandSocket_);
}

TwoPortConnectResult TwoPortConnection::connect(std::int32_t clientType) {
    using enum TwoPortConnectResult;
    if (attempted_ || address_ == 0) return Failed;
    // Set before any I/O, so a failed attempt also uses up the one connect this object allows.
    attempted_ = true;

    if (!openConnected(commandSocket_, address_, commandPort_, stopping_)) return Failed;

    const auto receiveWord = [this](std::uint8_t* bytes) {
        return receiveExactly(commandSocket_, bytes, 4, platform::replyDeadline()) ==
               IoResult::Done;
    };
    std::uint8_t word[4];
    if (!receiveWord(word)) return Failed;
    // The first word the server sends is its version, which later decides the form of camera
    // commands.
    serverVersion_ = static_cast<std::int32_t>(platform::loadLe32(word));

    platform::storeLe32(word, static_cast<std::uint32_t>(clientType));
    if (sendAll(commandSocket_, word, 4, platform::replyDeadline()) != IoResult::Done) {
        return Failed;
    }

    if (!receiveWord(word)) return Failed;
    sessionNumber_ = static_cast<std::int32_t>(platform::loadLe32(word));
    // A negative session number is the server declining the session.
    if (sessionNumber_ < 0) return Failed;

    // The data socket is tied to the session by sending the number on it; only then does the
    // server send its confirmation on the command socket.
    if (!openDataSocket()) return Failed;

    std::uint8_t confirmation[4];
    // Once both sockets are up, failing to read the confirmation is reported as NotConfirmed
    // rather than Failed.
    if (!receiveWord(confirmation)) return NotConfirmed;
    // Compared as a zero-terminated text: "RDY" and its terminator.
    const bool ready = confirmation[0] == 'R' && confirmation[1] == 'D' &&
                       confirmation[2] == 'Y' && confirmation[3] == 0;
    return ready ? Ready : NotConfirmed;
}

bool TwoPortConnection::openDataSocket() {
    // Any earlier data socket is closed first, so the field holds only the socket of this session.
    platform::closeSocket(dataSocket_);
    if (!openConnected(dataSocket_, address_, dataPort_, stopping_)) return false;
    std::uint8_t number[4];
    platform::storeLe32(number, static_cast<std::uint32_t>(sessionNumber_));
    // A number that does not arrive shows as a missing confirmation.
    (void)sendAll(dataSocket_, number, 4, platform::replyDeadline());
    return true;
}

std::optional<TwoPortConnection::ReplyBytes> TwoPortConnection::login(
    const std::string& codedPassword, const std::string& userName) {
    // Each text is cut to 63 bytes so it fits its 64-byte buffer with its terminator; the sum of
    // the two is then checked against the overall limit.
    const std::size_t passwordLength = std::min(codedPassword.size(), kLoginTextBuffer - 1);
    const std::size_t userLength = std::min(userName.size(), kLoginTextBuffer - 1);
    if (passwordLength + userLength > kMaxLoginTextLength) return std::nullopt;

    std::uint8_t request[2 + 2 * kLoginTextBuffer];
    std::size_t length = 0;
    request[length++] = kLoginCode;
    // The length byte counts both texts and their two terminators: a 10-byte password and a 5-byte
    // user name give 17, and the whole request is 19 bytes.
    request[length++] = static_cast<std::uint8_t>(passwordLength + userLength + 2);
    // copy_n returns the end of what it wrote, so subtracting the buffer start gives the new
    // length.
    length = std::copy_n(codedPassword.begin(), passwordLength, request + length) - request;
    request[length++] = 0;
    length = std::copy_n(userName.begin(), userLength, request + length) - request;
    request[length++] = 0;
    ReplyBytes reply{};
    if (!exchange({request, length}, reply)) return std::nullopt;
    return reply;
}

std::optional<TwoPortConnection::CommandAnswer> TwoPortConnection::cameraCommand(int code,
                                                                                 int parameter,
                                                                                 int channel,
                                                                                 int speed) {
    // At version 6099 the short form is sent; from 6100 on the long form.
    if (serverVersion_ > kLastShortFormVersion) {
        const std::uint8_t request[] = {kCameraLongCode, lowByte(code), lowByte(parameter),
                                        lowByte(channel), lowByte(speed)};
        return commandReply(request);
    }
    return cameraCommandShortForm(code, parameter, channel);
}

std::optional<TwoPortConnection::CommandAnswer> TwoPortConnection::cameraCommandShortForm(
    int code, int parameter, int channel) {
    const std::uint8_t request[] = {kCameraShortCode, lowByte(code), lowByte(parameter),
                                    lowByte(channel)};
    return commandReply(request);
}

std::optional<TwoPortConnection::CommandAnswer> TwoPortConnection::channelCommand(int index,
                                                                                  int value) {
    const std::uint8_t request[] = {kChannelCode, lowByte(index), lowByte(value)};
    return commandReply(request);
}

std::optional<TwoPortConnection::CommandAnswer> TwoPortConnection::commandReply(
    std::span<const std::uint8_t> request) {
    std::uint8_t reply[3];
    if (!exchange(request, reply)) return std::nullopt;
    // The first reply byte is the answer; the next two are passed on untouched.
    return CommandAnswer{reply[0], {reply[1], reply[2]}};
}

bool TwoPortConnection::exchange(std::span<const std::uint8_t> request,
                                 std::span<std::uint8_t> reply) {
    // A single send whose result is not looked at: a broken connection shows
    // up on the receive that follows. The reply has one deadline in all.
    const platform::Deadline deadline = platform::replyDeadline();
    platform::sendSome(commandSocket_, request.data(), request.size(), deadline);
    std::uint8_t status = 0;
    // Cleared before each request so lastAnswerRefused reports only this exchange; a receive
    // failure leaves it false.
    lastAnswerRefused_ = false;
    if (!receiveCommand(&status, 1, deadline)) return false;
    if (status != kAccepted) {
        lastAnswerRefused_ = true;
        return false;
    }
    // The payload is read under the same deadline as the status byte, so the whole reply shares
    // one time limit.
    return receiveCommand(reply.data(), static_cast<int>(reply.size()), deadline);
}

bool TwoPortConnection::receiveCommand(std::uint8_t* bytes, int n, platform::Deadline deadline) {
    if (receiveExactly(commandSocket_, bytes, n, deadline) == IoResult::Done) return true;
    // After a failed or partial receive the position in the stream is unknown, so the command
    // socket is shut down rather than left for a later request to misread.
    platform::shutdownSocket(commandSocket_);
    return false;
}

bool TwoPortConnection::ended() const {
    return platform::connectionEnded(commandSocket_.load()) ||
           platform::connectionEnded(dataSocket_.load());
}

void TwoPortConnection::shutdownSockets() {
    // stopping_ is the abandon flag passed to each connect, so setting it lets a connect in
    // progress give up along with the shutdowns.
    stopping_ = true;
    platform::shutdownSocket(commandSocket_);
    platform::shutdownSocket(dataSocket_);
}

}  // namespace ambro::net
