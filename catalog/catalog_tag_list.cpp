// The chip lists of the tag editor: flowing, scrollable lists of tags as
// coloured chips, operated by mouse, keyboard and wheel, with a tooltip per
// chip.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>

#include "catalog/catalog_tag_editor.h"
#include "core/text_chars.h"
#include "core/text_format.h"
#include "core/text_table.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"

namespace {

// Registered once per module instance: catalog_tag_list_register looks the name up first and
// reports success when the class already exists.
constexpr wchar_t kClassName[] = L"Velisk.TagFlow15";
// Fixed chip colours outside high contrast: kAllFill for the CHIP_ALL shade, kSomeFill and
// kSomeFrame for CHIP_SOME; other shades use system colours.
constexpr COLORREF kAllFill = RGB(61, 81, 184);
constexpr COLORREF kSomeFill = RGB(255, 234, 163);
constexpr COLORREF kSomeFrame = RGB(176, 131, 30);

// Reads the TagChipList stored at WM_NCCREATE; it is null for messages before that and after
// WM_NCDESTROY clears it, and the window procedure then defers to DefWindowProcW.
TagChipList* list_of(HWND window) { return reinterpret_cast<TagChipList*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

int units(const TagChipList* list, int n) { return catalog_dlu_to_pixels(list->owner, n); }

bool high_contrast()
{
    // True only when the query succeeds and the flag is set; it is read on each paint, so a theme
    // switch shows at the next repaint.
    HIGHCONTRASTW contrast = {sizeof contrast, 0, nullptr};
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

int client_height(const TagChipList* list)
{
    RECT r;
    GetClientRect(list->window, &r);
    return r.bottom - r.top;
}

int font_height(const TagEditor* editor, HDC dc)
{
    TEXTMETRICW metrics = {};
    HGDIOBJ old = SelectObject(dc, editor->font);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    return metrics.tmHeight;
}

// Chip rectangles are in content coordinates, and list->scroll is the content y shown at the
// client top. The position moves only as far as needed to show the chip with an 8-unit margin.
// Example: height 200, scroll 0, a margin of 8 pixels and a chip from 250 to 280 give 280 + 8 -
// 200 = 88; a chip already visible leaves the position unchanged.
void scroll_into_view(TagChipList* list, int chip)
{
    if (chip < 0 || chip >= list->count)
        return;
    const ChipRect& r = list->chips[chip].rect;
    const int height = client_height(list);
    const int margin = units(list, 8);
    int position = list->scroll;
    if (r.top - margin < position)
        position = r.top - margin;
    else if (r.bottom + margin > position + height)
        position = r.bottom + margin - height;
    catalog_tag_list_update_scroll(list, position);
}

// Fills the whole client first, because WM_ERASEBKGND erases nothing. An empty list shows one of
// two messages, one for the current list and one for the full list.
void paint(TagChipList* list, HDC dc, const RECT* client)
{
    TagEditor* editor = list->owner;
    FillRect(dc, client, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old_font = SelectObject(dc, editor->font);
    SetBkMode(dc, TRANSPARENT);
    if (list->count == 0) {
        RECT text = {client->left + units(list, 10), client->top + units(list, 8), client->right - units(list, 10),
                     client->bottom - units(list, 8)};
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, ui_tr_lookup(list->current ? L"Noch keine Tags vergeben." : L"Keine passenden Tags."), -1,
                  &text, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old_font);
        return;
    }
    const bool contrast = high_contrast();
    const bool focused = GetFocus() == list->window;
    for (int i = 0; i < list->count; ++i) {
        const TagChip& chip = list->chips[i];
        RECT r = {chip.rect.left, chip.rect.top - list->scroll, chip.rect.right, chip.rect.bottom - list->scroll};
        if (r.bottom < client->top || r.top > client->bottom)
            continue;
        const TagRecord* record = &editor->records[chip.record];
        COLORREF fill, text, frame;
        // The shade depends on how many files of the job carry the record's tag, compared with the
        // job's file count; high contrast swaps in the system highlight and face colours.
        switch (catalog_tag_chip_shade(record->carrying, editor->job.count)) {
        case CHIP_ALL:
            fill = contrast ? GetSysColor(COLOR_HIGHLIGHT) : kAllFill;
            text = contrast ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(255, 255, 255);
            frame = contrast ? GetSysColor(COLOR_HIGHLIGHT) : kAllFill;
            break;
        case CHIP_SOME:
            fill = contrast ? GetSysColor(COLOR_BTNFACE) : kSomeFill;
            text = GetSysColor(COLOR_WINDOWTEXT);
            frame = kSomeFrame;
            break;
        default:
            fill = GetSysColor(COLOR_WINDOW);
            text = GetSysColor(COLOR_WINDOWTEXT);
            frame = GetSysColor(COLOR_GRAYTEXT);
            break;
        }
        // Brush and pen are made per chip and deselected before DeleteObject, since GDI does not
        // delete an object still selected into a DC.
        HBRUSH brush = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, 1, frame);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(pen);
        DeleteObject(brush);
        wchar_t label[300];
        catalog_tag_chip_text(editor, record, label, 300);
        // The two paddings add up to exactly the 24 units the width was
        // given: rounded each on its own they can take a pixel more, and
        // the text would lose its end to the ellipsis.
        const int padding = units(list, 12);
        RECT inner = {r.left + padding, r.top, r.right - (units(list, 24) - padding), r.bottom};
        SetTextColor(dc, text);
        DrawTextW(dc, label, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        // The focus rectangle needs both keyboard focus and the focused index; WM_SETFOCUS and
        // WM_KILLFOCUS repaint so it appears and disappears.
        if (focused && i == list->focused) {
            RECT focus = {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawFocusRect(dc, &focus);
        }
    }
    SelectObject(dc, old_font);
}

void on_paint(TagChipList* list)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list->window, &ps);
    RECT client;
    GetClientRect(list->window, &client);
    // Painted off screen: a list of a few hundred chips would flicker.
    HDC memory = CreateCompatibleDC(dc);
    // Each dimension is held at least 1, so a window collapsed to zero size still gets a bitmap;
    // BitBlt then copies the whole client at once.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
    HGDIOBJ old = SelectObject(memory, bitmap);
    paint(list, memory, &client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(list->window, &ps);
}

// The tooltip carries a single tool, id 1 on the list window, whose text is swapped as the hovered
// chip changes; a negative chip hides the tip and blanks its text. The action named follows
// catalog_tag_list_activate: removal for a chip carried by all files, adding otherwise.
void update_tooltip(TagChipList* list, int chip)
{
    if (!list->tooltip)
        return;
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = list->window;
    info.uId = 1;
    if (chip < 0) {
        SendMessageW(list->tooltip, TTM_POP, 0, 0);
        info.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(list->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    const TagEditor* editor = list->owner;
    const TagRecord* record = &editor->records[list->chips[chip].record];
    const bool all = catalog_tag_chip_shade(record->carrying, editor->job.count) == CHIP_ALL;
    ui_snformat_tr(list->tip, 640, L"%ls\n%u von %u Dateien zugewiesen. Klicken zum %ls.", record->name,
                   record->carrying, editor->job.count,
                   ui_tr_lookup(all ? L"Entfernen von allen" : L"Hinzufügen zu allen"));
    info.lpszText = list->tip;
    SendMessageW(list->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

int hit(const TagChipList* list, int x, int y)
{
    // The chips lie in content coordinates; the rules' hit test takes a
    // plain rectangle array, so test a shifted point.
    for (int i = 0; i < list->count; ++i) {
        const ChipRect& r = list->chips[i].rect;
        const ChipRect one[1] = {r};
        // A one-element array makes the rules' hit test return 0 exactly when the point lies in
        // that chip; the first chip found wins, and -1 means none.
        if (catalog_tag_list_hit_test(one, 1, x, y + list->scroll) == 0)
            return i;
    }
    return -1;
}

void on_mouse_move(TagChipList* list, int x, int y)
{
    // The tooltip is touched only when the hovered chip changes, and TrackMouseEvent is re-armed
    // then, so that WM_MOUSELEAVE clears the hover.
    const int found = hit(list, x, y);
    if (found != list->hot) {
        list->hot = found;
        update_tooltip(list, found);
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, list->window, 0};
        TrackMouseEvent(&track);
    }
}

// The name contains the search text, units compared after lowering.
bool contains_ignoring_case(const wchar_t* name, const wchar_t* search)
{
    // Tries every start position in the name. An empty search matches any name, even an empty one,
    // through the final n == 0. Example: name Holiday and search DAY match from the fifth unit.
    const size_t n = wcslen(search);
    for (const wchar_t* p = name; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && text_towlower(p[i]) == text_towlower(search[i]))
            ++i;
        if (i == n)
            return true;
    }
    return n == 0;
}

void move_focus(TagChipList* list, int chip)
{
    if (chip < 0 || chip >= list->count)
        return;
    list->focused = chip;
    scroll_into_view(list, chip);
    InvalidateRect(list->window, nullptr, FALSE);
}

int vertical(const TagChipList* list, bool down)
{
    // The chip rectangles are copied into a plain array, with at least one element allocated; if
    // the allocation fails, the focus stays where it is.
    ChipRect* rects = static_cast<ChipRect*>(calloc(list->count > 0 ? static_cast<size_t>(list->count) : 1, sizeof(ChipRect)));
    if (!rects)
        return list->focused;
    for (int i = 0; i < list->count; ++i)
        rects[i] = list->chips[i].rect;
    const int next = catalog_tag_chip_vertical(rects, list->count, list->focused, down);
    free(rects);
    return next;
}

bool on_key(TagChipList* list, WPARAM key)
{
    // On an empty list, only PageUp and PageDown are handled; other keys return false and go on to
    // DefWindowProcW.
    if (list->count == 0 && key != VK_PRIOR && key != VK_NEXT)
        return false;
    // No focus yet counts as the first chip for the arrow keys; Left at the first chip and Right
    // at the last stay put.
    const int focused = list->focused < 0 ? 0 : list->focused;
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        if (list->focused < 0)
            list->focused = 0;
        catalog_tag_list_activate(list);
        return true;
    case VK_LEFT: move_focus(list, focused > 0 ? focused - 1 : 0); return true;
    case VK_RIGHT: move_focus(list, focused + 1 < list->count ? focused + 1 : focused); return true;
    case VK_UP: move_focus(list, vertical(list, false)); return true;
    case VK_DOWN: move_focus(list, vertical(list, true)); return true;
    case VK_HOME: move_focus(list, 0); return true;
    case VK_END: move_focus(list, list->count - 1); return true;
    case VK_PRIOR: catalog_tag_list_update_scroll(list, list->scroll - client_height(list)); return true;
    case VK_NEXT: catalog_tag_list_update_scroll(list, list->scroll + client_height(list)); return true;
    default: return false;
    }
}

void on_vscroll(TagChipList* list, WPARAM wparam)
{
    // Line steps are 32 units and page steps one client height; SB_BOTTOM asks for the full
    // content height and relies on the clamp to land on the last page.
    const int height = client_height(list);
    int position = list->scroll;
    switch (LOWORD(wparam)) {
    case SB_LINEUP: position -= units(list, 32); break;
    case SB_LINEDOWN: position += units(list, 32); break;
    case SB_PAGEUP: position -= height; break;
    case SB_PAGEDOWN: position += height; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = list->content_height; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        // The thumb position is read as the 32-bit nTrackPos rather than from HIWORD of wparam,
        // which holds only 16 bits.
        GetScrollInfo(list->window, SB_VERT, &info);
        position = info.nTrackPos;
        break;
    }
    default: return;
    }
    catalog_tag_list_update_scroll(list, position);
}

}  // namespace

bool catalog_tag_list_register(HINSTANCE instance)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kClassName, &existing))
        return true;
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = catalog_tag_list_wnd_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_HAND);
    window_class.lpszClassName = kClassName;
    return RegisterClassExW(&window_class) != 0;
}

