// The thumbnail grid as a real window under a recording parent: list-view
// messages in and out, notifications, clicks, drags, keys, the wheel and
// type-ahead, and the pixels of a painted page (every visible cell shows its
// own item's image; cells skipped by custom draw and off-screen items are
// never drawn). Ends with the switch between list view and grid.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbs_grid.h"

namespace {

// Collects what the grid sends its parent; it is a global because parent_proc is a plain callback
// with no test object.
struct Recorder {
    std::vector<UINT> codes;
    std::vector<int> items;        // iItem / dwItemSpec per notification
    std::vector<WORD> keys;        // LVN_KEYDOWN
    std::vector<int> item_prepaints;
    int prepaints = 0;
    std::vector<int> postpaints;
    int skip_item = -1;            // answered CDRF_SKIPDEFAULT
    int post_item = -1;            // answered CDRF_NOTIFYPOSTPAINT
    int context_menus = 0;
    LPARAM context_position = 0;
    POINT drag_point = {};
    // Resets every field, including skip_item and post_item back to -1.
    void clear() { *this = Recorder{}; }
    int count(UINT code) const
    {
        int n = 0;
        for (UINT c : codes)
            n += c == code;
        return n;
    }
};
Recorder g_rec;

// Counts WM_CONTEXTMENU, answers each custom-draw stage and records the other notifications; all
// else goes to DefWindowProcW.
LRESULT CALLBACK parent_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CONTEXTMENU) {
        ++g_rec.context_menus;
        g_rec.context_position = lparam;
        return 0;
    }
    if (message != WM_NOTIFY)
        return DefWindowProcW(window, message, wparam, lparam);
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lparam);
    // Every notification must carry the control ID THUMBS_LIST_ID.
    EXPECT_EQ(h->idFrom, static_cast<UINT_PTR>(THUMBS_LIST_ID));
    if (h->code == NM_CUSTOMDRAW) {
        const NMLVCUSTOMDRAW* cd = reinterpret_cast<const NMLVCUSTOMDRAW*>(lparam);
        const int item = static_cast<int>(cd->nmcd.dwItemSpec);
        switch (cd->nmcd.dwDrawStage) {
        // Asking for item draws makes the grid send CDDS_ITEMPREPAINT for each cell it paints.
        case CDDS_PREPAINT: ++g_rec.prepaints; return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            g_rec.item_prepaints.push_back(item);
            // insert() stores 5000 + item number as lParam, so the stage must hand each item its
            // own data.
            EXPECT_EQ(cd->nmcd.lItemlParam, 5000 + item);
            // CDRF_SKIPDEFAULT tells the grid not to draw this cell; the paint test then finds
            // only background in it.
            if (item == g_rec.skip_item)
                return CDRF_SKIPDEFAULT;
            return item == g_rec.post_item ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
        case CDDS_ITEMPOSTPAINT: g_rec.postpaints.push_back(item); return 0;
        default: return 0;
        }
    }
    // Custom-draw stages return above, so codes holds only the other notifications.
    g_rec.codes.push_back(h->code);
    if (h->code == LVN_KEYDOWN)
        g_rec.keys.push_back(reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey);
    else if (h->code == NM_DBLCLK)
        g_rec.items.push_back(reinterpret_cast<const NMITEMACTIVATE*>(lparam)->iItem);
    else if (h->code == LVN_BEGINDRAG) {
        const NMLISTVIEW* n = reinterpret_cast<const NMLISTVIEW*>(lparam);
        g_rec.items.push_back(n->iItem);
        g_rec.drag_point = n->ptAction;
    }
    return 0;
}

// Solid colour of item i's picture, and its name.
COLORREF colour_of(int i) { return RGB(40 + (i * 37) % 200, 30 + (i * 71) % 200, 20 + (i * 113) % 200); }

// Each test gets a fresh visible parent and grid, sized so four columns and two whole rows fit,
// plus 60 item names.
class ThumbGridWindow : public ::testing::Test {
protected:
    HWND parent = nullptr, grid = nullptr;
    std::vector<std::wstring> names;

