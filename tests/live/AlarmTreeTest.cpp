/*
 * Tests turning alarm input bit masks into a dated report, and how AlarmTree turns each alarm into
 * widget operations. Alarms are grouped under a date node and a time node, and the ids grow from 1
 * under a root of id 0. A widget-like replay, AppliedTree, applies the operations in order. It
 * checks that a capped tree drops its oldest alarms, removes children before their parents and
 * keeps a count line at the top.
 */
#include <gtest/gtest.h>

#include <map>

#include "live/model/AlarmReport.h"
#include "live/model/AlarmTree.h"

namespace ambro::live {
namespace {

platform::DateTime at(int year, int month, int day, int hour, int minute, int second) {
    return platform::DateTime::fromFields(year, month, day, hour, minute, second);
}

using Kind = TreeOperation::Kind;

// Builders for the expected operations; select and expand carry only a node id.
TreeOperation node(int id, int parent, const std::string& text, AlarmImage image) {
    return {Kind::AddNode, id, parent, text, image};
}
TreeOperation select(int id) { return {Kind::Select, id, 0, {}, {}}; }
TreeOperation expand(int id) { return {Kind::Expand, id, 0, {}, {}}; }

// Input names per module: module 1 has two and module 2 four; later modules have none.
const std::vector<std::vector<std::string>> kInputNames = {
    {"Gate", "Fence"},
    {"Door", "Window", "Hall", "Garage"},
};

TEST(AlarmReport, OneTextPerInputSet) {
    std::array<std::uint16_t, kAlarmModules> masks{};
    // Bit 0 is input 1, so 0b1001 sets inputs 1 and 4, named "Door" and "Garage".
    masks[1] = 0b1001;  // inputs 1 and 4 of module 2
    masks[4] = 0x8000;  // input 16 of module 5, whose names are not known
    const auto report = buildAlarmReport(masks, at(2010, 3, 15, 9, 30, 5), kInputNames);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (AlarmReport{"2010/03/15", "09:30:05",
                                    {"(Module 02)Door", "(Module 02)Garage", "(Module 05)"}}));
    // Year 0 yields no report at all.
    EXPECT_FALSE(buildAlarmReport(masks, at(0, 3, 15, 9, 30, 5), kInputNames));
    // No set bits still give a report, with an empty alarm list.
    const auto quiet = buildAlarmReport({}, at(2010, 3, 15, 9, 30, 5), kInputNames);
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->alarms.empty());
}

TEST(AlarmTree, SameDateAndTimeShareTheirNodes) {
    std::array<std::uint16_t, kAlarmModules> masks{};
    masks[1] = 0b1001;
    const auto report = buildAlarmReport(masks, at(2010, 3, 15, 9, 30, 5), kInputNames);
    AlarmTree tree;
    // The first alarm creates date, time and alarm nodes, then selects the alarm and expands its
    // time.
    EXPECT_EQ(tree.add(report->date, report->time, report->alarms[0]),
              (std::vector<TreeOperation>{node(1, 0, "2010/03/15", AlarmImage::Date),
                                          node(2, 1, "09:30:05", AlarmImage::Alarm),
                                          node(3, 2, "(Module 02)Door", AlarmImage::Alarm),
                                          select(3), expand(2)}));
    // The same date and time reuse nodes 1 and 2, so only the alarm node, id 4, is added.
    EXPECT_EQ(tree.add(report->date, report->time, report->alarms[1]),
              (std::vector<TreeOperation>{node(4, 2, "(Module 02)Garage", AlarmImage::Alarm),
                                          select(4), expand(2)}));
}

TEST(AlarmTree, NewTimesNewDatesAndNoAlarm) {
    AlarmTree tree;
    // Uses ids 1 to 3, so the next new node is 4.
    tree.add("2010/03/15", "09:30:05", "(Module 01)Gate");
    // Another time on the same date.
    EXPECT_EQ(tree.add("2010/03/15", "09:30:06", "(Module 01)Gate"),
              (std::vector<TreeOperation>{node(4, 1, "09:30:06", AlarmImage::Alarm),
                                          node(5, 4, "(Module 01)Gate", AlarmImage::Alarm),
                                          select(5), expand(4)}));
    // "No Alarm" always gets a time node of its own.
    EXPECT_EQ(tree.add("2010/03/15", "09:30:06", "No Alarm"),
              (std::vector<TreeOperation>{node(6, 1, "09:30:06", AlarmImage::NoAlarm),
                                          node(7, 6, "No Alarm", AlarmImage::NoAlarm), select(7),
                                          expand(6)}));
    // A new date with the same time: its own date and time nodes.
    EXPECT_EQ(tree.add("2010/03/16", "09:30:06", "(Module 01)Fence"),
              (std::vector<TreeOperation>{node(8, 0, "2010/03/16", AlarmImage::Date),
                                          node(9, 8, "09:30:06", AlarmImage::Alarm),
                                          node(10, 9, "(Module 01)Fence", AlarmImage::Alarm),
                                          select(10), expand(9)}));
    // The root has id 0, parent -1 and its own image.
    EXPECT_EQ(AlarmTree::root(), node(0, -1, "Alarm", AlarmImage::Root));
}

