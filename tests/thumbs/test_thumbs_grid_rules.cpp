// The grid's model and geometry: column and cell sizes, the two-group
// layout with its header, hit tests, key steps across the groups, inserts
// that shift focus, anchor and group start, list-view state semantics,
// click selection and type-ahead with an injected clock.
#include <gtest/gtest.h>

#include <cwctype>
#include <vector>

#include "thumbs/thumbs_grid_rules.h"

namespace {

struct Grid {
    ThumbGridModel model;
    ThumbGridView view;
    std::vector<const wchar_t*> texts;
    Grid(int32_t count, int32_t width, int32_t height, int32_t group_start, std::vector<const wchar_t*> names = {})
        : texts(std::move(names))
    {
        thumbs_grid_model_init(&model);
        thumbs_grid_view_init(&view);
        for (int32_t i = 0; i < count; ++i) {
            const wchar_t* text = i < static_cast<int32_t>(texts.size()) ? texts[i] : L"";
            EXPECT_EQ(thumbs_grid_insert(&model, &view, i, text, 1000u + i, i, 0, 0), i);
        }
        view.group_start = group_start;
        thumbs_grid_set_size(&view, model.count, width, height);
    }
    ~Grid() { thumbs_grid_model_free(&model); }
    std::vector<int32_t> selected() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < model.count; ++i)
            if (model.items[i].state & THUMBS_GRID_SELECTED)
                out.push_back(i);
        return out;
    }
};

int begins_nocase(const wchar_t* text, const wchar_t* prefix, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (!text[i] || std::towupper(text[i]) != std::towupper(prefix[i]))
            return 0;
    }
    return 1;
}

TEST(ThumbGridRules, ColumnsAndCellWidthFollowTheClientWidth)
{
    struct Row {
        int32_t width, columns, cell;
    } rows[] = {{0, 1, 1}, {219, 1, 219}, {220, 1, 220}, {439, 1, 439}, {440, 2, 220}, {1000, 4, 250}};
    for (const Row& r : rows) {
        Grid g(0, r.width, 500, -1);
        EXPECT_EQ(g.view.columns, r.columns) << r.width;
        EXPECT_EQ(g.view.cell_width, r.cell) << r.width;
    }
}

