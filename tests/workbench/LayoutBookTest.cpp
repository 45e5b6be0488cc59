#include <gtest/gtest.h>

#include <map>

#include "workbench/model/NamedLayout.h"

namespace ambro::workbench {
namespace {

struct MemoryBook {
    std::map<std::string, std::string> values;
    BookStore store() {
        return {[this](const std::string& name) -> std::optional<std::string> {
                    const auto found = values.find(name);
                    if (found == values.end()) return std::nullopt;
                    return found->second;
                },
                [this](const std::string& name, const std::string& value) { values[name] = value; },
                [this](const std::string& name) { values.erase(name); }};
    }
};

AmbroUrl camera(std::uint16_t port, int number, bool view = false) {
    AmbroUrl url;
    url.user = "admin";
    url.host = "127.0.0.1";
    url.port = port;
    url.target = view ? UrlTarget::View : UrlTarget::Camera;
    url.number = number;
    return url;
}

TEST(LayoutBook, LayoutsAndToursComeBackAsSaved) {
    LayoutBook book;
    book.putLayout({"Shop and depot", WallLayout::TwoByTwo,
                    {camera(17860, 1), std::nullopt, camera(17870, 3), camera(17870, 4, true)}});
    book.putLayout({"Gate", WallLayout::One, {camera(17860, 2)}});
    book.putTour({"Night round", 15, {{camera(17860, 1), {}}, {std::nullopt, "Gate"}}});
    MemoryBook memory;
    book.save(memory.store());

    const LayoutBook loaded = LayoutBook::load(memory.store());
    EXPECT_EQ(loaded.layouts(), book.layouts());
    EXPECT_EQ(loaded.tours(), book.tours());
}

TEST(LayoutBook, APutReplacesTheSameNameAndFitsTheTiles) {
    LayoutBook book;
    book.putLayout({"Wall", WallLayout::TwoByTwo, {camera(1, 1)}});
    book.putLayout({" Wall\t", WallLayout::One, {camera(1, 2), camera(1, 3)}});
    ASSERT_EQ(book.layouts().size(), 1u);
    EXPECT_EQ(book.layouts()[0].layout, WallLayout::One);
    EXPECT_EQ(book.layouts()[0].tiles.size(), 1u);
    EXPECT_EQ(book.layout("Wall")->tiles[0], camera(1, 2));
    EXPECT_TRUE(book.removeLayout("Wall"));
    EXPECT_FALSE(book.layout("Wall"));
}

TEST(LayoutBook, ASmallerBookLeavesNoStaleEntries) {
    LayoutBook book;
    book.putLayout({"A", WallLayout::One, {}});
    book.putLayout({"B", WallLayout::One, {}});
    MemoryBook memory;
    book.save(memory.store());
    (void)book.removeLayout("A");
    book.save(memory.store());
    EXPECT_EQ(memory.values.count("Layout_1"), 0u);
    EXPECT_EQ(LayoutBook::load(memory.store()).layouts().size(), 1u);
}

TEST(LayoutBook, DamagedEntriesAreLeftOut) {
    MemoryBook memory;
    memory.values = {
        {"LayoutCount", "4"},
        {"Layout_0", "Good\t2x2\tambro://admin@h:1/live/camera/1\tnot an address\t\t"},
        {"Layout_1", "Bad kind\t7x7"},
        {"Layout_2", "\t2x2"},
        {"TourCount", "x"},
    };
    const LayoutBook book = LayoutBook::load(memory.store());
    ASSERT_EQ(book.layouts().size(), 1u);
    EXPECT_EQ(book.layouts()[0].tiles[0], parseAmbroUrl("ambro://admin@h:1/live/camera/1").url);
    EXPECT_FALSE(book.layouts()[0].tiles[1]);
    EXPECT_TRUE(book.tours().empty());
}

TEST(LayoutBook, ToursDwellAtLeastTheShortestTime) {
    LayoutBook book;
    book.putTour({"Fast", 0, {{std::nullopt, "A"}}});
    EXPECT_EQ(book.tour("Fast")->dwellSeconds, Tour::kShortestDwell);
}

}  // namespace
}  // namespace ambro::workbench
