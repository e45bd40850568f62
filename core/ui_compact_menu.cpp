/*
 * Draws the owner's HMENU as a flat child window bar and opens each top-level item with
 * TrackPopupMenuEx. Each bar has one heap-allocated CompactMenuState, kept in the bar's
 * GWLP_USERDATA, which the owner finds through the UI_COMPACT_MENU_PROP property. While a popup is
 * open, a thread-local WH_MSGFILTER hook reaches that state through g_tracked and can end the menu
 * with a next item, which the tracking loop then opens. The state is freed at WM_NCDESTROY, or
 * after the tracking loop if the bar died under an open menu. A small child window switches the
 * interface language.
 */
#include "core/ui_compact_menu.h"

#include <windowsx.h>

#include "core/ui_draw.h"
#include "core/ui_pixel_font.h"
#include "core/ui_text.h"

namespace {

constexpr COLORREF kBottomLine = 0x00E6E6E6;

// The state whose pop-up is open, for the message-filter hook.
CompactMenuState* g_tracked;
// Counts states allocated and not yet freed. ui_compact_menu_create increments it and
// ui_compact_menu_free decrements it.
int g_live_states;

CompactMenuState* state_of(HWND window)
{
    return reinterpret_cast<CompactMenuState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int read_item_text(HMENU menu, int item, wchar_t* text)
{
    text[0] = 0;
    // Items are read by position, with room for UI_COMPACT_MENU_TEXT_MAX characters. A missing
    // item or a failed read leaves an empty text and length 0.
    const int length = GetMenuStringW(menu, static_cast<UINT>(item), text, UI_COMPACT_MENU_TEXT_MAX + 1, MF_BYPOSITION);
    return length > 0 ? length : 0;
}

// Outside keyboard mode the prefix underlines stay hidden: "&&" becomes "&"
// and a single '&' disappears. Done here rather than with DT_HIDEPREFIX,
// which not every DrawText honours (Wine draws the underline regardless).
int strip_prefixes(const wchar_t* text, int length, wchar_t* out)
{
    int n = 0;
    for (int i = 0; i < length; ++i) {
        // Examples: "&Datei" gives "Datei", "A&&B" gives "A&B", and "X&" gives "X".
        if (text[i] == L'&' && ++i >= length)
            break;  // a trailing '&' shows nothing
        out[n++] = text[i];  // after '&': the prefixed character, or the second '&' of "&&"
    }
    out[n] = 0;
    return n;
}

void paint_bar(CompactMenuState* state, HDC dc, const RECT* client)
{
    FillRect(dc, client, GetSysColorBrush(COLOR_MENUBAR));
    HGDIOBJ old_font = state->font ? SelectObject(dc, state->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i) {
        wchar_t text[UI_COMPACT_MENU_TEXT_MAX + 1];
        const int length = read_item_text(state->menu, i, text);
        RECT box = state->items[i];
        if (i == state->hot) {
            FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
        }
        // In keyboard mode DrawTextW processes the '&' prefixes, so the access keys show
        // underlined.
        if (length > 0 && state->keyboard_mode) {
            DrawTextW(dc, text, length, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        } else if (length > 0) {
            wchar_t plain[UI_COMPACT_MENU_TEXT_MAX + 1];
            const int plain_length = strip_prefixes(text, length, plain);
            DrawTextW(dc, plain, plain_length, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    if (old_font)
        SelectObject(dc, old_font);
    ui_draw_rect(dc, client->left, client->bottom - 1, client->right, client->bottom, kBottomLine, 0);
}

void set_hot(CompactMenuState* state, int hot)
{
    // Repaints only on a change, so mouse moves within one item draw nothing.
    if (state->hot == hot)
        return;
    state->hot = hot;
    InvalidateRect(state->bar, nullptr, FALSE);
}

void on_settings_changed(CompactMenuState* state)
{
    ui_compact_menu_update_font(state);
    RECT client = {};
    // Repeats WM_SIZE with the owner's current client size, so the owner runs its size handling
    // again with the new bar height.
    if (state->owner && GetClientRect(state->owner, &client))
        SendMessageW(state->owner, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(state->bar, nullptr, FALSE);
}

void on_nc_destroy(HWND window, CompactMenuState* state)
{
    // The property is removed only while it still names this bar.
    if (state->owner && GetPropW(state->owner, UI_COMPACT_MENU_PROP) == window)
        RemovePropW(state->owner, UI_COMPACT_MENU_PROP);
    state->destroyed = 1;
    // Clearing the user data before the state is released makes later messages to this window fall
    // through to DefWindowProcW instead of reaching freed memory.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (state->popup_open)
        EndMenu();  // the tracking loop frees the state once the menu has closed
    else
        ui_compact_menu_free(state);
}

void register_classes(HINSTANCE instance)
{
    WNDCLASSEXW bar = {};
    bar.cbSize = sizeof bar;
    bar.lpfnWndProc = ui_compact_menu_wnd_proc;
    bar.hInstance = instance;
    bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    bar.lpszClassName = UI_COMPACT_MENU_CLASS;
    RegisterClassExW(&bar);  // an existing class is fine
    WNDCLASSEXW toggle = {};
    toggle.cbSize = sizeof toggle;
    toggle.lpfnWndProc = ui_pixel_language_wnd_proc;
    toggle.hInstance = instance;
    toggle.hCursor = LoadCursorW(nullptr, IDC_HAND);
    toggle.lpszClassName = UI_PIXEL_LANGUAGE_CLASS;
    RegisterClassExW(&toggle);
}

}  // namespace

int ui_compact_menu_live_states(void) { return g_live_states; }

HWND ui_compact_menu_create(HWND owner, HMENU menu)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    register_classes(instance);
    // Zeroed memory starts every field at 0 or null; hot and next are then set to -1, meaning no
    // item.
    CompactMenuState* state =
        static_cast<CompactMenuState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(CompactMenuState)));
    if (!state)
        return nullptr;
    ++g_live_states;
    state->owner = owner;
    state->menu = menu;
    state->hot = -1;
    state->next = -1;
    // The state goes in as the creation parameter, so WM_NCCREATE can store it and set state->bar
    // before any later message arrives. The bar starts at zero size.
    HWND bar = CreateWindowExW(0, UI_COMPACT_MENU_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                               owner, nullptr, instance, state);
    if (!bar) {
        ui_compact_menu_free(state);
        return nullptr;
    }
    if (!SetPropW(owner, UI_COMPACT_MENU_PROP, bar)) {
        DestroyWindow(bar);  // frees the state
        return nullptr;
    }
    // Only now, with state->bar set, can the font update measure the height on the bar's device
    // context. Before this point it would keep the fallback height of 19.
    ui_compact_menu_update_font(state);
    // The toggle is a 24 by 13 child of the bar, the same size that paint_toggle frames for focus.
    state->toggle = CreateWindowExW(0, UI_PIXEL_LANGUAGE_CLASS, L"DE|EN", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                    24, 13, bar, nullptr, instance, nullptr);
    ui_language_set_windows(bar, state->toggle);
    return bar;
}

int ui_compact_menu_height(HWND bar)
{
    CompactMenuState* state = bar && IsWindow(bar) ? state_of(bar) : nullptr;
    return state && IsWindowVisible(bar) ? state->height : 0;
}

CompactMenuState* ui_compact_menu_state(HWND bar) { return bar && IsWindow(bar) ? state_of(bar) : nullptr; }

HWND ui_compact_menu_toggle(HWND bar)
{
    CompactMenuState* state = ui_compact_menu_state(bar);
    return state ? state->toggle : nullptr;
}

void ui_compact_menu_free(CompactMenuState* state)
{
    if (!state)
        return;
    // Only a font created here is deleted, never the DEFAULT_GUI_FONT stock object.
    if (state->owns_font && state->font)
        DeleteObject(state->font);
    // Clearing g_tracked keeps the message hook from reading freed memory.
    if (g_tracked == state)
        g_tracked = nullptr;
    HeapFree(GetProcessHeap(), 0, state);
    --g_live_states;
}

void ui_compact_menu_update_font(CompactMenuState* state)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    // Takes the system's menu font from the non-client metrics. If that fails, the stock
    // DEFAULT_GUI_FONT is used and marked as not owned.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = CreateFontIndirectW(&metrics.lfMenuFont);
    // The previous owned font is deleted before the new one is stored, so repeated setting changes
    // leave no font behind.
    if (state->owns_font && state->font)
        DeleteObject(state->font);
    state->owns_font = font != nullptr;
    state->font = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The height falls back to 19 when no DC is available; otherwise it is the text height plus 6,
    // so tmHeight 15 gives 21.
    state->height = 19;
    HDC dc = state->bar ? GetDC(state->bar) : nullptr;
    if (dc) {
        HGDIOBJ old = SelectObject(dc, state->font);
        TEXTMETRICW tm = {};
        if (GetTextMetricsW(dc, &tm))
            state->height = tm.tmHeight + 6;
        SelectObject(dc, old);
        ReleaseDC(state->bar, dc);
    }
}

void ui_compact_menu_layout(CompactMenuState* state, HDC dc)
{
    if (!state)
        return;
    int widths[UI_COMPACT_MENU_ITEMS] = {};
    HGDIOBJ old = state->font ? SelectObject(dc, state->font) : nullptr;
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i) {
        wchar_t text[UI_COMPACT_MENU_TEXT_MAX + 1];
        const int length = read_item_text(state->menu, i, text);
        RECT measure = {0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. The '&' prefixes are processed, so "&Datei"
        // measures as "Datei". An empty item keeps width 0.
        if (length > 0)
            DrawTextW(dc, text, length, &measure, DT_SINGLELINE | DT_CALCRECT);
        widths[i] = measure.right - measure.left;
    }
    if (old)
        SelectObject(dc, old);
    MenuItemBox boxes[UI_COMPACT_MENU_ITEMS];
    // The widths and the bar height go to ui_compact_menu_layout_boxes. The resulting boxes are
    // copied into state->items for painting, hit testing and popup placement.
    ui_compact_menu_layout_boxes(widths, state->height, boxes);
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i)
        state->items[i] = RECT{boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom};
}

int ui_compact_menu_hit_test(const CompactMenuState* state, POINT point)
{
    MenuItemBox boxes[UI_COMPACT_MENU_ITEMS];
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i)
        boxes[i] = MenuItemBox{state->items[i].left, state->items[i].top, state->items[i].right, state->items[i].bottom};
    return ui_compact_menu_box_at(boxes, point.x, point.y);
}