    void SetUp() override
    {
        g_rec.clear();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = parent_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GridTestParent";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        // The class stays registered after the first test; later calls fail and the existing class
        // is used.
        RegisterClassW(&wc);
        // The grid's client area is 880 x 560 with its scroll bar shown
        // (four columns, two whole rows), a little wider without it.
        RECT outer = {0, 0, 1000, 650};
        // Grows the rectangle so the parent's client area is 1000 x 650.
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        parent = CreateWindowW(L"GridTestParent", L"grid test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        const RECT rect = {0, 0, 884 + GetSystemMetrics(SM_CXVSCROLL), 564};
        grid = thumbs_grid_create_window(parent, &rect);
        ASSERT_NE(grid, nullptr);
        RECT client;
        GetClientRect(grid, &client);
        ASSERT_GE(client.right, 880);
        ASSERT_LT(client.right, 1100);
        for (int i = 0; i < 60; ++i)
            names.push_back(std::wstring(i % 2 ? L"beta " : L"alpha ") + std::to_wstring(i));
    }
    void TearDown() override
    {
        // Destroying the parent also destroys the grid, its child.
        if (parent)
            DestroyWindow(parent);
        BYTE keys[256] = {};
        // Clears modifier keys so no Shift or Ctrl leaks into the next test.
        SetKeyboardState(keys);
    }
    // Each item gets its name, lParam 5000 + item_number and image index item_number; the answer
    // is the new index, or -1.
    int insert(int index, int item_number, UINT state = 0, UINT mask = 0)
    {
        LVITEMW it = {};
        it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
        it.iItem = index;
        it.pszText = const_cast<wchar_t*>(names[item_number].c_str());
        it.lParam = 5000 + item_number;
        it.iImage = item_number;
        it.state = state;
        it.stateMask = mask;
        return static_cast<int>(SendMessageW(grid, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    }
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(insert(i, i), i);
    }
    LRESULT send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(grid, m, w, l); }
    RECT item_rect(int index, int code = LVIR_BOUNDS)
    {
        // LVM_GETITEMRECT reads the wanted part (LVIR_BOUNDS, LVIR_ICON) from left on input.
        RECT r = {code, 0, 0, 0};
        EXPECT_TRUE(send(LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    int state(int index) { return static_cast<int>(send(LVM_GETITEMSTATE, index, LVIS_SELECTED | LVIS_FOCUSED)); }
    std::vector<int> selected()
    {
        std::vector<int> out;
        // Starting from -1 searches from the first item; the loop ends when LVM_GETNEXTITEM
        // answers -1.
        for (int i = static_cast<int>(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); i >= 0;
             i = static_cast<int>(send(LVM_GETNEXTITEM, i, LVNI_SELECTED)))
            out.push_back(i);
        return out;
    }
    void set_state(int index, UINT st, UINT mask)
    {
        LVITEMW it = {};
        it.state = st;
        it.stateMask = mask;
        // Index -1 applies the state to every item, as later used to clear the selection.
        send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
    }
    // Only the button-down is sent; callers send the button-up themselves so capture and drag can
    // be checked in between.
    void press(int x, int y, WPARAM keys = 0) { send(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y)); }
    // The keyboard state is set so modifier checks inside the grid see Shift or Ctrl; 0xC0000001
    // marks the key-up's previous-down and transition bits.
    void key(WORD vk, bool shift = false, bool ctrl = false)
    {
        BYTE keys[256] = {};
        if (shift)
            keys[VK_SHIFT] = 0x80;
        if (ctrl)
            keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        send(WM_KEYDOWN, vk, 1);
        send(WM_KEYUP, vk, 0xC0000001);
        BYTE none[256] = {};
        SetKeyboardState(none);
    }
    // Five rounds of draining the queue and sleeping 20 ms give posted paint and other messages
    // time to arrive.
    void pump()
    {
        MSG msg;
        for (int round = 0; round < 5; ++round) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(20);
        }
    }
};

TEST_F(ThumbGridWindow, AnswersTheListViewMessages)
{
    fill(10);
    EXPECT_EQ(send(LVM_GETITEMCOUNT), 10);
    // With 10 items, index 11 is not appended but refused.
    EXPECT_EQ(insert(11, 11), -1);  // past the end
    // LVM_SETITEMCOUNT only answers; item 10 still fails below, so no items are added.
    EXPECT_EQ(send(LVM_SETITEMCOUNT, 1000001), FALSE);
    EXPECT_EQ(send(LVM_SETITEMCOUNT, 5000), TRUE);

    // Item data out, text copied into a short buffer, the group id none.
    wchar_t text[5] = L"????";
    LVITEMW it = {};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE | LVIF_GROUPID;
    it.iItem = 3;
    it.pszText = text;
    it.cchTextMax = 5;
    it.stateMask = LVIS_SELECTED;
    // Preset to 77 so the -2 checked below must have been written by the grid.
    it.iGroupId = 77;
    set_state(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_STREQ(text, L"beta");
    EXPECT_EQ(it.lParam, 5003);
    EXPECT_EQ(it.iImage, 3);
    EXPECT_EQ(it.state, static_cast<UINT>(LVIS_SELECTED));  // focus masked out
    EXPECT_EQ(it.iGroupId, -2);
    it.iItem = 10;
    EXPECT_FALSE(send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));

    // Set by mask: only the masked fields change.
    LVITEMW set = {};
    set.mask = LVIF_PARAM | LVIF_STATE;
    set.iItem = 4;
    set.lParam = 99;
    set.iImage = 42;
    set.state = LVIS_SELECTED;
    set.stateMask = LVIS_SELECTED;
    ASSERT_TRUE(send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
    LVITEMW back = {};
    back.mask = LVIF_PARAM | LVIF_IMAGE;
    back.iItem = 4;
    send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.lParam, 99);
    // LVIF_IMAGE was not in the set mask, so the 42 was ignored and the image stays 4.
    EXPECT_EQ(back.iImage, 4);
    // Restores the lParam that the custom-draw check in parent_proc expects for item 4.
    set.lParam = 5004;
    send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set));

