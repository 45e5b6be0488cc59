/*
 * Serves one client connection of a playback protocol over a ClientLink. run() reads framed
 * requests with receive() and passes each to handle(), which routes by group and command to a
 * method that builds a reply with reply(), fills fields at fixed offsets and sends it through
 * send(), which seals the prefix and size. Only the work-path and log-in requests are served
 * before a successful log-in; any other request ends the session first. Open files are kept in
 * files_ under handles from nextHandle_, and later frames, seek and close requests name them.
 * Fault flags from the installation make chosen replies malformed or cut short.
 */
#include "tools/sim/PlaybackSession.h"

#include <thread>

#include "tools/sim/LocalTime.h"

namespace ambro::sim {

namespace {

using namespace std::chrono_literals;

// Longest wait for the client to close after a deliberately broken work-path reply.
constexpr std::chrono::minutes kDrainLimit{10};
constexpr std::uint8_t kOutdatedVersion = 4;
// Written over the prefix length when the AbsurdLength fault is on.
constexpr std::uint32_t kAbsurdLength = 0x40000000;
// Cap on how many picture indices one frames request is served.
constexpr std::size_t kMaxIndices = 10;
constexpr std::size_t kNameField = 36;

enum Group : std::uint8_t { kFile = 0, kSession = 4, kDatabase = 5 };
enum FileCommand : std::uint8_t { kOpen = 0, kClose = 1, kFrames = 3, kSeek = 5 };
enum SessionCommand : std::uint8_t { kWorkPath = 0, kLogin = 4 };
enum DatabaseCommand : std::uint8_t { kDay = 2, kFileOfTime = 8, kCamera = 17 };

// Value of one hexadecimal digit of either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The log-in text: "user:password", byte i of n raised by n - i, in
// two-digit hexadecimal.
std::optional<std::string> decodeCredentials(const std::string& hex) {
    // An odd length cannot be whole byte pairs, so the text is rejected; an empty string yields an
    // empty text.
    if (hex.size() % 2 != 0) return std::nullopt;
    const std::size_t n = hex.size() / 2;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Pair i is lowered by n - i modulo 256, so with n = 3 pair 0 is lowered by 3 and pair 2
        // by 1; adding 256 before the modulo keeps a value such as 1 - 3 from going negative,
        // giving 254.
        text += static_cast<char>((high * 16 + low - static_cast<int>((n - i) % 256) + 256) % 256);
    }
    return text;
}

}  // namespace

// Reads past the end of the message give 0 instead of failing, so short requests behave as if
// their missing fields were zero.
std::uint16_t PlaybackSession::Message::word16(std::size_t offset) const {
    return offset + 2 <= bytes.size() ? platform::loadLe16(bytes.data() + offset) : 0;
}

std::uint32_t PlaybackSession::Message::word32(std::size_t offset) const {
    return offset + 4 <= bytes.size() ? platform::loadLe32(bytes.data() + offset) : 0;
}

PlaybackSession::PlaybackSession(Installation& installation, ClientLink& link)
    : installation_(installation), link_(link) {}

void PlaybackSession::run() {
    // Ends when the link fails, when a message is broken, or when a handler returns false to end
    // the session.
    while (auto message = receive()) {
        if (!handle(*message)) return;
    }
}

std::optional<PlaybackSession::Message> PlaybackSession::receive() {
    std::uint8_t prefix[kPrefixSize];
    if (!link_.receiveExactly(prefix)) return std::nullopt;
    // Prefix byte 0 must be 0, and bytes 1 to 4 hold the little-endian size of header plus body; a
    // size below the header or above kMaxMessage ends the session.
    const std::uint32_t length = platform::loadLe32(prefix + 1);
    if (prefix[0] != 0 || length < kHeaderSize || length > kMaxMessage) {
        installation_.log().detail("playback: broken message from " + link_.peer());
        return std::nullopt;
    }
    Message message;
    message.bytes.resize(kHeaderSize);
    // The header is read first so the group, command and tag are known before any body.
    if (!link_.receiveExactly(message.bytes)) return std::nullopt;
    message.group = message.bytes[1];
    message.command = message.bytes[2];
    message.senderTag = platform::loadLe32(message.bytes.data() + 4);
    // A command 7 is its header alone, whatever its size says.
    if (message.command != 7 && length > kHeaderSize) {
        message.bytes.resize(length);
        // The body lands after the header, so byte offsets in handlers count from the header
        // start.
        if (!link_.receiveExactly(std::span(message.bytes).subspan(kHeaderSize))) return std::nullopt;
    }
    return message;
}

