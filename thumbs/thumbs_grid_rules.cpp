/*
 * Keeps the thumbnail grid's items and layout as plain integers. The model is a growable array of
 * items with borrowed texts and one stored selected bit each, plus focus and anchor indexes held
 * by the model. The view holds client size, column count, cell width, scroll offset and an
 * optional second-group start. Layout puts the first group's rows of 260 pixels at the top, then a
 * 40-pixel header line, then the second group starting again at column 0. Row positions, hit
 * testing, the top item, visible ranges and key steps all split items with
 * thumbs_grid_first_count.
 */
#include "thumbs/thumbs_grid_rules.h"

#include <cstdlib>
#include <cstring>

namespace {

// Clamps an index into [0, count - 1]. With count 0 it would return -1 for any index of 0 or more,
// so key_step checks count first.
int32_t clamp_index(int32_t index, int32_t count)
{
    if (index < 0)
        return 0;
    return index >= count ? count - 1 : index;
}

// A start equal to count, a header after the last item, counts as no second group, just like -1.
bool has_second_group(const ThumbGridView* view, int32_t count)
{
    return view->group_start >= 0 && view->group_start < count;
}

// Ceiling division: 5 items in 2 columns give (5 + 1) / 2 = 3 rows. Callers keep columns at 1 or
// more.
int32_t rows_of(int32_t items, int32_t columns)
{
    return items <= 0 ? 0 : (items + columns - 1) / columns;
}

// Top of the second group's first row in content pixels.
int32_t second_group_top(const ThumbGridView* view, int32_t count)
{
    // With 5 first-group items in 2 columns, 3 rows give 780. The header then spans 780..820 and
    // the second group's rows start at 820.
    return thumbs_grid_rows_height(thumbs_grid_first_count(view, count), view->columns) + THUMBS_GRID_HEADER_HEIGHT;
}

void set_selected(ThumbGridModel* model, int32_t index, bool selected)
{
    ThumbGridItem* item = &model->items[index];
    const bool was = (item->state & THUMBS_GRID_SELECTED) != 0;
    // Returning when the bit already matches keeps selected_count equal to the number of set bits,
    // so repeated selects or clears never drift it.
    if (was == selected)
        return;
    if (selected) {
        item->state |= THUMBS_GRID_SELECTED;
        ++model->selected_count;
    } else {
        item->state &= ~static_cast<uint32_t>(THUMBS_GRID_SELECTED);
        --model->selected_count;
    }
}

}  // namespace

void thumbs_grid_model_init(ThumbGridModel* model)
{
    std::memset(model, 0, sizeof *model);
    // Zero is a valid index, so "none" must be -1 after the memset.
    model->focus = -1;
    model->anchor = -1;
}

void thumbs_grid_view_init(ThumbGridView* view)
{
    std::memset(view, 0, sizeof *view);
    // Columns and cell width start at 1 so the % and / in layout never divide by zero before
    // set_size. With width and height 0, hit_test returns -1 everywhere.
    view->columns = 1;
    view->cell_width = 1;
    view->row_height = THUMBS_GRID_ROW_HEIGHT;
    view->group_start = -1;
}

void thumbs_grid_model_free(ThumbGridModel* model)
{
    if (!model)
        return;
    std::free(model->items);
    // Re-initialising after the free leaves the model usable as an empty one with capacity 0.
    thumbs_grid_model_init(model);
}

bool thumbs_grid_reserve(ThumbGridModel* model, int32_t count)
{
    if (count < 0 || count > THUMBS_GRID_MAX_ITEMS)
        return false;
    if (count <= model->capacity)
        return true;
    // Growth starts at 128 and doubles: capacity 0 and count 300 give 128, 256, then 512. int64
    // keeps the doubling from overflowing, and the cap of 1,000,000 is still at least count
    // because count was checked above.
    int64_t capacity = model->capacity > 0 ? model->capacity : THUMBS_GRID_FIRST_CAPACITY;
    while (capacity < count)
        capacity *= 2;
    if (capacity > THUMBS_GRID_MAX_ITEMS)
        capacity = THUMBS_GRID_MAX_ITEMS;
    // realloc leaves the old block in place on failure, so the model is unchanged when false is
    // returned.
    void* grown = std::realloc(model->items, static_cast<size_t>(capacity) * sizeof(ThumbGridItem));
    if (!grown)
        return false;
    model->items = static_cast<ThumbGridItem*>(grown);
    model->capacity = static_cast<int32_t>(capacity);
    return true;
}

