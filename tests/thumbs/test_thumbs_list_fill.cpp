// Filling a real list view (at most 2048 items) and the grid (more) from
// the item model: a rebuild keeps selection and focus through a new sort,
// videos enter the list view at their sorted place once their preview state
// is known, failed ones in the group with the header, the group view goes off when no
// failed video is shown, and in the grid the second group starts at the
// first failed video, inserted in 8 ms slices. Wine's list view keeps no
// groups, so the group messages to it are recorded instead.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "thumbs/thumbs_grid.h"
#include "thumbs/thumbs_list_fill.h"
#include "thumbs/thumbs_scan.h"

namespace {

struct Model {
    std::vector<std::wstring> names, paths;
    std::vector<ThumbItem> items;
    std::vector<int32_t> order;
    void add(const std::wstring& name, uint64_t time, int video = 0, int state = 0)
    {
        names.push_back(name);
        paths.push_back(L"C:\\p\\" + name);
        ThumbItem it = {};
        it.write_time = time;
        it.video = video;
        it.preview_state = state;
        it.catalog_row = -1;
        it.list_position = -1;
        items.push_back(it);
    }
    void seal()  // the texts no longer move
    {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].display_name = &names[i][0];
            items[i].path = &paths[i][0];
        }
        order.assign(items.size(), -1);
    }
};

// Wine's list view answers the group messages without keeping any groups,
// so the group traffic is recorded here and everything else goes on to the
// real control.
struct GroupRecorder {
    std::vector<std::pair<int, std::wstring>> groups;  // id, header
    std::vector<int> group_of_position;                // mirrors the list's items
    int view_on = 0;
    int enable_calls = 0;
};
GroupRecorder g_groups;

LRESULT record_groups(HWND list, UINT message, WPARAM wparam, LPARAM lparam)
{
    GroupRecorder& r = g_groups;
    switch (message) {
    case LVM_INSERTGROUP: {
        const LVGROUP* g = reinterpret_cast<const LVGROUP*>(lparam);
        r.groups.emplace_back(g->iGroupId, (g->mask & LVGF_HEADER) && g->pszHeader ? g->pszHeader : L"");
        return static_cast<LRESULT>(r.groups.size()) - 1;
    }
    case LVM_SETGROUPINFO:
        for (auto& g : r.groups)
            if (g.first == static_cast<int>(wparam))
                g.second = reinterpret_cast<const LVGROUP*>(lparam)->pszHeader;
        return static_cast<LRESULT>(wparam);
    case LVM_REMOVEALLGROUPS: r.groups.clear(); return 0;
    case LVM_ENABLEGROUPVIEW: {
        ++r.enable_calls;
        const int before = r.view_on;
        r.view_on = wparam != 0;
        return before != r.view_on ? 1 : 0;
    }
    case LVM_DELETEALLITEMS: r.group_of_position.clear(); break;
    case LVM_SETITEMW: {
        const LVITEMW* it = reinterpret_cast<const LVITEMW*>(lparam);
        if (it->mask == LVIF_GROUPID) {
            if (it->iItem < 0 || it->iItem >= static_cast<int>(r.group_of_position.size()))
                return FALSE;
            r.group_of_position[static_cast<size_t>(it->iItem)] = it->iGroupId;
            return TRUE;
        }
        break;
    }
    case LVM_INSERTITEMW: {
        const LVITEMW* it = reinterpret_cast<const LVITEMW*>(lparam);
        const LRESULT at = SendMessageW(list, message, wparam, lparam);
        if (at >= 0)
            r.group_of_position.insert(r.group_of_position.begin() + at, (it->mask & LVIF_GROUPID) ? it->iGroupId : -1);
        return at;
    }
    default: break;
    }
    return SendMessageW(list, message, wparam, lparam);
}

uint32_t g_clock = 0;
uint32_t fake_clock() { return ++g_clock; }