    struct Row {
        UINT message;
        WPARAM w;
        LPARAM l;
        LRESULT expected;
    } rows[] = {
        {LVM_GETSELECTEDCOUNT, 0, 0, 2},
        {LVM_GETITEMSTATE, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED},
        {LVM_GETITEMSTATE, 3, LVIS_FOCUSED, LVIS_FOCUSED},
        {LVM_GETITEMSTATE, 5, LVIS_SELECTED | LVIS_FOCUSED, 0},
        {LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED, 3},
        {LVM_GETNEXTITEM, 3, LVNI_SELECTED, 4},
        {LVM_GETNEXTITEM, 4, LVNI_SELECTED, -1},
        {LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED, 3},
        {LVM_GETNEXTITEM, 3, LVNI_FOCUSED, -1},
        {LVM_GETNEXTITEM, 7, LVNI_ALL, 8},
        {LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0, LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP},
        {LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT, LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP},
        {LVM_ENABLEGROUPVIEW, TRUE, 0, 0},
        {LVM_REMOVEALLGROUPS, 0, 0, 0},
        {LVM_GETCOUNTPERPAGE, 0, 0, 8},  // 4 columns x 2 whole rows of 260 in 560
        {LVM_GETTOPINDEX, 0, 0, 0},
        {WM_GETDLGCODE, 0, 0, DLGC_WANTARROWS | DLGC_WANTCHARS},
    };
    for (const Row& r : rows)
        EXPECT_EQ(send(r.message, r.w, r.l), r.expected) << std::hex << r.message << " " << r.w;

