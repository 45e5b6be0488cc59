#include <gtest/gtest.h>

#include "workbench/model/AlarmList.h"

namespace ambro::workbench {
namespace {

const std::vector<std::vector<std::string>> kInputs = {
    {"Gate Contact", "Fence Zone 1", "Door"}, {"Tamper", "Water Leak"}};
const std::vector<std::string> kCameras = {"Entrance", "Gate", "Fence"};

platform::DateTime at(int hour, int minute) { return platform::DateTime::fromFields(2026, 12, 12, hour, minute, 5); }

TEST(AlarmList, APollAddsOneEntryPerInputNewestFirst) {
    AlarmList alarms;
    EXPECT_EQ(alarms.addPoll("admin@depot:17870", at(8, 30), {0b101, 0b10}, kInputs, kCameras), 3);
    EXPECT_EQ(alarms.addPoll("admin@depot:17870", at(8, 31), {0b10}, kInputs, kCameras), 1);
    const struct { const char* text; std::optional<int> camera; } table[] = {
        {"2026/12/12 08:31:05 (Module 01) Fence Zone 1", 3},
        {"2026/12/12 08:30:05 (Module 01) Gate Contact", 2},
        {"2026/12/12 08:30:05 (Module 01) Door", std::nullopt},
        {"2026/12/12 08:30:05 (Module 02) Water Leak", std::nullopt},
    };
    ASSERT_EQ(alarms.entries().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(alarms.entries()[i].text(), table[i].text);
        EXPECT_EQ(alarms.entries()[i].camera, table[i].camera) << table[i].text;
        EXPECT_EQ(alarms.entries()[i].server, "admin@depot:17870");
    }
}

TEST(AlarmList, AYearOfZeroAddsNothing) {
    AlarmList alarms;
    EXPECT_EQ(alarms.addPoll("s", platform::DateTime{}, {0xFFFF}, kInputs, kCameras), 0);
    EXPECT_TRUE(alarms.entries().empty());
}

TEST(AlarmList, AcknowledgingCountsDown) {
    AlarmList alarms;
    (void)alarms.addPoll("s", at(9, 0), {0b11}, kInputs, kCameras);
    EXPECT_EQ(alarms.tabText(), "Alarms (2)");
    const std::uint64_t first = alarms.entries()[0].id;
    EXPECT_TRUE(alarms.acknowledge(first));
    EXPECT_FALSE(alarms.acknowledge(first));
    EXPECT_EQ(alarms.tabText(), "Alarms (1)");
    alarms.acknowledgeAll();
    EXPECT_EQ(alarms.unacknowledged(), 0);
    EXPECT_EQ(alarms.tabText(), "Alarms");
}

TEST(AlarmList, KeepsTheNewestThousand) {
    AlarmList alarms;
    for (int i = 0; i < 600; ++i) (void)alarms.addPoll("s", at(10, 0), {0b11}, kInputs, kCameras);
    EXPECT_EQ(alarms.entries().size(), AlarmList::kMostEntries);
    EXPECT_EQ(alarms.entries().front().id, 1200u);
}

TEST(AlarmList, CamerasAreNamedByWholeWords) {
    const struct { const char* input; std::optional<int> camera; } table[] = {
        {"Gate Contact", 2}, {"gate", 2}, {"Gateway", std::nullopt}, {"Fence North", 3},
        {"Entrance Gate", 1}, {"", std::nullopt},
    };
    for (const auto& row : table) EXPECT_EQ(cameraNamedBy(row.input, kCameras), row.camera) << row.input;
}

}  // namespace
}  // namespace ambro::workbench