int32_t thumbs_grid_insert(ThumbGridModel* model, ThumbGridView* view, int32_t index, const wchar_t* text,
                           uint64_t parameter, int32_t image, uint32_t state, uint32_t mask)
{
    // index == count appends. Room for one more item is reserved before anything moves.
    if (index < 0 || index > model->count || !thumbs_grid_reserve(model, model->count + 1))
        return -1;
    // memmove because source and destination overlap. On an append the byte count is 0.
    std::memmove(&model->items[index + 1], &model->items[index],
                 static_cast<size_t>(model->count - index) * sizeof(ThumbGridItem));
    ThumbGridItem* item = &model->items[index];
    item->text = text;
    item->parameter = parameter;
    item->image = image;
    // The slot still holds a copy of the item that moved up, possibly with its selected bit.
    // Clearing it lets set_selected see a change and count the new selection.
    item->state = 0;
    ++model->count;
    // Indexes at or after the insert point follow their item: focus 3 with an insert at 3 becomes
    // 4. The same rule for group_start puts an item inserted at the group start into the first
    // group.
    if (model->focus >= index)
        ++model->focus;
    if (model->anchor >= index)
        ++model->anchor;
    if (view && view->group_start >= index)
        ++view->group_start;
    const uint32_t set = state & mask;
    if (set & THUMBS_GRID_SELECTED)
        set_selected(model, index, true);
    // A requested focus overrides the shifted focus above.
    if (set & THUMBS_GRID_FOCUSED)
        model->focus = index;
    return index;
}

bool thumbs_grid_set_state(ThumbGridModel* model, int32_t index, uint32_t state, uint32_t mask)
{
    if (index < -1 || index >= model->count)
        return false;
    // Index -1 applies the selection to every item.
    if (mask & THUMBS_GRID_SELECTED) {
        const bool on = (state & THUMBS_GRID_SELECTED) != 0;
        if (index < 0) {
            for (int32_t i = 0; i < model->count; ++i)
                set_selected(model, i, on);
        } else {
            set_selected(model, index, on);
        }
    }
    // The focus is one model index, not a per-item bit. Clearing FOCUSED on some other item
    // therefore leaves the focus where it is.
    if (mask & THUMBS_GRID_FOCUSED) {
        if (state & THUMBS_GRID_FOCUSED)
            model->focus = model->count == 0 ? -1 : (index < 0 ? 0 : index);
        else if (index < 0 || index == model->focus)
            model->focus = -1;
    }
    return true;
}

uint32_t thumbs_grid_get_state(const ThumbGridModel* model, int32_t index, uint32_t mask)
{
    if (index < 0 || index >= model->count)
        return 0;
    // Items store only SELECTED; FOCUSED is derived from model->focus, so the two always agree.
    uint32_t state = model->items[index].state & THUMBS_GRID_SELECTED;
    if (index == model->focus)
        state |= THUMBS_GRID_FOCUSED;
    return state & mask;
}

int32_t thumbs_grid_next_item(const ThumbGridModel* model, int32_t start, uint32_t flags)
{
    if (start < -1)
        start = -1;
    const uint32_t wanted = flags & (THUMBS_GRID_FOCUSED | THUMBS_GRID_SELECTED);
    // Only the focus item can qualify here. With focus 5 and start 5 the result is -1, because the
    // focus must lie after start.
    if (wanted & THUMBS_GRID_FOCUSED) {
        const int32_t focus = model->focus;
        if (focus > start && focus < model->count && (thumbs_grid_get_state(model, focus, wanted) == wanted))
            return focus;
        return -1;
    }
    // With neither bit requested, wanted is 0 and the first item after start matches.
    for (int32_t i = start + 1; i < model->count; ++i) {
        if ((model->items[i].state & wanted) == wanted)
            return i;
    }
    return -1;
}

void thumbs_grid_delete_all(ThumbGridModel* model, ThumbGridView* view)
{
    // The array and capacity are kept, so later inserts reuse the memory. Item texts are borrowed
    // and not released.
    model->count = 0;
    model->selected_count = 0;
    model->focus = -1;
    model->anchor = -1;
    if (view) {
        view->group_start = -1;
        view->scroll = 0;
    }
}

void thumbs_grid_deselect_all(ThumbGridModel* model)
{
    // The loop stops as soon as selected_count reaches 0.
    for (int32_t i = 0; i < model->count && model->selected_count > 0; ++i)
        set_selected(model, i, false);
}