    // Geometry out: cells of 220 x 260 in four columns, the picture box.
    RECT cell = item_rect(6), box = item_rect(6, LVIR_ICON);
    EXPECT_EQ(cell.left, 440);
    EXPECT_EQ(cell.top, 260);
    EXPECT_EQ(cell.right, 660);
    EXPECT_EQ(cell.bottom, 520);
    EXPECT_EQ(box.left, 450);
    EXPECT_EQ(box.top, 264);
    EXPECT_EQ(box.bottom - box.top, 200);
    LVHITTESTINFO hit = {};
    hit.pt = {460, 300};
    EXPECT_EQ(send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 6);
    EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMICON));
    hit.pt = {700, 300};
    // x 700 falls in column 3 (700 / 220), row 1, so item 4 + 3 = 7.
    EXPECT_EQ(send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 7);
    // Column 3 of row 2 would be item 11, which does not exist.
    hit.pt = {700, 540};  // past the last item
    EXPECT_EQ(send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_NOWHERE));

    // The second group at 7: its row moves below the 40-pixel header, and an
    // insert before it moves the start and the focus with the items.
    static const wchar_t header[] = L"Videos ohne Vorschaubild";
    // Items 4..6 fill row 1, so item 7 starts row 2 at 520 + the 40-pixel header = 560.
    EXPECT_TRUE(send(THUMBS_GRID_SET_GROUP, 7, reinterpret_cast<LPARAM>(header)));
    EXPECT_EQ(item_rect(7).top, 560);
    EXPECT_EQ(item_rect(6).top, 260);
    // Inserting at 0 shifts every index by one: focus 3 becomes 4 and the group start 7 becomes 8.
    EXPECT_EQ(insert(0, 20), 0);
    EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 4);
    EXPECT_EQ(item_rect(8).top, 560);  // the old item 7 still starts the second group
    EXPECT_EQ(item_rect(7).top, 260);
    hit.pt = {10, 530};
    // y 530 lies in the header band 520..559, which belongs to no item.
    EXPECT_EQ(send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);  // the header
    // With 11 items, index 11 is past the end, so item 8 returns to row 2 at 520.
    send(THUMBS_GRID_SET_GROUP, 11, 0);  // outside the items: no second group
    EXPECT_EQ(item_rect(8).top, 520);

    // One image list; set answers the previous one.
    HIMAGELIST a = ImageList_Create(200, 200, ILC_COLOR32, 1, 1), b = ImageList_Create(200, 200, ILC_COLOR32, 1, 1);
    EXPECT_EQ(send(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(a)), 0);
    EXPECT_EQ(send(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(b)), reinterpret_cast<LRESULT>(a));
    EXPECT_EQ(send(LVM_GETIMAGELIST, LVSIL_NORMAL), reinterpret_cast<LRESULT>(b));
    // The grid is detached before both lists are destroyed.
    send(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(a);
    ImageList_Destroy(b);

    // Scrolling: ensure-visible, the top index, LVM_SCROLL and the clamp.
    for (int i = 11; i < 40; ++i)
        insert(i, i);
    // Item 30 is in row 7 (bottom 2080); 2080 - 560 = 1520 scrolls row 5 to the top, whose first
    // item is 20.
    EXPECT_TRUE(send(LVM_ENSUREVISIBLE, 30));  // row 7: its bottom at the view's bottom
    EXPECT_EQ(item_rect(30).bottom, 560);
    EXPECT_EQ(send(LVM_GETTOPINDEX), 20);
    // A large negative scroll clamps at offset 0.
    send(LVM_SCROLL, 0, -10000);
    EXPECT_EQ(item_rect(0).top, 0);
    send(LVM_SCROLL, 0, 100000);
    EXPECT_EQ(item_rect(39).bottom, 560);  // 10 rows: content 2600, offset 2040

    // A group is set again so the reset below must also drop it.
    send(THUMBS_GRID_SET_GROUP, 5, reinterpret_cast<LPARAM>(header));
    EXPECT_TRUE(send(LVM_DELETEALLITEMS));
    EXPECT_EQ(send(LVM_GETITEMCOUNT), 0);
    EXPECT_EQ(send(LVM_GETSELECTEDCOUNT), 0);
    EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);
    fill(10);
    EXPECT_EQ(item_rect(7).top, 260);  // no second group any more
    EXPECT_EQ(item_rect(0).top, 0);    // scrolled back to the top
}

