#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace ambro::workbench {

// The arrangements of the wall: one tile, one large tile with five small
// ones around it, and square grids of 2, 3 and 4.
enum class WallLayout { One, OnePlusFive, TwoByTwo, ThreeByThree, FourByFour };

inline constexpr std::array kWallLayouts = {WallLayout::One, WallLayout::OnePlusFive,
                                            WallLayout::TwoByTwo, WallLayout::ThreeByThree,
                                            WallLayout::FourByFour};

int tileCount(WallLayout layout);
// "1", "1+5", "2x2", "3x3", "4x4".
std::string_view layoutName(WallLayout layout);
std::optional<WallLayout> layoutNamed(std::string_view name);

struct TileRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    friend bool operator==(const TileRect&, const TileRect&) = default;
};

// The tiles of a layout over an area, in tile order (the large tile of 1+5
// first, then its neighbours left to right and top to bottom). Tiles meet
// without gaps and cover the whole area.
std::vector<TileRect> tileRects(WallLayout layout, int width, int height);

enum class Direction { Left, Right, Up, Down };

// The tile the selection moves to from `tile`: the nearest tile whose
// centre lies in that direction and whose span overlaps the current one
// across it; `tile` itself at the edge of the wall.
int neighbour(WallLayout layout, int tile, Direction direction);

}  // namespace ambro::workbench