void thumbs_grid_select_range(ThumbGridModel* model, int32_t index, bool toggle, bool range)
{
    if (index < 0 || index >= model->count)
        return;
    if (range) {
        int32_t from = index;
        if (model->anchor >= 0 && model->anchor < model->count)
            from = model->anchor;
        else if (model->focus >= 0 && model->focus < model->count)
            from = model->focus;
        if (!toggle)
            thumbs_grid_deselect_all(model);
        const int32_t lo = from < index ? from : index, hi = from < index ? index : from;
        for (int32_t i = lo; i <= hi; ++i)
            set_selected(model, i, true);
    } else {
        if (toggle) {
            set_selected(model, index, (model->items[index].state & THUMBS_GRID_SELECTED) == 0);
        } else {
            thumbs_grid_deselect_all(model);
            set_selected(model, index, true);
        }
        model->anchor = index;
    }
    model->focus = index;
}

int32_t thumbs_grid_first_count(const ThumbGridView* view, int32_t count)
{
    return has_second_group(view, count) ? view->group_start : count;
}

int32_t thumbs_grid_rows_height(int32_t items, int32_t columns)
{
    // Fewer than one column counts as one.
    return rows_of(items, columns < 1 ? 1 : columns) * THUMBS_GRID_ROW_HEIGHT;
}

int32_t thumbs_grid_item_row_y(const ThumbGridView* view, int32_t count, int32_t index, int32_t* column)
{
    const int32_t columns = view->columns;
    const int32_t first = thumbs_grid_first_count(view, count);
    int32_t y = 0, k = index;
    // Items from the first-group count on are placed from the second group's top. With 4 columns
    // and group_start 6, item 9 has k 3 and column 3. Its y is 2 × 260 + 40 = 560.
    if (index >= first) {
        k = index - first;
        y = second_group_top(view, count);
    }
    if (column)
        *column = k % columns;
    return y + THUMBS_GRID_ROW_HEIGHT * (k / columns);
}

int32_t thumbs_grid_content_height(const ThumbGridView* view, int32_t count)
{
    if (!has_second_group(view, count))
        return thumbs_grid_rows_height(count, view->columns);
    // The second group's rows are measured from its own top, below the header.
    return second_group_top(view, count) + thumbs_grid_rows_height(count - view->group_start, view->columns);
}

void thumbs_grid_item_rect(const ThumbGridView* view, int32_t count, int32_t index, ThumbGridRect* cell,
                           ThumbGridRect* box)
{
    int32_t column = 0;
    // Scroll is subtracted, so rows off screen get y values below 0 or past the height.
    const int32_t y = thumbs_grid_item_row_y(view, count, index, &column) - view->scroll;
    const int32_t x = view->cell_width * column;
    ThumbGridRect c = {x, y, x + view->cell_width, y + THUMBS_GRID_ROW_HEIGHT};
    if (cell)
        *cell = c;
    if (box) {
        // The box is centred in the cell; with cell_width 220 its left edge is x + 10.
        const int32_t left = x + (view->cell_width - THUMBS_GRID_BOX) / 2;
        *box = {left, y + THUMBS_GRID_BOX_TOP, left + THUMBS_GRID_BOX, y + THUMBS_GRID_BOX_TOP + THUMBS_GRID_BOX};
    }
}

int32_t thumbs_grid_hit_test(const ThumbGridView* view, int32_t count, int32_t x, int32_t y)
{
    // Until set_size gives the view a size, every point is outside.
    if (x < 0 || y < 0 || x >= view->width || y >= view->height)
        return -1;
    const int32_t column = x / view->cell_width;
    // cell_width rounds down, leaving a sliver at the right. At width 659 there are 2 columns with
    // cell_width 329, and x 658 gives column 2, which is rejected.
    if (column >= view->columns)
        return -1;
    // int64 keeps y + scroll from overflowing.
    const int64_t content_y = static_cast<int64_t>(y) + view->scroll;
    const int32_t first = thumbs_grid_first_count(view, count);
    if (has_second_group(view, count)) {
        const int32_t top = second_group_top(view, count);
        // The header band [top - 40, top) holds no item.
        if (content_y >= top - THUMBS_GRID_HEADER_HEIGHT && content_y < top)
            return -1;
        if (content_y >= top) {
            const int64_t index = first + static_cast<int64_t>(view->columns) *
                                              ((content_y - top) / THUMBS_GRID_ROW_HEIGHT) + column;
            return index < count ? static_cast<int32_t>(index) : -1;
        }
    }
    const int64_t index = static_cast<int64_t>(view->columns) * (content_y / THUMBS_GRID_ROW_HEIGHT) + column;
    // index < first rejects points right of the first group's short last row and, without a second
    // group, points below the last row.
    return index < first ? static_cast<int32_t>(index) : -1;
}