TEST(AlarmTree, InvalidEntriesAddNothing) {
    struct Case {
        const char* date;
        const char* time;
        const char* alarm;
    };
    // Dates must be yyyy/mm/dd with a real month and day, and times hh:mm:ss with two digits each.
    // Any empty field is refused as well.
    for (const Case& c :
         {Case{"2010-03-15", "09:30:05", "A"}, Case{"2010/13/15", "09:30:05", "A"},
          Case{"2010/03/32", "09:30:05", "A"}, Case{"2010/03/15/1", "09:30:05", "A"},
          Case{"2010/03", "09:30:05", "A"}, Case{"2010/03/15", "9:30:05", "A"},
          Case{"2010/03/15", "09-30-05", "A"}, Case{"2010/03/15", "09:30:050", "A"},
          Case{"2010/03/15", "0:9:30:05", "A"}, Case{"", "09:30:05", "A"},
          Case{"2010/03/15", "", "A"}, Case{"2010/03/15", "09:30:05", ""}}) {
        AlarmTree tree;
        EXPECT_TRUE(tree.add(c.date, c.time, c.alarm).empty())
            << c.date << " " << c.time << " " << c.alarm;
    }
    EXPECT_TRUE(AlarmTree::validDate("2010/12/31"));
    EXPECT_TRUE(AlarmTree::validTime("23:59:59"));
}

}  // namespace
}  // namespace ambro::live

namespace ambro::live {
namespace {

// Applies the operations as a tree widget does, to see what it would show.
struct AppliedTree {
    // What the widget would hold for one node.
    struct Row {
        int parent;
        std::string text;
    };
    std::map<int, Row> rows;
    // topOrder tracks the root's children because an operation may put a node at the top instead
    // of the end.
    std::vector<int> topOrder;  // children of the root, in order

    void apply(const std::vector<TreeOperation>& operations) {
        for (const TreeOperation& op : operations) {
            if (op.kind == TreeOperation::Kind::AddNode) {
                rows[op.node] = {op.parent, op.text};
                if (op.parent == AlarmTree::kRoot) {
                    topOrder.insert(op.atTop ? topOrder.begin() : topOrder.end(), op.node);
                }
            } else if (op.kind == TreeOperation::Kind::SetText) {
                // rows.at throws if the text of an unknown node is changed.
                rows.at(op.node).text = op.text;
            } else if (op.kind == TreeOperation::Kind::Remove) {
                for (const auto& [node, row] : rows) {
                    // Every child must already be gone when its parent is removed.
                    EXPECT_NE(row.parent, op.node) << "a node removed before its children";
                }
                rows.erase(op.node);
                std::erase(topOrder, op.node);
            } else {
                // Select and expand must name a node that still exists.
                EXPECT_TRUE(rows.count(op.node)) << "an operation on a removed node";
            }
        }
    }
};

TEST(AlarmTree, KeepsTheNewestAlarmsAndCountsTheOlderOnes) {
    // The tree keeps at most 3 alarms; six are added, so 3 are dropped.
    AlarmTree tree(3);
    AppliedTree shown;
    // Two alarms a second over two dates.
    const std::vector<std::pair<std::string, std::string>> times = {
        {"2010/03/15", "23:59:59"}, {"2010/03/16", "00:00:00"}, {"2010/03/16", "00:00:01"}};
    for (const auto& [date, time] : times) {
        shown.apply(tree.add(date, time, "(Module 01)Gate"));
        shown.apply(tree.add(date, time, "(Module 01)Fence"));
    }
    // Kept: 00:00:00 Fence and both 00:00:01 alarms; dropped: both 23:59:59 alarms and 00:00:00
    // Gate.
    EXPECT_EQ(tree.listed(), 3u);
    EXPECT_EQ(tree.dropped(), 3u);
    // Root's children: the count first, then the one date left.
    ASSERT_EQ(shown.topOrder.size(), 2u);
    // The count line was put at the top, ahead of the remaining date.
    EXPECT_EQ(shown.rows.at(shown.topOrder[0]).text, "3 older alarms not shown");
    EXPECT_EQ(shown.rows.at(shown.topOrder[1]).text, "2010/03/16");
    // The day before and the first second are gone whole: 1 date, 2 times, 3 alarms.
    EXPECT_EQ(shown.rows.size(), 1u + 1u + 2u + 3u);
    // The next alarm takes the last of the first second with it.
    shown.apply(tree.add("2010/03/16", "00:00:01", "(Module 01)Gate"));
    // Dropping 00:00:00 Fence empties that time node too, and the count line's text rises from 3
    // to 4.
    EXPECT_EQ(shown.rows.at(shown.topOrder[0]).text, "4 older alarms not shown");
}

TEST(AlarmTree, OlderAlarmsTextCountsInTheSingular) {
    // One alarm takes the singular form; other counts take the plural.
    EXPECT_EQ(AlarmTree::olderAlarmsText(1), "1 older alarm not shown");
    EXPECT_EQ(AlarmTree::olderAlarmsText(1000), "1000 older alarms not shown");
}

}  // namespace
}  // namespace ambro::live
