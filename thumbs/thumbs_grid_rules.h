// The thumbnail grid's model and geometry without Win32: the lightweight
// items with their selection and focus, the fixed 220 x 260 cells in as many
// columns as fit, the optional second group with its 40-pixel header line,
// scrolling, hit testing, key steps and type-ahead. The window
// (thumbs/thumbs_grid.h) only translates messages into these calls.
//
//   ThumbGridModel model = {};  ThumbGridView view = {};  thumbs_grid_view_init(&view);
//   thumbs_grid_insert(&model, &view, 0, L"a.jpg", param, 0, THUMBS_GRID_SELECTED, THUMBS_GRID_SELECTED);
//   thumbs_grid_set_size(&view, model.count, 900, 600);
//   int32_t next = thumbs_grid_key_step(&view, model.count, model.focus, THUMBS_GRID_KEY_DOWN);
//   thumbs_grid_model_free(&model);
#pragma once

#include <cstdint>

enum : int32_t {
    THUMBS_GRID_CELL_WIDTH = 220,
    THUMBS_GRID_ROW_HEIGHT = 260,
    THUMBS_GRID_HEADER_HEIGHT = 40,
    THUMBS_GRID_BOX = 200,  // the picture box inside a cell
    THUMBS_GRID_BOX_TOP = 4,
    THUMBS_GRID_LINE_STEP = 40,  // one scroll line, one wheel line
    THUMBS_GRID_FIRST_CAPACITY = 128,
    THUMBS_GRID_MAX_ITEMS = 1000000,
    THUMBS_GRID_TYPE_AHEAD_MAX = 62,
    THUMBS_GRID_TYPE_AHEAD_PAUSE_MS = 1000,
};

// Item state bits, the list view's values (LVIS_FOCUSED, LVIS_SELECTED and
// LVNI_FOCUSED, LVNI_SELECTED alike).
enum : uint32_t { THUMBS_GRID_FOCUSED = 1, THUMBS_GRID_SELECTED = 2 };

struct ThumbGridItem {
    const wchar_t* text;  // borrowed from the caller, never copied or freed
    uint64_t parameter;
    int32_t image;        // index into the attached image list
    uint32_t state;       // THUMBS_GRID_SELECTED or 0
};

struct ThumbGridModel {
    ThumbGridItem* items;
    int32_t count;
    int32_t capacity;
    int32_t selected_count;
    int32_t focus;   // -1 none
    int32_t anchor;  // -1 none; where a Shift range starts
};

struct ThumbGridView {
    int32_t width, height;  // client size, at least 0
    int32_t columns;        // max(1, width / 220)
    int32_t cell_width;     // max(1, width / columns)
    int32_t row_height;     // 260
    int32_t scroll;         // pixels from the top of the content
    int32_t group_start;    // -1: no second group
    const wchar_t* group_text;  // borrowed
};

struct ThumbGridRect {
    int32_t left, top, right, bottom;
};

// --- model ------------------------------------------------------------

// A model with no items, no focus and no anchor. The view starts with one
// column of width 1, no scroll and no second group.
void thumbs_grid_model_init(ThumbGridModel* model);
void thumbs_grid_view_init(ThumbGridView* view);
// Frees the item array (texts are borrowed); the model becomes empty.
void thumbs_grid_model_free(ThumbGridModel* model);

// Capacity for `count` items: from 128, doubling. False above 1,000,000 or
// when memory runs out (the model is unchanged then).
bool thumbs_grid_reserve(ThumbGridModel* model, int32_t count);

// Inserts at `index` (0..count) and returns it, or -1 for another index or
// when the capacity cannot grow. Later items, the focus, the anchor and a
// second-group start at or after the index move up by one. The item is
// selected when state and mask both hold SELECTED, focused when both hold
// FOCUSED.
int32_t thumbs_grid_insert(ThumbGridModel* model, ThumbGridView* view, int32_t index, const wchar_t* text,
                           uint64_t parameter, int32_t image, uint32_t state, uint32_t mask);

// LVM_SETITEMSTATE: index, or -1 for every item. SELECTED in the mask sets
// or clears the selection; FOCUSED in the mask sets the focus to the index
// (item 0 for -1, none without items) or clears it when the index is -1 or
// the focused item. False for an index outside the items.
bool thumbs_grid_set_state(ThumbGridModel* model, int32_t index, uint32_t state, uint32_t mask);
// SELECTED when selected, FOCUSED when focused, ANDed with the mask; 0
// outside the items.
uint32_t thumbs_grid_get_state(const ThumbGridModel* model, int32_t index, uint32_t mask);
// LVM_GETNEXTITEM from start + 1 (start >= -1): with FOCUSED the focus
// when it lies after start (and is selected when SELECTED is asked too),
// else the first item holding every requested bit; -1 when none.
int32_t thumbs_grid_next_item(const ThumbGridModel* model, int32_t start, uint32_t flags);
// No items, no second group, scroll 0, no focus, anchor or selection.
void thumbs_grid_delete_all(ThumbGridModel* model, ThumbGridView* view);