// Builds a reply of `size` header-and-body bytes after a zeroed prefix, echoing the request's
// group, command and tag so the client can match it; seal() fills the prefix and size later.
WireBytes PlaybackSession::reply(const Message& request, std::size_t size) const {
    WireBytes message(kPrefixSize + size);
    const std::size_t h = kPrefixSize;
    message.put8(h + 0, kProtocolVersion);
    message.put8(h + 1, request.group);
    message.put8(h + 2, request.command);
    message.put32(h + 4, request.senderTag);
    return message;
}

// Fills in the prefix and the size from the message as built.
void PlaybackSession::seal(WireBytes& message) {
    // Every message is built with its prefix and header in place.
    std::vector<std::uint8_t>& bytes = message.bytes();
    // Too short to hold the size field at header offset 8, so the message is left untouched.
    if (bytes.size() < kPrefixSize + 12) return;
    const auto size = static_cast<std::uint32_t>(bytes.size() - kPrefixSize);
    bytes[0] = 0;
    platform::storeLe32(bytes.data() + 1, size);
    // The same size goes both into the prefix and into header offset 8.
    platform::storeLe32(bytes.data() + kPrefixSize + 8, size);
}

bool PlaybackSession::send(WireBytes& message) {
    seal(message);
    return link_.sendAll(message);
}

// Returns false to end the session. The work-path and log-in requests are matched before the
// log-in check so a client can get in.
bool PlaybackSession::handle(const Message& message) {
    if (message.group == kSession && message.command == kWorkPath) return workPath(message);
    if (message.group == kSession && message.command == kLogin) return logIn(message);
    if (!loggedIn_) {
        installation_.log().detail("playback: request before log-in from " + link_.peer());
        return false;
    }
    if (message.group == kDatabase) {
        if (message.command == kCamera) return camera(message);
        if (message.command == kDay) return day(message);
        if (message.command == kFileOfTime) return file(message);
    } else if (message.group == kFile) {
        if (message.command == kOpen) return open(message);
        if (message.command == kFrames) return frames(message);
        if (message.command == kSeek) return seek(message);
        if (message.command == kClose) {
            // No reply is sent; an unknown handle changes nothing.
            files_.erase(message.word32(64));
            return true;
        }
    }
    // Unknown requests get no reply but keep the session going.
    installation_.log().detail("playback: unknown request " + std::to_string(message.group) + "," +
                               std::to_string(message.command));
    return true;
}

bool PlaybackSession::workPath(const Message& request) {
    const FaultPlan& faults = installation_.faults();
    // Reply body is 68 bytes, zero except for the echoed header.
    WireBytes message = reply(request, 68);
    // Replaces the version byte at header offset 0.
    if (faults.has(FaultKind::ClientRejected)) message.put8(kPrefixSize, kOutdatedVersion);
    if (faults.has(FaultKind::BadMagic) || faults.has(FaultKind::AbsurdLength)) {
        // Sealed first, because seal() would write over the corrupted prefix bytes.
        seal(message);
        if (faults.has(FaultKind::BadMagic)) message.put8(0, 1);
        if (faults.has(FaultKind::AbsurdLength)) message.put32(1, kAbsurdLength);
        link_.sendAll(message);
        // Waits up to kDrainLimit for the client to hang up before the session ends.
        link_.drainUntilClosed(kDrainLimit);
        return false;
    }
    return send(message);
}

bool PlaybackSession::logIn(const Message& request) {
    // The request carries a 32-bit text length at 68 and the text from 72; a length beyond the
    // message leaves the log-in refused.
    const std::uint32_t length = request.word32(68);
    std::string user;
    bool accepted = false;
    // Widened to size_t before adding, so a huge length cannot wrap the bound.
    if (72 + std::size_t{length} <= request.bytes.size()) {
        const std::string hex(request.bytes.begin() + 72, request.bytes.begin() + 72 + length);
        const auto text = decodeCredentials(hex);
        // Text without a colon, or hex that does not decode, refuses the log-in with an empty user
        // name in the log.
        const auto colon = text ? text->find(':') : std::string::npos;
        if (colon != std::string::npos) {
            user = text->substr(0, colon);
            accepted = installation_.users().accepts(user, text->substr(colon + 1));
        }
    }
    // Set again on every log-in, so a later refused log-in takes back an earlier acceptance.
    loggedIn_ = accepted && !installation_.faults().has(FaultKind::RefusedLogin);
    if (!loggedIn_) {
        installation_.log().event("playback: log-in of \"" + user + "\" from " + link_.peer() +
                                  " refused");
    }
    WireBytes message = reply(request, 104);
    // Header offset 64 is 1 for accepted and 0 for refused.
    message.put8(kPrefixSize + 64, loggedIn_ ? 1 : 0);
    return send(message);
}