void ui_compact_menu_restore_focus(CompactMenuState* state)
{
    HWND target = state->focus_before;
    state->focus_before = nullptr;
    // Focus moves only while the owner is the active window, so closing a menu never pulls focus
    // from another window. focus_before is cleared either way.
    if (!state->owner || GetActiveWindow() != state->owner)
        return;
    // A saved window that is gone or disabled gives way to the owner.
    if (!target || !IsWindow(target) || !IsWindowEnabled(target))
        target = state->owner;
    SetFocus(target);
}

// Keeps the last menu and item flags reported while a popup is open. The hook compares them with
// top_popup and MF_POPUP.
void ui_compact_menu_menu_select(HWND bar, HMENU menu, UINT flags)
{
    CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state || !state->popup_open)
        return;
    // A closing menu reports 0xFFFF flags and no menu; keep the last choice.
    if (menu || flags != 0xFFFF) {
        state->selected_menu = menu;
        state->selected_flags = flags;
    }
}

void ui_compact_menu_track_popup(CompactMenuState* state, int item, int from_keyboard)
{
    // Refuses nested tracking, a destroyed bar and item numbers outside the bar.
    if (!state || state->popup_open || state->destroyed || item < 0 || item >= UI_COMPACT_MENU_ITEMS)
        return;
    HWND focus = GetFocus();
    // Focus on the bar itself is not saved, since restoring it would leave focus on the bar.
    if (focus != state->bar)
        state->focus_before = focus;
    state->keyboard_mode = from_keyboard;
    state->popup_open = 1;
    g_tracked = state;
    UINT command = 0;
    // Each pass opens one popup. When the hook ends the menu with a next item, the loop opens that
    // item's popup without returning to the caller.
    for (;;) {
        state->hot = item;
        state->next = -1;
        HMENU popup = GetSubMenu(state->menu, item);
        if (!popup)
            break;
        state->top_popup = popup;
        // Starts as the top popup with no flags, so the hook sees the top level until a selection
        // is reported.
        state->selected_menu = popup;
        state->selected_flags = 0;
        // The bar takes focus and is repainted at once, so the hot item shows highlighted before
        // the modal menu loop starts.
        SetFocus(state->bar);
        RedrawWindow(state->bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        POINT at = {state->items[item].left, state->items[item].bottom + 1};
        ClientToScreen(state->bar, &at);
        // The hook is installed for this thread only and removed after each popup, so it runs just
        // while a menu is tracked.
        state->msg_hook = SetWindowsHookExW(WH_MSGFILTER, ui_compact_menu_msg_hook_proc, nullptr, GetCurrentThreadId());
        command = static_cast<UINT>(TrackPopupMenuEx(popup, TPM_NOANIMATION | TPM_RETURNCMD | TPM_LEFTALIGN |
                                                                TPM_TOPALIGN | TPM_LEFTBUTTON,
                                                     at.x, at.y, state->owner, nullptr));
        if (state->msg_hook)
            UnhookWindowsHookEx(state->msg_hook);
        state->msg_hook = nullptr;
        // Stops when the bar was destroyed, when a command was chosen, or when the menu closed
        // without a next item set by the hook.
        if (state->destroyed || command || state->next < 0)
            break;
        item = state->next;
    }
    state->popup_open = 0;
    state->top_popup = nullptr;
    state->selected_menu = nullptr;
    g_tracked = nullptr;
    if (state->destroyed) {
        // The bar (with its owner) went away while the menu was open: nobody
        // is left to read the state or to receive a command.
        ui_compact_menu_free(state);
        return;
    }
    HWND owner = state->owner;
    // When the menu closed without a command, was opened from the keyboard and the owner is still
    // active, the hot item and keyboard mode stay so the bar remains highlighted. Every other end
    // resets them and restores focus.
    if (command || !state->keyboard_mode || GetActiveWindow() != owner) {
        state->hot = -1;
        state->keyboard_mode = 0;
        ui_compact_menu_restore_focus(state);
    }
    InvalidateRect(state->bar, nullptr, FALSE);
    // The command is posted only after all cleanup, so the owner handles it once tracking has
    // fully returned.
    if (command && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, command, 0);
}

LRESULT CALLBACK ui_compact_menu_msg_hook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    CompactMenuState* state = g_tracked;
    // Acts only on menu-loop messages while a tracked popup is open on a bar not yet destroyed;
    // all other messages pass on unchanged.
    if (code != MSGF_MENU || !state || !state->popup_open || state->destroyed)
        return CallNextHookEx(nullptr, code, wparam, lparam);
    const MSG* msg = reinterpret_cast<const MSG*>(lparam);
    MenuHookInput in = {};
    in.hot = state->hot;
    in.current_is_top = state->selected_menu == state->top_popup;
    in.selected_opens_submenu = (state->selected_flags & MF_POPUP) != 0;
    in.item_under_cursor = -1;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_LEFT)
        in.event = MENU_HOOK_KEY_LEFT;
    else if (msg->message == WM_KEYDOWN && msg->wParam == VK_RIGHT)
        in.event = MENU_HOOK_KEY_RIGHT;
    else if (msg->message == WM_MOUSEMOVE || msg->message == WM_LBUTTONDOWN) {
        POINT at = msg->pt;
        ScreenToClient(state->bar, &at);
        RECT client = {};
        GetClientRect(state->bar, &client);
        // Mouse events outside the bar's client area leave the event at its zeroed value and the
        // item under the cursor at -1.
        if (PtInRect(&client, at)) {
            in.event = msg->message == WM_MOUSEMOVE ? MENU_HOOK_MOUSE_MOVE : MENU_HOOK_MOUSE_DOWN;
            in.item_under_cursor = ui_compact_menu_hit_test(state, at);
        }
    }
    const MenuHookDecision decision = ui_compact_menu_hook_decide(&in);
    // Ending the menu makes TrackPopupMenuEx return 0, and the tracking loop then opens the stored
    // next item.
    if (decision.close) {
        state->next = decision.next;
        EndMenu();
    }
    if (decision.swallow)
        return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK ui_compact_menu_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Stores the creation parameter as the state and records the bar's handle in it; until this
    // message, state_of gives null.
    if (message == WM_NCCREATE) {
        CompactMenuState* created =
            static_cast<CompactMenuState*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        if (created)
            created->bar = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    CompactMenuState* state = state_of(window);
    if (!state)
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc) {
            RECT client = {};
            GetClientRect(window, &client);
            paint_bar(state, dc, &client);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Mouse hot tracking pauses while a popup is open or keyboard mode is on. TrackMouseEvent
        // is requested on every move because WM_MOUSELEAVE is delivered only once per request.
        if (!state->popup_open && !state->keyboard_mode) {
            const POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            set_hot(state, ui_compact_menu_hit_test(state, at));
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        return 0;
    case WM_MOUSELEAVE:
        if (!state->popup_open && !state->keyboard_mode)
            set_hot(state, -1);
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        const int item = ui_compact_menu_hit_test(state, at);
        if (item >= 0)
            ui_compact_menu_track_popup(state, item, 0);
        return 0;
    }
    case WM_KILLFOCUS:
        // While a popup is open, losing focus is ignored; ui_compact_menu_track_popup resets the
        // state itself when the menu ends.
        if (!state->popup_open) {
            state->keyboard_mode = 0;
            state->hot = -1;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
        on_settings_changed(state);
        return 0;
    case kUiMsgLanguageSwitched:
        if (state->owner)
            return SendMessageW(state->owner, message, wparam, lparam);
        return 0;
    case WM_NCDESTROY:
        on_nc_destroy(window, state);
        // By the time DefWindowProcW runs, the state has already been freed or handed to the
        // tracking loop.
        return DefWindowProcW(window, message, wparam, lparam);
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

namespace {

void paint_toggle(HWND window, HDC dc)
{
    RECT client = {};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // Glyph bits become rows of '#' and '.' for ui_draw_pixel_art, which draws them in black at
    // offset 2,4.
    char rows[UI_LANGUAGE_GLYPH_HEIGHT][UI_LANGUAGE_GLYPH_WIDTH + 1] = {};
    const char* row_ptrs[UI_LANGUAGE_GLYPH_HEIGHT];
    for (int y = 0; y < UI_LANGUAGE_GLYPH_HEIGHT; ++y) {
        for (int x = 0; x < UI_LANGUAGE_GLYPH_WIDTH; ++x)
            rows[y][x] = ui_language_glyph_bit(x, y) ? '#' : '.';
        row_ptrs[y] = rows[y];
    }
    ui_draw_pixel_art(dc, 2, 4, row_ptrs, UI_LANGUAGE_GLYPH_HEIGHT, RGB(0, 0, 0));
    if (GetFocus() == window) {
        const RECT focus = {0, 0, 24, 13};
        DrawFocusRect(dc, &focus);
    }
}

void switch_language(void) { settings_set_language(ui_lang_is_english() ? 0 : 1); }

}  // namespace

LRESULT CALLBACK ui_pixel_language_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc)
            paint_toggle(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SYSCOLORCHANGE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        SetCapture(window);
        // GWLP_USERDATA serves as the pressed flag: it is set on button down, then checked and
        // cleared on button up.
        SetWindowLongPtrW(window, GWLP_USERDATA, 1);
        return 0;
    case WM_LBUTTONUP: {
        // The flag is read and cleared before ReleaseCapture, whose WM_CAPTURECHANGED clears it
        // again without effect.
        const bool pressed = GetWindowLongPtrW(window, GWLP_USERDATA) != 0;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (!pressed)
            return 0;
        if (GetCapture() == window)
            ReleaseCapture();
        RECT client = {};
        GetClientRect(window, &client);
        const POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // The language changes only when the button is released inside the toggle.
        if (PtInRect(&client, at))
            switch_language();
        return 0;
    }
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // A lost capture or a cancelled mode drops the press, so a later button up changes
        // nothing.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    case WM_KEYDOWN:
        if (wparam == VK_SPACE || wparam == VK_RETURN) {
            switch_language();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
