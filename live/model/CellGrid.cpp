/*
 * Grid geometry and navigation for an n x n cell grid. Rectangles come from integer division of
 * the area. Rotation uses fixed lookup tables in both directions. Arrow moves search an ordering
 * of cells, either a row scan or column order, for the next cell set in a mask. Taps map a point
 * to a screen position and, when the picture is turned, back to the upright cell. Unsupported
 * sizes give empty results or leave the input unchanged.
 */
#include "live/model/CellGrid.h"

#include <algorithm>

namespace ambro::live::cell_grid {

namespace {

// Position k holds the cell it shows: in 2 x 2 the top-left position shows cell 2, the upright
// bottom-left.
constexpr int kRotated2[] = {2, 0, 3, 1};
constexpr int kRotated3[] = {6, 3, 0, 7, 4, 1, 8, 5, 2};
constexpr int kRotated4[] = {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3};
constexpr int kScanCells = 16;

// Negative cells and cells above 31 count as unset, so the shift never exceeds the mask's width.
bool has(std::uint32_t mask, int cell) { return cell >= 0 && cell < 32 && ((mask >> cell) & 1u); }

// The next entry after `selected` in `order` whose bit is set, wrapping
// round; a selected cell outside the order starts before its first entry.
int nextInOrder(const std::vector<int>& order, int selected, std::uint32_t mask) {
    const auto found = std::find(order.begin(), order.end(), selected);
    // Starting at the last index makes the first step wrap to index 0, so kNone (-1) picks the
    // first set cell of the order.
    const std::size_t start =
        found == order.end() ? order.size() - 1 : static_cast<std::size_t>(found - order.begin());
    // At most one full lap; the last step comes back to the start, so a selected cell that is the
    // only set one stays selected.
    for (std::size_t step = 1; step <= order.size(); ++step) {
        const int cell = order[(start + step) % order.size()];
        if (has(mask, cell)) return cell;
    }
    // No bit set anywhere in the order: the selection comes back unchanged, kNone included.
    return selected;
}

std::vector<int> scanOrder() {
    // Cells 0 to 15 in ascending order, whatever the grid size.
    std::vector<int> order(kScanCells);
    for (int cell = 0; cell < kScanCells; ++cell) order[cell] = cell;
    return order;
}

}  // namespace

bool supported(int n) { return n >= 2 && n <= 4; }

PixelRect cellRect(const PixelRect& area, int n, int cell) {
    // Example: n = 3, cell 5 is row 1, column 2; in a 300 x 300 area at (0, 0) it is {200, 100,
    // 100, 100}.
    const int row = cell / n;
    const int column = cell % n;
    // Remainders of the division stay uncovered at the right and bottom edges.
    const int width = area.width / n;
    const int height = area.height / n;
    return {area.x + column * width, area.y + row * height, width, height};
}

std::vector<PixelRect> cellRects(const PixelRect& area, int n) {
    std::vector<PixelRect> rects;
    if (!supported(n)) return rects;
    for (int cell = 0; cell < n * n; ++cell) rects.push_back(cellRect(area, n, cell));
    return rects;
}

std::span<const int> rotatedTable(int n) {
    switch (n) {
        case 2: return kRotated2;
        case 3: return kRotated3;
        case 4: return kRotated4;
        default: return {};
    }
}

int rotatedCell(int n, int position) {
    const auto table = rotatedTable(n);
    // Positions outside the table map to themselves, as does every position for an unsupported n.
    return position >= 0 && position < static_cast<int>(table.size()) ? table[position] : position;
}

int rotatedPosition(int n, int cell) {
    const auto table = rotatedTable(n);
    const auto found = std::find(table.begin(), table.end(), cell);
    // Inverse lookup of rotatedCell: in 3 x 3, cell 0 is found at position 2, the top-right.
    return found == table.end() ? cell : static_cast<int>(found - table.begin());
}

int clampCell(int n, int cell) {
    const int last = n * n - 1;
    // Wraps rather than clamps: with n = 2, 4 gives 0 and -1 gives 3.
    if (cell > last) return 0;
    if (cell < 0) return last;
    return cell;
}

PixelRect highlightRect(const PixelRect& picture, int n, int selected, bool rotated) {
    if (!supported(n)) return {};
    const int cell = clampCell(n, selected);
    // The outline goes where the cell appears, so a turned picture uses the cell's turned
    // position.
    return cellRect(picture, n, rotated ? rotatedPosition(n, cell) : cell);
}

std::array<PixelRect, 4> borderStrips(const PixelRect& rect, int thickness) {
    return {PixelRect{rect.x, rect.y, rect.width, thickness},
            PixelRect{rect.x, rect.y + rect.height - thickness, rect.width, thickness},
            PixelRect{rect.x, rect.y, thickness, rect.height},
            PixelRect{rect.x + rect.width - thickness, rect.y, thickness, rect.height}};
}

std::optional<int> cellAt(const PixelRect& screen, int n, int x, int y, bool rotated) {
    if (!supported(n)) return std::nullopt;
    for (int position = 0; position < n * n; ++position) {
        if (cellRect(screen, n, position).contains(x, y)) {
            // The loop finds a screen position; when turned, it is mapped back to the upright cell
            // shown there.
            return rotated ? rotatedCell(n, position) : position;
        }
    }
    return std::nullopt;
}

int nextRight(int selected, std::uint32_t mask) {
    return nextInOrder(scanOrder(), selected, mask);
}

int nextLeft(int selected, std::uint32_t mask) {
    std::vector<int> order = scanOrder();
    std::reverse(order.begin(), order.end());
    return nextInOrder(order, selected, mask);
}

std::vector<int> columnOrder(int n) {
    std::vector<int> order;
    if (!supported(n)) return order;
    for (int column = 0; column < n; ++column) {
        // Column-major: for n = 3 this gives 0, 3, 6, 1, 4, 7, 2, 5, 8.
        for (int row = 0; row < n; ++row) order.push_back(row * n + column);
    }
    return order;
}

int nextDown(int n, int selected, std::uint32_t mask) {
    const auto order = columnOrder(n);
    // For an unsupported n the order is empty, and the selection is kept without calling
    // nextInOrder, whose modulo needs a non-empty order.
    return order.empty() ? selected : nextInOrder(order, selected, mask);
}

int nextUp(int n, int selected, std::uint32_t mask) {
    auto order = columnOrder(n);
    // The reversed order walks columns backwards, so Up from the top of a column lands at the
    // bottom of the previous column.
    std::reverse(order.begin(), order.end());
    return order.empty() ? selected : nextInOrder(order, selected, mask);
}

}  // namespace ambro::live::cell_grid