// 10 items in 4 columns (width 880): rows 0..3 and 4..6 form the first
// group, the header lies at 520..559, items 7..9 sit on the row at 560.
TEST(ThumbGridRules, TwoGroupLayoutPlacesHeaderAndSecondGroup)
{
    Grid g(10, 880, 2000, 7);
    EXPECT_EQ(thumbs_grid_first_count(&g.view, 10), 7);
    EXPECT_EQ(thumbs_grid_rows_height(7, 4), 520);
    EXPECT_EQ(thumbs_grid_content_height(&g.view, 10), 820);
    int32_t column = -1;
    EXPECT_EQ(thumbs_grid_item_row_y(&g.view, 10, 6, &column), 260);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(thumbs_grid_item_row_y(&g.view, 10, 8, &column), 560);
    EXPECT_EQ(column, 1);
    ThumbGridRect cell, box;
    thumbs_grid_item_rect(&g.view, 10, 9, &cell, &box);
    EXPECT_EQ(cell.left, 440);
    EXPECT_EQ(cell.top, 560);
    EXPECT_EQ(cell.right, 660);
    EXPECT_EQ(cell.bottom, 820);
    EXPECT_EQ(box.left, 450);
    EXPECT_EQ(box.top, 564);
    EXPECT_EQ(box.right - box.left, 200);

    struct Hit {
        int32_t x, y, index;
    } hits[] = {{0, 0, 0},      {879, 259, 3},  {0, 260, 4},    {659, 519, 6}, {660, 300, -1},  // past group 0
                {10, 520, -1},  {10, 559, -1},  {10, 560, 7},   {500, 600, 9}, {700, 600, -1},  // past the items
                {-1, 10, -1},   {880, 10, -1},  {10, 2000, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(thumbs_grid_hit_test(&g.view, 10, h.x, h.y), h.index) << h.x << "," << h.y;

    Grid none(10, 880, 2000, -1);
    EXPECT_EQ(thumbs_grid_content_height(&none.view, 10), 780);
    Grid at0(10, 880, 2000, 0);
    EXPECT_EQ(thumbs_grid_content_height(&at0.view, 10), 820);  // header on top, three rows
    EXPECT_EQ(thumbs_grid_hit_test(&at0.view, 10, 10, 20), -1);
    EXPECT_EQ(thumbs_grid_hit_test(&at0.view, 10, 10, 40), 0);
}

TEST(ThumbGridRules, KeyStepsKeepTheColumnAndCrossGroups)
{
    struct Row {
        int32_t group, from;
        ThumbGridKey key;
        int32_t to;
    } rows[] = {
        {7, 3, THUMBS_GRID_KEY_DOWN, 6},  // item 7 starts group 2: stop at group 1's last item
        {7, 4, THUMBS_GRID_KEY_DOWN, 7},  // below group 1's last row: into group 2's row
        {7, 8, THUMBS_GRID_KEY_UP, 5},
        {7, 2, THUMBS_GRID_KEY_UP, 2},    // above row 0 stays in row 0
        {7, 9, THUMBS_GRID_KEY_DOWN, 9},
        {7, 6, THUMBS_GRID_KEY_RIGHT, 7},
        {7, 7, THUMBS_GRID_KEY_LEFT, 6},
        {7, 0, THUMBS_GRID_KEY_END, 9},
        {7, 9, THUMBS_GRID_KEY_HOME, 0},
        {7, -1, THUMBS_GRID_KEY_DOWN, 4},  // no focus: from item 0
        {-1, 3, THUMBS_GRID_KEY_DOWN, 7},
        {-1, 4, THUMBS_GRID_KEY_DOWN, 8},
        {-1, 8, THUMBS_GRID_KEY_UP, 4},
        {-1, 7, THUMBS_GRID_KEY_DOWN, 9},  // last row shorter: clamped to the last item
        {-1, 9, THUMBS_GRID_KEY_RIGHT, 9},
        {0, 0, THUMBS_GRID_KEY_DOWN, 4},
        {0, 5, THUMBS_GRID_KEY_UP, 1},
        {0, 3, THUMBS_GRID_KEY_UP, 3},
    };
    for (const Row& r : rows) {
        Grid g(10, 880, 600, r.group);
        EXPECT_EQ(thumbs_grid_key_step(&g.view, 10, r.from, r.key), r.to)
            << "group " << r.group << " from " << r.from << " key " << r.key;
    }
    // Pages: 600 pixels hold two whole rows.
    Grid big(40, 880, 600, -1);
    EXPECT_EQ(thumbs_grid_key_step(&big.view, 40, 1, THUMBS_GRID_KEY_PAGE_DOWN), 9);
    EXPECT_EQ(thumbs_grid_key_step(&big.view, 40, 9, THUMBS_GRID_KEY_PAGE_UP), 1);
    EXPECT_EQ(thumbs_grid_key_step(&big.view, 40, 38, THUMBS_GRID_KEY_PAGE_DOWN), 38);
    Grid low(40, 880, 100, -1);  // less than a row: still one row per page
    EXPECT_EQ(thumbs_grid_key_step(&low.view, 40, 1, THUMBS_GRID_KEY_PAGE_DOWN), 5);
    Grid empty(0, 880, 600, -1);
    EXPECT_EQ(thumbs_grid_key_step(&empty.view, 0, 0, THUMBS_GRID_KEY_DOWN), -1);
}

TEST(ThumbGridRules, InsertShiftsFocusAnchorAndGroupStart)
{
    Grid g(5, 880, 600, 3);
    ASSERT_TRUE(thumbs_grid_set_state(&g.model, 3, THUMBS_GRID_FOCUSED, THUMBS_GRID_FOCUSED));
    g.model.anchor = 3;
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 2, L"new", 7, 0, 0, 0), 2);
    EXPECT_EQ(g.view.group_start, 4);
    EXPECT_EQ(g.model.focus, 4);
    EXPECT_EQ(g.model.anchor, 4);
    EXPECT_EQ(g.model.items[4].parameter, 1003u);  // the old item 3 moved with the focus
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 4, L"at", 8, 0, 0, 0), 4);  // at the group start
    EXPECT_EQ(g.view.group_start, 5);
    EXPECT_EQ(g.model.focus, 5);
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 7, L"end", 9, 0, 0, 0), 7);  // after: nothing moves
    EXPECT_EQ(g.view.group_start, 5);
    EXPECT_EQ(g.model.focus, 5);
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 9, L"gap", 0, 0, 0, 0), -1);
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, -1, L"neg", 0, 0, 0, 0), -1);

    // The state counts only where state and mask agree.
    const uint32_t both = THUMBS_GRID_SELECTED | THUMBS_GRID_FOCUSED;
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 0, L"s", 0, 0, both, THUMBS_GRID_SELECTED), 0);
    EXPECT_EQ(g.model.selected_count, 1);
    EXPECT_EQ(g.model.focus, 6);
    EXPECT_EQ(thumbs_grid_insert(&g.model, &g.view, 0, L"f", 0, 0, both, both), 0);
    EXPECT_EQ(g.model.selected_count, 2);
    EXPECT_EQ(g.model.focus, 0);
    EXPECT_EQ(thumbs_grid_get_state(&g.model, 0, 0xFF), both);
    EXPECT_EQ(thumbs_grid_get_state(&g.model, 1, 0xFF), static_cast<uint32_t>(THUMBS_GRID_SELECTED));
    EXPECT_EQ(thumbs_grid_get_state(&g.model, 1, THUMBS_GRID_FOCUSED), 0u);

    thumbs_grid_delete_all(&g.model, &g.view);
    EXPECT_EQ(g.model.count, 0);
    EXPECT_EQ(g.model.selected_count, 0);
    EXPECT_EQ(g.model.focus, -1);
    EXPECT_EQ(g.model.anchor, -1);
    EXPECT_EQ(g.view.group_start, -1);
    EXPECT_EQ(g.view.scroll, 0);
}

