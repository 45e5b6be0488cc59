/*
 * Tests the export building blocks. Planning which recording files cover a time range and which
 * days to list comes first. Then come finding gaps between pictures and reading and writing the
 * JSON manifest, with strict parsing and escaping. Signing and checking minisign-style signatures
 * with a key file created on first use comes last. Times are built as whole milliseconds and
 * multiplied by 10000 wherever a RecordingRange or file time is wanted.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sys/stat.h>

#include "export/ExportManifest.h"
#include "export/GapTracker.h"
#include "export/JsonValue.h"
#include "export/MinisignSignature.h"
#include "export/SigningKey.h"
#include "platform/DateTime.h"
#include "playback/RecordingRange.h"

namespace ambro::exports {
namespace {

namespace fs = std::filesystem;

// Turns a time on a December 2026 day into milliseconds by dividing the file time, counted in
// units of 10000 per millisecond, by 10000; the day defaults to the 12th.
std::int64_t msAt(int hour, int minute, int second, int day = 12) {
    return *platform::DateTime::fromFields(2026, 12, day, hour, minute, second).toFileTime() / 10000;
}

TEST(RecordingRange, PlansTheFileRunningIntoTheRangeAndThoseStartingInIt) {
    const playback::RecordingDay d11{"2026", "12", "11"};
    const playback::RecordingDay d12{"2026", "12", "12"};
    // The rows are given out of order with a junk row, so the plan must sort them and drop what is
    // not a time.
    auto files = playback::RecordingRange::filesOfDay(
        d12, {{"08:00:00", false}, {"07:00:00", false}, {"09:00:00", false}, {"junk", false}});
    const auto late = playback::RecordingRange::filesOfDay(d11, {{"23:50:00", false}});
    files.insert(files.end(), late.begin(), late.end());
    ASSERT_EQ(files.size(), 4u) << "a row that is no time is left out";
    struct Case {
        std::int64_t from, to;
        std::vector<std::string> planned;
    };
    // A range plans the last file starting before `from`, which runs into the range, plus every
    // file starting in [from, to). For 10:00 to 11:00 none starts inside, so only 09:00 is
    // planned.
    const Case cases[] = {
        {msAt(7, 5, 0), msAt(8, 5, 0), {"07:00:00", "08:00:00"}},
        {msAt(8, 0, 0), msAt(9, 0, 0), {"08:00:00"}},  // [from, to): 09:00 starts at the end
        {msAt(0, 5, 0), msAt(7, 0, 1), {"23:50:00", "07:00:00"}},  // over midnight
        {msAt(10, 0, 0), msAt(11, 0, 0), {"09:00:00"}},
    };
    for (const Case& c : cases) {
        const playback::RecordingRange range(c.from * 10000, c.to * 10000);
        std::vector<std::string> planned;
        for (const auto& file : range.plan(files)) planned.push_back(file.row.text);
        EXPECT_EQ(planned, c.planned);
    }
    const playback::RecordingRange range(msAt(0, 5, 0) * 10000, msAt(7, 0, 0) * 10000);
    // From 00:05 to 07:00 on the 12th, the 11th is kept as well, because its 23:50 file runs past
    // midnight into the range. The 10th and 13th are left out.
    EXPECT_EQ(range.days({20261210, 20261211, 20261212, 20261213}),
              (std::vector<playback::RecordingDay>{d11, d12}));
}

TEST(GapTracker, StepsAndEndsLongerThanASecondAreGaps) {
    struct Case {
        std::vector<int> pictures;  // ms after 08:00:00
        std::vector<std::pair<std::string, std::int64_t>> gaps;
    };
    const std::int64_t from = msAt(8, 0, 0);
    // Each picture lasts 40 ms. A gap runs from the end of one picture to the start of the next,
    // or from the range start or to the range end. A 1000 ms step between picture starts makes a
    // gap, as in 40 then 1040, giving 80 to 1040 = 960 ms; a 900 ms step does not. Pictures 0 to
    // 120 end at 160, leaving 5000 - 160 = 4840 ms, and with no pictures the whole 5000 ms is one
    // gap.
    const Case cases[] = {
        {{0, 40, 80, 120}, {{"2026-12-12T08:00:00.160", 4840}}},
        {{0, 40, 1040, 4960}, {{"2026-12-12T08:00:00.080", 960}, {"2026-12-12T08:00:01.080", 3880}}},
        {{1500, 1540, 4960}, {{"2026-12-12T08:00:00.000", 1500}, {"2026-12-12T08:00:01.580", 3380}}},
        {{0, 900, 4960}, {{"2026-12-12T08:00:00.940", 4020}}},  // 900 ms is no gap
        {{}, {{"2026-12-12T08:00:00.000", 5000}}},
    };
    for (const Case& c : cases) {
        GapTracker tracker(from, from + 5000);
        // Picture times are absolute milliseconds, offset from `from`, each with a 40 ms length.
        for (const int at : c.pictures) tracker.picture(from + at, 40);
        std::vector<std::pair<std::string, std::int64_t>> gaps;
        for (const auto& gap : tracker.gaps()) gaps.emplace_back(gap.start, gap.lengthMs);
        EXPECT_EQ(gaps, c.gaps) << c.pictures.size();
    }
}

TEST(JsonValue, ReadsManifestsAndRefusesWhatIsNotOne) {
    const auto value = JsonValue::parse(R"( {"a": [1, "x\u00e9\n"], "b": {"c": 18446744073709551615}} )");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->member("a")->items()[1].text(), "x\xc3\xa9\n");
    EXPECT_EQ(value->member("b")->member("c")->unsignedNumber(), UINT64_MAX);
    // The rejects cover an empty text, an unclosed object, a trailing comma, a missing colon, an
    // unknown escape, a lone surrogate, two values, trailing text and a raw tab inside a string.
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "\"\\ud800\"", "1 2",
                            "{\"a\":1}x", "\"tab\there\""}) {
        EXPECT_FALSE(JsonValue::parse(bad).has_value()) << bad;
    }
    // Nesting may go 64 levels deep; the 65th level makes the parse fail.
    EXPECT_TRUE(JsonValue::parse(std::string(64, '[') + std::string(64, ']')).has_value());
    EXPECT_FALSE(JsonValue::parse(std::string(65, '[') + std::string(65, ']')).has_value());
    // One past UINT64_MAX still parses, but yields no unsigned number.
    EXPECT_FALSE(JsonValue::parse("18446744073709551616")->unsignedNumber().has_value());

    ExportManifest manifest;
    manifest.user = "\x1b\xe9";
    manifest.files.push_back({1, "Gate", "camera01.mkv", 12, std::string(64, 'a'), 3, "", "", {}});
    const auto read = readManifest(manifest.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files.at(0).name, "camera01.mkv");
    EXPECT_NE(manifest.toJson().find("\\u001b\\u00e9"), std::string::npos);
    // Any name that could leave the export folder, through ".." or a slash, makes the whole
    // manifest unreadable.
    for (const char* name : {"../camera01.mkv", "a/b.mkv", ".."}) {
        manifest.files[0].name = name;
        EXPECT_FALSE(readManifest(manifest.toJson()).has_value()) << name;
    }
}

class Signing : public testing::Test {
protected:
    // The key folder is named after the process id under the temp directory and is removed after
    // each test, so runs do not see each other's keys.
    void TearDown() override { fs::remove_all(folder); }
    SigningKey key(const std::string& name) {
        std::string error;
        // Loads the key file if present, otherwise creates it. A failure's message is reported
        // through the expectation, and the result is then dereferenced regardless.
        auto made = SigningKey::loadOrCreate(folder / name, error);
        EXPECT_TRUE(made.has_value()) << error;
        return *made;
    }
    const fs::path folder = fs::temp_directory_path() / ("ambro-signing-" + std::to_string(::getpid()));
};

// Camera names reach the manifest decoded (UTF-8) and read back as they
// were; a stray byte is taken as Latin-1.
TEST(JsonValue, StringsKeepUtf8AndEscapeControlsAndStrayBytes) {
    const struct {
        std::string text;
        std::string json;
        std::string readBack;
    } cases[] = {
        {"Caf\xC3\xA9 \xE2\x82\xAC", "\"Caf\xC3\xA9 \xE2\x82\xAC\"", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"a\"b\\c\n", "\"a\\\"b\\\\c\\u000a\"", "a\"b\\c\n"},
        {"x\xE9y", "\"x\\u00e9y\"", "x\xC3\xA9y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonString(c.text), c.json);
        const auto read = JsonValue::parse(c.json);
        ASSERT_TRUE(read.has_value()) << c.json;
        EXPECT_EQ(read->text(), c.readBack) << c.json;
    }
}

TEST_F(Signing, AKeyIsMadeOncePrivatelyAndSignaturesHoldOnlyForWhatWasSigned) {
    const SigningKey mine = key("mine.key");
    // Asking for the same file a second time must read the stored key, not make a new one.
    EXPECT_EQ(key("mine.key").publicKey().text(), mine.publicKey().text()) << "read back";
    struct stat status {};
    ASSERT_EQ(::stat((folder / "mine.key").c_str(), &status), 0);
    // The key file must be readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Public key text still parses with surrounding spaces and a trailing newline.
    EXPECT_EQ(PublicKey::fromText(" " + mine.publicKey().text() + "\n")->key, mine.publicKey().key);

    const std::string message = "manifest";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    const std::string signature = minisignSignature(mine, bytes, "timestamp:1\tfile:manifest.json");
    std::string changedComment = signature;
    // Only the timestamp inside the trusted comment changes, so the check must single out the
    // comment rather than the message.
    changedComment.replace(changedComment.find("timestamp:1"), 11, "timestamp:2");
    const std::string other = "manifesto";
    struct Case {
        const char* name;
        std::string signature;
        std::span<const std::uint8_t> message;
        PublicKey key;
        SignatureCheck result;
    };
    const Case cases[] = {
        {"good", signature, bytes, mine.publicKey(), SignatureCheck::Good},
        {"changed message", signature,
         std::span(reinterpret_cast<const std::uint8_t*>(other.data()), other.size()),
         mine.publicKey(), SignatureCheck::MessageChanged},
        {"changed comment", changedComment, bytes, mine.publicKey(), SignatureCheck::CommentChanged},
        {"other key", signature, bytes, key("other.key").publicKey(), SignatureCheck::OtherKey},
        {"three lines", signature.substr(0, signature.rfind('\n', signature.size() - 2)), bytes,
         mine.publicKey(), SignatureCheck::Malformed},
    };
    for (const Case& c : cases) {
        std::string comment;
        // The comment output is filled by the check but not compared here.
        EXPECT_EQ(checkMinisignSignature(c.message, c.signature, c.key, comment), c.result) << c.name;
    }
}

}  // namespace
}  // namespace ambro::exports
