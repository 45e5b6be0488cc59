/*
 * Describes each wall layout as tiles placed on an n x n grid of cells, and derives the tile
 * count, the pixel rectangles and the arrow-key neighbours from that one list, so their order and
 * positions agree. Names map both ways through layoutName, with layoutNamed scanning kWallLayouts
 * for a match.
 */
#include "workbench/model/WallLayout.h"

#include <cstdlib>
#include <limits>

namespace ambro::workbench {

namespace {

// A tile in the cells of an n x n grid.
struct GridTile {
    int column;
    int row;
    int span;
};

int gridSize(WallLayout layout) {
    switch (layout) {
        case WallLayout::One: return 1;
        case WallLayout::OnePlusFive: return 3;
        case WallLayout::TwoByTwo: return 2;
        case WallLayout::ThreeByThree: return 3;
        case WallLayout::FourByFour: return 4;
    }
    return 1;
}

std::vector<GridTile> gridTiles(WallLayout layout) {
    if (layout == WallLayout::OnePlusFive) {
        // 1+5 sits on a 3 x 3 grid: the large tile covers 2 x 2 cells at top left, two small tiles
        // go down the right column and three run along the bottom row.
        return {{0, 0, 2}, {2, 0, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}};
    }
    const int n = gridSize(layout);
    std::vector<GridTile> tiles;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) tiles.push_back({column, row, 1});
    }
    return tiles;
}

}  // namespace

int tileCount(WallLayout layout) { return static_cast<int>(gridTiles(layout).size()); }

std::string_view layoutName(WallLayout layout) {
    switch (layout) {
        case WallLayout::One: return "1";
        case WallLayout::OnePlusFive: return "1+5";
        case WallLayout::TwoByTwo: return "2x2";
        case WallLayout::ThreeByThree: return "3x3";
        case WallLayout::FourByFour: return "4x4";
    }
    return "1";
}

std::optional<WallLayout> layoutNamed(std::string_view name) {
    for (WallLayout layout : kWallLayouts) {
        if (layoutName(layout) == name) return layout;
    }
    return std::nullopt;
}

std::vector<TileRect> tileRects(WallLayout layout, int width, int height) {
    const int n = gridSize(layout);
    // Each edge is computed from the whole size rather than as cell times a fixed cell size, so
    // rounding leaves no gap: with width 100 and n 3, edges fall at 0, 33, 66 and 100, and the
    // tiles are 33, 33 and 34 wide.
    const auto edgeX = [&](int cell) { return cell * width / n; };
    const auto edgeY = [&](int cell) { return cell * height / n; };
    std::vector<TileRect> rects;
    for (const GridTile& tile : gridTiles(layout)) {
        const int x = edgeX(tile.column);
        const int y = edgeY(tile.row);
        rects.push_back({x, y, edgeX(tile.column + tile.span) - x, edgeY(tile.row + tile.span) - y});
    }
    return rects;
}

int neighbour(WallLayout layout, int tile, Direction direction) {
    const auto tiles = gridTiles(layout);
    // A tile number out of range gives tile 0.
    if (tile < 0 || tile >= static_cast<int>(tiles.size())) return 0;
    // Centres and spans in half cells, so that every centre is a whole number.
    const GridTile& from = tiles[static_cast<std::size_t>(tile)];
    const bool horizontal = direction == Direction::Left || direction == Direction::Right;
    const int sign = (direction == Direction::Right || direction == Direction::Down) ? 1 : -1;
    int best = tile;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const GridTile& to = tiles[i];
        const int along = horizontal ? (2 * to.column + to.span) - (2 * from.column + from.span)
                                     : (2 * to.row + to.span) - (2 * from.row + from.span);
        const int acrossStart = horizontal ? to.row : to.column;
        const int fromStart = horizontal ? from.row : from.column;
        const bool overlaps = acrossStart < fromStart + from.span && fromStart < acrossStart + to.span;
        // Only tiles ahead in the direction that share at least one row (or column) across it are
        // candidates.
        if (along * sign <= 0 || !overlaps) continue;
        // The distance along is weighted eight times, and the offset across is at most 3, so the
        // nearest tile ahead always wins and the offset only breaks ties; on equal distance the
        // earlier tile stays, and with no candidate `tile` itself is returned.
        const int distance = std::abs(along) * 8 + std::abs(acrossStart - fromStart);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace ambro::workbench
