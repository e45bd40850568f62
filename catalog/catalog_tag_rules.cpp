/*
 * Turns chip widths into wrapped rectangles and answers questions about that layout: which chip a
 * point hits, which chip Up or Down reaches, and how a chip is shaded or labelled for a selection.
 * The hit test and the vertical move read the rectangles the flow fills, so they need the same
 * array and count.
 */
#include "catalog/catalog_tag_rules.h"

#include <climits>
#include <cstdlib>

int catalog_tag_chip_flow(const int* widths, int count, int list_width, int margin, int gap, int chip_height,
                          ChipRect* chips)
{
    if (count <= 0)
        return 0;
    const int right_edge = list_width - margin;
    int most = list_width - 2 * margin;
    int x = margin, y = margin;
    for (int i = 0; i < count; ++i) {
        int width = widths[i];
        if (width > most)
            width = most;
        if (width < 1)
            width = 1;
        // The x > margin test keeps a chip at a line start from wrapping. Example: list_width 200
        // and margin 4 give right_edge 196 and most 192, so a clamped 192-wide chip sits alone on
        // its line without an empty line above it.
        if (x > margin && x + width > right_edge) {
            x = margin;
            y += chip_height + gap;
        }
        chips[i] = ChipRect{x, y, x + width, y + chip_height};
        x += width + gap;
    }
    return y + chip_height + margin;
}

int catalog_tag_list_hit_test(const ChipRect* chips, int count, int x, int y)
{
    for (int i = 0; i < count; ++i) {
        if (x >= chips[i].left && x < chips[i].right && y >= chips[i].top && y < chips[i].bottom)
            return i;
    }
    return -1;
}

int catalog_tag_chip_vertical(const ChipRect* chips, int count, int current, bool down)
{
    if (count <= 0)
        return -1;
    if (current < 0 || current >= count)
        return 0;
    const int top = chips[current].top;
    // The nearest line in the direction: the closest top beyond this one.
    int line = down ? INT_MAX : INT_MIN;
    for (int i = 0; i < count; ++i) {
        const int t = chips[i].top;
        if (down ? (t > top && t < line) : (t < top && t > line))
            line = t;
    }
    if (line == INT_MAX || line == INT_MIN)
        return current;
    // This is twice the centre. Comparing left plus right sums avoids halving, and long long keeps
    // the sum from overflowing int.
    const long long centre = static_cast<long long>(chips[current].left) + chips[current].right;
    int best = current;
    long long best_distance = LLONG_MAX;
    for (int i = 0; i < count; ++i) {
        if (chips[i].top != line)
            continue;
        const long long distance = std::llabs(static_cast<long long>(chips[i].left) + chips[i].right - centre);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

ChipShade catalog_tag_chip_shade(uint32_t carrying, uint32_t selected)
{
    if (carrying == 0 || selected == 0)
        return CHIP_NONE;
    // A carrying count at or above selected shows as all.
    return carrying >= selected ? CHIP_ALL : CHIP_SOME;
}

bool catalog_tag_chip_shows_counts(uint32_t carrying, uint32_t selected) { return selected > 1 && carrying > 0; }

int catalog_tag_current_list_height(int free_height, int standard, int threshold, int min_height)
{
    // Example: free_height 120 under threshold 146 gives 40, which min_height 60 raises to 60.
    int height = free_height < threshold ? free_height / 3 : standard;
    return height < min_height ? min_height : height;
}
