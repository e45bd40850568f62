/*
 * A window class that takes the place of a list view for large folders. It answers the LVM_
 * messages the browser sends, keeps items in a ThumbGridModel and their layout in a ThumbGridView,
 * and leaves the geometry, selection and key rules to thumbs_grid_rules.h. Painting goes through a
 * back buffer. The parent hears from it through the list view's own WM_NOTIFY codes and through
 * WM_CONTEXTMENU. The per-window state is allocated at WM_NCCREATE, lives in GWLP_USERDATA, and is
 * freed at WM_NCDESTROY. thumbs_grid_create swaps the list view and the grid by item count,
 * carrying over the image list, font, z-order and focus.
 */
#include "thumbs/thumbs_grid.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdlib>

#include "thumbs/thumbs_grid_rules.h"

namespace {

// Per-window state. It is zeroed by calloc in on_create, and only the fields set there get other
// starting values.
struct ThumbGrid {
    HWND window;
    ThumbGridModel model;
    ThumbGridView view;
    // While 0 (WM_SETREDRAW FALSE), neither invalidation nor scroll-bar updates happen. Turning it
    // back on catches up both at once.
    int redraw;
    COLORREF background;
    COLORREF text_colour;
    HFONT font;
    HIMAGELIST images;
    HDC buffer_dc;
    HBITMAP buffer_bitmap;
    // What the buffer DC held before the bitmap was selected. It is put back before the DC is
    // deleted.
    HGDIOBJ buffer_old;
    int buffer_width, buffer_height;
    // Wheel delta below one notch (WHEEL_DELTA), carried into the next WM_MOUSEWHEEL.
    int wheel_remainder;
    // The item under the last left press, or -1. A drag can start only while this is set and the
    // grid holds the capture.
    int32_t drag_candidate;
    POINT press;
    int32_t pending_click;  // a selected item pressed without modifiers: the release selects it alone
    ThumbGridTypeAhead type_ahead;
    int swallow_key_up;     // the Application key or Shift+F10 already sent WM_CONTEXTMENU
};

// Null before on_create stores the state and after on_destroy clears it. grid_proc then falls back
// to DefWindowProcW.
ThumbGrid* grid_of(HWND window) { return reinterpret_cast<ThumbGrid*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// The original bitmap goes back into the DC before either object is deleted. This may be called
// with no buffer at all. The size is reset to 0 so the next grid_backbuffer builds a new one.
void thumbs_grid_release_backbuffer(ThumbGrid* g)
{
    if (g->buffer_dc) {
        SelectObject(g->buffer_dc, g->buffer_old);
        DeleteDC(g->buffer_dc);
    }
    if (g->buffer_bitmap)
        DeleteObject(g->buffer_bitmap);
    g->buffer_dc = nullptr;
    g->buffer_bitmap = nullptr;
    g->buffer_old = nullptr;
    g->buffer_width = g->buffer_height = 0;
}

// The back buffer for the client size, made again when the size changed;
// null when it cannot be made (the caller paints directly).
HDC grid_backbuffer(ThumbGrid* g, HDC window_dc)
{
    // The size comes from the view (set on WM_SIZE), not from the DC. Any change, even 800x600 to
    // 800x601, builds a new buffer.
    const int width = g->view.width, height = g->view.height;
    if (g->buffer_dc && g->buffer_width == width && g->buffer_height == height)
        return g->buffer_dc;
    thumbs_grid_release_backbuffer(g);
    HDC dc = CreateCompatibleDC(window_dc);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(window_dc, width, height) : nullptr;
    // The old buffer is already gone here, so the next paint tries again from scratch.
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        return nullptr;
    }
    g->buffer_dc = dc;
    g->buffer_bitmap = bitmap;
    g->buffer_old = SelectObject(dc, bitmap);
    g->buffer_width = width;
    g->buffer_height = height;
    return dc;
}

// Fills the common header fields the way a list view does and returns the parent's answer, or 0
// without a parent. idFrom is the control ID, which thumbs_grid_create_window sets to
// THUMBS_LIST_ID.
LRESULT notify_parent(ThumbGrid* g, NMHDR* header, UINT code)
{
    header->hwndFrom = g->window;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(g->window));
    header->code = code;
    HWND parent = GetParent(g->window);
    return parent ? SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

void notify_item(ThumbGrid* g, UINT code, int32_t index, POINT point)
{
    // NM_DBLCLK carries an NMITEMACTIVATE. Every other code carries an NMLISTVIEW, whose lParam is
    // filled only for a valid index. Enter with no focus sends index -1 and lParam 0.
    if (code == NM_DBLCLK) {
        NMITEMACTIVATE n = {};
        n.iItem = index;
        n.ptAction = point;
        notify_parent(g, &n.hdr, code);
        return;
    }
    NMLISTVIEW n = {};
    n.iItem = index;
    n.ptAction = point;
    if (index >= 0 && index < g->model.count)
        n.lParam = static_cast<LPARAM>(g->model.items[index].parameter);
    notify_parent(g, &n.hdr, code);
}

void invalidate(ThumbGrid* g)
{
    // FALSE asks for no erase: thumbs_grid_paint fills its own background, and WM_ERASEBKGND is
    // answered with 1.
    if (g->redraw)
        InvalidateRect(g->window, nullptr, FALSE);
}

void thumbs_grid_update_scrollbar(ThumbGrid* g)
{
    if (!g->redraw)
        return;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    const int32_t content = thumbs_grid_content_height(&g->view, g->model.count);
    // nMax is inclusive. Content of 1000 px with a 400 px page gives the range 0..999 and
    // positions 0..600. No content gives the range 0..0.
    si.nMax = content > 0 ? content - 1 : 0;
    si.nPage = static_cast<UINT>(g->view.height);
    si.nPos = g->view.scroll;
    SetScrollInfo(g->window, SB_VERT, &si, TRUE);
}

// After anything that may change the content height or the offset.
void layout_changed(ThumbGrid* g)
{
    // The current offset is passed back through thumbs_grid_set_scroll against the new item count
    // before the scroll bar is redrawn.
    thumbs_grid_set_scroll(&g->view, g->model.count, g->view.scroll);
    thumbs_grid_update_scrollbar(g);
    invalidate(g);
}

void scroll_to(ThumbGrid* g, int64_t offset)
{
    // Callers work in 64 bits (notches times step, scroll plus an LVM_SCROLL delta). The value is
    // clamped before narrowing: scrolling up from 0 gives 0.
    if (offset < 0)
        offset = 0;
    if (offset > INT32_MAX)
        offset = INT32_MAX;
    thumbs_grid_set_scroll(&g->view, g->model.count, static_cast<int32_t>(offset));
    thumbs_grid_update_scrollbar(g);
    invalidate(g);
}

RECT to_rect(const ThumbGridRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Only the item's cell: a thumbnail arriving for an item off the screen,
// as they do by the thousand in a large folder, repaints nothing.
void invalidate_item(ThumbGrid* g, int32_t index)
{
    if (!g->redraw)
        return;
    ThumbGridRect cell;
    // Only the cell is needed, so no box is asked for.
    thumbs_grid_item_rect(&g->view, g->model.count, index, &cell, nullptr);
    const RECT rect = to_rect(cell);
    InvalidateRect(g->window, &rect, FALSE);
}

// The type-ahead callback. It compares the first `length` characters ordinally, ignoring case. A
// name shorter than the typed prefix never matches.
int begins_with_nocase(const wchar_t* text, const wchar_t* prefix, int32_t length)
{
    const int text_length = lstrlenW(text);
    if (text_length < length)
        return 0;
    return CompareStringOrdinal(text, length, prefix, length, TRUE) == CSTR_EQUAL;
}

// --- painting -----------------------------------------------------------

void paint_item(ThumbGrid* g, HDC dc, const RECT* update, int32_t index, NMLVCUSTOMDRAW* cd)
{
    ThumbGridRect c, b;
    // Cells that miss the update rectangle are skipped before any notification is sent.
    thumbs_grid_item_rect(&g->view, g->model.count, index, &c, &b);
    RECT cell = to_rect(c), box = to_rect(b), meet;
    if (!IntersectRect(&meet, &cell, update))
        return;
    const ThumbGridItem* item = &g->model.items[index];
    const bool selected = (item->state & THUMBS_GRID_SELECTED) != 0;
    const bool focused = index == g->model.focus;
    // Mirrors the list view's item prepaint. CDRF_SKIPDEFAULT from the parent means it has drawn
    // the item itself. CDRF_NOTIFYPOSTPAINT asks for a second call after the default drawing.
    cd->nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd->nmcd.hdc = dc;
    cd->nmcd.rc = cell;
    cd->nmcd.dwItemSpec = static_cast<DWORD_PTR>(index);
    cd->nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (focused ? CDIS_FOCUS : 0);
    cd->nmcd.lItemlParam = static_cast<LPARAM>(item->parameter);
    const LRESULT answer = notify_parent(g, &cd->nmcd.hdr, NM_CUSTOMDRAW);
    if (answer & CDRF_SKIPDEFAULT)
        return;
    if (selected)
        FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
    const int saved = SaveDC(dc);
    // The clip keeps a large icon or long text inside its own cell. RestoreDC lifts the clip again
    // before the postpaint and the focus rectangle.
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    if (g->images && item->image >= 0)
        ImageList_Draw(g->images, item->image, dc, box.left, box.top, ILD_NORMAL);
    if (item->text) {
        // The label starts 5 px below the icon box and keeps a 5 px margin inside the cell. Word
        // breaks and an ellipsis fit it into what is left.
        RECT text = {cell.left + 5, box.bottom + 5, cell.right - 5, cell.bottom - 5};
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : g->text_colour);
        DrawTextW(dc, item->text, -1, &text, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    RestoreDC(dc, saved);
    if (answer & CDRF_NOTIFYPOSTPAINT) {
        cd->nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        cd->nmcd.hdc = dc;
        cd->nmcd.rc = cell;
        notify_parent(g, &cd->nmcd.hdr, NM_CUSTOMDRAW);
    }
    // Drawn last, after the parent's postpaint, and only while the grid has keyboard focus.
    // WM_SETFOCUS and WM_KILLFOCUS invalidate so it appears and disappears.
    if (focused && GetFocus() == g->window) {
        RECT inner = cell;
        InflateRect(&inner, -2, -2);
        DrawFocusRect(dc, &inner);
    }
}

void paint_header(ThumbGrid* g, HDC dc, const RECT* update)
{
    const int32_t count = g->model.count;
    // No header when no group start is set (-1) or when it lies past the items.
    if (g->view.group_start < 0 || g->view.group_start >= count)
        return;
    // The band starts below the rows before group_start, in view coordinates: the rows' height
    // minus the scroll offset.
    const int32_t top = thumbs_grid_rows_height(g->view.group_start, g->view.columns) - g->view.scroll;
    const RECT band = {0, top, g->view.width, top + THUMBS_GRID_HEADER_HEIGHT};
    RECT meet;
    if (!IntersectRect(&meet, &band, update))
        return;
    const int y = top + 6;
    HPEN pen = CreatePen(PS_SOLID, 1, g->text_colour);
    HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
    MoveToEx(dc, 12, y, nullptr);
    LineTo(dc, g->view.width - 12, y);
    if (pen) {
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
    if (g->view.group_text) {
        RECT text = {12, y + 10, g->view.width - 12, y + 38};
        SetTextColor(dc, g->text_colour);
        DrawTextW(dc, g->view.group_text, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

// Draws the update rectangle of the grid into dc (client coordinates).
void thumbs_grid_paint(ThumbGrid* g, HDC dc, const RECT* update)
{
    // SaveDC and RestoreDC undo the clip, font and background mode this sets, so the buffer DC
    // starts clean on the next paint.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, update->left, update->top, update->right, update->bottom);
    HBRUSH background = CreateSolidBrush(g->background);
    // Falls back to the stock light grey brush if the colour brush cannot be made.
    FillRect(dc, update, background ? background : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (background)
        DeleteObject(background);
    SelectObject(dc, g->font ? g->font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);

    NMLVCUSTOMDRAW cd = {};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = RECT{0, 0, g->view.width, g->view.height};
    // The prepaint answer is not read: item notifications are always sent.
    notify_parent(g, &cd.nmcd.hdr, NM_CUSTOMDRAW);

    paint_header(g, dc, update);
    // Items are painted per group, 0 and 1. thumbs_grid_visible_range gives each group's visible
    // index span, and a group with nothing visible is skipped.
    for (int32_t group = 0; group < 2; ++group) {
        int32_t first = 0, last = -1;
        if (!thumbs_grid_visible_range(&g->view, g->model.count, group, &first, &last))
            continue;
        for (int32_t i = first; i <= last; ++i) {
            // A fresh structure per item, so nothing the parent set for one item leaks into the
            // next.
            NMLVCUSTOMDRAW item = {};
            paint_item(g, dc, update, i, &item);
        }
    }
    RestoreDC(dc, saved);
}

void on_paint(ThumbGrid* g)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(g->window, &ps);
    if (!dc)
        return;
    RECT update = ps.rcPaint;
    // BeginPaint and EndPaint are always paired, so the update region is validated even when
    // nothing is drawn: while redraw is off, when the size is zero, or when the rectangle is
    // empty.
    if (g->redraw && g->view.width > 0 && g->view.height > 0 && !IsRectEmpty(&update)) {
        HDC buffer = grid_backbuffer(g, dc);
        if (buffer) {
            // The buffer uses the same client coordinates as the window, so only the update
            // rectangle is copied back.
            thumbs_grid_paint(g, buffer, &update);
            BitBlt(dc, update.left, update.top, update.right - update.left, update.bottom - update.top, buffer,
                   update.left, update.top, SRCCOPY);
        } else {
            thumbs_grid_paint(g, dc, &update);
        }
    }
    EndPaint(g->window, &ps);
}

// --- input --------------------------------------------------------------

bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Scrolls the index into view, then refreshes the scroll bar and the whole client area, since the
// offset may have moved.
void show_item(ThumbGrid* g, int32_t index)
{
    thumbs_grid_ensure_visible(&g->view, g->model.count, index);
    thumbs_grid_update_scrollbar(g);
    invalidate(g);
}

void on_left_down(ThumbGrid* g, LPARAM lparam, WPARAM wparam)
{
    // Focus comes first so that the following keys, and the focus rectangle, belong to the grid.
    SetFocus(g->window);
    const POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    g->press = point;
    g->pending_click = -1;
    const bool ctrl = (wparam & MK_CONTROL) != 0, shift = (wparam & MK_SHIFT) != 0;
    const int32_t hit = thumbs_grid_hit_test(&g->view, g->model.count, point.x, point.y);
    // The capture is taken only on an item, so that the move that starts a drag and the release
    // still arrive outside the window. A press on empty space clears the selection unless Ctrl or
    // Shift is held.
    if (hit >= 0) {
        g->drag_candidate = hit;
        const bool selected = (g->model.items[hit].state & THUMBS_GRID_SELECTED) != 0;
        if (ctrl || shift || !selected) {
            thumbs_grid_select_range(&g->model, hit, ctrl, shift);
        } else {
            // Pressing a selected item may start a drag of the whole
            // selection; only the release without a drag collapses it.
            g->model.focus = hit;
            g->pending_click = hit;
        }
        SetCapture(g->window);
    } else if (!ctrl && !shift) {
        thumbs_grid_deselect_all(&g->model);
    }
    invalidate(g);
}

void forget_press(ThumbGrid* g)
{
    g->drag_candidate = -1;
    g->pending_click = -1;
}

void on_mouse_move(ThumbGrid* g, LPARAM lparam)
{
    if (GetCapture() != g->window || g->drag_candidate < 0)
        return;
    const int dx = GET_X_LPARAM(lparam) - g->press.x, dy = GET_Y_LPARAM(lparam) - g->press.y;
    // The drag starts once the pointer moves the system drag distance on either axis. With a 4 px
    // threshold, dx 4 starts it and dx 3 does not.
    if (std::abs(dx) < GetSystemMetrics(SM_CXDRAG) && std::abs(dy) < GetSystemMetrics(SM_CYDRAG))
        return;
    const int32_t candidate = g->drag_candidate;
    // The press state is cleared and the capture released before LVN_BEGINDRAG. The release after
    // the drag then collapses nothing, and the parent's drag can take the capture. The press point
    // itself is kept for the notification.
    forget_press(g);
    ReleaseCapture();
    notify_item(g, LVN_BEGINDRAG, candidate, g->press);
}

void on_left_up(ThumbGrid* g)
{
    const int32_t collapse = g->pending_click;
    forget_press(g);
    // The range check covers items deleted between the press and the release.
    if (collapse >= 0 && collapse < g->model.count) {
        thumbs_grid_select_range(&g->model, collapse, false, false);
        invalidate(g);
    }
    if (GetCapture() == g->window)
        ReleaseCapture();
}

// These messages arrive only because the class has CS_DBLCLKS. The item is selected alone before
// NM_DBLCLK, so the parent sees it as the selection.
void on_double_click(ThumbGrid* g, LPARAM lparam)
{
    const POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const int32_t hit = thumbs_grid_hit_test(&g->view, g->model.count, point.x, point.y);
    if (hit < 0)
        return;
    thumbs_grid_select_range(&g->model, hit, false, false);
    invalidate(g);
    notify_item(g, NM_DBLCLK, hit, point);
}

void on_wheel(ThumbGrid* g, WPARAM wparam)
{
    UINT lines = 3;
    // Uses the system lines-per-notch setting, or 3 if it cannot be read. A setting of 0 turns
    // wheel scrolling off.
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    if (lines == 0)
        return;
    // Small deltas add up: three touchpad messages of 40 make one notch. Division truncates toward
    // zero, so the remainder keeps the sign of the rest.
    g->wheel_remainder += GET_WHEEL_DELTA_WPARAM(wparam);
    const int notches = g->wheel_remainder / WHEEL_DELTA;
    g->wheel_remainder %= WHEEL_DELTA;
    if (notches == 0)
        return;
    // WHEEL_PAGESCROLL moves a page per notch. Otherwise each notch moves lines times
    // THUMBS_GRID_LINE_STEP. A positive delta (wheel forward) lowers the offset.
    const int64_t step = lines == WHEEL_PAGESCROLL ? g->view.height : static_cast<int64_t>(lines) * THUMBS_GRID_LINE_STEP;
    scroll_to(g, g->view.scroll - notches * step);
}

void on_vscroll(ThumbGrid* g, WPARAM wparam)
{
    int64_t offset = g->view.scroll;
    switch (LOWORD(wparam)) {
    case SB_LINEUP: offset -= THUMBS_GRID_LINE_STEP; break;
    case SB_LINEDOWN: offset += THUMBS_GRID_LINE_STEP; break;
    case SB_PAGEUP: offset -= g->view.height; break;
    case SB_PAGEDOWN: offset += g->view.height; break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = thumbs_grid_content_height(&g->view, g->model.count); break;
    // Takes the 32-bit track position from GetScrollInfo rather than the 16-bit one in wparam, so
    // large folders scroll beyond 65535 px.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(g->window, SB_VERT, &si))
            offset = si.nTrackPos;
        break;
    }
    // Other codes, such as SB_ENDSCROLL, change nothing.
    default: return;
    }
    scroll_to(g, offset);
}

void send_context_menu(ThumbGrid* g)
{
    HWND parent = GetParent(g->window);
    // lparam -1 marks a keyboard request, as for the Application key in a list view.
    if (parent)
        SendMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g->window), static_cast<LPARAM>(-1));
}

// Maps the virtual keys the grid moves on to its own key codes. It returns false for every other
// key.
bool navigation_key(WPARAM vk, ThumbGridKey* key)
{
    switch (vk) {
    case VK_LEFT: *key = THUMBS_GRID_KEY_LEFT; return true;
    case VK_RIGHT: *key = THUMBS_GRID_KEY_RIGHT; return true;
    case VK_UP: *key = THUMBS_GRID_KEY_UP; return true;
    case VK_DOWN: *key = THUMBS_GRID_KEY_DOWN; return true;
    case VK_PRIOR: *key = THUMBS_GRID_KEY_PAGE_UP; return true;
    case VK_NEXT: *key = THUMBS_GRID_KEY_PAGE_DOWN; return true;
    case VK_HOME: *key = THUMBS_GRID_KEY_HOME; return true;
    case VK_END: *key = THUMBS_GRID_KEY_END; return true;
    default: return false;
    }
}

void on_key_down(ThumbGrid* g, WPARAM vk)
{
    NMLVKEYDOWN n = {};
    n.wVKey = static_cast<WORD>(vk);
    const HWND self = g->window;
    // Like a list view, the parent hears of the key before the grid acts on it.
    notify_parent(g, &n.hdr, LVN_KEYDOWN);
    // The parent may have replaced the control (and freed g) meanwhile.
    if (!IsWindow(self) || grid_of(self) != g)
        return;
    const bool ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
    if (vk == VK_APPS) {
        g->swallow_key_up = 1;
        send_context_menu(g);
        return;
    }
    if (vk == VK_RETURN) {
        // Enter opens the focused item the way a double-click does. With no focus the index is -1.
        notify_item(g, NM_DBLCLK, g->model.focus, POINT{0, 0});
        return;
    }
    if (g->model.count <= 0)
        return;
    // Without a valid focus, keys act from the first item.
    const int32_t from = g->model.focus >= 0 && g->model.focus < g->model.count ? g->model.focus : 0;
    if (vk == VK_SPACE) {
        // Space alone is passed as a Ctrl press on the focused item. Shift+Space extends a range,
        // and Ctrl+Shift+Space passes both.
        thumbs_grid_select_range(&g->model, from, ctrl || !shift, shift);
        show_item(g, from);
        return;
    }
    ThumbGridKey key;
    if (!navigation_key(vk, &key))
        return;
    // A negative result means no move, for example at an edge.
    const int32_t to = thumbs_grid_key_step(&g->view, g->model.count, from, key);
    if (to < 0)
        return;
    // Ctrl with an arrow moves only the focus and leaves the selection as it is. Other
    // combinations select, as a click with the same modifiers would.
    if (ctrl && !shift)
        g->model.focus = to;
    else
        thumbs_grid_select_range(&g->model, to, ctrl, shift);
    show_item(g, to);
}

void on_char(ThumbGrid* g, WPARAM ch)
{
    // Control characters (Tab, Enter, Backspace, Escape) and DEL are left out of the type-ahead
    // search.
    if (ch < 0x20 || ch == 0x7F)
        return;
    // The tick count lets thumbs_grid_type_ahead tell a continued word from a new search.
    const int32_t hit = thumbs_grid_type_ahead(&g->type_ahead, &g->model, static_cast<wchar_t>(ch), GetTickCount(),
                                               begins_with_nocase);
    if (hit < 0)
        return;
    thumbs_grid_select_range(&g->model, hit, false, false);
    show_item(g, hit);
}

// --- list-view messages -------------------------------------------------

LRESULT on_set_item(ThumbGrid* g, const LVITEMW* item)
{
    // As with LVM_SETITEM, an out-of-range index or a null item returns FALSE and changes nothing.
    if (!item || item->iItem < 0 || item->iItem >= g->model.count)
        return FALSE;
    ThumbGridItem* it = &g->model.items[item->iItem];
    if (item->mask & LVIF_PARAM)
        it->parameter = static_cast<uint64_t>(item->lParam);
    if (item->mask & LVIF_IMAGE)
        it->image = item->iImage;
    if (item->mask & LVIF_TEXT)
        it->text = item->pszText == LPSTR_TEXTCALLBACKW ? nullptr : item->pszText;
    if (item->mask & LVIF_STATE) {
        // Selection and focus may move away from other items too.
        thumbs_grid_set_state(&g->model, item->iItem, item->state, item->stateMask);
        invalidate(g);
    } else {
        invalidate_item(g, item->iItem);
    }
    return TRUE;
}

LRESULT on_get_item(ThumbGrid* g, LVITEMW* item)
{
    if (!item || item->iItem < 0 || item->iItem >= g->model.count)
        return FALSE;
    const ThumbGridItem* it = &g->model.items[item->iItem];
    if (item->mask & LVIF_PARAM)
        item->lParam = static_cast<LPARAM>(it->parameter);
    if (item->mask & LVIF_IMAGE)
        item->iImage = it->image;
    // Text is copied only into a buffer the caller provided, truncated to cchTextMax. An item with
    // no text reads as empty.
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        lstrcpynW(item->pszText, it->text ? it->text : L"", item->cchTextMax);
    if (item->mask & LVIF_STATE)
        item->state = thumbs_grid_get_state(&g->model, item->iItem, item->stateMask);
    if (item->mask & LVIF_GROUPID)
        item->iGroupId = -2;  // I_GROUPIDNONE: the grid's groups are not list-view groups
    return TRUE;
}

LRESULT on_insert_item(ThumbGrid* g, const LVITEMW* item)
{
    if (!item)
        return -1;
    // Fields missing from the mask take defaults: no text, parameter 0, image -1 (none) and no
    // state bits.
    const wchar_t* text = (item->mask & LVIF_TEXT) && item->pszText != LPSTR_TEXTCALLBACKW ? item->pszText : nullptr;
    const uint64_t parameter = (item->mask & LVIF_PARAM) ? static_cast<uint64_t>(item->lParam) : 0;
    const int32_t image = (item->mask & LVIF_IMAGE) ? item->iImage : -1;
    const uint32_t mask = (item->mask & LVIF_STATE) ? item->stateMask : 0;
    // Returns the new index, or -1 on failure, as LVM_INSERTITEM does. Only a successful insert
    // relayouts.
    const int32_t index = thumbs_grid_insert(&g->model, &g->view, item->iItem, text, parameter, image, item->state, mask);
    if (index >= 0)
        layout_changed(g);
    return index;
}

LRESULT on_get_item_rect(ThumbGrid* g, WPARAM index, RECT* rect)
{
    const int32_t i = static_cast<int32_t>(index);
    if (!rect || i < 0 || i >= g->model.count)
        return FALSE;
    ThumbGridRect cell, box;
    thumbs_grid_item_rect(&g->view, g->model.count, i, &cell, &box);
    *rect = to_rect(rect->left == LVIR_ICON ? box : cell);
    return TRUE;
}

LRESULT on_hit_test(ThumbGrid* g, LVHITTESTINFO* info)
{
    if (!info)
        return -1;
    const int32_t hit = thumbs_grid_hit_test(&g->view, g->model.count, info->pt.x, info->pt.y);
    // Every hit is reported as on the icon. A miss returns -1 with LVHT_NOWHERE.
    info->flags = hit >= 0 ? LVHT_ONITEMICON : LVHT_NOWHERE;
    info->iItem = hit;
    return hit;
}

// Handles the list-view message subset. It sets *handled to false for anything else, so grid_proc
// goes on to the window messages.
LRESULT list_message(ThumbGrid* g, UINT message, WPARAM wparam, LPARAM lparam, bool* handled)
{
    *handled = true;
    const int32_t count = g->model.count;
    switch (message) {
    case LVM_SETITEMCOUNT: return thumbs_grid_reserve(&g->model, static_cast<int32_t>(wparam)) ? TRUE : FALSE;
    case LVM_INSERTITEMW: return on_insert_item(g, reinterpret_cast<const LVITEMW*>(lparam));
    case LVM_SETITEMW: return on_set_item(g, reinterpret_cast<const LVITEMW*>(lparam));
    case LVM_GETITEMW: return on_get_item(g, reinterpret_cast<LVITEMW*>(lparam));
    case LVM_SETITEMSTATE: {
        const LVITEMW* item = reinterpret_cast<const LVITEMW*>(lparam);
        if (!item || !thumbs_grid_set_state(&g->model, static_cast<int32_t>(wparam), item->state, item->stateMask))
            return FALSE;
        invalidate(g);
        return TRUE;
    }
    case LVM_GETITEMSTATE: return thumbs_grid_get_state(&g->model, static_cast<int32_t>(wparam), static_cast<uint32_t>(lparam));
    // Only the LOWORD of lparam is passed on as the search flags.
    case LVM_GETNEXTITEM: return thumbs_grid_next_item(&g->model, static_cast<int32_t>(wparam), LOWORD(lparam));
    case LVM_GETSELECTEDCOUNT: return g->model.selected_count;
    case LVM_GETITEMCOUNT: return count;
    case LVM_GETITEMRECT: return on_get_item_rect(g, wparam, reinterpret_cast<RECT*>(lparam));
    case LVM_HITTEST: return on_hit_test(g, reinterpret_cast<LVHITTESTINFO*>(lparam));
    case LVM_ENSUREVISIBLE:
        if (static_cast<int32_t>(wparam) < 0 || static_cast<int32_t>(wparam) >= count)
            return FALSE;
        show_item(g, static_cast<int32_t>(wparam));
        return TRUE;
    // Only the vertical delta in lparam is used; the horizontal one in wparam is ignored.
    case LVM_SCROLL: scroll_to(g, static_cast<int64_t>(g->view.scroll) + static_cast<int>(lparam)); return TRUE;
    case LVM_GETTOPINDEX: return thumbs_grid_top_index(&g->view, count);
    case LVM_GETCOUNTPERPAGE: return thumbs_grid_count_per_page(&g->view);
    case LVM_DELETEALLITEMS:
        thumbs_grid_delete_all(&g->model, &g->view);
        layout_changed(g);
        return TRUE;
    // The grid only borrows the list: it never destroys it and hands back the previous one. This
    // lets thumbs_grid_create move a list from one control to the other.
    case LVM_SETIMAGELIST: {
        HIMAGELIST previous = g->images;
        g->images = reinterpret_cast<HIMAGELIST>(lparam);
        invalidate(g);
        return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(g->images);
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    // Requests to change extended styles are ignored, and both messages report the same fixed
    // pair.
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
    case LVM_ENABLEGROUPVIEW:
    // The list view's group messages do nothing here; the grid's single header comes from
    // THUMBS_GRID_SET_GROUP.
    case LVM_REMOVEALLGROUPS: return 0;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTBKCOLOR:
        // The grid has one background, so the text background colour sets it too.
        g->background = static_cast<COLORREF>(lparam);
        invalidate(g);
        return TRUE;
    case LVM_SETTEXTCOLOR:
        g->text_colour = static_cast<COLORREF>(lparam);
        invalidate(g);
        return TRUE;
    case THUMBS_GRID_SET_GROUP: {
        const int32_t start = static_cast<int32_t>(wparam);
        // wparam is the first item after the header, and an out-of-range start removes the header.
        // lparam is the header text, read again on each paint.
        g->view.group_start = start >= 0 && start < count ? start : -1;
        g->view.group_text = reinterpret_cast<const wchar_t*>(lparam);
        layout_changed(g);
        return TRUE;
    }
    default: *handled = false; return 0;
    }
}

bool on_create(HWND window)
{
    // Returning false here makes WM_NCCREATE return FALSE, so CreateWindowExW fails.
    ThumbGrid* g = static_cast<ThumbGrid*>(std::calloc(1, sizeof(ThumbGrid)));
    if (!g)
        return false;
    g->window = window;
    thumbs_grid_model_init(&g->model);
    thumbs_grid_view_init(&g->view);
    g->redraw = 1;
    // Light grey background, black text and the stock GUI font until the parent sets others. Both
    // press fields start at -1 (none).
    g->background = RGB(192, 192, 192);
    g->text_colour = RGB(0, 0, 0);
    g->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    g->drag_candidate = -1;
    g->pending_click = -1;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g));
    return true;
}

void on_destroy(HWND window)
{
    ThumbGrid* g = grid_of(window);
    if (!g)
        return;
    // Cleared first, so any later message goes straight to DefWindowProcW. The image list and the
    // font are not destroyed here.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    thumbs_grid_release_backbuffer(g);
    thumbs_grid_model_free(&g->model);
    std::free(g);
}

LRESULT CALLBACK grid_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The state must exist before grid_of below. Every other message sent before WM_NCCREATE goes
    // to DefWindowProcW.
    if (message == WM_NCCREATE && !on_create(window))
        return FALSE;
    ThumbGrid* g = grid_of(window);
    if (!g)
        return DefWindowProcW(window, message, wparam, lparam);
    bool handled = false;
    const LRESULT answer = list_message(g, message, wparam, lparam, &handled);
    if (handled)
        return answer;
    switch (message) {
    case WM_NCDESTROY:
        on_destroy(window);
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_SIZE:
        thumbs_grid_set_size(&g->view, g->model.count, LOWORD(lparam), HIWORD(lparam));
        thumbs_grid_update_scrollbar(g);
        invalidate(g);
        return 0;
    case WM_PAINT: on_paint(g); return 0;
    // Erasing is skipped because each paint fills its own background, which avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETREDRAW:
        g->redraw = wparam != 0;
        if (g->redraw) {
            thumbs_grid_update_scrollbar(g);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_SETFONT:
        g->font = reinterpret_cast<HFONT>(wparam);
        if (LOWORD(lparam))
            invalidate(g);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(g->font);
    // Keeps arrows and characters for the grid when it sits in a dialog.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: invalidate(g); return 0;
    case WM_LBUTTONDOWN: on_left_down(g, lparam, wparam); return 0;
    case WM_MOUSEMOVE: on_mouse_move(g, lparam); return 0;
    case WM_LBUTTONUP: on_left_up(g); return 0;
    case WM_LBUTTONDBLCLK: on_double_click(g, lparam); return 0;
    // Losing the capture (to another window or to ReleaseCapture) cancels both a pending drag and
    // a pending collapse.
    case WM_CAPTURECHANGED: forget_press(g); return 0;
    case WM_MOUSEWHEEL: on_wheel(g, wparam); return 0;
    case WM_VSCROLL: on_vscroll(g, wparam); return 0;
    case WM_KEYDOWN: on_key_down(g, wparam); return 0;
    case WM_SYSKEYDOWN:
        // Shift+F10 arrives as a system key because F10 is one.
        if (wparam == VK_F10 && key_down(VK_SHIFT)) {
            g->swallow_key_up = 1;
            send_context_menu(g);
            return 0;
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // DefWindowProc would send a second WM_CONTEXTMENU on the release.
        if (g->swallow_key_up && (wparam == VK_APPS || wparam == VK_F10)) {
            g->swallow_key_up = 0;
            return 0;
        }
        break;
    case WM_CHAR: on_char(g, wparam); return 0;
    case WM_CONTEXTMENU: {
        HWND parent = GetParent(window);
        // Right-clicks and the like go to the parent unchanged, with this window as wparam.
        return parent ? SendMessageW(parent, WM_CONTEXTMENU, wparam, lparam) : 0;
    }
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HINSTANCE own_instance() { return GetModuleHandleW(nullptr); }

}  // namespace

bool thumbs_grid_register(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // Already registered for this instance: creating the grid a second time reuses the class.
    if (GetClassInfoExW(instance, THUMBS_GRID_CLASS, &wc))
        return true;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = grid_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = THUMBS_GRID_CLASS;
    return RegisterClassExW(&wc) != 0;
}

HWND thumbs_grid_create_window(HWND parent, const RECT* rect)
{
    HINSTANCE instance = own_instance();
    if (!rect || !thumbs_grid_register(instance))
        return nullptr;
    // The rectangle is in parent client coordinates. The child ID is the list view's, so the
    // parent's notification handling by ID works for both controls.
    return CreateWindowExW(WS_EX_CLIENTEDGE, THUMBS_GRID_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP,
                           rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(THUMBS_LIST_ID)), instance, nullptr);
}

bool thumbs_is_grid(HWND window)
{
    wchar_t name[64];
    // Identified by class name. A null window, or any other class, is not a grid.
    return window && GetClassNameW(window, name, 64) > 0 && lstrcmpW(name, THUMBS_GRID_CLASS) == 0;
}

HWND thumbs_grid_create(HWND parent, HWND current, int32_t item_count)
{
    // The grid is used only when the item count exceeds THUMBS_GRID_ABOVE. A control already of
    // the wanted kind is returned unchanged.
    const bool want_grid = item_count > THUMBS_GRID_ABOVE;
    if (current && thumbs_is_grid(current) == want_grid)
        return current;
    RECT rect = {0, 0, 0, 0};
    // The new control takes the old one's place, mapped from screen to parent coordinates. Without
    // an old control it starts at zero size.
    if (current) {
        GetWindowRect(current, &rect);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    }
    HWND made;
    if (want_grid) {
        made = thumbs_grid_create_window(parent, &rect);
    } else {
        made = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(THUMBS_LIST_ID)), own_instance(), nullptr);
    }
    // If creation fails, the old control is kept and the caller gets null.
    if (!made)
        return nullptr;
    if (current) {
        const bool had_focus = GetFocus() == current;
        // Taken off first: a list view destroys the image lists it holds.
        const LRESULT images = SendMessageW(current, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        SendMessageW(made, LVM_SETIMAGELIST, LVSIL_NORMAL, images);
        SendMessageW(made, WM_SETFONT, static_cast<WPARAM>(SendMessageW(current, WM_GETFONT, 0, 0)), FALSE);
        // Placed just behind the old control in the z-order, so it takes its tab position once the
        // old one is destroyed. Items are not carried over: the new control starts empty.
        SetWindowPos(made, current, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        DestroyWindow(current);
        if (had_focus)
            SetFocus(made);
    }
    return made;
}