TEST_F(ThumbGridWindow, MouseSelectionDragAndDoubleClick)
{
    fill(11);
    // Click 0, Ctrl+click 1, Shift+click 5: 1..5 selected.
    press(20, 20);
    send(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(selected(), (std::vector<int>{0}));
    press(240, 20, MK_CONTROL);
    send(WM_LBUTTONUP, 0, MAKELPARAM(240, 20));
    // (240, 280) is column 1, row 1.
    press(240, 280, MK_SHIFT);  // item 5
    send(WM_LBUTTONUP, 0, MAKELPARAM(240, 280));
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4, 5}));  // from the anchor 1

    // Press on a selected item and drag past the drag distance: the whole
    // selection stays, one LVN_BEGINDRAG for the pressed item.
    const int beyond = GetSystemMetrics(SM_CXDRAG) + 1;
    // (500, 30) is column 2, row 0, already selected; the press takes mouse capture.
    press(500, 30);  // item 2
    EXPECT_EQ(GetCapture(), grid);
    // One pixel is under the drag distance, so no drag starts yet.
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(501, 30));
    EXPECT_EQ(g_rec.count(LVN_BEGINDRAG), 0);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500 + beyond, 30));
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500 + 2 * beyond, 30));
    send(WM_LBUTTONUP, 0, MAKELPARAM(500 + 2 * beyond, 30));
    EXPECT_EQ(g_rec.count(LVN_BEGINDRAG), 1);
    ASSERT_EQ(g_rec.items.size(), 1u);
    EXPECT_EQ(g_rec.items[0], 2);
    // ptAction is the press point, not where the pointer was when the drag began.
    EXPECT_EQ(g_rec.drag_point.x, 500);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_NE(GetCapture(), grid);

    // The same press without moving collapses the selection to it.
    press(500, 30);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4, 5}));
    send(WM_LBUTTONUP, 0, MAKELPARAM(500, 30));
    EXPECT_EQ(selected(), (std::vector<int>{2}));
    EXPECT_EQ(state(2), LVIS_SELECTED | LVIS_FOCUSED);

    // A click below the last item clears the selection.
    send(LVM_SCROLL, 0, 1000);
    press(700, 555);
    send(WM_LBUTTONUP, 0, MAKELPARAM(700, 555));
    EXPECT_EQ(send(LVM_GETSELECTEDCOUNT), 0);

    g_rec.clear();
    // The double click selects item 9 alone and notifies with its index.
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(item_rect(9).left + 20, item_rect(9).top + 20));
    ASSERT_EQ(g_rec.count(NM_DBLCLK), 1);
    EXPECT_EQ(g_rec.items[0], 9);
    EXPECT_EQ(selected(), (std::vector<int>{9}));

    // Wheel: three lines of 40 per notch (Wine's default), half notches add up.
    send(LVM_SCROLL, 0, -10000);
    UINT lines = 0;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    ASSERT_GT(lines, 0u);
    // -60 is half of a 120 notch: the first does not scroll, the second completes the notch and
    // scrolls lines * 40.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
    EXPECT_EQ(item_rect(0).top, 0);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
    EXPECT_EQ(item_rect(0).top, -static_cast<int>(lines) * 40);
    send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(item_rect(0).top, -static_cast<int>(lines) * 40 - 40);
    // SB_BOTTOM scrolls until the last row ends at the view's bottom.
    send(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(item_rect(10).bottom, 560);
}