int32_t thumbs_grid_top_index(const ThumbGridView* view, int32_t count)
{
    if (count <= 0)
        return 0;
    int64_t index;
    // This is computed even without a second group but is only used when there is one.
    const int32_t header = second_group_top(view, count) - THUMBS_GRID_HEADER_HEIGHT;
    if (has_second_group(view, count) && view->scroll >= header) {
        // While the scroll is inside the header, below is negative and is treated as 0. Header at
        // 780 and scroll 800 give -20, so group_start is the top item.
        const int32_t below = view->scroll - header - THUMBS_GRID_HEADER_HEIGHT;
        index = view->group_start +
                static_cast<int64_t>(view->columns) * ((below > 0 ? below : 0) / THUMBS_GRID_ROW_HEIGHT);
    } else {
        // Scroll 300 with 4 columns is row 1, so item 4.
        index = static_cast<int64_t>(view->columns) * (view->scroll / THUMBS_GRID_ROW_HEIGHT);
    }
    return index >= count ? count - 1 : static_cast<int32_t>(index);
}

void thumbs_grid_set_scroll(ThumbGridView* view, int32_t count, int32_t offset)
{
    // Content shorter than the view gives a negative most, which becomes 0.
    int32_t most = thumbs_grid_content_height(view, count) - view->height;
    if (most < 0)
        most = 0;
    view->scroll = offset < 0 ? 0 : (offset > most ? most : offset);
}

void thumbs_grid_set_size(ThumbGridView* view, int32_t count, int32_t width, int32_t height)
{
    // The top item is read before columns change, because top_index depends on the old column
    // count.
    const int32_t top = thumbs_grid_top_index(view, count);
    const int32_t old_columns = view->columns;
    view->width = width > 0 ? width : 0;
    view->height = height > 0 ? height : 0;
    view->columns = view->width / THUMBS_GRID_CELL_WIDTH;
    if (view->columns < 1)
        view->columns = 1;
    view->cell_width = view->width / view->columns;
    if (view->cell_width < 1)
        view->cell_width = 1;
    view->row_height = THUMBS_GRID_ROW_HEIGHT;
    int32_t offset = view->scroll;
    // Without a column change, the old offset is only re-clamped to the new height.
    if (view->columns != old_columns && count > 0)
        offset = thumbs_grid_item_row_y(view, count, top, nullptr);
    thumbs_grid_set_scroll(view, count, offset);
}

bool thumbs_grid_visible_range(const ThumbGridView* view, int32_t count, int32_t group, int32_t* first,
                               int32_t* last)
{
    if (view->height <= 0 || count <= 0)
        return false;
    const int32_t columns = view->columns;
    // Group 0 spans y 0 up to the first-group count; group 1 starts at its own top.
    int32_t base = 0, begin = 0, end = thumbs_grid_first_count(view, count);
    if (group != 0) {
        if (!has_second_group(view, count))
            return false;
        base = second_group_top(view, count);
        begin = view->group_start;
        end = count;
    }
    // from_y is relative to the group's top. It is negative when the group begins below the view's
    // top.
    const int64_t from_y = static_cast<int64_t>(view->scroll) - base;
    const int64_t to_y = from_y + view->height - 1;
    // to_y < 0 means the group starts below the view. begin >= end happens when the first group is
    // empty (group_start 0).
    if (to_y < 0 || begin >= end)
        return false;
    const int64_t row0 = (from_y > 0 ? from_y : 0) / THUMBS_GRID_ROW_HEIGHT;
    const int64_t row1 = to_y / THUMBS_GRID_ROW_HEIGHT;
    // Scroll 300, height 600, group 0, 4 columns: y 300..899 covers rows 1..3, so items 4..15,
    // capped at the group's last item.
    const int64_t a = begin + row0 * columns;
    int64_t b = begin + (row1 + 1) * columns - 1;
    if (b >= end)
        b = end - 1;
    // a > b when the view lies past the group's last row.
    if (a > b)
        return false;
    *first = static_cast<int32_t>(a);
    *last = static_cast<int32_t>(b);
    return true;
}