std::optional<int> PlaybackSession::cameraOfReference(std::uint32_t reference) const {
    // References are kReferenceBase plus the 1-based camera number, so kReferenceBase + 3 gives
    // camera 2.
    const int camera = static_cast<int>(reference) - static_cast<int>(kReferenceBase) - 1;
    if (!installation_.cameras().exists(camera)) return std::nullopt;
    return camera;
}

// Fixed part of 128 bytes, a block of B bytes, then the recording days.
bool PlaybackSession::camera(const Message& request) {
    // Byte 64 holds a 1-based camera number; an unknown camera gets the 128-byte part left zero.
    const int number = request.byte(64);
    const int camera = number - 1;
    WireBytes message = reply(request, 128);
    const std::size_t h = kPrefixSize;
    if (installation_.cameras().exists(camera)) {
        const auto days = installation_.recordings().daysOf(camera, Clock::now());
        const std::uint8_t block[4] = {static_cast<std::uint8_t>(number), 0, 0, 0};
        // Offset 64 holds the block size, 66 the day count, 72 the name in 36 bytes, and 108 the
        // reference that later day and file requests send back.
        message.put8(h + 64, sizeof block);
        message.put16(h + 66, static_cast<std::uint16_t>(days.size()));
        message.putText(h + 72, installation_.cameras().camera(camera).name, kNameField);
        message.put32(h + 108, kReferenceBase + static_cast<std::uint32_t>(number));
        message.append(block);
        // Days follow the block as 32-bit YYYYMMDD numbers, oldest first.
        for (std::uint32_t day : days) message.append32(day);
    }
    return send(message);
}

// Each file gives the time code 1 DD HHMMSS: a leading 1 (no daylight-saving
// entry), the day of the month, the start time.
bool PlaybackSession::day(const Message& request) {
    // Offset 64 holds the day as YYYYMMDD and 68 the camera reference; an unknown reference gets a
    // zero count.
    const std::uint32_t day = request.word32(64);
    const auto camera = cameraOfReference(request.word32(68));
    WireBytes message = reply(request, 68);
    if (camera) {
        const auto files = installation_.recordings().filesOf(*camera, day, Clock::now());
        message.put16(kPrefixSize + 66, static_cast<std::uint16_t>(files.size()));
        for (const RecordedFile& recorded : files) {
            const DateTime& start = recorded.startTime;
            // A file starting on day 7 at 14:00:00 gives 100000000 + 7000000 + 140000 = 107140000.
            // The count at 66 is cut to 16 bits.
            message.append32(100000000u + start.day * 1000000u + start.hour * 10000u +
                             start.minute * 100u + start.second);
        }
    }
    return send(message);
}

