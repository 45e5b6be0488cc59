/*
 * Serves the current-generation live protocol for the simulator, one accepted connection per
 * serve() call. A connection gets a greeting, may ask for one or more keys, then logs in with a
 * Blowfish-encrypted user and password. The connection type named in the log-in decides what
 * follows. A command connection creates a session in sessions_ and answers requests until it
 * closes, then removes the session and closes it. Video and auxiliary connections join an existing
 * session by its ticket and run while it lasts. Faults from the installation's FaultPlan change
 * the greeting, the key reply or the log-in.
 */
#include "tools/sim/CurrentLiveServer.h"

#include "net/Blowfish.h"
#include "tools/sim/CurrentVideoStream.h"
#include "tools/sim/DomeCommandDecoder.h"

namespace ambro::sim {

namespace {

using namespace std::chrono_literals;
using platform::loadLe16;
using platform::loadLe32;

// Every message starts with four little-endian words: magic, total length including this head,
// command and parameter.
constexpr std::size_t kHeadSize = 16;
constexpr std::size_t kCredentialField = 32;
// Two 32-byte encrypted fields, then words up to the connection type at offset 68.
constexpr std::size_t kLoginBody = 72;
// Under the AbsurdLength fault, this goes into the key reply's length field in place of 36.
constexpr std::uint32_t kAbsurdLength = 0x7FFFFFF0;
constexpr std::uint32_t kBadMagic = 0x51584157;  // "WAXQ"
// The longest time a refused or faulted connection is read and ignored before it is dropped.
constexpr std::chrono::minutes kDrainLimit{10};
constexpr std::chrono::seconds kAuxiliaryPeriod{1};
constexpr std::uint32_t kIoStateMessage = 0x300;

enum Command : std::uint32_t {
    kLogin = 1, kKey = 3, kInformation = 7, kDescription = 8, kVideoCheck = 18,
    kVideoStart = 19, kVideoChannels = 32, kPassThrough = 50, kPtzDescription = 56,
    kOutput = 68, kAuxiliaryCheck = 176, kExtraBlock = 226,
};

enum ConnectionType : std::uint32_t { kCommandType = 0, kVideoType = 1, kAuxiliaryType = 3 };

// Blowfish in ECB mode over a 32-byte field, each 8-byte block read as two
// little-endian words.
std::string decryptField(const net::Blowfish& cipher, const std::uint8_t* field) {
    // Each of the four 8-byte blocks is decrypted on its own, with no chaining between blocks.
    std::uint8_t plain[kCredentialField];
    for (std::size_t block = 0; block < kCredentialField; block += 8) {
        std::uint32_t left = loadLe32(field + block);
        std::uint32_t right = loadLe32(field + block + 4);
        cipher.decryptBlock(left, right);
        platform::storeLe32(plain + block, left);
        platform::storeLe32(plain + block + 4, right);
    }
    return textOfField(plain, kCredentialField);
}

std::string cutTo(const std::string& text, std::size_t length) {
    return text.substr(0, std::min(text.size(), length));
}

}  // namespace

CurrentLiveServer::CurrentLiveServer(Installation& installation) : installation_(installation) {}

std::optional<CurrentLiveServer::Request> CurrentLiveServer::readRequest(ClientLink& link) const {
    std::uint8_t head[kHeadSize];
    if (!link.receiveExactly(head)) return std::nullopt;
    // The length counts the head, so 16 means an empty body. A smaller value, or one above
    // kMaxRequestLength, ends the connection, because the caller's loops stop on nullopt.
    const std::uint32_t length = loadLe32(head + 4);
    if (loadLe32(head) != kClientMagic || length < kHeadSize || length > kMaxRequestLength) {
        installation_.log().detail("current generation: unreadable request from " + link.peer());
        return std::nullopt;
    }
    Request request;
    request.command = loadLe32(head + 8);
    request.parameter = loadLe32(head + 12);
    request.body.resize(length - kHeadSize);
    // A client that closes partway through the body also ends the loop, with no log line.
    if (!link.receiveExactly(request.body)) return std::nullopt;
    return request;
}

bool CurrentLiveServer::sendReply(ClientLink& link, std::uint32_t command, std::uint32_t parameter,
                                  const WireBytes& body) const {
    WireBytes message(kHeadSize);
    message.put32(0, kServerMagic);
    // The length counts the 16-byte head plus the body.
    message.put32(4, static_cast<std::uint32_t>(kHeadSize + body.size()));
    message.put32(8, command);
    message.put32(12, parameter);
    message.append(body);
    return link.sendAll(message);
}

bool CurrentLiveServer::greet(ClientLink& link) const {
    const FaultPlan& faults = installation_.faults();
    WireBytes greeting(kHeadSize);
    // TooManyUsers outranks BadMagic when both are planned, and serve stops answering after either
    // greeting.
    greeting.put32(0, faults.has(FaultKind::TooManyUsers) ? kRefusingGreeting
                      : faults.has(FaultKind::BadMagic)   ? kBadMagic
                                                          : kServerMagic);
    greeting.put32(4, 1);
    return link.sendAll(greeting);
}

void CurrentLiveServer::serve(ClientLink& link) {
    const FaultPlan& faults = installation_.faults();
    // Under Silence no greeting is sent at all; the connection is only read and drained.
    if (faults.has(FaultKind::Silence)) return link.drainUntilClosed(kDrainLimit);
    if (!greet(link)) return;
    if (faults.has(FaultKind::TooManyUsers) || faults.has(FaultKind::BadMagic)) {
        return link.drainUntilClosed(kDrainLimit);
    }
    std::optional<CurrentSession::Key> key;
    while (auto request = readRequest(link)) {
        // Every key request makes a new key that replaces the last one, so a log-in uses the
        // latest key.
        if (request->command == kKey) {
            key = sessions_.newKey();
            if (!sendKey(link, *key)) return;
            // After a key reply with a false length, nothing more is answered.
            if (faults.has(FaultKind::AbsurdLength)) return link.drainUntilClosed(kDrainLimit);
        } else if (request->command == kLogin) {
            // A connection that logs in is served to its end.
            return login(link, *request, key);
        } else {
            // Any other request before log-in ends the connection. A log-in with no key request
            // before it still reaches login, with no key, and is refused there.
            installation_.log().detail("current generation: request " +
                                       std::to_string(request->command) + " before log-in");
            return;
        }
    }
}

bool CurrentLiveServer::sendKey(ClientLink& link, const CurrentSession::Key& key) const {
    // 36 bytes: the head, the key from offset 16 and a fixed word at 32; the parameter stays zero.
    WireBytes reply(36);
    reply.put32(0, kServerMagic);
    const bool absurd = installation_.faults().has(FaultKind::AbsurdLength);
    reply.put32(4, absurd ? kAbsurdLength : 36);
    reply.put32(8, kKey);
    reply.putBytes(16, key);
    reply.put32(32, 0x00010001);
    return link.sendAll(reply);
}

bool CurrentLiveServer::credentialsAccepted(const CurrentSession::Key& key,
                                            const std::vector<std::uint8_t>& body,
                                            std::string& user) const {
    // Both fields are decrypted before the RefusedLogin fault is checked, so the refusal that
    // login logs still names the user.
    const net::Blowfish cipher(key);
    user = decryptField(cipher, body.data());
    const std::string password = decryptField(cipher, body.data() + kCredentialField);
    if (installation_.faults().has(FaultKind::RefusedLogin)) return false;
    // The fields hold at most 32 bytes, so longer accounts compare cut.
    for (const auto& [name, stored] : installation_.users().accounts()) {
        if (cutTo(name, kCredentialField) == user &&
            cutTo(stored, kCredentialField) == password) {
            return true;
        }
    }
    return false;
}

void CurrentLiveServer::login(ClientLink& link, const Request& request,
                              const std::optional<CurrentSession::Key>& key) {
    // A log-in body that is too short ends the connection with no reply.
    if (request.body.size() < kLoginBody) return;
    const std::uint32_t type = loadLe32(request.body.data() + 68);
    std::shared_ptr<CurrentSession> session;
    // Video and auxiliary connections name their session by the ticket in the request's parameter,
    // the ticket that the command connection's accepted log-in sent back.
    if (type != kCommandType) session = sessions_.find(request.parameter);
    const std::optional<CurrentSession::Key> usedKey =
        type == kCommandType ? key : (session ? std::optional(session->key()) : std::nullopt);
    std::string user;
    const bool knownType = type == kCommandType || type == kVideoType || type == kAuxiliaryType;
    // For other types, usedKey is set only when a session was found, so session->user() is reached
    // only with a session. A joining connection must also name the session's user.
    const bool accepted = knownType && usedKey && credentialsAccepted(*usedKey, request.body, user) &&
                          (type == kCommandType || user == session->user());
    // An unknown type, a missing key or session, wrong credentials or a different user all end
    // here in the same way.
    if (!accepted) {
        installation_.log().event("current generation: log-in of \"" + user + "\" from " +
                                  link.peer() + " refused");
        WireBytes status;
        status.put32(0, kRefused);
        sendReply(link, kLogin, 0, status);
        return link.drainUntilClosed(kDrainLimit);
    }
    // Only a command connection creates a session, keyed with its own key and its user.
    if (type == kCommandType) session = sessions_.create(*key, user);
    WireBytes status;
    status.put32(0, kAccepted);
    // The accepted reply carries the session's ticket as its parameter.
    if (!sendReply(link, kLogin, session->ticket(), status)) return;
    // Lives until login returns, spanning whichever kind of serving follows.
    const SessionAttachment attachment(*session, link);
    if (type == kCommandType) {
        // Marked so the drop fault can tell this connection apart from a picture stream.
        link.markControl();
        installation_.log().detail("current generation: " + user + " logged in from " + link.peer());
        serveCommands(link, session);
        // Removed first, so that once commands end no new video or auxiliary connection can join
        // by this ticket.
        sessions_.remove(session->ticket());
        // A command connection the network cut leaves the pictures flowing
        // until the client closes their connection itself.
        if (!link.wasCut()) session->close();
    } else if (type == kVideoType) {
        CurrentVideoStream(installation_, link, session).run();
    } else {
        serveAuxiliary(link, session);
    }
}

void CurrentLiveServer::serveCommands(ClientLink& link,
                                      const std::shared_ptr<CurrentSession>& session) {
    while (auto request = readRequest(link)) {
        // Only a failed send ends the command connection; unknown requests still get a reply.
        if (!answer(link, *request, *session)) return;
    }
}

bool CurrentLiveServer::answer(ClientLink& link, const Request& request, CurrentSession& session) {
    const std::uint32_t ticket = session.ticket();
    // Reads a little-endian word of the body, or 0 when the body is too short, so an empty
    // channels request selects no channel.
    const auto word = [&](std::size_t offset) {
        return request.body.size() >= offset + 4 ? loadLe32(request.body.data() + offset) : 0u;
    };
    WireBytes body;
    switch (request.command) {
        case kInformation: return sendReply(link, kInformation, ticket, serverInformation());
        case kDescription: return sendReply(link, kDescription, ticket, serverDescription());
        case kExtraBlock:
            body.put32(0, static_cast<std::uint32_t>(installation_.cameras().count()));
            body.putText(4, "ambro-sim", 64);
            return sendReply(link, kExtraBlock, ticket, body);
        case kAuxiliaryCheck:
        case kVideoCheck:
            body.put32(0, 1);
            body.put32(4, 0);  // the replies are 24 bytes long
            return sendReply(link, request.command, ticket, body);
        case kVideoChannels:
            // The requested mask is cut to the catalogue's channel mask, so channels it lacks are
            // never selected.
            session.setChannelMask(word(0) & installation_.cameras().channelMask());
            break;
        case kVideoStart: session.startVideo(); break;
        case kPtzDescription: return sendReply(link, kPtzDescription, ticket, ptzDescription(word(0)));
        case kPassThrough: body.put32(0, passThrough(request.body, link.peer())); break;
        case kOutput: {
            const bool known = request.body.size() >= 4 &&
                               installation_.io().setFlatOutput(
                                   loadLe16(request.body.data()), loadLe16(request.body.data() + 2) != 0,
                                   link.peer() + " (current generation)");
            body.put32(0, known ? 0 : 1);
            break;
        }
        default:
            installation_.log().detail("current generation: unknown request " +
                                       std::to_string(request.command));
            // All ones tells the client the request is unknown, and the connection stays open.
            body.put32(0, 0xFFFFFFFF);
            break;
    }
    // Requests that change state and have no status of their own, such as video start or channel
    // selection, get a single zero word.
    if (body.size() == 0) body.put32(0, 0);
    return sendReply(link, request.command, ticket, body);
}

WireBytes CurrentLiveServer::serverInformation() const {
    // 48 bytes, all zero except the channel mask and two flags.
    WireBytes block(48);
    block.put32(0, installation_.cameras().channelMask());
    block.put32(4, 1);  // the input names are valid
    block.put32(8, 1);  // the output names are valid
    return block;
}

WireBytes CurrentLiveServer::serverDescription() const {
    WireBytes block(2648);
    block.put32(4, static_cast<std::uint32_t>(kServerKind));
    const auto inputs = installation_.io().flatInputNames();
    const auto outputs = installation_.io().flatOutputNames();
    // Inputs and outputs are written in pairs, so the shorter list, and the 16 slots of each
    // table, bound the count written at offset 14.
    const std::size_t names = std::min<std::size_t>({inputs.size(), outputs.size(), 16});
    block.put16(14, static_cast<std::uint16_t>(names));
    const CameraCatalogue& cameras = installation_.cameras();
    for (int i = 0; i < cameras.count(); ++i) {
        // Cameras take 44-byte records from offset 28 in catalogue order. For example, the second
        // camera (i = 1) starts at 72, is numbered 2, and has its name at 84.
        const std::size_t record = 28 + 44 * static_cast<std::size_t>(i);
        block.put32(record, static_cast<std::uint32_t>(i + 1));
        block.put32(record + 4, static_cast<std::uint32_t>(cameras.camera(i).status));
        block.putText(record + 12, cameras.camera(i).name, 32);
    }
    for (std::size_t i = 0; i < names; ++i) {
        // Name slots are 32 bytes apart, and each text is written into at most 17 bytes; inputs
        // start at 1372 and outputs at 1900.
        block.putText(1372 + 32 * i, inputs[i], 17);
        block.putText(1900 + 32 * i, outputs[i], 17);
    }
    return block;
}

// A status word, then the 64-byte record at offset 20 of the reply.
WireBytes CurrentLiveServer::ptzDescription(std::uint32_t camera) const {
    // The status word stays zero, and a camera out of range or without a dome gets an all-zero
    // record.
    WireBytes body(4 + 64);
    const CameraCatalogue& cameras = installation_.cameras();
    // Here camera is a zero-based index, unlike the one-based number that passThrough reads.
    const int index = static_cast<int>(camera);
    if (camera < static_cast<std::uint32_t>(cameras.count()) && cameras.camera(index).hasDome()) {
        body.put32(4, 1);
        body.put32(8, camera + 1);  // each dome on a line of its own
        body.put32(12, 0);          // address 1
        body.put32(16, 3);          // middle speed
        // The model name fills the record's last 44 bytes, up to its end at 68.
        body.putText(24, CameraCatalogue::domeModelName(cameras.camera(index).dome), 44);
    }
    return body;
}

std::uint32_t CurrentLiveServer::passThrough(const std::vector<std::uint8_t>& body,
                                             const std::string& who) {
    if (body.size() < 4) return 1;
    // The body starts with a one-based camera number; the rest are dome bytes in that camera's
    // protocol.
    const int camera = static_cast<int>(loadLe32(body.data())) - 1;
    DomeModel* dome = installation_.dome(camera);
    if (!dome) return 1;
    const DomeProtocol protocol = installation_.cameras().camera(camera).dome;
    const auto command = DomeCommandDecoder::decode(
        protocol, CameraCatalogue::domeAddressCode(protocol),
        std::span(body).subspan(4));
    if (!command) {
        installation_.log().detail("dome of camera " + std::to_string(camera + 1) +
                                   ": bytes not understood from " + who);
        return 1;
    }
    // 0 when the dome applied the command, and 1 for every other case above, including a short
    // body or bytes not understood.
    return dome->apply(*command, std::chrono::steady_clock::now()) ? 0 : 1;
}

// Pushes the input and output state every second until the session ends.
void CurrentLiveServer::serveAuxiliary(ClientLink& link,
                                       const std::shared_ptr<CurrentSession>& session) {
    // Loops as long as session->open() holds, so a closed session ends this connection within one
    // wait slice.
    while (session->open()) {
        const TimePoint now = Clock::now();
        const auto masks = installation_.io().inputMasks(now);
        WireBytes body;
        for (std::size_t module = 0; module < masks.size(); ++module) {
            // Each module's input mask sits at 2×module and its output state at 16 + 2×module,
            // e.g. the third module (index 2) at 4 and 20. Output modules are numbered from 1.
            body.put16(2 * module, masks[module]);
            body.put16(16 + 2 * module,
                       installation_.io().outputStates(static_cast<int>(module) + 1, now));
        }
        std::uint8_t time[DateTime::kSize];
        localDateTime(now).toBytes(time);
        // The local date and time follow at offset 32.
        body.putBytes(32, time);
        if (!sendReply(link, kIoStateMessage, session->ticket(), body)) return;
        const auto deadline = std::chrono::steady_clock::now() + kAuxiliaryPeriod;
        // Clients send nothing here; whatever comes is dropped, and a close
        // ends the connection.
        while (session->open() && std::chrono::steady_clock::now() < deadline) {
            // Waiting in 100 ms slices notices a closed session quickly while keeping the push at
            // about once a second.
            const auto readiness = link.waitReadable(100ms);
            std::uint8_t dropped;
            // Unread bytes are taken one at a time and dropped; a close, or a failed read, ends
            // the connection.
            if (readiness == ClientLink::Readiness::Closed ||
                (readiness == ClientLink::Readiness::Readable &&
                 !link.receiveExactly(std::span(&dropped, 1)))) {
                return;
            }
        }
    }
}

}  // namespace ambro::sim