// Clamps to [0, content_height - height] and writes range, page and position together. Example:
// content 500, height 200: most is 300, so 350 gives 300 and -10 gives 0; with nMax 499 and nPage
// 200, the thumb reaches the end at 300. SIF_DISABLENOSCROLL leaves a disabled bar when everything
// fits.
void catalog_tag_list_update_scroll(TagChipList* list, int position)
{
    const int height = client_height(list);
    const int most = list->content_height > height ? list->content_height - height : 0;
    if (position > most)
        position = most;
    if (position < 0)
        position = 0;
    list->scroll = position;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = list->content_height > 0 ? list->content_height - 1 : 0;
    info.nPage = static_cast<UINT>(height > 0 ? height : 0);
    info.nPos = position;
    SetScrollInfo(list->window, SB_VERT, &info, TRUE);
    InvalidateRect(list->window, nullptr, FALSE);
}

void catalog_tag_list_clear_hover(TagChipList* list)
{
    list->hot = -1;
    update_tooltip(list, -1);
}

// A resize reflows the chips and keeps the scroll position, clamped to the new content height.
void catalog_tag_list_resize(TagChipList* list) { catalog_tag_list_build(list, false); }

// The current list shows records carried by at least one file; the full list shows names
// containing the search, or all of them when the search is empty. Each chip holds a record index,
// so the records must stay in place until the next build. If either allocation fails, the list
// ends empty.
void catalog_tag_list_build(TagChipList* list, bool reset_scroll)
{
    TagEditor* editor = list->owner;
    const uint32_t total = editor->record_count;
    free(list->chips);
    list->chips = nullptr;
    list->count = 0;
    int* widths = nullptr;
    if (total > 0) {
        list->chips = static_cast<TagChip*>(calloc(total, sizeof(TagChip)));
        widths = static_cast<int*>(calloc(total, sizeof(int)));
    }
    uint32_t shown = 0;
    HDC dc = GetDC(list->window);
    HGDIOBJ old = SelectObject(dc, editor->font);
    const int chip_height = font_height(editor, dc) + units(list, 16);
    for (uint32_t i = 0; list->chips && widths && i < total; ++i) {
        const TagRecord* record = &editor->records[i];
        const bool show = list->current ? record->carrying > 0
                                        : (!editor->search[0] || contains_ignoring_case(record->name, editor->search));
        if (!show)
            continue;
        wchar_t label[300];
        catalog_tag_chip_text(editor, record, label, 300);
        // Measured by the function that draws it, so that the ellipsis
        // appears only where a chip was cut to the list's width.
        RECT extent = {0, 0, 0, 0};
        DrawTextW(dc, label, -1, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        // Text width plus the 24 units of padding that paint takes off again.
        widths[shown] = extent.right - extent.left + units(list, 24);
        list->chips[shown].record = static_cast<int>(i);
        ++shown;
    }
    SelectObject(dc, old);
    ReleaseDC(list->window, dc);
    RECT client;
    GetClientRect(list->window, &client);
    ChipRect* rects = shown ? static_cast<ChipRect*>(calloc(shown, sizeof(ChipRect))) : nullptr;
    if (shown && rects) {
        // The flow gets the client width, two 8-unit spacings and the chip height, fills one
        // rectangle per chip and returns the content height.
        list->content_height =
            catalog_tag_chip_flow(widths, static_cast<int>(shown), client.right, units(list, 8), units(list, 8),
                                  chip_height, rects);
        for (uint32_t i = 0; i < shown; ++i)
            list->chips[i].rect = rects[i];
        list->count = static_cast<int>(shown);
    } else {
        list->content_height = 0;
    }
    free(rects);
    free(widths);
    // Focus is clamped to the last chip and becomes -1 on an empty list; hover is reset because
    // the chip indices changed.
    if (list->focused >= list->count)
        list->focused = list->count - 1;
    list->hot = -1;
    wchar_t header[128];
    if (list->current)
        ui_snformat_tr(header, 128, L"Aktuell verwendete Tags (%u)", static_cast<unsigned>(list->count));
    else if (editor->search[0])
        ui_snformat_tr(header, 128, L"Alle Tags (%u von %u)", static_cast<unsigned>(list->count), total);
    else
        ui_snformat_tr(header, 128, L"Alle Tags (%u)", total);
    SetDlgItemTextW(editor->dialog, list->current ? IDC_CATALOG_CURRENT_HEADER : IDC_CATALOG_ALL_HEADER, header);
    catalog_tag_list_update_scroll(list, reset_scroll ? 0 : list->scroll);
}

// Ignored while saving or with no focused chip. The record's name goes into the combo box before
// the dialog receives the Remove or Add button's click: Remove for a chip carried by all files,
// Add otherwise.
void catalog_tag_list_activate(TagChipList* list)
{
    TagEditor* editor = list->owner;
    if (editor->saving || list->focused < 0 || list->focused >= list->count)
        return;
    const TagRecord* record = &editor->records[list->chips[list->focused].record];
    SetWindowTextW(editor->combo, record->name);
    const bool all = catalog_tag_chip_shade(record->carrying, editor->job.count) == CHIP_ALL;
    SendMessageW(editor->dialog, WM_COMMAND, MAKEWPARAM(all ? IDC_CATALOG_REMOVE : IDC_CATALOG_ADD, BN_CLICKED), 0);
}

LRESULT CALLBACK catalog_tag_list_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The creator passes the TagChipList as lpCreateParams; storing it here lets every later
    // message find it through list_of.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* list = static_cast<TagChipList*>(create->lpCreateParams);
        list->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
    }
    TagChipList* list = list_of(window);
    if (!list)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: on_paint(list); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: catalog_tag_list_resize(list); return 0;
    // Asks the dialog manager to deliver arrow keys and characters here instead of using them for
    // dialog navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        const int chip = hit(list, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
        if (chip >= 0) {
            move_focus(list, chip);
            catalog_tag_list_activate(list);
        }
        return 0;
    }
    case WM_MOUSEMOVE: on_mouse_move(list, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))); return 0;
    case WM_MOUSELEAVE: catalog_tag_list_clear_hover(list); return 0;
    case WM_KEYDOWN:
        if (on_key(list, wparam))
            return 0;
        break;
    case WM_CHAR:
        // Space and Return were already acted on in WM_KEYDOWN; their characters are swallowed so
        // that DefWindowProcW never sees them.
        if (wparam == L' ' || wparam == L'\r')
            return 0;
        break;
    case WM_MOUSEWHEEL: {
        // Partial deltas accumulate in wheel_rest until they make whole notches; each notch
        // scrolls 96 units, and positive deltas scroll up. Example: 60 then 60 give one notch with
        // a rest of 0; -180 gives -1 notch, truncated toward zero, with a rest of -60.
        list->wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
        const int notches = list->wheel_rest / WHEEL_DELTA;
        list->wheel_rest -= notches * WHEEL_DELTA;
        if (notches)
            catalog_tag_list_update_scroll(list, list->scroll - notches * units(list, 96));
        return 0;
    }
    case WM_VSCROLL: on_vscroll(list, wparam); return 0;
    case WM_NCDESTROY:
        // Frees the chips and detaches the list from the window; the TagChipList itself is not
        // freed here, and DefWindowProcW still runs.
        free(list->chips);
        list->chips = nullptr;
        list->count = 0;
        list->window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
