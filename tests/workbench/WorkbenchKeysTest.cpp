/*
 * Tests the workbench key table: that no key string is bound to two commands, that every command
 * has a binding with a group, a description and non-empty keys, and that tile selection uses the
 * digits 1 to 9.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "workbench/model/WorkbenchKeys.h"

namespace ambro::workbench {
namespace {

TEST(WorkbenchKeys, NoKeyServesTwoCommands) {
    std::set<std::string> seen;
    // Every alternative of every binding goes into one set. A repeat makes insert report false,
    // and the failure prints that key.
    for (const KeyBinding& binding : workbenchKeys()) {
        for (std::string_view key : keyAlternatives(binding)) {
            EXPECT_TRUE(seen.insert(std::string(key)).second) << key;
        }
    }
}

TEST(WorkbenchKeys, EveryCommandHasAKeyGroupAndWords) {
    // The loop covers each enumerator from 0 up to ToolbarButton, and requires a binding for each.
    for (int c = 0; c <= static_cast<int>(Command::ToolbarButton); ++c) {
        const KeyBinding* binding = bindingOf(static_cast<Command>(c));
        ASSERT_TRUE(binding) << c;
        EXPECT_FALSE(binding->group.empty());
        EXPECT_FALSE(binding->description.empty());
        EXPECT_FALSE(keyAlternatives(*binding).empty());
        for (std::string_view key : keyAlternatives(*binding)) EXPECT_FALSE(key.empty()) << c;
    }
}

TEST(WorkbenchKeys, NumbersSelectTilesOneToNine) {
    // The SelectTile alternatives are listed in digit order, so the first is "1" and the last is
    // "9".
    const auto keys = keyAlternatives(*bindingOf(Command::SelectTile));
    ASSERT_EQ(keys.size(), 9u);
    EXPECT_EQ(keys.front(), "1");
    EXPECT_EQ(keys.back(), "9");
}

}  // namespace
}  // namespace ambro::workbench