LRESULT CALLBACK host_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HWND make_host()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FillHost";
    RegisterClassW(&wc);
    return CreateWindowW(L"FillHost", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

std::wstring text_at(HWND list, int position)
{
    wchar_t text[64] = L"";
    LVITEMW it = {};
    it.mask = LVIF_TEXT;
    it.iItem = position;
    it.pszText = text;
    it.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return text;
}

std::vector<std::wstring> texts(HWND list)
{
    std::vector<std::wstring> out;
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        out.push_back(text_at(list, i));
    return out;
}


TEST(ThumbListFill, ListViewKeepsSelectionAndPlacesVideosInTheirGroup)
{
    HWND host = make_host();
    ASSERT_NE(host, nullptr);
    HWND list = thumbs_grid_create(host, nullptr, 5);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(thumbs_is_grid(list));
    Model m;
    m.add(L"c.jpg", 30);
    m.add(L"a.jpg", 10);
    m.add(L"v1.mp4", 50, 1);
    m.add(L"b.jpg", 20);
    m.add(L"v2.mp4", 5, 1);
    m.seal();
    ThumbFilter all = {1, -1, nullptr, nullptr, nullptr, nullptr};
    static const wchar_t header[] = L"Videos ohne Vorschaubild";
    ThumbListFill f = {list, m.items.data(), 5, m.order.data(), 0, 0, -1, 0, 0, 0, 0, 0, &all,
                       thumbs_ordinal_nocase, header, fake_clock, record_groups, 0};
    g_groups = GroupRecorder{};

    thumbs_list_begin_update(&f);
    EXPECT_EQ(thumbs_rebuild_begin(&f), 3);  // the videos wait for their preview state
    EXPECT_TRUE(thumbs_insert_pending_items(&f, THUMBS_INSERT_BUDGET_MS));
    thumbs_add_failed_video_group(&f, 0);
    thumbs_invalidate_list(&f);
    EXPECT_EQ(texts(list), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.jpg"}));
    EXPECT_EQ(g_groups.view_on, 0);
    EXPECT_TRUE(g_groups.groups.empty());

    // b selected, c focused; then newest first.
    LVITEMW st = {};
    st.stateMask = LVIS_SELECTED;
    st.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    st.stateMask = st.state = LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
    f.by_date = 1;
    thumbs_rebuild_begin(&f);
    EXPECT_EQ(f.focused_item, 0);
    while (!thumbs_insert_pending_items(&f, THUMBS_INSERT_BUDGET_MS)) {
    }
    EXPECT_EQ(texts(list), (std::vector<std::wstring>{L"c.jpg", L"b.jpg", L"a.jpg"}));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_FOCUSED);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED | LVIS_FOCUSED), 0);

    // The previews are known: v2 made (oldest: after a), v1 failed (last, in group 1).
    m.items[2].preview_state = -1;
    m.items[4].preview_state = 1;
    f.place_pending = 1;
    EXPECT_EQ(thumbs_place_failed_videos(&f), 2);
    EXPECT_EQ(f.place_pending, 0) << "every item was looked at: nothing waits";
    EXPECT_EQ(texts(list), (std::vector<std::wstring>{L"c.jpg", L"b.jpg", L"a.jpg", L"v2.mp4", L"v1.mp4"}));
    EXPECT_EQ(m.items[1].list_position, 2);
    EXPECT_EQ(m.items[2].list_position, 4);
    EXPECT_EQ(g_groups.view_on, 1);
    EXPECT_EQ(g_groups.groups, (std::vector<std::pair<int, std::wstring>>{{0, L""}, {1, header}}));
    EXPECT_EQ(g_groups.group_of_position, (std::vector<int>{0, 0, 0, 0, THUMBS_GROUP_FAILED_VIDEOS}));
    EXPECT_EQ(thumbs_place_failed_videos(&f), 0);  // nothing left to place

    // The language switch re-labels the header in place.
    static const wchar_t english[] = L"Videos without a preview";
    f.group_header = english;
    thumbs_add_failed_video_group(&f, 0);
    EXPECT_EQ(g_groups.groups, (std::vector<std::pair<int, std::wstring>>{{0, L""}, {1, english}}));

    // A rebuild drops the groups and makes them again for the failed video;
    // items inserted while groups exist carry their group.
    thumbs_rebuild_begin(&f);
    EXPECT_TRUE(g_groups.groups.empty());
    EXPECT_EQ(g_groups.view_on, 0);
    thumbs_insert_pending_items(&f, 100);
    thumbs_add_failed_video_group(&f, 0);
    EXPECT_EQ(texts(list), (std::vector<std::wstring>{L"c.jpg", L"b.jpg", L"a.jpg", L"v2.mp4", L"v1.mp4"}));
    EXPECT_EQ(g_groups.group_of_position, (std::vector<int>{0, 0, 0, 0, THUMBS_GROUP_FAILED_VIDEOS}));
    EXPECT_EQ(g_groups.view_on, 1);

    // Videos hidden: no failed video shown, no group view.
    all.show_videos = 0;
    thumbs_rebuild_begin(&f);
    thumbs_insert_pending_items(&f, THUMBS_INSERT_BUDGET_MS);
    thumbs_add_failed_video_group(&f, 0);
    EXPECT_EQ(texts(list), (std::vector<std::wstring>{L"c.jpg", L"b.jpg", L"a.jpg"}));
    EXPECT_EQ(g_groups.view_on, 0);
    EXPECT_TRUE(g_groups.groups.empty());
    EXPECT_EQ(m.items[2].list_position, -1);
    DestroyWindow(host);
}