// The requested time carries the camera number in its milliseconds.
bool PlaybackSession::file(const Message& request) {
    const auto camera = cameraOfReference(request.word32(64));
    WireBytes message = reply(request, 68);
    // 84 bytes are needed to hold the time at 68.
    if (camera && request.bytes.size() >= 84) {
        const DateTime time = DateTime::fromBytes(request.bytes.data() + 68);
        // Only the day and hour of the time choose the file; minutes and seconds are not used.
        const auto recorded = installation_.recordings().fileAt(*camera, dayNumberOf(time), time.hour,
                                                                Clock::now());
        if (recorded) {
            const std::string path = recorded->path();
            message.put16(kPrefixSize + 66, static_cast<std::uint16_t>(path.size()));
            // The path follows with no terminator; its length is at 66, and zero means no file.
            message.append(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
        }
    }
    return send(message);
}

// Fixed part of 72 bytes, 76 bytes of file information, the key pictures.
bool PlaybackSession::open(const Message& request) {
    // Path length at 68, path from 72; a path that does not name a present file gets the 72-byte
    // part zeroed and no handle.
    const std::uint32_t length = request.word32(68);
    std::optional<RecordedFile> recorded;
    if (72 + std::size_t{length} <= request.bytes.size()) {
        const std::string path(request.bytes.begin() + 72, request.bytes.begin() + 72 + length);
        recorded = installation_.recordings().fileOfPath(path, Clock::now());
    }
    WireBytes message = reply(request, 72);
    if (!recorded) return send(message);
    // Handles count up and are not reused within a session.
    const std::uint32_t handle = nextHandle_++;
    auto stream = std::make_unique<RecordedStream>(installation_, *recorded,
                                                   installation_.faults().has(FaultKind::Garbage));
    const auto keys = recorded->keyFrames();
    const std::size_t h = kPrefixSize;
    // Offset 64 holds the key picture count and 68 the handle that frames, seek and close requests
    // name.
    message.put16(h + 64, static_cast<std::uint16_t>(keys.size()));
    message.put32(h + 68, handle);
    WireBytes information(76);
    // The block gives width at 4, height at 8, local start time at 40, local time of the last
    // picture at 56 and picture count at 72.
    information.put32(4, static_cast<std::uint32_t>(stream->width()));
    information.put32(8, static_cast<std::uint32_t>(stream->height()));
    std::uint8_t time[DateTime::kSize];
    localDateTime(recorded->start).toBytes(time);
    information.putBytes(40, time);
    localDateTime(recorded->lastFrameTime()).toBytes(time);
    information.putBytes(56, time);
    information.put32(72, static_cast<std::uint32_t>(recorded->frameCount()));
    message.append(information);
    // Key picture indices go out as 2-byte little-endian values.
    for (std::uint16_t key : keys) message.append(std::array<std::uint8_t, 2>{
        static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8)});
    files_[handle] = std::move(stream);
    return send(message);
}

bool PlaybackSession::frames(const Message& request) {
    // Count at 66 capped at kMaxIndices, handle at 72, indices from 96 in 2 bytes each; the loop
    // also stops where the message ends.
    const std::size_t count = std::min<std::size_t>(request.word16(66), kMaxIndices);
    const auto found = files_.find(request.word32(72));
    // An unknown handle gets no reply and the session goes on.
    if (found == files_.end()) return true;
    for (std::size_t i = 0; i < count && 96 + 2 * i + 2 <= request.bytes.size(); ++i) {
        // One reply per index; a failed send ends the session.
        if (!sendFrame(found->first, *found->second, request.word16(96 + 2 * i))) return false;
    }
    return true;
}

bool PlaybackSession::sendFrame(std::uint32_t handle, RecordedStream& stream, int index) {
    const auto frame = stream.frame(index);
    // An index outside the file sends nothing and lets the request go on.
    if (!frame) return true;
    // Tag 0, since the picture is not matched to a request tag.
    WireBytes message = reply(Message{kFile, kFrames, 0, {}}, 128);
    const std::size_t h = kPrefixSize;
    // Fields: handle at 64, index at 68, payload size at 72, key flag at 76, local picture time at
    // 80, then the payload.
    message.put32(h + 64, handle);
    message.put32(h + 68, static_cast<std::uint32_t>(index));
    message.put32(h + 72, static_cast<std::uint32_t>(frame->payload.size()));
    message.put32(h + 76, frame->key ? 1 : 0);
    std::uint8_t time[DateTime::kSize];
    localDateTime(stream.file().frameTime(index)).toBytes(time);
    message.putBytes(h + 80, time);
    message.append(frame->payload);
    // Only the first picture of the session can be cut: half the sealed bytes go out and the
    // session ends.
    if (installation_.faults().has(FaultKind::CloseMidMessage) && !firstFrameSent_) {
        seal(message);
        link_.sendAll(std::span(message.bytes()).first(message.size() / 2));
        installation_.log().event("closing the playback connection of " + link_.peer() +
                                  " in the middle of a picture (fault close-mid-message)");
        return false;
    }
    // Set only after the fault check, so later pictures go out whole.
    firstFrameSent_ = true;
    return send(message);
}

bool PlaybackSession::seek(const Message& request) {
    // Handle at 68 and target time at 72; 88 bytes are needed to read the time.
    const auto found = files_.find(request.word32(68));
    WireBytes message = reply(request, 84);
    if (found != files_.end() && request.bytes.size() >= 88) {
        const DateTime target = DateTime::fromBytes(request.bytes.data() + 72);
        // Index of the picture at the target time goes at offset 64; it stays 0 when the handle is
        // unknown or the request is short.
        message.put32(kPrefixSize + 64,
                      static_cast<std::uint32_t>(found->second->file().frameAt(timePointOf(target))));
    }
    return send(message);
}

}  // namespace ambro::sim