void thumbs_grid_deselect_all(ThumbGridModel* model);
// A click or key on `index`. range (Shift): from the anchor (else the
// focus, else the index) to the index; without toggle everything else is
// deselected first; the anchor stays. Single: toggle flips the item, else
// only the item is selected, and the anchor becomes the item. The focus
// becomes the index in every case. Nothing for an index outside the items.
void thumbs_grid_select_range(ThumbGridModel* model, int32_t index, bool toggle, bool range);

// --- geometry ---------------------------------------------------------

// Items of the first group: the second-group start when there is one
// (0 <= start < count), else all.
int32_t thumbs_grid_first_count(const ThumbGridView* view, int32_t count);
// ceil(items / columns) rows of 260.
int32_t thumbs_grid_rows_height(int32_t items, int32_t columns);
// Top of the item's row in content pixels, and its column.
int32_t thumbs_grid_item_row_y(const ThumbGridView* view, int32_t count, int32_t index, int32_t* column);
int32_t thumbs_grid_content_height(const ThumbGridView* view, int32_t count);
// Cell and picture box of an item in client pixels (scroll applied); box may be null.
void thumbs_grid_item_rect(const ThumbGridView* view, int32_t count, int32_t index, ThumbGridRect* cell,
                           ThumbGridRect* box);
// The item under a client point, or -1 (outside, beyond the columns, on
// the header or past the group's last item).
int32_t thumbs_grid_hit_test(const ThumbGridView* view, int32_t count, int32_t x, int32_t y);
// The first item of the topmost row in view (at most count - 1; 0 without items).
int32_t thumbs_grid_top_index(const ThumbGridView* view, int32_t count);
// Sets the offset, clamped to [0, max(0, content - height)].
void thumbs_grid_set_scroll(ThumbGridView* view, int32_t count, int32_t offset);
// New client size. When the column count changes the top item stays on
// top; the offset is clamped either way.
void thumbs_grid_set_size(ThumbGridView* view, int32_t count, int32_t width, int32_t height);
// Items of group 0 (first) or 1 (second) whose rows meet the view, as
// [*first, *last]; false when none.
bool thumbs_grid_visible_range(const ThumbGridView* view, int32_t count, int32_t group, int32_t* first,
                               int32_t* last);
// Scrolls so that the item's row is in view: a row above becomes the top,
// a row below ends at the view's bottom. False when nothing changed.
bool thumbs_grid_ensure_visible(ThumbGridView* view, int32_t count, int32_t index);
// Rows of one page: max(1, height / 260).
int32_t thumbs_grid_page_rows(const ThumbGridView* view);
// LVM_GETCOUNTPERPAGE: columns x whole rows in the view.
int32_t thumbs_grid_count_per_page(const ThumbGridView* view);

enum ThumbGridKey {
    THUMBS_GRID_KEY_LEFT,
    THUMBS_GRID_KEY_RIGHT,
    THUMBS_GRID_KEY_UP,
    THUMBS_GRID_KEY_DOWN,
    THUMBS_GRID_KEY_PAGE_UP,
    THUMBS_GRID_KEY_PAGE_DOWN,
    THUMBS_GRID_KEY_HOME,
    THUMBS_GRID_KEY_END,
};
// The item a navigation key moves to from `from` (-1: from item 0). Row
// steps keep the column and cross between the groups: within the first
// group a step never reaches the second group's start (it stops at the first
// group's last item), a step below the first group's last row lands in the
// second group's rows, a step above row 0 stays in row 0. Clamped to the
// items; -1 without items.
int32_t thumbs_grid_key_step(const ThumbGridView* view, int32_t count, int32_t from, ThumbGridKey key);

// --- type-ahead -------------------------------------------------------

struct ThumbGridTypeAhead {
    wchar_t text[THUMBS_GRID_TYPE_AHEAD_MAX + 1];
    int32_t length;
    uint32_t last_tick;
};
// 1 when text begins with prefix[0..length) ignoring case (the window
// passes CompareStringOrdinal).
typedef int (*ThumbGridPrefixTest)(const wchar_t* text, const wchar_t* prefix, int32_t length);
// One typed character at `tick` (ms): a pause over 1000 ms empties the
// buffer, a full buffer starts over; the search starts after the focus for
// a single character, at the focus otherwise (no focus counts as item 0)
// and wraps. The first item whose text begins with the
// buffer, or -1.
int32_t thumbs_grid_type_ahead(ThumbGridTypeAhead* state, const ThumbGridModel* model, wchar_t ch, uint32_t tick,
                               ThumbGridPrefixTest begins_with);