TEST_F(ThumbGridWindow, KeysStepAcrossGroupsAndNotify)
{
    fill(10);
    static const wchar_t header[] = L"Videos ohne Vorschaubild";
    // Items 0..3 form row 0, 4..6 row 1 and 7..9 start row 2 after the header.
    send(THUMBS_GRID_SET_GROUP, 7, reinterpret_cast<LPARAM>(header));
    struct Row {
        int from;
        WORD vk;
        int to;
    } rows[] = {{3, VK_DOWN, 6}, {4, VK_DOWN, 7}, {8, VK_UP, 5}, {6, VK_RIGHT, 7}, {2, VK_END, 9}, {9, VK_HOME, 0}};
    for (const Row& r : rows) {
        set_state(r.from, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        key(r.vk);
        EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), r.to) << r.from << " " << r.vk;
        EXPECT_EQ(selected(), (std::vector<int>{r.to}));
    }
    // Shift extends from the anchor, Ctrl moves the focus alone, Space toggles.
    set_state(-1, 0, LVIS_SELECTED);
    press(20, 20);
    send(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    key(VK_RIGHT, true);
    key(VK_RIGHT, true);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
    // Ctrl+Down moves the focus from 2 to 6 (column 2, row 1) without touching the selection.
    key(VK_DOWN, false, true);
    EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 6);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
    // Ctrl+Space adds the focused item 6 to the selection.
    key(VK_SPACE, false, true);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 6}));

    g_rec.clear();
    key(VK_RETURN);
    // The grid must send LVN_KEYDOWN for each key; Return also sends NM_DBLCLK for the focused
    // item 6.
    key('A', false, true);  // Ctrl+A: only the notification, the parent selects
    key(VK_APPS);
    EXPECT_EQ(g_rec.keys, (std::vector<WORD>{VK_RETURN, 'A', VK_APPS}));
    ASSERT_EQ(g_rec.count(NM_DBLCLK), 1);
    EXPECT_EQ(g_rec.items[0], 6);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 6}));
    EXPECT_EQ(g_rec.context_menus, 1);  // the key-up adds no second one
    // -1 as position marks a menu raised from the keyboard, not the mouse.
    EXPECT_EQ(g_rec.context_position, -1);
    BYTE keys[256] = {};
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    // Shift+F10 arrives as a system key and must also raise one context menu.
    send(WM_SYSKEYDOWN, VK_F10, 1);
    send(WM_SYSKEYUP, VK_F10, 0xC0000001);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(g_rec.context_menus, 2);
    EXPECT_EQ(g_rec.context_position, -1);
    // A right click arrives as WM_CONTEXTMENU with its screen point.
    send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid), MAKELPARAM(30, 40));
    EXPECT_EQ(g_rec.context_menus, 3);
    EXPECT_EQ(g_rec.context_position, MAKELPARAM(30, 40));

    // Page Down: two whole rows per page; the focus is scrolled into view.
    for (int i = 10; i < 40; ++i)
        insert(i, i);
    // Index -1 drops the group, so the 40 items form ten plain rows.
    send(THUMBS_GRID_SET_GROUP, static_cast<WPARAM>(-1), 0);
    set_state(1, LVIS_FOCUSED, LVIS_FOCUSED);
    // Each page is two rows, 8 items: focus 1 goes to 9, 17 and then 25, whose row is scrolled up
    // to the bottom edge.
    key(VK_NEXT);
    key(VK_NEXT);
    key(VK_NEXT);
    EXPECT_EQ(selected(), (std::vector<int>{25}));
    EXPECT_EQ(item_rect(25).bottom, 560);

    // Type-ahead: "b" moves after the focus to the next "beta", "be" keeps it.
    set_state(4, LVIS_FOCUSED, LVIS_FOCUSED);
    // Matching ignores case: "b" finds the first name after the focused 4 that starts with it,
    // "beta 5".
    send(WM_CHAR, L'B', 1);
    EXPECT_EQ(selected(), (std::vector<int>{5}));
    send(WM_CHAR, L'e', 1);
    EXPECT_EQ(selected(), (std::vector<int>{5}));
    send(WM_CHAR, L't', 1);
    send(WM_CHAR, L'a', 1);
    send(WM_CHAR, L' ', 1);
    send(WM_CHAR, L'1', 1);
    send(WM_CHAR, L'1', 1);
    // "beta 11" matches no earlier item after the focus, so the search moves on to 11.
    EXPECT_EQ(selected(), (std::vector<int>{11}));
    EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 11);
}

