/*
 * Tests the wall layouts: the names and tile counts of each layout, the tile rectangles that
 * tileRects computes for a given area, and how neighbour moves the selection between tiles with
 * arrow directions. The rectangle tests check geometry only through the returned TileRect values.
 */
#include <gtest/gtest.h>

#include "workbench/model/WallLayout.h"

namespace ambro::workbench {
namespace {

TEST(WallLayout, NamesAndCountsRoundTrip) {
    // Each layout's name must map back to the same layout, and its tile count must match.
    const struct { WallLayout layout; const char* name; int tiles; } table[] = {
        {WallLayout::One, "1", 1},           {WallLayout::OnePlusFive, "1+5", 6},
        {WallLayout::TwoByTwo, "2x2", 4},    {WallLayout::ThreeByThree, "3x3", 9},
        {WallLayout::FourByFour, "4x4", 16},
    };
    for (const auto& row : table) {
        EXPECT_EQ(layoutName(row.layout), row.name);
        EXPECT_EQ(layoutNamed(row.name), row.layout);
        EXPECT_EQ(tileCount(row.layout), row.tiles);
    }
    // An unknown name yields an empty result rather than a layout.
    EXPECT_FALSE(layoutNamed("5x5"));
}

TEST(WallLayout, TilesCoverTheAreaWithoutOverlap) {
    for (WallLayout layout : kWallLayouts) {
        // A width of 1001 and a height of 707 divide evenly by none of 2, 3 or 4, so the remainder
        // pixels must go to some tiles. If they did not, the summed area would fall short of width
        // times height.
        const int width = 1001;
        const int height = 707;
        long long area = 0;
        const auto rects = tileRects(layout, width, height);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            area += static_cast<long long>(rects[i].width) * rects[i].height;
            EXPECT_GE(rects[i].x, 0);
            EXPECT_LE(rects[i].right(), width);
            EXPECT_LE(rects[i].bottom(), height);
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                // Two rectangles are apart when one lies wholly left of, right of, above or below
                // the other. No overlap together with equal total area means the tiles cover the
                // area exactly.
                const bool apart = rects[i].right() <= rects[j].x || rects[j].right() <= rects[i].x ||
                                   rects[i].bottom() <= rects[j].y || rects[j].bottom() <= rects[i].y;
                EXPECT_TRUE(apart) << layoutName(layout) << " tiles " << i << " and " << j;
            }
        }
        EXPECT_EQ(area, static_cast<long long>(width) * height) << layoutName(layout);
    }
}

TEST(WallLayout, OnePlusFiveHasItsLargeTileFirst) {
    // A 300 by 300 area gives 100-pixel cells. The large tile takes the two-by-two cells at the
    // top left, tiles 1 and 2 fill the right column, and tiles 3 to 5 run left to right along the
    // bottom row.
    const auto rects = tileRects(WallLayout::OnePlusFive, 300, 300);
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[0], (TileRect{0, 0, 200, 200}));
    EXPECT_EQ(rects[1], (TileRect{200, 0, 100, 100}));
    EXPECT_EQ(rects[2], (TileRect{200, 100, 100, 100}));
    EXPECT_EQ(rects[3], (TileRect{0, 200, 100, 100}));
    EXPECT_EQ(rects[5], (TileRect{200, 200, 100, 100}));
}

TEST(WallLayout, ArrowsMoveToTheNeighbourAndStopAtTheEdge) {
    // Moving off an edge returns the tile you started from, for example tile 0 Left on 2x2 and
    // tile 8 Down on 3x3. On 1+5 every small tile next to the large tile steps into tile 0, so
    // tile 4 Up gives 0 while tile 5 Up gives 2.
    const struct { WallLayout layout; int from; Direction direction; int to; } table[] = {
        {WallLayout::TwoByTwo, 0, Direction::Right, 1},
        {WallLayout::TwoByTwo, 0, Direction::Down, 2},
        {WallLayout::TwoByTwo, 3, Direction::Up, 1},
        {WallLayout::TwoByTwo, 0, Direction::Left, 0},
        {WallLayout::ThreeByThree, 4, Direction::Left, 3},
        {WallLayout::ThreeByThree, 4, Direction::Up, 1},
        {WallLayout::ThreeByThree, 8, Direction::Down, 8},
        {WallLayout::OnePlusFive, 0, Direction::Right, 1},
        {WallLayout::OnePlusFive, 0, Direction::Down, 3},
        {WallLayout::OnePlusFive, 2, Direction::Left, 0},
        {WallLayout::OnePlusFive, 4, Direction::Up, 0},
        {WallLayout::OnePlusFive, 5, Direction::Up, 2},
        {WallLayout::One, 0, Direction::Right, 0},
        {WallLayout::FourByFour, 15, Direction::Left, 14},
    };
    for (const auto& row : table) {
        EXPECT_EQ(neighbour(row.layout, row.from, row.direction), row.to)
            << layoutName(row.layout) << " from " << row.from;
    }
}

}  // namespace
}  // namespace ambro::workbench