TEST(ThumbGridRules, CapacityGrowsByDoublingUpToTheLimit)
{
    ThumbGridModel m;
    thumbs_grid_model_init(&m);
    EXPECT_TRUE(thumbs_grid_reserve(&m, 1));
    EXPECT_EQ(m.capacity, 128);
    EXPECT_TRUE(thumbs_grid_reserve(&m, 129));
    EXPECT_EQ(m.capacity, 256);
    EXPECT_FALSE(thumbs_grid_reserve(&m, THUMBS_GRID_MAX_ITEMS + 1));
    EXPECT_EQ(m.capacity, 256);
    EXPECT_TRUE(thumbs_grid_reserve(&m, 600000));
    EXPECT_EQ(m.capacity, THUMBS_GRID_MAX_ITEMS);  // 1,048,576 capped
    thumbs_grid_model_free(&m);
}

TEST(ThumbGridRules, SetStateNextItemAndSelectedCount)
{
    Grid g(6, 880, 600, -1);
    const uint32_t S = THUMBS_GRID_SELECTED, F = THUMBS_GRID_FOCUSED;
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, -1, S, S));
    EXPECT_EQ(g.model.selected_count, 6);
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 2, 0, S));
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 2, 0, S));  // twice: counted once
    EXPECT_EQ(g.model.selected_count, 5);
    EXPECT_FALSE(thumbs_grid_set_state(&g.model, 6, S, S));
    EXPECT_FALSE(thumbs_grid_set_state(&g.model, -2, S, S));

    EXPECT_TRUE(thumbs_grid_set_state(&g.model, -1, F, F));
    EXPECT_EQ(g.model.focus, 0);
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 4, F, F));
    EXPECT_EQ(g.model.focus, 4);
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 3, 0, F));  // not the focused one
    EXPECT_EQ(g.model.focus, 4);
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 4, 0, F));
    EXPECT_EQ(g.model.focus, -1);
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, 1, F, F));
    EXPECT_TRUE(thumbs_grid_set_state(&g.model, -1, 0, F));
    EXPECT_EQ(g.model.focus, -1);

    thumbs_grid_set_state(&g.model, 1, F, F);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, -1, S), 0);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, 1, S), 3);  // 2 is not selected
    EXPECT_EQ(thumbs_grid_next_item(&g.model, 5, S), -1);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, -1, 0), 0);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, 4, 0), 5);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, -1, F), 1);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, 1, F), -1);  // the focus does not lie after 1
    EXPECT_EQ(thumbs_grid_next_item(&g.model, -1, F | S), 1);
    thumbs_grid_set_state(&g.model, 1, 0, S);
    EXPECT_EQ(thumbs_grid_next_item(&g.model, -1, F | S), -1);

    Grid empty(0, 880, 600, -1);
    EXPECT_TRUE(thumbs_grid_set_state(&empty.model, -1, F, F));
    EXPECT_EQ(empty.model.focus, -1);
}

