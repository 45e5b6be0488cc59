/*
 * Checks the pure rules behind playback without a server. They cover grouping recording days into
 * a year, month and day tree, reading the file list's time codes, and choosing a seek's restart
 * frame. The rest cover interpolating picture times, naming snapshots, laying out decoded
 * pictures, and doubling or copying pixel rows.
 */
#include <gtest/gtest.h>

#include "playback/DayTree.h"
#include "playback/RecordedPictureLayout.h"
#include "playback/PlaybackTime.h"
#include "media/PictureRows.h"
#include "media/SnapshotName.h"
#include "playback/TimeCodeRows.h"

namespace ambro::playback {
namespace {

TEST(DayTree, GroupsEightCharacterDaysByYearAndMonthUpToTheFirstZero) {
    // 2024015 has seven digits and is skipped, and the 0 ends the list, so 20250101 never appears.
    // 2023 holds one day; 2024 holds 01 (01, 05) and 02 (17), four days in all.
    const DayTree tree = buildDayTree({20231230, 20240101, 2024015, 20240105, 20240217, 0, 20250101});
    ASSERT_EQ(tree.years.size(), 2u);
    EXPECT_EQ(tree.years[0].text, "2023");
    ASSERT_EQ(tree.years[1].months.size(), 2u);
    EXPECT_EQ(tree.years[1].months[0].text, "01");
    EXPECT_EQ(tree.years[1].months[0].days, (std::vector<std::string>{"01", "05"}));
    EXPECT_EQ(tree.years[1].months[1].days, (std::vector<std::string>{"17"}));
    EXPECT_EQ(tree.days().size(), 4u);

    EXPECT_TRUE(buildDayTree({20240101, 0, 20240105}).days() ==
                (std::vector<RecordingDay>{{"2024", "01", "01"}}));
    // A list with no eight-digit day gives no years at all.
    EXPECT_TRUE(buildDayTree({2024015}).years.empty());
    EXPECT_EQ((RecordingDay{"2024", "01", "05"}.number()), 20240105u);
}

TEST(DayTree, DaysOutOfOrderStillGoUnderTheirOwnYearAndMonth) {
    // 2024 is seen first, so it is years[0]. 20240109 still joins 2024-01 although a 2023 day came
    // between.
    const DayTree tree = buildDayTree({20240105, 20230101, 20240109});
    ASSERT_EQ(tree.years.size(), 2u);
    EXPECT_EQ(tree.years[0].months[0].days, (std::vector<std::string>{"05", "09"}));
}

TEST(TimeCodeRows, ReadAsTheFileListShowsThem) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> codes;
        int day;
        std::vector<TimeCodeRow> rows;
    };
    // In the first run a code reads as its day and then hhmmss, with a leading 2 setting the
    // daylight flag and the DST suffix. For example, 117235959 on day 17 reads 23:59:59 and
    // 217000001 reads 00:00:01DST. Codes after a 0 are shown with "(Day Light Save)" and no
    // daylight flag.
    const Case cases[] = {
        {"daylight entry", {201123456}, 1, {{"12:34:56DST", true}}},
        {"second run after 0",
         {101083000, 0, 23000},
         1,
         {{"08:30:00", false},
          {"00:00:00(Day Light Save)", false},
          {"02:30:00(Day Light Save)", false}}},
        {"day 17 taken off", {117235959, 217000001}, 17, {{"23:59:59", false}, {"00:00:01DST", true}}},
        {"codes of another day are skipped", {101083000, 1000005}, 3, {}},
        {"first-run codes that do not read as a time are skipped", {5000, 1999999999}, 1, {}},
        {"second-run codes read from their first six digits", {0, 101020304}, 1,
         {{"00:00:00(Day Light Save)", false}, {"10:00:20(Day Light Save)", false}}},
        {"no codes", {}, 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(timeCodeRows(c.codes, c.day), c.rows) << c.name;
}

TEST(PlaybackTime, SeekRestartsAtTheKeyFrameAtOrBelowTheServersFrame) {
    struct Case {
        std::vector<std::uint16_t> keys;
        std::uint32_t frame;
        int restart;
    };
    const Case cases[] = {
        {{0, 30, 60}, 57, 30}, {{0, 30, 60}, 75, 60}, {{0, 30, 60}, 30, 30},
        {{0, 30, 60}, 0, 0},   {{10, 30}, 4, 4},      {{}, 12, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(restartFrame(c.keys, c.frame), c.restart) << c.frame;
}

TEST(PlaybackTime, PictureTimeIsInterpolatedBetweenFirstAndLastFrame) {
    FileInformation file;
    file.firstTime = {2024, 1, 5, 5, 8, 30, 0, 0};
    file.lastTime = {2024, 1, 5, 5, 9, 30, 0, 0};
    file.frameCount = 100;
    // One hour over 100 frames: frame 50 falls on the half hour, and each frame lasts 3600 s / 100
    // = 36 s.
    EXPECT_EQ(pictureTimeText(*timeAtFrame(file, 0)), "2024/01/05 08:30:00");
    EXPECT_EQ(pictureTimeText(*timeAtFrame(file, 50)), "2024/01/05 09:00:00");
    EXPECT_EQ(pictureTimeText(*timeAtFrame(file, 100)), "2024/01/05 09:30:00");
    EXPECT_EQ(frameInterval(file), std::chrono::microseconds(36000000));

    // No frames, or an invalid month such as 13, give no time. The invalid month also gives a zero
    // interval.
    file.frameCount = 0;
    EXPECT_FALSE(timeAtFrame(file, 0));
    file.frameCount = 100;
    file.lastTime.month = 13;
    EXPECT_FALSE(timeAtFrame(file, 1));
    EXPECT_EQ(frameInterval(file).count(), 0);
}

TEST(PlaybackRules, SnapshotNameCarriesTheLocalTimeToTheMillisecond) {
    // Date and time are joined with no separators down to the milliseconds, here 250.
    EXPECT_EQ(media::playbackSnapshotStem({2024, 1, 5, 5, 8, 30, 0, 250}), "20240105083000250");
}

TEST(PlaybackRules, PictureLayoutDoublesFieldsAndSetsThreeSixtyUpAsThreeFiftyTwo) {
    struct Case {
        std::uint32_t width, height;
        int decoderWidth, bitmapHeight;
        bool fields, copyEvenRows;
    };
    // 720-wide pictures of 288 or 240 rows are fields and double to 576 or 480 rows. 360 is
    // decoded as 352. 176-wide pictures copy even rows. 640×240 doubles to 480 without counting as
    // fields.
    const Case cases[] = {
        {720, 288, 720, 576, true, false}, {720, 240, 720, 480, true, false},
        {720, 576, 720, 576, false, false}, {360, 240, 352, 240, false, false},
        {176, 144, 176, 144, false, true},  {176, 112, 176, 112, false, true},
        {640, 240, 640, 480, false, false}, {352, 288, 352, 288, false, false},
    };
    for (const auto& c : cases) {
        const auto layout = layoutFor(c.width, c.height);
        ASSERT_TRUE(layout) << c.width << "x" << c.height;
        EXPECT_EQ(layout->width, c.decoderWidth);
        EXPECT_EQ(layout->bitmapHeight, c.bitmapHeight);
        EXPECT_EQ(layout->fields, c.fields);
        EXPECT_EQ(layout->copyEvenRows, c.copyEvenRows);
    }
    // A zero width or a very large picture has no layout.
    EXPECT_FALSE(layoutFor(0, 240));
    EXPECT_FALSE(layoutFor(100000, 100000));
}

TEST(PlaybackRules, FieldRowsAreDoubledAndEvenRowsCopied) {
    // Rows of one pixel, numbered by their first byte.
    std::vector<std::uint8_t> field = {1, 0, 0, 2, 0, 0, 3, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Three rows of three bytes in a buffer with room for six rows. Each row is written twice in
    // place, so the buffer must hold twice the rows.
    media::doubleRows(field.data(), 3, 3);
    EXPECT_EQ(field, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, 0}));

    std::vector<std::uint8_t> rows = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    // Each odd row is overwritten by the even row before it. The last row, 5, has no row after it
    // and is left as it is.
    media::copyEvenRows(rows.data(), 3, 5);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 5, 5, 5}));
}

}  // namespace
}  // namespace ambro::playback
