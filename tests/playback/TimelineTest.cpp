/*
 * Checks Timeline, which turns a day's time-code rows and what is known of each file (recorded
 * length, could not be opened, not opened yet) into spans, gaps, a play order and lookups by
 * moment. It also checks the day stepping of nextRecordedDay and previousRecordedDay, the
 * pixel-to-time mapping of TimelineScale and how MarkedRange keeps its ends in order. Moments are
 * DayMs counts of milliseconds into the day, built with at(). timelineOf builds each Timeline from
 * its rows first and then tells it, file by file, what each file held.
 */
#include <gtest/gtest.h>

#include "playback/MarkedRange.h"
#include "playback/Timeline.h"
#include "playback/TimelineScale.h"
#include "playback/TimeCodeRows.h"

namespace ambro::playback {
namespace {

// One second is 1000 DayMs, as the "23:00:01" row ending up at at(23) + 1000 shows.
constexpr DayMs kMinute = 60 * 1000;
constexpr DayMs kHour = 60 * kMinute;

// Example: at(2, 30) is 2 * 3,600,000 + 30 * 60,000 = 9,000,000.
constexpr DayMs at(int hour, int minute = 0) { return hour * kHour + minute * kMinute; }

// Copies only the fields the expectations name, so whole span lists compare with the defaulted
// equality.
struct SpanView {
    DayMs from, to;
    bool estimated, failed, repeat;
    friend bool operator==(const SpanView&, const SpanView&) = default;
};

std::vector<SpanView> spansOf(const Timeline& timeline) {
    std::vector<SpanView> views;
    for (const auto& span : timeline.spans()) {
        views.push_back({span.from, span.to, span.estimated, span.failed, span.repeat});
    }
    return views;
}

// Rows with lengths: a length below 0 marks a file that could not be
// opened, none a file not opened yet.
Timeline timelineOf(const std::vector<TimeCodeRow>& rows, const std::vector<std::optional<DayMs>>& lengths) {
    // A lengths list shorter than the rows leaves the remaining files unopened, as in the third
    // case, where two lengths cover four rows.
    Timeline timeline(rows);
    for (std::size_t file = 0; file < lengths.size(); ++file) {
        if (!lengths[file]) continue;
        if (*lengths[file] < 0) {
            timeline.setFailed(file);
        } else {
            // A file is recorded from its own listed start, so the length alone sets where its
            // span ends.
            timeline.setRecorded(file, timeline.files()[file].start, *lengths[file]);
        }
    }
    return timeline;
}

// Unopened files get estimated spans reaching to the next file's start or one hour on, whichever
// comes first (00:00 to 00:20, then 00:20 to 01:20 because the next file is at 06:00). Rows whose
// time cannot be read, such as "bad" and "", give no span. A span running past midnight is cut at
// kDayLength. A failed file keeps a flagged span but lies inside a gap.
TEST(Timeline, SpansAndGapsFromTheFileList) {
    struct Case {
        const char* name;
        std::vector<TimeCodeRow> rows;
        std::vector<std::optional<DayMs>> lengths;
        std::vector<SpanView> spans;
        std::vector<TimelineGap> gaps;
    };
    const std::vector<Case> cases = {
        {"ten minutes of every hour, the last not opened yet",
         {{"08:00:00"}, {"09:00:00"}, {"10:00:00"}},
         {10 * kMinute, 10 * kMinute, std::nullopt},
         {{at(8), at(8, 10), false, false, false},
          {at(9), at(9, 10), false, false, false},
          {at(10), at(11), true, false, false}},
         {{0, at(8)}, {at(8, 10), at(9)}, {at(9, 10), at(10)}, {at(11), kDayLength}}},
        {"unopened files reach to the next one; a file that could not be opened is a gap",
         {{"00:00:00"}, {"00:20:00"}, {"06:00:00"}, {"07:00:00"}},
         {std::nullopt, std::nullopt, -1, kHour},
         {{0, at(0, 20), true, false, false},
          {at(0, 20), at(1, 20), true, false, false},
          {at(6), at(7), true, true, false},
          {at(7), at(8), false, false, false}},
         {{at(1, 20), at(7)}, {at(8), kDayLength}}},
        {"files a second apart make one stretch; a file past midnight ends with the day",
         {{"22:00:00"}, {"23:00:01"}, {"bad"}, {""}},
         {kHour, 2 * kHour},
         {{at(22), at(23), false, false, false}, {at(23) + 1000, kDayLength, false, false, false}},
         {{0, at(22)}}},
        {"daylight-saving rows go beside the ordinary file of the same time",
         timeCodeRows({101013000, 101020000, 201020000, 101030000}, 1),
         {kHour / 2, kHour, kHour, kHour},
         {{at(1, 30), at(2), false, false, false},
          {at(2), at(3), false, false, false},
          {at(2), at(3), false, false, true},
          {at(3), at(4), false, false, false}},
         {{0, at(1, 30)}, {at(4), kDayLength}}},
        {"the repeats after the first run, the separating 0 among them",
         timeCodeRows({101083000, 0, 23000}, 1),
         {},
         {{0, at(1), true, false, true},
          {at(2, 30), at(3, 30), true, false, true},
          {at(8, 30), at(9, 30), true, false, false}},
         {{at(1), at(2, 30)}, {at(3, 30), at(8, 30)}, {at(9, 30), kDayLength}}},
        {"nothing recorded", {}, {}, {}, {{0, kDayLength}}},
    };
    // All cases share one test, so SCOPED_TRACE tags each failing expectation with its case's
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Timeline timeline = timelineOf(c.rows, c.lengths);
        EXPECT_EQ(spansOf(timeline), c.spans);
        EXPECT_EQ(timeline.gaps(), c.gaps);
    }
}

// File 4 could not be opened, so it is left out of the play order and fileAt finds nothing in it.
// Passing true to fileAt picks the repeated 02:00 file over the ordinary one. at(4) is where file
// 3 ends, so fileAt finds nothing there although lastRecorded is at(4). fileFrom(at(0, 30)) gives
// file 0, which starts later, at 01:00.
TEST(Timeline, PlayOrderAndWhereAMomentLies) {
    // A day the clock went back at 03:00: the hour from 02:00 came twice.
    const auto rows = timeCodeRows({101010000, 101020000, 201020000, 101030000, 101100000}, 1);
    const Timeline timeline = timelineOf(rows, {kHour, kHour, kHour, kHour, -1});
    EXPECT_EQ(timeline.playOrder(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(timeline.nextFile(1), 2u);
    EXPECT_EQ(timeline.nextFile(2), 3u);
    EXPECT_EQ(timeline.nextFile(3), std::nullopt);
    EXPECT_EQ(timeline.previousFile(0), std::nullopt);
    EXPECT_EQ(timeline.previousFile(3), 2u);
    EXPECT_EQ(timeline.fileAt(at(2, 30)), 1u);
    EXPECT_EQ(timeline.fileAt(at(2, 30), true), 2u);
    EXPECT_EQ(timeline.fileAt(at(10, 30)), std::nullopt);  // could not be opened
    EXPECT_EQ(timeline.fileAt(at(4)), std::nullopt);
    EXPECT_EQ(timeline.fileFrom(at(0, 30)), 0u);
    EXPECT_EQ(timeline.fileFrom(at(4)), std::nullopt);
    EXPECT_EQ(timeline.fileOfRow(4), 4u);
    EXPECT_EQ(timeline.firstRecorded(), at(1));
    EXPECT_EQ(timeline.lastRecorded(), at(4));
}

// The files form the stretches 01:00 to 01:20 (two touching files), 05:00 to 06:00 and 09:00 to
// 10:00. afterNextGap gives the start of the next stretch. startOfStretch gives the start of the
// current stretch, or of the one before when the moment is at a start or just after it.
TEST(Timeline, StepsFromGapToGap) {
    const Timeline timeline =
        timelineOf({{"01:00:00"}, {"01:10:00"}, {"05:00:00"}, {"09:00:00"}},
                   {10 * kMinute, 10 * kMinute, kHour, kHour});
    struct Case {
        DayMs from;
        std::optional<DayMs> next, previous;
    };
    const Case cases[] = {
        {0, at(1), std::nullopt},
        {at(1), at(5), std::nullopt},
        {at(1, 15), at(5), at(1)},    // within the first stretch of two files
        {at(3), at(5), at(1)},        // in a gap
        {at(5) + 1000, at(9), at(1)}, // just after a stretch's start: the one before
        {at(5, 30), at(9), at(5)},
        {at(9, 30), std::nullopt, at(9)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline.afterNextGap(c.from), c.next) << c.from;
        EXPECT_EQ(timeline.startOfStretch(c.from), c.previous) << c.from;
    }
}

// The list is unsorted and a 0 ends it, so 20240109 is never reached. 2024015 is numerically below
// every real day yet is never returned as the previous one. From 20240101 the next day is
// 20240103, the nearest later day, not 20240105, which comes next in the list.
TEST(Timeline, PlayGoesOnToTheNextRecordedDay) {
    const std::vector<std::uint32_t> days = {20240101, 20240105, 2024015, 20240103, 0, 20240109};
    EXPECT_EQ(nextRecordedDay(days, 20240101), 20240103u);
    EXPECT_EQ(nextRecordedDay(days, 20240103), 20240105u);
    EXPECT_EQ(nextRecordedDay(days, 20240105), std::nullopt);  // 20240109 is past the 0
    EXPECT_EQ(nextRecordedDay(days, 20231231), 20240101u);
    EXPECT_EQ(previousRecordedDay(days, 20240105), 20240103u);
    EXPECT_EQ(previousRecordedDay(days, 20240101), std::nullopt);
}

// Runs every width, including the odd 97, against every view from the whole day down to one
// minute. panBy moves by pixels, so width * 7.3 lands at a different time for each view. The
// checks cover both ends of the view and a round trip through xOf and timeAt.
TEST(TimelineScale, PositionAndTimeAgreeAtEveryZoom) {
    const DayMs views[] = {kDayLength, 12 * kHour, 3 * kHour, kHour, 10 * kMinute, kMinute};
    for (const int width : {97, 800, 1920}) {
        for (const DayMs view : views) {
            TimelineScale scale(width);
            scale.zoomTo(view, 0);
            scale.panBy(width * 7.3);  // somewhere inside the day
            SCOPED_TRACE(testing::Message() << "width " << width << ", view " << view
                                            << " from " << scale.from());
            EXPECT_EQ(scale.span(), view);
            EXPECT_LE(scale.to(), kDayLength);
            EXPECT_DOUBLE_EQ(scale.xOf(scale.from()), 0);
            EXPECT_DOUBLE_EQ(scale.xOf(scale.to()), width);
            for (int i = 0; i <= 50; ++i) {
                // At i = 50 the time equals to(), which can be kDayLength itself, one past the
                // day's last millisecond, so it is held at kDayLength - 1.
                const DayMs time = std::min(scale.from() + view * i / 50, kDayLength - 1);
                EXPECT_EQ(scale.timeAt(scale.xOf(time)), time);
            }
            for (int x = 0; x < width; x += 7) {
                const DayMs time = scale.timeAt(x);
                // timeAt rounds down: the time it gives lies at or left of x, and the next
                // millisecond lies right of x.
                EXPECT_LE(scale.xOf(time), x + 1e-6);
                EXPECT_GT(scale.xOf(time + 1), x);
            }
        }
    }
}

// zoomBy(3) halves the view three times, 24 h / 8 = 3 h, and keeps the time under the pointer
// within 100 ms. Large steps stop at kShortestView and at the whole day, and panning stops at both
// ends of the day.
TEST(TimelineScale, ZoomKeepsThePointerTimeAndStaysInsideTheDay) {
    TimelineScale scale(1000);
    const DayMs pointed = scale.timeAt(250);
    scale.zoomBy(3, 250);
    EXPECT_EQ(scale.span(), kDayLength / 8);
    EXPECT_NEAR(static_cast<double>(scale.timeAt(250)), static_cast<double>(pointed), 100);
    scale.zoomBy(40, 250);
    EXPECT_EQ(scale.span(), TimelineScale::kShortestView);
    scale.zoomBy(-40, 0);
    EXPECT_EQ(scale.span(), kDayLength);
    EXPECT_EQ(scale.from(), 0);

    scale.zoomTo(kHour, 0);
    scale.panBy(-5000);
    EXPECT_EQ(scale.from(), 0);
    scale.panBy(1e9);
    EXPECT_EQ(scale.to(), kDayLength);
    // With a one-hour view, keepInView(at(3)) puts 03:00 in the middle, so from becomes 02:30.
    scale.keepInView(at(3));
    EXPECT_EQ(scale.from(), at(2, 30));
    EXPECT_EQ(scale.labelStep(60), 5 * kMinute);  // 1000 px an hour: 83 px
    // Across the whole day 1000 px give about 42 px an hour, below the 60 asked for, so the step
    // doubles to two hours, about 83 px.
    scale.zoomTo(kDayLength, 0);
    EXPECT_EQ(scale.labelStep(60), 2 * kHour);     // 42 px an hour
}

// The end may be marked before the start. A start placed after the end drops the end, and mark()
// given its moments in reverse order, across two days, stores them in order.
TEST(MarkedRange, KeepsItsEndsInOrder) {
    MarkedRange range;
    range.markEnd({20240105, at(9)});
    range.markStart({20240105, at(8)});
    EXPECT_TRUE(range.complete());
    range.markStart({20240105, at(10)});  // after the end: the end goes
    EXPECT_FALSE(range.end());
    range.mark({20240106, at(1)}, {20240105, at(23)});
    EXPECT_EQ(range.start(), (RecordingMoment{20240105, at(23)}));
    EXPECT_EQ(range.end(), (RecordingMoment{20240106, at(1)}));
}

}  // namespace
}  // namespace ambro::playback