TEST(ThumbGridRules, ClicksWithAndWithoutModifiers)
{
    Grid g(10, 880, 600, -1);
    thumbs_grid_select_range(&g.model, 2, false, false);
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{2}));
    thumbs_grid_select_range(&g.model, 5, false, true);  // Shift: 2..5
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(g.model.anchor, 2);
    thumbs_grid_select_range(&g.model, 0, false, true);  // Shift again: from the anchor, the rest cleared
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{0, 1, 2}));
    thumbs_grid_select_range(&g.model, 8, true, false);  // Ctrl: toggle, new anchor
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{0, 1, 2, 8}));
    EXPECT_EQ(g.model.anchor, 8);
    thumbs_grid_select_range(&g.model, 1, true, false);
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{0, 2, 8}));
    thumbs_grid_select_range(&g.model, 6, true, true);  // Ctrl+Shift: adds 1..6 from anchor 1
    EXPECT_EQ(g.selected(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(g.model.selected_count, 8);
    EXPECT_EQ(g.model.focus, 6);
    thumbs_grid_select_range(&g.model, 10, false, false);  // outside: nothing
    EXPECT_EQ(g.model.selected_count, 8);

    Grid fresh(10, 880, 600, -1);  // no anchor: the range starts at the focus
    thumbs_grid_set_state(&fresh.model, 4, THUMBS_GRID_FOCUSED, THUMBS_GRID_FOCUSED);
    thumbs_grid_select_range(&fresh.model, 6, false, true);
    EXPECT_EQ(fresh.selected(), (std::vector<int32_t>{4, 5, 6}));
}

TEST(ThumbGridRules, ScrollingKeepsTheTopItemAndClamps)
{
    Grid g(100, 880, 600, -1);  // 25 rows, 6500 high
    thumbs_grid_set_scroll(&g.view, 100, 99999);
    EXPECT_EQ(g.view.scroll, 5900);
    thumbs_grid_set_scroll(&g.view, 100, -5);
    EXPECT_EQ(g.view.scroll, 0);
    thumbs_grid_set_scroll(&g.view, 100, 2600);  // row 10 on top: item 40
    EXPECT_EQ(thumbs_grid_top_index(&g.view, 100), 40);
    thumbs_grid_set_size(&g.view, 100, 440, 600);  // two columns: item 40 is on row 20
    EXPECT_EQ(g.view.scroll, 20 * 260);
    EXPECT_EQ(thumbs_grid_top_index(&g.view, 100), 40);
    thumbs_grid_set_size(&g.view, 100, 460, 300);  // same columns: the offset stays
    EXPECT_EQ(g.view.scroll, 5200);

    int32_t first = -1, last = -1;
    ASSERT_TRUE(thumbs_grid_visible_range(&g.view, 100, 0, &first, &last));
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 43);  // rows 20 and 21 meet 5200..5499
    EXPECT_FALSE(thumbs_grid_visible_range(&g.view, 100, 1, &first, &last));

    EXPECT_FALSE(thumbs_grid_ensure_visible(&g.view, 100, 41));
    EXPECT_TRUE(thumbs_grid_ensure_visible(&g.view, 100, 10));  // above: its row becomes the top
    EXPECT_EQ(g.view.scroll, 5 * 260);
    EXPECT_TRUE(thumbs_grid_ensure_visible(&g.view, 100, 31));  // below: its bottom at the view's bottom
    EXPECT_EQ(g.view.scroll, 16 * 260 - 300);
    EXPECT_EQ(thumbs_grid_count_per_page(&g.view), 2);

    // The second group: the top index counts from its start once the view
    // reaches the header.
    Grid two(10, 880, 300, 7);
    thumbs_grid_set_scroll(&two.view, 10, 520);
    EXPECT_EQ(thumbs_grid_top_index(&two.view, 10), 7);
    ASSERT_TRUE(thumbs_grid_visible_range(&two.view, 10, 1, &first, &last));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 9);
    EXPECT_FALSE(thumbs_grid_visible_range(&two.view, 10, 0, &first, &last));
    thumbs_grid_set_scroll(&two.view, 10, 300);
    ASSERT_TRUE(thumbs_grid_visible_range(&two.view, 10, 0, &first, &last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 6);
}