bool thumbs_grid_ensure_visible(ThumbGridView* view, int32_t count, int32_t index)
{
    if (index < 0 || index >= count)
        return false;
    const int32_t before = view->scroll;
    const int32_t y = thumbs_grid_item_row_y(view, count, index, nullptr);
    int32_t offset = before;
    // A row partly above is aligned to the top and one partly below to the bottom. set_scroll's
    // clamp may stop short near the content's end.
    if (y < before)
        offset = y;
    else if (y + THUMBS_GRID_ROW_HEIGHT > before + view->height)
        offset = y + THUMBS_GRID_ROW_HEIGHT - view->height;
    thumbs_grid_set_scroll(view, count, offset);
    return view->scroll != before;
}

int32_t thumbs_grid_page_rows(const ThumbGridView* view)
{
    const int32_t rows = view->height / THUMBS_GRID_ROW_HEIGHT;
    // At least one row, so page keys move even when the view is shorter than a row.
    return rows < 1 ? 1 : rows;
}

int32_t thumbs_grid_count_per_page(const ThumbGridView* view)
{
    // This is 0 when the height is under 260; unlike page_rows it has no minimum.
    return view->columns * (view->height / THUMBS_GRID_ROW_HEIGHT);
}

int32_t thumbs_grid_key_step(const ThumbGridView* view, int32_t count, int32_t from, ThumbGridKey key)
{
    if (count <= 0)
        return -1;
    // A start of -1 or below becomes 0, and one past the end becomes the last item.
    from = clamp_index(from, count);
    int32_t rows = 0;
    switch (key) {
    // Left and Right step by index, so they wrap across rows and between groups.
    case THUMBS_GRID_KEY_LEFT: return clamp_index(from - 1, count);
    case THUMBS_GRID_KEY_RIGHT: return clamp_index(from + 1, count);
    case THUMBS_GRID_KEY_HOME: return 0;
    case THUMBS_GRID_KEY_END: return count - 1;
    case THUMBS_GRID_KEY_UP: rows = -1; break;
    case THUMBS_GRID_KEY_DOWN: rows = 1; break;
    case THUMBS_GRID_KEY_PAGE_UP: rows = -thumbs_grid_page_rows(view); break;
    case THUMBS_GRID_KEY_PAGE_DOWN: rows = thumbs_grid_page_rows(view); break;
    }
    // Rows counted through both groups: the first group's rows, then the
    // second group's, each group starting at column 0.
    const int32_t columns = view->columns;
    const int32_t first = thumbs_grid_first_count(view, count);
    const int32_t first_rows = rows_of(first, columns);
    const int32_t all_rows = first_rows + rows_of(count - first, columns);
    const int32_t in_group = from < first ? from : from - first;
    const int32_t column = in_group % columns;
    // Rows are numbered through both groups.
    int64_t row = (from < first ? 0 : first_rows) + static_cast<int64_t>(in_group / columns) + rows;
    if (row < 0)
        row = 0;
    if (row > all_rows - 1)
        row = all_rows - 1;
    if (row < first_rows) {
        const int64_t index = row * columns + column;
        // 4 columns and 6 first-group items: Down from 3 reaches index 7, which is 6 or more, so
        // it stops at 5.
        return index >= first ? first - 1 : static_cast<int32_t>(index);
    }
    // A short last row in the second group is clamped to count - 1.
    return clamp_index(static_cast<int32_t>(first + (row - first_rows) * columns + column), count);
}

int32_t thumbs_grid_type_ahead(ThumbGridTypeAhead* state, const ThumbGridModel* model, wchar_t ch, uint32_t tick,
                               ThumbGridPrefixTest begins_with)
{
    // Unsigned subtraction stays correct across tick wrap-around.
    if (state->length > 0 && tick - state->last_tick > static_cast<uint32_t>(THUMBS_GRID_TYPE_AHEAD_PAUSE_MS))
        state->length = 0;
    // Restarting when full keeps text[length] and the terminator within the 63-element array.
    if (state->length >= THUMBS_GRID_TYPE_AHEAD_MAX)
        state->length = 0;
    state->text[state->length++] = ch;
    state->text[state->length] = 0;
    state->last_tick = tick;
    const int32_t count = model->count;
    if (count <= 0)
        return -1;
    const int32_t focus = model->focus >= 0 && model->focus < count ? model->focus : 0;
    // A single character starts after the focus, so typing one letter again cycles through
    // matches. A longer prefix starts at the focus, so the current item keeps matching as typing
    // goes on. Focus 9 of 10 with one character starts at 0.
    const int32_t start = (state->length == 1 ? focus + 1 : focus) % count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = (start + i) % count;
        const wchar_t* text = model->items[index].text;
        // A null text is tested as an empty string.
        if (begins_with(text ? text : L"", state->text, state->length))
            return index;
    }
    return -1;
}
