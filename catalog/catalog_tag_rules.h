// The tag editor's decisions that need no window: where the chips of a
// list go, which chip a point or an arrow key reaches, where the editor's
// controls sit. Lengths are in pixels; the caller converts layout units.
// No Win32.
//
//   ChipRect chips[3];
//   int height = catalog_tag_chip_flow(widths, 3, list_width, margin, gap, chip_height, chips);
//   int hit = catalog_tag_list_hit_test(chips, 3, x, y);
#pragma once
#include <cstdint>

struct ChipRect {
    int left, top, right, bottom;
};

// Lays out count chips of the given text-plus-padding widths: each is at
// most list_width - 2 margin wide and at least 1; they flow left to right
// from (margin, margin) and wrap to a new line (gap below) when the next
// chip would pass list_width - margin, a chip at a line start never
// wrapping. Returns the content height: the bottom of the last line plus
// margin, 0 for no chips.
int catalog_tag_chip_flow(const int* widths, int count, int list_width, int margin, int gap, int chip_height,
                          ChipRect* chips);

// Index of the first chip rectangle containing (x, y) (right and bottom
// excluded), or -1.
int catalog_tag_list_hit_test(const ChipRect* chips, int count, int x, int y);

// The chip Up (down false) or Down (down true) moves to from `current`: on
// the nearest line above or below, the chip whose left plus right edge sum
// is closest to the current chip's (the first of equals). current itself
// when there is no such line; -1 for an empty list; 0 when current is -1.
int catalog_tag_chip_vertical(const ChipRect* chips, int count, int current, bool down);

// How many selected files carry a tag, as the chip shows it.
enum ChipShade : int { CHIP_NONE = 0, CHIP_SOME = 1, CHIP_ALL = 2 };
ChipShade catalog_tag_chip_shade(uint32_t carrying, uint32_t selected);

// The chip text shows the counts ("name  (1/3)") when more than one file is
// selected and at least one carries the tag.
bool catalog_tag_chip_shows_counts(uint32_t carrying, uint32_t selected);

// The current list's height: 86 units, a third of the free height when
// that is under 146 units, never below min_height (all in pixels).
int catalog_tag_current_list_height(int free_height, int standard, int threshold, int min_height);