TEST_F(ThumbGridWindow, PaintsOnlyVisibleCellsWithTheirOwnPictures)
{
    // Image i is solid colour_of(i), and insert() gives item i image index i, so each cell's
    // colour identifies its item.
    HIMAGELIST images = ImageList_Create(200, 200, ILC_COLOR32, 60, 4);
    ASSERT_NE(images, nullptr);
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < 60; ++i) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 200, 200};
        HBRUSH brush = CreateSolidBrush(colour_of(i));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        SelectObject(dc, old);
        DeleteDC(dc);
        ASSERT_EQ(ImageList_Add(images, bitmap, nullptr), i);
        DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    send(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    // Redraw is off while the items and group are set up so none of that paints.
    send(WM_SETREDRAW, FALSE);
    fill(60);
    static const wchar_t header[] = L"Videos ohne Vorschaubild";
    // The group at 6 leaves items 0..5 in rows 0 and 1, then the header at 520..559.
    send(THUMBS_GRID_SET_GROUP, 6, reinterpret_cast<LPARAM>(header));
    send(WM_SETREDRAW, TRUE);
    set_state(5, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    g_rec.skip_item = 2;
    g_rec.post_item = 1;
    SetForegroundWindow(parent);
    SetFocus(grid);
    // Paints anything pending before the counters are cleared, so they hold only the pass that
    // follows.
    UpdateWindow(parent);
    g_rec.item_prepaints.clear();
    g_rec.postpaints.clear();
    g_rec.prepaints = 0;
    // RDW_UPDATENOW paints before returning; pump() handles anything posted meanwhile.
    RedrawWindow(grid, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pump();

    // 560 pixels show rows 0 and 1 of the first group (items 0..5), the
    // header at 520..559 and nothing of the second group.
    EXPECT_GE(g_rec.prepaints, 1);
    for (int item : g_rec.item_prepaints)
        EXPECT_LE(item, 5) << "item " << item << " is not visible";
    EXPECT_EQ(g_rec.postpaints, (std::vector<int>{1}));

    GuiPixels shot;
    ASSERT_TRUE(gui_capture_pixels(grid, &shot));
    RECT client;
    GetClientRect(grid, &client);
    POINT origin = {0, 0};
    ClientToScreen(grid, &origin);
    RECT window;
    GetWindowRect(grid, &window);
    // The capture covers the whole window, so ox and oy move client coordinates to the client
    // area's place in it.
    const int ox = origin.x - window.left, oy = origin.y - window.top;
    auto at = [&](int x, int y) -> uint32_t { return shot.rgb[static_cast<size_t>(oy + y) * shot.width + ox + x]; };
    // Turns a COLORREF into the 0x00RRGGBB layout that the captured pixels use.
    auto rgb = [](COLORREF c) -> uint32_t { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
    for (int i = 0; i < 6; ++i) {
        const RECT box = item_rect(i, LVIR_ICON);
        const uint32_t centre = at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        if (i == 2)
            EXPECT_EQ(centre, 0xC0C0C0u) << "skipped by custom draw";
        else
            EXPECT_EQ(centre, rgb(colour_of(i))) << "item " << i;
    }
    // The selected cell is filled with the highlight colour beside its box,
    // an unselected one with the background.
    const RECT cell5 = item_rect(5), cell4 = item_rect(4);
    // x + 3 lies left of the picture box, which is inset 10 pixels in the cell.
    EXPECT_EQ(at(cell5.left + 3, cell5.top + 100), rgb(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(at(cell4.left + 3, cell4.top + 100), 0xC0C0C0u);
    // The header line at F + 6 in the text colour (black).
    EXPECT_EQ(at(100, 526), 0u);
    // x 5 lies left of the header text, where only background shows.
    EXPECT_EQ(at(5, 526), 0xC0C0C0u);

    // The parent is saved as a picture beside the other test output.
    std::wstring png = test_output_dir() + L"thumbs_grid.png";
    gui_capture_png(parent, png);
    // The list is detached before it is destroyed.
    send(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

// A thumbnail that arrives for an item (its image index set) repaints that
// item's cell only: one off the screen repaints nothing, so thumbnails
// streaming in for a large folder do not redraw the whole page each time.
TEST_F(ThumbGridWindow, NewPictureRepaintsOnlyItsOwnCell)
{
    send(WM_SETREDRAW, FALSE);
    fill(60);
    send(WM_SETREDRAW, TRUE);
    struct Case {
        int index;
        bool shown;
    } const cases[] = {{1, true}, {5, true}, {40, false}, {59, false}};
    // Items 1 and 5 lie in rows 0 and 1, inside the 560 visible pixels; 40 and 59 lie in rows 10
    // and 14.
    for (const Case& c : cases) {
        // The update region must be empty first, so any region found afterwards comes from this
        // LVM_SETITEMW alone.
        UpdateWindow(grid);
        RECT pending;
        ASSERT_FALSE(GetUpdateRect(grid, &pending, FALSE)) << "painted before item " << c.index;
        LVITEMW it = {};
        it.mask = LVIF_IMAGE;
        it.iItem = c.index;
        // 100 + index differs from the image each item got from insert(), so the call is a real
        // change.
        it.iImage = 100 + c.index;
        ASSERT_TRUE(send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        const bool any = GetUpdateRect(grid, &pending, FALSE) != 0;
        EXPECT_EQ(any, c.shown) << "item " << c.index;
        if (!c.shown || !any)
            continue;
        RECT client, cell = item_rect(c.index), expected;
        GetClientRect(grid, &client);
        // The expected region is the cell clipped to the client area.
        IntersectRect(&expected, &cell, &client);
        EXPECT_TRUE(EqualRect(&pending, &expected))
            << "item " << c.index << ": " << pending.left << "," << pending.top << "-" << pending.right << ","
            << pending.bottom << " for the cell " << expected.left << "," << expected.top << "-" << expected.right
            << "," << expected.bottom;
    }
}

TEST_F(ThumbGridWindow, SwitchesBetweenListViewAndGridAtTheThreshold)
{
    HIMAGELIST images = ImageList_Create(200, 200, ILC_COLOR32, 1, 1);
    send(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    SetFocus(grid);
    // With 2048 the grid is replaced by a standard list view that keeps the parent's control ID,
    // the image list and the focus, and the old grid is destroyed.
    HWND list = thumbs_grid_create(parent, grid, 2048);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(IsWindow(grid));
    EXPECT_EQ(gui_class_name(list), L"SysListView32");
    EXPECT_EQ(GetDlgCtrlID(list), THUMBS_LIST_ID);
    EXPECT_EQ(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(images));
    EXPECT_EQ(GetFocus(), list);
    // A list view is handed back unchanged.
    EXPECT_EQ(thumbs_grid_create(parent, list, 100), list);  // already a list view

    // With 2049 a grid replaces the list view, again carrying the image list and focus.
    HWND back = thumbs_grid_create(parent, list, 2049);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(IsWindow(list));
    EXPECT_TRUE(thumbs_is_grid(back));
    EXPECT_EQ(GetFocus(), back);
    EXPECT_EQ(SendMessageW(back, LVM_GETIMAGELIST, LVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(images));
    EXPECT_EQ(ImageList_GetImageCount(images), 0);  // still a live image list
    RECT r;
    GetClientRect(back, &r);
    EXPECT_GE(r.right, 880);
    // The fixture now points at the new grid so the detach below and TearDown act on it.
    grid = back;
    send(LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

}  // namespace
