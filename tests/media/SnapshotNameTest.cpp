/*
 * Checks that liveSnapshotStem writes a time as an eight-digit date, an underscore and a six-digit
 * time, each zero-padded, so year 812 becomes 0812.
 */
#include <gtest/gtest.h>

#include "media/SnapshotName.h"

namespace ambro::media {
namespace {

platform::DateTime at(int year, int month, int day, int hour, int minute, int second) {
    return platform::DateTime::fromFields(year, month, day, hour, minute, second);
}

TEST(SnapshotName, DateAndTimeOfTheSnapshot) {
    struct Case {
        platform::DateTime time;
        const char* stem;
    };
    for (const Case& c : {Case{at(2010, 3, 15, 9, 30, 5), "20100315_093005"},
                          Case{at(1999, 12, 31, 23, 59, 59), "19991231_235959"},
                          Case{at(812, 1, 2, 3, 4, 5), "08120102_030405"}}) {
        EXPECT_EQ(liveSnapshotStem(c.time), c.stem);
    }
}

}  // namespace
}  // namespace ambro::media
