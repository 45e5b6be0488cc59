#include <gtest/gtest.h>

#include "workbench/model/CommandLine.h"

namespace ambro::workbench {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    const auto line = parseCommandLine({"--open", "ambro://admin@h:17860/live/camera/3",
                                        "ambro://admin@h:17870/live/view/4", "--layout", "Night",
                                        "--fullscreen"});
    EXPECT_EQ(line.error, "");
    ASSERT_EQ(line.open.size(), 2u);
    EXPECT_EQ(line.open[1].target, UrlTarget::View);
    EXPECT_EQ(line.layout, "Night");
    EXPECT_TRUE(line.fullscreen);
    EXPECT_FALSE(line.classic);
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
    const std::vector<std::vector<std::string>> table = {
        {"--open"},
        {"--open", "ambro://admin:secret@h:1/live/camera/1"},
        {"--layout"},
        {"--frobnicate"},
        {"ambro://h:1/live/camera/1"},
        {"--classic", "--open", "ambro://h:1/live/camera/1"},
    };
    for (const auto& arguments : table) {
        EXPECT_FALSE(parseCommandLine(arguments).error.empty()) << arguments.back();
    }
    EXPECT_TRUE(parseCommandLine({"--classic"}).classic);
    EXPECT_EQ(parseCommandLine({}).error, "");
}

}  // namespace
}  // namespace ambro::workbench
