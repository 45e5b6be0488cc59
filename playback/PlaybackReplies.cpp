/*
 * Turns whole received server messages, header included, into reply structs by reading
 * little-endian fields at fixed offsets. Each parser first checks the message against its fixed
 * part and returns nothing when the message is shorter. Every list length announced in a message
 * goes through itemsPresent, which cuts it to what the bytes really hold and to the client's room
 * for that list.
 */
#include "playback/PlaybackReplies.h"

#include <algorithm>

#include "net/FixedText.h"
#include "platform/ByteOrder.h"

namespace ambro::playback {

namespace {

using platform::loadLe16;
using platform::loadLe32;

// The fixed part of each message, counted from the start of the header; kFileInformationSize is
// instead the block that follows an open reply's fixed part.
constexpr std::size_t kWorkPathFixed = 68;
constexpr std::size_t kLoginFixed = 104;
constexpr std::size_t kCameraFixed = 128;
constexpr std::size_t kDayFixed = 68;
constexpr std::size_t kFileFixed = 68;
constexpr std::size_t kOpenFixed = 72;
constexpr std::size_t kFileInformationSize = 76;
constexpr std::size_t kSeekFixed = 84;
constexpr std::size_t kFrameFixed = 128;

// How many items of `itemSize` bytes from `offset` the message really holds,
// at most `announced` and at most `room`.
std::size_t itemsPresent(MessageBytes message, std::size_t offset, std::size_t itemSize,
                         std::size_t announced, std::size_t room) {
    // Example: a 140-byte message with 4-byte items from offset 128 holds (140 - 128) / 4 = 3
    // items. An offset at or past the end gives 0 rather than wrapping the unsigned subtraction.
    const std::size_t available = message.size() > offset ? (message.size() - offset) / itemSize : 0;
    return std::min({announced, available, room});
}

// Offsets count from the start of the information block, not the message; the bytes between the
// fields are skipped.
FileInformation readFileInformation(const std::uint8_t* bytes) {
    FileInformation information;
    information.width = loadLe32(bytes + 4);
    information.height = loadLe32(bytes + 8);
    information.firstTime = platform::DateTime::fromBytes(bytes + 40);
    information.lastTime = platform::DateTime::fromBytes(bytes + 56);
    information.frameCount = loadLe32(bytes + 72);
    return information;
}

}  // namespace

std::optional<WorkPathReply> parseWorkPathReply(MessageBytes message) {
    if (message.size() < kWorkPathFixed) return std::nullopt;
    return WorkPathReply{message[0]};
}

std::optional<LoginReply> parseLoginReply(MessageBytes message) {
    if (message.size() < kLoginFixed) return std::nullopt;
    // Any nonzero byte at 64 counts as accepted.
    return LoginReply{message[64] != 0};
}

// The block of B bytes comes first on the wire, the N days after it.
std::optional<CameraReply> parseCameraReply(MessageBytes message) {
    if (message.size() < kCameraFixed) return std::nullopt;
    CameraReply reply;
    reply.name = net::fixedText(message.subspan(72, kCameraNameBytes));
    reply.databaseReference = loadLe32(message.data() + 108);
    // The byte at 64 gives B, the length of the block that sits between the fixed part and the
    // days. With B = 8 the days start at 136.
    const std::size_t blockBytes = message[64];
    const std::size_t daysAt = kCameraFixed + blockBytes;
    const std::size_t count =
        itemsPresent(message, daysAt, 4, loadLe16(message.data() + 66), kMostRecordingDays);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t day = loadLe32(message.data() + daysAt + 4 * i);
        // A zero day ends the list even when the announced count is larger; the days after it are
        // dropped.
        if (day == 0) break;
        reply.days.push_back(day);
    }
    return reply;
}

std::optional<DayReply> parseDayReply(MessageBytes message) {
    if (message.size() < kDayFixed) return std::nullopt;
    DayReply reply;
    const std::size_t count =
        itemsPresent(message, kDayFixed, 4, loadLe16(message.data() + 66), kMostTimeCodes);
    // The count is already bounded by the message and by kMostTimeCodes, so this reserve is
    // bounded too.
    reply.timeCodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        reply.timeCodes.push_back(loadLe32(message.data() + kDayFixed + 4 * i));
    }
    return reply;
}

std::optional<FileReply> parseFileReply(MessageBytes message) {
    if (message.size() < kFileFixed) return std::nullopt;
    const std::size_t length = loadLe16(message.data() + 66);
    // A 255-byte path is kept. A longer one, or one running past the message, refuses the whole
    // reply.
    if (length > kMostPathBytes || kFileFixed + length > message.size()) return std::nullopt;
    // The path is kept as a zero-terminated text, so it ends at its first 0.
    return FileReply{net::fixedText(message.subspan(kFileFixed, length))};
}

std::optional<OpenReply> parseOpenReply(MessageBytes message) {
    if (message.size() < kOpenFixed) return std::nullopt;
    OpenReply reply;
    reply.fileHandle = loadLe32(message.data() + 68);
    // A zero handle is returned with no information and no key frames, so such a reply needs only
    // the fixed part.
    if (reply.fileHandle == 0) return reply;
    // A nonzero handle needs the information block after the fixed part: 72 + 76 = 148 bytes at
    // least.
    if (message.size() < kOpenFixed + kFileInformationSize) return std::nullopt;
    reply.information = readFileInformation(message.data() + kOpenFixed);
    const std::size_t keysAt = kOpenFixed + kFileInformationSize;
    // The key-frame count is the 16-bit value at 64; the 2-byte indices follow the information
    // block.
    const std::size_t count =
        itemsPresent(message, keysAt, 2, loadLe16(message.data() + 64), kMostKeyFrames);
    reply.keyFrames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        reply.keyFrames.push_back(loadLe16(message.data() + keysAt + 2 * i));
    }
    return reply;
}

std::optional<SeekReply> parseSeekReply(MessageBytes message) {
    if (message.size() < kSeekFixed) return std::nullopt;
    return SeekReply{loadLe32(message.data() + 64)};
}

std::optional<platform::DateTime> frameRecordingTime(MessageBytes message) {
    constexpr std::size_t kTimeAt = 80;
    if (message.size() < kFrameFixed) return std::nullopt;
    const auto time = platform::DateTime::fromBytes(message.data() + kTimeAt);
    // A block that is not a valid date and time gives none, so observers get no recording time for
    // that frame.
    if (!time.valid()) return std::nullopt;
    return time;
}

std::optional<MessageBytes> framePayload(MessageBytes message) {
    if (message.size() < kFrameFixed) return std::nullopt;
    const std::uint32_t size = loadLe32(message.data() + 72);
    // The fixed-part check above keeps this subtraction from wrapping. Example: a 200-byte message
    // leaves 72 payload bytes, so a size of 72 is accepted and 73 is refused.
    if (size > message.size() - kFrameFixed) return std::nullopt;
    return message.subspan(kFrameFixed, size);
}

}  // namespace ambro::playback