TEST(ThumbGridRules, TypeAheadFollowsTimingAndFocus)
{
    Grid g(5, 880, 600, -1, {L"apple", L"Banana", L"berry", L"bean", L"cherry"});
    ThumbGridTypeAhead ta = {};
    // One letter starts after the focus (none: after item 0).
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'b', 1000, begins_nocase), 1);
    thumbs_grid_select_range(&g.model, 1, false, false);
    // A second letter quickly: the focus itself is tried first.
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'A', 1500, begins_nocase), 1);
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'N', 2000, begins_nocase), 1);
    // "bane" fails everywhere.
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'e', 2100, begins_nocase), -1);
    // After a pause the same letter moves on to the next item beginning with it.
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'b', 3101, begins_nocase), 2);
    thumbs_grid_select_range(&g.model, 2, false, false);
    // Quickly "be": focus "berry" begins with it and stays.
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'e', 3200, begins_nocase), 2);
    // Quickly "bea": the next such item.
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'a', 3300, begins_nocase), 3);
    // Exactly 1000 ms is no pause; 1001 is.
    EXPECT_EQ(ta.length, 3);
    thumbs_grid_type_ahead(&ta, &g.model, L'x', 4300, begins_nocase);
    EXPECT_EQ(ta.length, 4);
    thumbs_grid_type_ahead(&ta, &g.model, L'a', 5301, begins_nocase);
    EXPECT_EQ(ta.length, 1);
    // Wraps from the last item to the first.
    thumbs_grid_select_range(&g.model, 4, false, false);
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'a', 9000, begins_nocase), 0);
    // The 63rd quick character starts a new buffer.
    for (int i = 0; i < THUMBS_GRID_TYPE_AHEAD_MAX - 1; ++i)
        thumbs_grid_type_ahead(&ta, &g.model, L'z', 9001 + i, begins_nocase);
    EXPECT_EQ(ta.length, THUMBS_GRID_TYPE_AHEAD_MAX);
    EXPECT_EQ(thumbs_grid_type_ahead(&ta, &g.model, L'c', 9100, begins_nocase), 4);
    EXPECT_EQ(ta.length, 1);
}

}  // namespace
