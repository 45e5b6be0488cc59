// The simulator's parts against the client's own: dome bytes built from the
// shipped description files, containers read by the client's decoder, the
// credential arithmetic, the command line.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ByteOrder.h"
#include "ptz/PtzProtocol.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/DecoderHarness.h"
#include "tools/sim/ContainerWriter.h"
#include "tools/sim/DomeCommandDecoder.h"
#include "tools/sim/ModularKey.h"
#include "tools/sim/Mpeg4Encoder.h"
#include "tools/sim/RecordingModel.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/VolHeaderExtension.h"

namespace ambro::test {
namespace {

using sim::DomeCommand;
using sim::DomeProtocol;

// name becomes the test suffix, model selects the description file PtzProtocol loads, and protocol
// tells the decoder which byte format to expect.
struct DomeModelCase {
    const char* name;
    const char* model;
    DomeProtocol protocol;
};
constexpr DomeModelCase kDomes[] = {{"PelcoD", "Pelco-D", DomeProtocol::PelcoD},
                                    {"PelcoP", "Pelco-P", DomeProtocol::PelcoP},
                                    {"Visca", "VISCA", DomeProtocol::Visca}};

// gtest prints this in failure messages instead of raw bytes.
void PrintTo(const DomeModelCase& c, std::ostream* out) {
    *out << c.model;
}

// Every command of a packet, decoded as the dome would.
std::vector<std::optional<DomeCommand>> decodePacket(const ptz::DomePacket& packet, DomeProtocol protocol) {
    std::vector<std::optional<DomeCommand>> commands;
    // packet.bytes holds records whose byte at+1 gives the length of the command starting at at+2;
    // a record of length 7 moves at forward by 9. The loop stops once fewer than two bytes remain
    // before packet.length.
    for (std::size_t at = 0; at + 2 <= packet.length;) {
        const std::size_t length = packet.bytes[at + 1];
        commands.push_back(sim::DomeCommandDecoder::decode(
            protocol, sim::CameraCatalogue::domeAddressCode(protocol),
            std::span(packet.bytes).subspan(at + 2, length)));
        at += 2 + length;
    }
    return commands;
}

// An empty axis is not checked; a set one holds the expected sign of motion, with 0 meaning
// stopped.
struct MotionCase {
    ptz::DomeMotion action;
    std::optional<int> pan;
    std::optional<int> tilt;
    std::optional<int> zoom;
    std::optional<int> focus;
};
constexpr MotionCase kMotions[] = {
    {ptz::DomeMotion::PanLeft, -1, 0, std::nullopt, std::nullopt},
    {ptz::DomeMotion::PanRight, 1, 0, std::nullopt, std::nullopt},
    {ptz::DomeMotion::TiltUp, 0, -1, std::nullopt, std::nullopt},
    {ptz::DomeMotion::TiltDown, 0, 1, std::nullopt, std::nullopt},
    {ptz::DomeMotion::PanStop, 0, 0, std::nullopt, std::nullopt},
    {ptz::DomeMotion::ZoomIn, std::nullopt, std::nullopt, 1, std::nullopt},
    {ptz::DomeMotion::ZoomOut, std::nullopt, std::nullopt, -1, std::nullopt},
    {ptz::DomeMotion::ZoomStop, std::nullopt, std::nullopt, 0, std::nullopt},
    {ptz::DomeMotion::FocusNear, std::nullopt, std::nullopt, std::nullopt, -1},
    {ptz::DomeMotion::FocusFar, std::nullopt, std::nullopt, std::nullopt, 1},
};

class DomeBytes : public testing::TestWithParam<DomeModelCase> {
protected:
    ptz::PtzProtocol protocol{AMBRO_PTZ_SETUP_DIR, GetParam().model, 1, 3};
};

TEST_P(DomeBytes, MotionCommandsOfTheDescriptionFileMoveTheWayTheyAreNamed) {
    ASSERT_FALSE(protocol.failed());
    for (const MotionCase& motion : kMotions) {
        // Each named motion must give exactly one decodable Motion command.
        const auto packet = protocol.packet(motion.action);
        ASSERT_TRUE(packet);
        const auto commands = decodePacket(*packet, GetParam().protocol);
        ASSERT_EQ(commands.size(), 1u) << static_cast<int>(motion.action);
        ASSERT_TRUE(commands[0]) << static_cast<int>(motion.action);
        const DomeCommand& command = *commands[0];
        EXPECT_EQ(command.kind, DomeCommand::Kind::Motion);
        // Pelco commands set every direction at once; only the named ones
        // are compared.
        const auto same = [](std::optional<int> expected, std::optional<int> actual) {
            // An unchecked axis always matches; a checked one needs the decoder to report the same
            // value.
            return !expected || (actual && *actual == *expected);
        };
        EXPECT_TRUE(same(motion.pan, command.pan)) << static_cast<int>(motion.action);
        EXPECT_TRUE(same(motion.tilt, command.tilt)) << static_cast<int>(motion.action);
        EXPECT_TRUE(same(motion.zoom, command.zoom)) << static_cast<int>(motion.action);
        EXPECT_TRUE(same(motion.focus, command.focus)) << static_cast<int>(motion.action);
    }
}

TEST_P(DomeBytes, PresetCommandsNameTheirPreset) {
    // The first, third and last preset indexes; decoded preset numbers are one higher, so index 0
    // gives preset 1.
    for (int index : {0, 2, protocol.presetCount() - 1}) {
        const ptz::DomePacket go = protocol.presetGo(index);
        const auto goCommands = decodePacket(go, GetParam().protocol);
        ASSERT_EQ(goCommands.size(), 1u);
        ASSERT_TRUE(goCommands[0]);
        EXPECT_EQ(goCommands[0]->kind, DomeCommand::Kind::GoPreset);
        EXPECT_EQ(goCommands[0]->preset, index + 1);
        const ptz::DomePacket set = protocol.presetSet(index);
        const auto setCommands = decodePacket(set, GetParam().protocol);
        // at(0) makes an empty result fail by exception rather than read past the end.
        ASSERT_TRUE(setCommands.at(0));
        EXPECT_EQ(setCommands[0]->kind, DomeCommand::Kind::SetPreset);
        EXPECT_EQ(setCommands[0]->preset, index + 1);
    }
}

TEST_P(DomeBytes, AnotherAddressOrABrokenCheckIsIgnored) {
    const auto packet = protocol.packet(ptz::DomeMotion::PanLeft);
    ASSERT_TRUE(packet);
    // Only the first command's payload, without its two-byte record header.
    std::vector<std::uint8_t> bytes(packet->bytes.begin() + 2,
                                    packet->bytes.begin() + 2 + packet->bytes[1]);
    const auto decode = [&](const std::vector<std::uint8_t>& b) {
        return sim::DomeCommandDecoder::decode(GetParam().protocol,
                                               sim::CameraCatalogue::domeAddressCode(GetParam().protocol), b);
    };
    ASSERT_TRUE(decode(bytes));
    auto otherAddress = bytes;
    // The address is the first byte in VISCA and the second in Pelco.
    otherAddress[GetParam().protocol == DomeProtocol::Visca ? 0 : 1] += 1;
    EXPECT_FALSE(decode(otherAddress));
    if (GetParam().protocol != DomeProtocol::Visca) {
        auto broken = bytes;
        // Flipping the low bit of the last byte must break the Pelco checksum; VISCA ends in a
        // fixed terminator, so it is skipped.
        broken.back() ^= 0x01;
        EXPECT_FALSE(decode(broken));
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedDescriptions, DomeBytes, testing::ValuesIn(kDomes),
                         [](const testing::TestParamInfo<DomeModelCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DomeBytes, ViscaRecallWithTheMemoryNumberInTwoNibbleBytes) {
    // Memory 18 (preset 19) as some clients send it: 8x 01 04 3F 02 01 02.
    const std::vector<std::uint8_t> bytes = {0x81, 0x01, 0x04, 0x3F, 0x02, 0x01, 0x02};
    // 0x01 and 0x02 are the high and low nibbles of 0x12, memory 18, which the decoder reports as
    // preset 19.
    const auto command = sim::DomeCommandDecoder::decode(DomeProtocol::Visca, 0x81, bytes);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, DomeCommand::Kind::GoPreset);
    EXPECT_EQ(command->preset, 19);
}

TEST(DomeBytes, PelcoScanFunctionsOfTheDescriptionFiles) {
    // Only the two Pelco entries of kDomes; function 0 must decode as auto-scan turned on.
    for (const auto& dome : {kDomes[0], kDomes[1]}) {
        const ptz::PtzProtocol protocol(AMBRO_PTZ_SETUP_DIR, dome.model, 1, 3);
        ASSERT_EQ(protocol.advancedFunctionCount(), 2);
        const auto on = protocol.advancedFunction(0);
        ASSERT_TRUE(on);
        const auto commands = decodePacket(*on, dome.protocol);
        ASSERT_TRUE(commands.at(0));
        EXPECT_EQ(commands[0]->kind, DomeCommand::Kind::AutoScan);
        EXPECT_TRUE(commands[0]->on);
    }
}

struct ContainerCase {
    const char* name;
    sim::ContainerKind kind;
    // flip sets both the masks' orientation and the encoder's; only FlipTail uses true.
    bool flip;
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

class Containers : public testing::TestWithParam<ContainerCase> {};

// A picture of flat halves (light top, dark bottom as seen), masked in two
// places, through every container kind into the client's decoder.
TEST_P(Containers, TheClientReadsTheMasksAndTheOrientation) {
    const int width = 352;
    const int height = 288;
    sim::YuvPicture picture(width, height);
    // Top half of the luma is 200 and the bottom half 60, as seen from the top.
    std::fill(picture.y.begin(), picture.y.begin() + width * height / 2, 200);
    std::fill(picture.y.begin() + width * height / 2, picture.y.end(), 60);
    const std::vector<sim::PixelRect> rects = {{40, 30, 64, 48}, {200, 180, 100, 60}};
    const auto masks = sim::ContainerWriter::masksFor(rects, width, height, GetParam().flip);
    sim::Mpeg4Encoder encoder(width, height);
    DecoderHarness decoder(width, height);
    // Four frames, each wrapped with its own frame index.
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        const auto coded = encoder.encode(picture, 4, frame == 0, !GetParam().flip);
        ASSERT_FALSE(coded.bytes.empty());
        std::vector<std::uint8_t> stream = coded.bytes;
        if (GetParam().kind == sim::ContainerKind::ExtendedHeader) {
            // ExtendedHeader streams are rewritten before wrapping; every other kind wraps the
            // encoder's bytes as they are.
            stream = sim::VolHeaderExtension::extend(stream);
        }
        // The decoder returns 0 for each container it reads.
        ASSERT_EQ(decoder.decode(sim::ContainerWriter::wrap(GetParam().kind, stream, masks, frame)), 0);
    }
    EXPECT_EQ(decoder.decoder().verticalFlip(), GetParam().flip);
    const DecodedPicture decoded{width, height, decoder.picture()};
    // Green follows luma here: a pixel 10 rows from the top must be lighter than one 10 rows from
    // the bottom.
    EXPECT_GT(decoded.pixel(10, 10)[1], decoded.pixel(10, height - 10)[1]);  // light on top
    for (const auto& rect : rects) {
        EXPECT_TRUE(decoded.blackInside(rect)) << rect.x << "," << rect.y;
        // Two rows ending one row above the mask and two starting one row below it must hold no
        // black; the row touching each edge is not checked.
        EXPECT_EQ(decoded.blackPixels({rect.x, rect.y - 3, rect.width, 2}), 0);
        EXPECT_EQ(decoded.blackPixels({rect.x, rect.bottom() + 1, rect.width, 2}), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Containers,
                         testing::Values(
                             ContainerCase{"UnmarkedChained", sim::ContainerKind::UnmarkedChained, false},
                             ContainerCase{"ChecksumMarkerBlocks", sim::ContainerKind::ChecksumMarkerBlocks, false},
                             ContainerCase{"ChecksumMarker", sim::ContainerKind::ChecksumMarker, false},
                             ContainerCase{"NoChecksumMarker", sim::ContainerKind::NoChecksumMarker, false},
                             ContainerCase{"ExtendedHeader", sim::ContainerKind::ExtendedHeader, false},
                             ContainerCase{"FlipTail", sim::ContainerKind::FlipTail, true}),
                         [](const testing::TestParamInfo<ContainerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ModularKey, ReadsBackWhatTheClientsFloatingPointArithmeticMade) {
    // A fixed seed makes the 20 keys the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const sim::ModularKey key(random);
        // Below 2^26, the square of any residue stays under 2^52, so the double products and fmod
        // below are exact.
        ASSERT_LT(key.modulus(), 1u << 26);
        Bytes words(256);
        const std::string text = "admin";
        // 64 words (256 bytes): "admin" in words 0–4, "1234" in words 32–35, zeros elsewhere.
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint8_t byte = i < text.size() ? static_cast<std::uint8_t>(text[i])
                                    : i >= 32 && i < 36 ? static_cast<std::uint8_t>('1' + (i - 32))
                                                        : 0;
            double result = 1;
            // Left-to-right square-and-multiply: bits above the exponent's top set bit are
            // skipped, and at that bit squaring 1 leaves 1 before the first multiply by byte.
            for (int bit = 31; bit >= 0; --bit) {
                if (!(key.exponent() >> bit)) continue;
                result = std::fmod(result * result, key.modulus());
                if ((key.exponent() >> bit) & 1) result = std::fmod(byte * result, key.modulus());
            }
            platform::storeLe32(words.data() + 4 * i, static_cast<std::uint32_t>(result));
        }
        const auto credentials = key.decode(words.data(), words.size());
        ASSERT_TRUE(credentials);
        EXPECT_EQ(credentials->user, "admin");
        EXPECT_EQ(credentials->password, "1234");
        // modulus + 1 is out of range for any residue, so decode must refuse the whole block.
        platform::storeLe32(words.data(), key.modulus() + 1);  // no byte gives this
        EXPECT_FALSE(key.decode(words.data(), words.size()));
    }
}

struct OptionsCase {
    std::vector<std::string> words;
    bool valid;
};

void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << "[";
    for (const auto& word : c.words) *out << " " << word;
    *out << " ]";
}

class CommandLine : public testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, IsReadOrRefused) {
    std::string error;
    const auto options = sim::SimOptions::parse(GetParam().words, error);
    // A valid line must give options and no error; a refused one must give no options and an error
    // message.
    EXPECT_EQ(options.has_value(), GetParam().valid) << error;
    EXPECT_EQ(error.empty(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    testing::Values(OptionsCase{{}, true},
                    OptionsCase{{"--live-current", "0", "--live-older", "off", "--playback", "9000"}, true},
                    OptionsCase{{"--fault", "slow-link", "--fault", "garbage", "--cameras", "32"}, true},
                    OptionsCase{{"--user", "op", "--password", "secret", "--bind", "0.0.0.0"}, true},
                    OptionsCase{{"--recording-size", "d1", "--days", "5", "--verbose"}, true},
                    OptionsCase{{"--live-size", "21"}, true},
                    OptionsCase{{"--live-size", "3"}, false},
                    OptionsCase{{"--fault", "drop-after", "2", "--fault", "drop-control-after", "1"}, true},
                    OptionsCase{{"--fault", "drop-control-after", "0"}, false},
                    OptionsCase{{"--fault", "drop-control-after"}, false},
                    OptionsCase{{"--recording-gap", "2:1:1", "--recording-gap", "3:5:2"}, true},
                    OptionsCase{{"--recording-gap", "2:1:1", "--recording-gap", "2:5:2"}, false},
                    OptionsCase{{"--fault", "thunder"}, false},
                    OptionsCase{{"--cameras", "33"}, false},
                    OptionsCase{{"--playback", "65536"}, false},
                    OptionsCase{{"--live-current"}, false},
                    OptionsCase{{"--users", "/nonexistent/users", "--user", "a"}, false},
                    OptionsCase{{"--users", "/nonexistent/users"}, false},
                    OptionsCase{{"--recording-size", "4k"}, false},
                    OptionsCase{{"--frobnicate"}, false}),
    [](const testing::TestParamInfo<OptionsCase>& info) {
        // Names are Valid or Refused plus the case index, since the words themselves are not valid
        // test names.
        return (info.param.valid ? "Valid" : "Refused") + std::to_string(info.index);
    });

TEST(CommandLine, DefaultsAreTheDocumentedOnes) {
    std::string error;
    const auto options = sim::SimOptions::parse({}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->liveCurrentPort, 17860);
    EXPECT_EQ(options->liveOlderPort, 17870);
    EXPECT_EQ(options->playbackPort, 17880);
    EXPECT_EQ(options->bindAddress, "127.0.0.1");
    EXPECT_EQ(options->cameras, 8);
    EXPECT_TRUE(options->users.accepts("admin", "1234"));
}

TEST(RecordingModel, PathsLeadBackToTheirFiles) {
    const sim::CameraCatalogue cameras(8);
    // A catalogue of eight cameras; camera 2's files are the ones checked.
    const sim::RecordingModel recordings(cameras, 3);
    const auto now = sim::Clock::now();
    const auto days = recordings.daysOf(2, now);
    ASSERT_FALSE(days.empty());
    for (const auto& file : recordings.filesOf(2, days.front(), now)) {
        // Each listed file's path must lead back to the same start and camera.
        const auto found = recordings.fileOfPath(file.path(), now);
        ASSERT_TRUE(found) << file.path();
        EXPECT_EQ(found->start, file.start);
        EXPECT_EQ(found->camera, 2);
    }
    // A date the model does not list, a camera beyond the eight in the catalogue, and a path
    // outside the recordings all give nothing.
    EXPECT_FALSE(recordings.fileOfPath("/rec/ch03/20000101/080000.m4v", now));
    EXPECT_FALSE(recordings.fileOfPath("/rec/ch09/" + std::to_string(days.front()) + "/080000.m4v", now));
    EXPECT_FALSE(recordings.fileOfPath("/etc/passwd", now));
}

}  // namespace
}  // namespace ambro::test