TEST(ThumbListFill, GridInsertsInSlicesAndStartsItsSecondGroupAtTheFailedVideos)
{
    HWND host = make_host();
    ASSERT_NE(host, nullptr);
    HWND grid = thumbs_grid_create(host, nullptr, 2100);
    ASSERT_TRUE(thumbs_is_grid(grid));
    MoveWindow(grid, 0, 0, 884 + GetSystemMetrics(SM_CXVSCROLL), 564, TRUE);
    Model m;
    for (int i = 0; i < 2100; ++i) {
        wchar_t name[32];
        const bool failed = i == 5 || i == 1000;
        swprintf(name, 32, failed ? L"f%04d.mp4" : L"f%04d.jpg", i);
        m.add(name, 100, failed ? 1 : 0, failed ? -1 : 0);
    }
    m.add(L"unknown.mp4", 100, 1, 0);  // above 2048 videos are listed at once
    m.seal();
    ThumbFilter all = {1, -1, nullptr, nullptr, nullptr, nullptr};
    static const wchar_t header[] = L"Videos ohne Vorschaubild";
    ThumbListFill f = {grid, m.items.data(), 2101, m.order.data(), 0, 0, -1, 0, 0, 0, 0, 0, &all,
                       thumbs_ordinal_nocase, header, fake_clock, nullptr, 0};
    thumbs_list_begin_update(&f);
    EXPECT_EQ(thumbs_rebuild_begin(&f), 2101);
    // One item before the clock is read again, then 7 more within 8 ms.
    EXPECT_FALSE(thumbs_insert_pending_items(&f, THUMBS_INSERT_BUDGET_MS));
    EXPECT_EQ(f.shown, 8);
    int ticks = 1;
    do
        ++ticks;
    while (!thumbs_insert_pending_items(&f, THUMBS_INSERT_BUDGET_MS));
    EXPECT_EQ(f.shown, 2101);
    EXPECT_EQ(ticks, 263);  // ceil(2101 / 8)
    EXPECT_EQ(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 2101);
    EXPECT_EQ(text_at(grid, 2099), L"f0005.mp4");
    EXPECT_EQ(text_at(grid, 2100), L"f1000.mp4");
    EXPECT_EQ(text_at(grid, 2098), L"unknown.mp4");

    RECT r = {LVIR_BOUNDS, 0, 0, 0};
    thumbs_add_failed_video_group(&f, 0);
    thumbs_invalidate_list(&f);
    SendMessageW(grid, LVM_GETITEMRECT, 2099, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 525 * 260 + 40);  // 2099 items in 4 columns above, then the header
    EXPECT_EQ(r.left, 0);
    thumbs_add_failed_video_group(&f, 1);  // a rebuild is pending: no second group
    r = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(grid, LVM_GETITEMRECT, 2099, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 524 * 260);
    EXPECT_EQ(r.left, 3 * 220);
    DestroyWindow(host);
}

}  // namespace
