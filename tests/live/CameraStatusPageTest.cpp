/*
 * Tests the camera status page and the connecting text. The page is one title plus one line for
 * each of 32 cameras, laid out in two columns, with a fixed status text for each code. The
 * connecting text grows from zero to nine dots, then starts again, and is always padded to 25
 * characters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "live/model/CameraStatusPage.h"
#include "live/model/ConnectingText.h"

namespace ambro::live {
namespace {

TEST(CameraStatusPage, TitleThenSixteenLinesOfTwoCameras) {
    CameraStatusTable status{};
    status[0] = 0;
    status[1] = 1;
    status[30] = 3;
    status[31] = 4;
    // Page width 241 and height 320.
    const auto page = cameraStatusPage(status, 241, 320);
    ASSERT_EQ(page.size(), 33u);
    // Line height 320 / 20 = 16; the second column starts at 241 / 2.
    EXPECT_EQ(page[0], (PageText{"Camera Status", {0, 0, 241, 16}, true}));
    // Camera 1 sits at y 16, below the title, in the left column of width 120; camera 2 takes the
    // right column from 120, width 121, the rest of 241.
    EXPECT_EQ(page[1], (PageText{"01 Normal    ", {0, 16, 120, 16}, false}));
    EXPECT_EQ(page[2], (PageText{"02 Inactive  ", {120, 16, 121, 16}, false}));
    // Cameras 31 and 32 share the sixteenth line, at y 16 * 16 = 256.
    EXPECT_EQ(page[31], (PageText{"31 Recording ", {0, 256, 120, 16}, false}));
    EXPECT_EQ(page[32], (PageText{"32 Connection Lost", {120, 256, 121, 16}, false}));
}

TEST(CameraStatusPage, StatusTexts) {
    struct Case {
        int camera;
        std::uint8_t status;
        const char* text;
    };
    // Texts are padded to 13 characters except "Connection Lost"; codes above 4, such as 5 and
    // 255, read "Unknown".
    for (const Case& c : {Case{1, 0, "01 Normal    "}, Case{9, 1, "09 Inactive  "},
                          Case{10, 2, "10 Lost      "}, Case{17, 3, "17 Recording "},
                          Case{32, 4, "32 Connection Lost"}, Case{5, 5, "05 Unknown   "},
                          Case{6, 255, "06 Unknown   "}}) {
        EXPECT_EQ(cameraStatusLine(c.camera, c.status), c.text);
    }
}

TEST(ConnectingText, DotsGrowToNineThenStartAgain) {
    struct Case {
        std::uint32_t counter;
        const char* text;
    };
    // The dot count is the counter modulo 10, so 10 gives none and UINT32_MAX, which ends in 5,
    // gives five.
    for (const Case& c :
         {Case{0, "Connecting               "}, Case{3, "Connecting...            "},
          Case{9, "Connecting.........      "}, Case{10, "Connecting               "},
          Case{std::numeric_limits<std::uint32_t>::max(), "Connecting.....          "}}) {
        EXPECT_EQ(connectingText(c.counter), c.text) << c.counter;
        EXPECT_EQ(connectingText(c.counter).size(), 25u);
    }
}

}  // namespace
}  // namespace ambro::live
