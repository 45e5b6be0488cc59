/*
 * Checks ServerText, which turns bytes from the server into UTF-8 for display. It covers decoding
 * by a named code page, the Windows-1252 default, and the refusal of unknown or empty encoding
 * names. It also checks that line breaks, tabs and other control characters become '?'. A last
 * test checks that harmlessText repairs input that is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/ServerText.h"

namespace ambro::platform {
namespace {

struct DecodeCase {
    const char* encoding;
    std::string bytes;
    std::string shown;
};

TEST(ServerText, DecodesByTheServersCodePageAndDefusesControls) {
    // The control-character case is split into two literals because a hex escape takes every hex
    // digit after it, so \x1BD would be read as one escape.
    const DecodeCase cases[] = {
        {"WINDOWS-1252", "Caf\xE9", "Caf\xC3\xA9"},
        {"WINDOWS-1252", "\x80 5", "\xE2\x82\xAC 5"},           // the euro sign
        {"WINDOWS-1252", "A\x81Z", "A\xEF\xBF\xBDZ"},           // undefined in the code page
        {"WINDOWS-1252", std::string("A\nB\tC\x1B" "D\x07", 8), "A?B?C?D?"},
        {"WINDOWS-1251", "\xCA\xE0\xEC", "\xD0\x9A\xD0\xB0\xD0\xBC"},  // "Кам"
        {"GB18030", "\xC3\xC5", "\xE9\x97\xA8"},                 // "门"
        {"GB18030", "\xC3", "\xEF\xBF\xBD"},                     // cut short
        {"UTF-8", "x\xE2\x80\xA8y\xC2\x85z", "x?y?z"},           // separators and NEL
    };
    for (const DecodeCase& c : cases) {
        const auto text = ServerText::forEncoding(c.encoding);
        // forEncoding gives an empty result for a name it does not know, so the decode below only
        // runs on a usable decoder.
        ASSERT_TRUE(text) << c.encoding;
        EXPECT_EQ(text->decode(c.bytes), c.shown) << c.encoding << " " << c.bytes;
    }
}

TEST(ServerText, DefaultsToWindows1252AndRefusesUnknownEncodings) {
    EXPECT_EQ(ServerText().encoding(), kDefaultServerEncoding);
    EXPECT_EQ(ServerText().decode("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_FALSE(ServerText::forEncoding("NO-SUCH-CODE-PAGE"));
    EXPECT_FALSE(ServerText::forEncoding(""));
}

TEST(ServerText, HarmlessTextRepairsMalformedUtf8) {
    // A sequence cut off at the end gives one replacement; in the two cases below, each rejected
    // byte gives its own.
    EXPECT_EQ(harmlessText("ok\xC3"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(harmlessText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(harmlessText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
}

}  // namespace
}  // namespace ambro::platform
