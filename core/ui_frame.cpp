/*
 * Replaces the system frame of top-level windows with a self-drawn one by subclassing them.
 * ui_skin_init reads the NoSkin setting, frames the main window and installs a thread CBT hook
 * that frames standard dialogs whose owner chain reaches that window. ui_frame_attach allocates a
 * zeroed FrameState, stores it both as a window property and as the subclass data, strips system
 * frame styles and re-places the window so its client area stays where it was.
 * ui_frame_subclass_proc then routes client-rect calculation, hit testing, painting and mouse
 * messages through the rule and painting functions, and runs its own capture-based move and resize
 * loop where the system's cannot be used. Globals hold the skin switch, the main window, the hook,
 * the cached Wine test and an optional monitor getter; everything per window is released at
 * WM_NCDESTROY.
 */
#include "core/ui_frame.h"

#include <commctrl.h>
#include <windowsx.h>

#include "core/settings.h"
#include "core/ui_window_identity.h"

namespace {

// The FrameState pointer is kept under this name, and its mere presence is how ui_frame_attach
// tells that a window is already framed.
const wchar_t kStateProp[] = L"Tamsel.CustomFrame.State";
// Only the presence of this property is read, in ui_frame_attach; a window that has it loses
// WS_THICKFRAME and is sized by the own drag loop.
const wchar_t kCompactMenuProp[] = L"Velisk.CompactMenu";
// SetWindowSubclass and RemoveWindowSubclass must be given the same identifier.
constexpr UINT_PTR kSubclassId = 0x53425746;
// Both requests are answered with 0 in the subclass procedure, so the system gets no chance to
// draw its own caption.
constexpr UINT kThemedCaptionA = 0xAE;  // the system's themed caption drawing requests
constexpr UINT kThemedCaptionB = 0xAF;

// Set by ui_skin_init; while it is 0, ui_frame_attach does nothing.
int g_skin_enabled;
// Dialogs are framed only when their owner chain reaches this window, and destroying it removes
// the hook.
HWND g_skin_main;
HHOOK g_dialog_hook;
// ui_frame_force_wine can put this back to 0 so that the next ui_is_wine asks ntdll again.
int g_wine_test;  // 0 unknown, 1 no, 2 yes
// When this is null, WM_GETMINMAXINFO falls back to system_monitor_getter.
UiFrameMonitorGetter g_monitor_getter;

// Reports the full and work rectangles of the monitor nearest the window. On FALSE both outputs
// are left untouched, and the caller keeps the default maximise placement.
BOOL system_monitor_getter(HWND window, RECT* monitor, RECT* work)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR handle = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (!handle || !GetMonitorInfoW(handle, &info))
        return FALSE;
    *monitor = info.rcMonitor;
    *work = info.rcWork;
    return TRUE;
}

// Copies the fields one to one into the FrameBox that the rule functions take.
FrameBox frame_rect(const RECT& r) { return FrameBox{r.left, r.top, r.right, r.bottom}; }

// Gives the outer size with the frame included; if GetWindowRect fails, both come out 0 because
// rect starts zeroed.
void window_size(HWND window, int* width, int* height)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

// Top of the client area in window coordinates; `rect` is the window's
// rectangle on the screen.
int client_top_in_window(HWND window, const RECT& rect)
{
    // Client (0,0) is mapped to the screen. Example: a window at screen y 100 whose client starts
    // at y 124 gives 24.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return origin.y - rect.top;
}

// Makes the system send WM_NCCALCSIZE again and repaint the frame after a style or state change,
// without moving, sizing, reordering or activating the window.
void set_frame_changed(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system is left to draw only the menu strip; all the rest of the frame is drawn afterwards.
void paint_frame(HWND window, FrameState* state)
{
    ui_frame_paint_menu_bar(window, state);
    ui_frame_paint_nonclient(window, state);
}

// True for the eight border codes HTLEFT (10) through HTBOTTOMRIGHT (17), which are the ones the
// own drag loop can resize by.
bool is_sizing_grab(WPARAM code) { return code >= HTLEFT && code <= HTBOTTOMRIGHT; }

// Maps the current cursor into window coordinates and asks the caption-button rule what lies
// there; 0 means no button.
int button_under_cursor(HWND window, const FrameState* state)
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    const POINT at = ui_frame_screen_to_window(window, cursor);
    int width = 0, height = 0;
    window_size(window, &width, &height);
    return ui_frame_caption_button_hit(state->is_main, at.x, at.y, width);
}

// Carries out a released caption button. Close is posted rather than sent, so the window still
// exists while the caller finishes.
void act_on_button(HWND window, int button)
{
    switch (button) {
    case UI_FRAME_BUTTON_CLOSE:
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case UI_FRAME_BUTTON_MINIMIZE:
        ShowWindow(window, SW_MINIMIZE);
        break;
    case UI_FRAME_BUTTON_ONTOP: {
        // The on-top button toggles: a topmost window stops being topmost, and the reverse.
        const bool topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        SetWindowPos(window, topmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    }
    default:
        break;
    }
}

// For a borderless window the function returns 0 with the rectangle untouched, so the whole window
// is client. A window with an expanded menu bar keeps the system calculation, so the system places
// the menu strip. Every other window gets ui_frame_client_rect of the proposed window rectangle.
LRESULT on_nc_calc_size(HWND window, WPARAM wparam, LPARAM lparam, FrameState* state)
{
    if (state->borderless)
        return 0;
    if (state->has_menu_bar && !state->collapsed)
        return DefSubclassProc(window, WM_NCCALCSIZE, wparam, lparam);
    // Returning 0 after rewriting only this rectangle lets the system keep the old client contents
    // aligned at the top left.
    RECT* rect = reinterpret_cast<RECT*>(lparam);  // the first rectangle in both forms
    const FrameBox client = ui_frame_client_rect(frame_rect(*rect));
    *rect = RECT{client.left, client.top, client.right, client.bottom};
    return 0;
}

// Fills FrameHitInput from the window and its state, then lets ui_frame_hit_test pick the HT code
// for the point in window coordinates.
LRESULT on_nc_hit_test(HWND window, LPARAM lparam, FrameState* state)
{
    // Hit tests come with every mouse move: one look at the window's
    // rectangle serves the point, the size and the client top.
    RECT rect = {};
    GetWindowRect(window, &rect);
    const POINT at = {GET_X_LPARAM(lparam) - rect.left, GET_Y_LPARAM(lparam) - rect.top};
    FrameHitInput in = {};
    in.width = rect.right - rect.left;
    in.height = rect.bottom - rect.top;
    in.is_main = state->is_main;
    in.sizable = state->sizable;
    in.collapsed = state->collapsed;
    in.maximized = IsZoomed(window);
    in.borderless = state->borderless;
    // A collapsed window has had its menu taken away, so it counts as having no menu bar.
    in.has_menu_bar = state->has_menu_bar && !state->collapsed;
    in.caption_height = ui_frame_caption_height(window, state);
    in.client_top = client_top_in_window(window, rect);
    return ui_frame_hit_test(&in, at.x, at.y);
}

// A press on a caption button is only recorded and captured; the action waits for the release. Any
// other press either starts the own move or resize loop or goes to the system.
LRESULT on_nc_lbutton_down(HWND window, WPARAM wparam, LPARAM lparam, FrameState* state)
{
    const POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const POINT at = ui_frame_screen_to_window(window, screen);
    int width = 0, height = 0;
    window_size(window, &width, &height);
    const int button = ui_frame_caption_button_hit(state->is_main, at.x, at.y, width);
    if (button) {
        state->pressed = button;
        SetCapture(window);
        return 0;
    }
    // The system's own sizing loop is unusable without a thick frame, and
    // Wine's window manager integration moves undecorated windows badly.
    const bool own_sizing = (state->has_menu_bar || state->compact_menu || state->wine) && state->sizable &&
                            is_sizing_grab(wparam);
    const bool own_move = state->wine && wparam == HTCAPTION;
    // A maximised window is never moved or sized by the own loop, so the press falls through to
    // the system.
    if ((own_sizing || own_move) && !IsZoomed(window)) {
        // grab keeps the hit-test code, while drag_cursor and drag_window form the anchor that
        // ui_frame_drag measures every later cursor offset from.
        state->grab = static_cast<int>(wparam);
        GetCursorPos(&state->drag_cursor);
        GetWindowRect(window, &state->drag_window);
        SetCapture(window);
        return 0;
    }
    return DefSubclassProc(window, WM_NCLBUTTONDOWN, wparam, lparam);
}

// Handles both the non-client and the client button-up, because capture turns the release into
// WM_LBUTTONUP. A running grab gets one last drag step before it ends.
LRESULT on_button_up(HWND window, UINT message, WPARAM wparam, LPARAM lparam, FrameState* state)
{
    if (state->grab) {
        ui_frame_drag(window, state);
        state->grab = 0;
        ReleaseCapture();
        return 0;
    }
    if (state->pressed) {
        // Releasing the capture sends WM_CAPTURECHANGED, which forgets the press.
        const int pressed = state->pressed;
        state->pressed = 0;
        ReleaseCapture();
        // The action fires only when the release lands on the button that was pressed, so sliding
        // off the button cancels it.
        if (button_under_cursor(window, state) == pressed)
            act_on_button(window, pressed);
        if (IsWindow(window))
            ui_frame_redraw(window);
        return 0;
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

// A double click on the caption icon box switches the colour scheme. Elsewhere on the caption it
// maximises or restores main windows and is ignored by others.
LRESULT on_nc_dblclk(HWND window, WPARAM wparam, LPARAM lparam, FrameState* state)
{
    const POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const POINT at = ui_frame_screen_to_window(window, screen);
    // Example: a double click at window point (10, 8) falls inside the icon box (x 3–31, y 2–20)
    // and flips alternate.
    if (at.x >= 3 && at.x <= 31 && at.y >= 2 && at.y <= 20) {
        state->alternate = !state->alternate;
        ui_frame_redraw(window);
        return 0;
    }
    if (wparam == HTCAPTION) {
        // Non-main windows swallow caption double clicks, so they cannot be maximised this way.
        if (!state->is_main)
            return 0;
        // A rolled-up window is expanded first; otherwise WM_GETMINMAXINFO and
        // WM_WINDOWPOSCHANGING would keep its height at the collapsed value.
        if (state->collapsed)
            ui_frame_toggle_menu_bar(window, state);
        ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    }
    return DefSubclassProc(window, WM_NCLBUTTONDBLCLK, wparam, lparam);
}

// Runs after the default handler has filled info. A collapsed window is pinned to
// UI_FRAME_COLLAPSED_HEIGHT as both its minimum and maximum tracking height. A framed main window
// takes its maximised position and size from ui_frame_max_placement of its monitor and work area.
void on_get_min_max_info(HWND window, MINMAXINFO* info, FrameState* state)
{
    if (state->collapsed) {
        info->ptMinTrackSize.y = UI_FRAME_COLLAPSED_HEIGHT;
        info->ptMaxTrackSize.y = UI_FRAME_COLLAPSED_HEIGHT;
    }
    if (state->is_main && !state->borderless) {
        RECT monitor = {}, work = {};
        UiFrameMonitorGetter getter = g_monitor_getter ? g_monitor_getter : system_monitor_getter;
        if (getter(window, &monitor, &work)) {
            const FrameMaxPlacement place = ui_frame_max_placement(frame_rect(monitor), frame_rect(work));
            info->ptMaxPosition = POINT{place.x, place.y};
            info->ptMaxSize = POINT{place.width, place.height};
        }
    }
}

// Undoes what ui_frame_attach and ui_skin_init set up for this window. state is freed last and
// must not be touched afterwards.
void on_nc_destroy(HWND window, FrameState* state)
{
    // Destroying the main window also ends dialog framing: the hook is removed and no owner chain
    // can match any more.
    if (window == g_skin_main) {
        if (g_dialog_hook)
            UnhookWindowsHookEx(g_dialog_hook);
        g_dialog_hook = nullptr;
        g_skin_main = nullptr;
    }
    RemoveWindowSubclass(window, nullptr, kSubclassId);
    RemovePropW(window, kStateProp);
    if (state->caption_font)
        DeleteObject(state->caption_font);
    // A menu taken away while rolled up no longer belongs to the window.
    if (state->removed_menu)
        DestroyMenu(state->removed_menu);
    HeapFree(GetProcessHeap(), 0, state);
}

// data is the FrameState given to SetWindowSubclass. Cases that break go on to DefSubclassProc at
// the end.
LRESULT CALLBACK ui_frame_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR data)
{
    FrameState* state = reinterpret_cast<FrameState*>(data);
    switch (message) {
    case WM_NCCALCSIZE:
        return on_nc_calc_size(window, wparam, lparam, state);
    case WM_NCHITTEST:
        return on_nc_hit_test(window, lparam, state);
    case WM_NCPAINT:
        if (!state->borderless)
            paint_frame(window, state);
        return 0;
    case WM_NCACTIVATE:
        // With lparam -1 the default handler updates the active state without repainting the
        // non-client area; TRUE lets the change proceed.
        DefSubclassProc(window, message, wparam, -1);
        if (!state->borderless)
            paint_frame(window, state);
        return TRUE;
    case WM_SETTEXT: {
        // The default handler stores the new title first, so the repaint below reads it. With a
        // menu bar the frame is painted at once; otherwise it is only invalidated.
        const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
        if (!state->borderless) {
            if (state->has_menu_bar)
                paint_frame(window, state);
            else
                ui_frame_redraw(window);
        }
        return result;
    }
    case WM_NCLBUTTONDOWN:
        return on_nc_lbutton_down(window, wparam, lparam, state);
    case WM_MOUSEMOVE:
        if (state->grab) {
            ui_frame_drag(window, state);
            return 0;
        }
        break;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        return on_button_up(window, message, wparam, lparam, state);
    case WM_NCLBUTTONDBLCLK:
        return on_nc_dblclk(window, wparam, lparam, state);
    case WM_NCRBUTTONDOWN: {
        const POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        const POINT at = ui_frame_screen_to_window(window, screen);
        // A right click on the caption below the top outline rolls the window up or down; y from 4
        // up to just under the caption height counts.
        if (at.y > 3 && at.y < ui_frame_caption_height(window, state)) {
            ui_frame_toggle_menu_bar(window, state);
            return 0;
        }
        break;
    }
    case WM_NCRBUTTONUP:
        if (wparam == HTCAPTION)
            return 0;  // no system menu
        break;
    case WM_NCMOUSEMOVE:
        // With a menu bar, non-client moves are kept from the default handler except those over
        // the menu itself.
        if (state->has_menu_bar && wparam != HTMENU)
            return 0;
        break;
    case WM_NCMOUSELEAVE:
        if (state->has_menu_bar)
            return 0;
        break;
    case kThemedCaptionA:
    case kThemedCaptionB:
        return 0;
    case WM_GETMINMAXINFO: {
        // The default values come first, and the frame's adjustments are laid over them.
        const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
        on_get_min_max_info(window, reinterpret_cast<MINMAXINFO*>(lparam), state);
        return result;
    }
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        // Every size change of a rolled-up window is forced to the collapsed height, whatever its
        // source.
        if (state->collapsed && !(pos->flags & SWP_NOSIZE))
            pos->cy = UI_FRAME_COLLAPSED_HEIGHT;
        break;
    }
    case WM_SIZE:
        // WM_SIZE is swallowed so the window's own handler does not lay out its contents for the
        // collapsed height.
        if (state->collapsed)
            return 0;
        break;
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
        // The region follows each change; without force it is rebuilt only when the size differs
        // from the one cached.
        ui_frame_update_region(window, state, 0);
        return result;
    }
    case WM_SYSCOMMAND:
        // A maximise command first expands a rolled-up window and then goes on to the default
        // handler.
        if ((wparam & 0xFFF0) == SC_MAXIMIZE && state->collapsed)
            ui_frame_toggle_menu_bar(window, state);
        break;
    case WM_SYSKEYDOWN:
        // Under Wine, Alt+F4 is turned into a posted WM_CLOSE here instead of going to the default
        // handler.
        if (state->wine && wparam == VK_F4) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    // Any loss of capture or mode ends a running grab or button press, so no later move or release
    // acts on it.
    case WM_CANCELMODE:
        state->grab = 0;
        state->pressed = 0;
        if (GetCapture() == window)
            ReleaseCapture();
        break;
    case WM_CAPTURECHANGED:
        state->grab = 0;
        state->pressed = 0;
        break;
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_DWMCOMPOSITIONCHANGED:
        // Frame effects are re-applied later through a posted message, after the system has
        // finished the change.
        PostMessageW(window, kUiMsgFrameEffects, 0, 0);
        break;
    case kUiMsgFrameEffects:
        // Effects come off first, then the Wine styles are re-applied; the region is forced
        // afterwards because a style change may alter the frame.
        ui_dwm_disable_frame_effects(window);
        ui_frame_apply_wine_styles(window, state);
        ui_frame_update_region(window, state, 1);
        ui_frame_redraw(window);
        return 0;
    case WM_NCDESTROY:
        // state is freed here, and the default call after it uses only the message, never the
        // state.
        on_nc_destroy(window, state);
        return DefSubclassProc(window, message, wparam, lparam);
    default:
        break;
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

// NoSkin: 1 keeps the system frame. A missing value is written as 0 so that
// the switch can be found and flipped by hand.
int read_no_skin(void)
{
    SettingsKey key = nullptr;
    // The key is created if needed so that the default can be written. If creating fails, the key
    // is only opened for reading, and if that fails too, skinning stays on.
    int writable = settings_create_key(SETTINGS_KEY_TAMSEL, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS;
    if (!writable && settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG status = settings_query_value(key, L"NoSkin", &type, &value, &size);
    if (status == ERROR_FILE_NOT_FOUND && writable) {
        const DWORD zero = 0;
        settings_set_value(key, L"NoSkin", REG_DWORD, &zero, sizeof zero);
    }
    settings_close_key(key);
    // Only a REG_DWORD of exactly 1 turns skinning off; a string, another size or the value 2 all
    // leave it on.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == 4 && value == 1;
}

// Walks owners, not parents, so a dialog owned by another dialog of the main window still counts.
bool owner_chain_reaches(HWND window, HWND target)
{
    for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
        if (owner == target)
            return true;
    return false;
}

}  // namespace

// After the first call the answer comes from g_wine_test. The export is looked up on the already
// loaded ntdll, and GetModuleHandleW takes no reference that would need freeing.
int ui_is_wine(void)
{
    if (g_wine_test == 0) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        g_wine_test = ntdll && GetProcAddress(ntdll, "wine_get_version") ? 2 : 1;
    }
    return g_wine_test == 2;
}

// A negative value clears the cache so the next ui_is_wine asks again; 0 and positive values fix
// the answer. Windows framed earlier keep the wine flag they were given.
void ui_frame_force_wine(int wine) { g_wine_test = wine < 0 ? 0 : wine ? 2 : 1; }

void ui_frame_set_monitor_getter(UiFrameMonitorGetter getter) { g_monitor_getter = getter; }

int ui_skin_enabled(void) { return g_skin_enabled; }

FrameState* ui_frame_state(HWND window) { return static_cast<FrameState*>(GetPropW(window, kStateProp)); }

// Can be called again: NoSkin is read anew and main_window replaces the remembered window, but the
// hook is installed only once.
HHOOK ui_skin_init(HWND main_window)
{
    g_skin_enabled = !read_no_skin();
    if (!g_skin_enabled)
        return nullptr;
    g_skin_main = main_window;
    ui_frame_attach(main_window, 1);
    if (!g_dialog_hook)
        g_dialog_hook = SetWindowsHookExW(WH_CBT, ui_frame_cbt_hook_proc, nullptr, GetCurrentThreadId());
    return g_dialog_hook;
}

// Frames each non-child window of the standard dialog class (#32770) when it activates, provided
// its owner chain reaches the main window. A second activation does nothing, because
// ui_frame_attach finds the state property.
LRESULT CALLBACK ui_frame_cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wparam);
        wchar_t class_name[16] = {};
        if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) && GetClassNameW(window, class_name, 16) &&
            lstrcmpW(class_name, L"#32770") == 0 && g_skin_main && owner_chain_reaches(window, g_skin_main))
            ui_frame_attach(window, 0);
    }
    // Every event is passed on, so the hook never blocks an activation.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void ui_frame_attach(HWND window, int is_main)
{
    if (!g_skin_enabled || !window || GetPropW(window, kStateProp) ||
        (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
        return;
    // The memory is zeroed, so every flag, the region cache and grab start at 0.
    FrameState* state = static_cast<FrameState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FrameState)));
    if (!state)
        return;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    state->is_main = is_main;
    // Main windows are always sizable; other windows are sizable only if they had WS_THICKFRAME.
    state->sizable = is_main ? 1 : (style & WS_THICKFRAME) != 0;
    // A dialog takes the main window's colour scheme as it is at framing time; later toggles are
    // not passed on.
    if (!is_main && g_skin_main) {
        const FrameState* main_state = ui_frame_state(g_skin_main);
        if (main_state)
            state->alternate = main_state->alternate;
    }
    state->compact_menu = GetPropW(window, kCompactMenuProp) != nullptr;
    state->wine = ui_is_wine();
    state->has_menu_bar = GetMenu(window) != nullptr;
    state->caption_font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    // Client origin and size are read before any style change, so that afterwards the window can
    // be placed with its client area where it was.
    POINT client_origin = {0, 0};
    ClientToScreen(window, &client_origin);
    RECT client = {};
    GetClientRect(window, &client);

    // If either registration fails, everything made so far is undone and the window keeps its
    // system frame.
    if (!SetPropW(window, kStateProp, state) ||
        !SetWindowSubclass(window, ui_frame_subclass_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(state))) {
        RemovePropW(window, kStateProp);
        if (state->caption_font)
            DeleteObject(state->caption_font);
        HeapFree(GetProcessHeap(), 0, state);
        return;
    }
    ui_dwm_disable_frame_effects(window);

    // With a menu bar WS_CAPTION stays, so AdjustWindowRectEx and the default WM_NCCALCSIZE still
    // make room for the caption and menu. Otherwise the caption style goes and
    // ui_frame_client_rect alone decides the frame.
    LONG_PTR new_style = style & ~static_cast<LONG_PTR>(DS_MODALFRAME);
    if (state->has_menu_bar)
        new_style &= ~static_cast<LONG_PTR>(WS_THICKFRAME);
    else {
        new_style &= ~static_cast<LONG_PTR>(WS_CAPTION);
        if (state->compact_menu)
            new_style &= ~static_cast<LONG_PTR>(WS_THICKFRAME);
    }
    SetWindowLongPtrW(window, GWL_STYLE, new_style);
    const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      ex_style & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));

    // Example: client origin (200, 150) with a 640 x 480 client places the window at (200 −
    // UI_FRAME_BORDER, 150 − UI_FRAME_CAPTION), 640 plus two borders wide and 480 plus caption and
    // one border high.
    if (state->has_menu_bar)
        set_frame_changed(window);
    else
        SetWindowPos(window, nullptr, client_origin.x - UI_FRAME_BORDER, client_origin.y - UI_FRAME_CAPTION,
                     client.right + 2 * UI_FRAME_BORDER, client.bottom + UI_FRAME_CAPTION + UI_FRAME_BORDER,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);

    ui_frame_apply_wine_styles(window, state);
    ui_frame_update_region(window, state, 1);
    // The effects are applied again by a posted message once the style changes have settled.
    PostMessageW(window, kUiMsgFrameEffects, 0, 0);
    if (state->has_menu_bar)
        DrawMenuBar(window);
    ui_frame_redraw(window);
}

// Only flips the flag; the frame change that follows makes WM_NCCALCSIZE, hit testing and painting
// follow it.
void ui_frame_set_borderless(HWND window, int on)
{
    FrameState* state = ui_frame_state(window);
    if (!state)
        return;
    state->borderless = on ? 1 : 0;
    set_frame_changed(window);
    ui_frame_redraw(window);
}

void ui_frame_insets(HWND, RECT* out)
{
    if (out)
        *out = RECT{0, 0, 0, 0};
}

// Without a menu bar the caption is UI_FRAME_CAPTION high. With one, it is the top inset that
// AdjustWindowRectEx computes for the current styles without a menu, but never less than
// UI_FRAME_CAPTION; the menu strip lies below it.
int ui_frame_caption_height(HWND window, const FrameState* state)
{
    if (!state || !state->has_menu_bar)
        return UI_FRAME_CAPTION;
    RECT rect = {0, 0, 0, 0};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    const int inset = -rect.top;
    return inset > static_cast<int>(UI_FRAME_CAPTION) ? inset : static_cast<int>(UI_FRAME_CAPTION);
}

// Collapsing saves the height, takes the menu away into removed_menu and shrinks the window to
// UI_FRAME_COLLAPSED_HEIGHT. Expanding reverses these steps and restores the saved height.
void ui_frame_toggle_menu_bar(HWND window, FrameState* state)
{
    // A maximised window is restored first, so saved_height holds the normal height, not the
    // maximised one.
    if (IsZoomed(window))
        ShowWindow(window, SW_RESTORE);
    RECT rect = {};
    GetWindowRect(window, &rect);
    // Collapsing removes the system sizing border only from windows that
    // still size through it.
    const bool thick_frame_toggles = state->sizable && !state->has_menu_bar && !state->compact_menu && !state->wine;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (!state->collapsed) {
        state->saved_height = rect.bottom - rect.top;
        if (state->has_menu_bar) {
            state->removed_menu = GetMenu(window);
            SetMenu(window, nullptr);
        }
        if (thick_frame_toggles)
            SetWindowLongPtrW(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_THICKFRAME));
        // collapsed is set before the resize, so WM_WINDOWPOSCHANGING and WM_GETMINMAXINFO already
        // allow the collapsed height.
        state->collapsed = 1;
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, UI_FRAME_COLLAPSED_HEIGHT,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
        // Cleared before the resize; otherwise WM_WINDOWPOSCHANGING would force the collapsed
        // height back.
        state->collapsed = 0;
        if (thick_frame_toggles)
            SetWindowLongPtrW(window, GWL_STYLE, style | WS_THICKFRAME);
        if (state->removed_menu) {
            SetMenu(window, state->removed_menu);
            state->removed_menu = nullptr;
        }
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, state->saved_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (state->has_menu_bar)
            DrawMenuBar(window);
    }
    ui_frame_redraw(window);
}

// Rebuilds the window rectangle from the anchor taken at the press plus the total cursor offset
// since then. It is limited by the minimum track size that the window reports through its own
// WM_GETMINMAXINFO, the subclass's collapsed height included.
void ui_frame_drag(HWND window, FrameState* state)
{
    if (!state->grab)
        return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    MINMAXINFO info = {};
    info.ptMinTrackSize.x = GetSystemMetrics(SM_CXMINTRACK);
    info.ptMinTrackSize.y = GetSystemMetrics(SM_CYMINTRACK);
    info.ptMaxTrackSize.x = GetSystemMetrics(SM_CXMAXTRACK);
    info.ptMaxTrackSize.y = GetSystemMetrics(SM_CYMAXTRACK);
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Offsets are widened to 64 bits before subtracting. Example: a left-edge grab pressed at x
    // 500 with the cursor now at 460 gives dx −40.
    const FrameBox r = ui_frame_drag_rect(state->grab, frame_rect(state->drag_window),
                                           static_cast<int64_t>(cursor.x) - state->drag_cursor.x,
                                           static_cast<int64_t>(cursor.y) - state->drag_cursor.y,
                                           info.ptMinTrackSize.x, info.ptMinTrackSize.y);
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the window a plain rectangular region of its full size and skips minimised windows.
// region_busy blocks re-entry, because SetWindowRgn sends WM_WINDOWPOSCHANGED, which calls back
// here.
void ui_frame_update_region(HWND window, FrameState* state, int force)
{
    if (IsIconic(window) || state->region_busy)
        return;
    int width = 0, height = 0;
    window_size(window, &width, &height);
    // Without force, an unchanged size keeps the current region.
    if (!force && width == state->region_width && height == state->region_height)
        return;
    state->region_busy = 1;
    HRGN region = CreateRectRgn(0, 0, width, height);
    if (region) {
        // On success the system owns the region.
        if (SetWindowRgn(window, region, TRUE)) {
            state->region_width = width;
            state->region_height = height;
        } else {
            DeleteObject(region);
        }
    }
    state->region_busy = 0;
}

// Subtracts the window's top-left corner; for example, screen (310, 205) on a window at (300, 200)
// gives (10, 5).
POINT ui_frame_screen_to_window(HWND window, POINT point)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return POINT{point.x - rect.left, point.y - rect.top};
}

// Invalidates this window's frame but not its children; the painting itself waits for the next
// WM_NCPAINT.
void ui_frame_redraw(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_INVALIDATE);
}

// Under Wine, menu-bar windows keep a system caption without a thick frame and become layered at
// full opacity, while the others become caption-less popups; main windows also get
// WS_EX_APPWINDOW. Styles are written, and the frame recalculated, only when something actually
// changes.
void ui_frame_apply_wine_styles(HWND window, FrameState* state)
{
    if (!state->wine || state->borderless)
        return;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    LONG_PTR new_style = style, new_ex = ex_style;
    if (state->has_menu_bar) {
        new_style = (style | WS_CAPTION) & ~static_cast<LONG_PTR>(WS_THICKFRAME | DS_MODALFRAME);
        new_ex |= WS_EX_LAYERED;
    } else {
        new_style = (style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                                    WS_MAXIMIZEBOX)) |
                    WS_POPUP;
    }
    if (state->is_main)
        new_ex |= WS_EX_APPWINDOW;
    if (new_style != style)
        SetWindowLongPtrW(window, GWL_STYLE, new_style);
    if (new_ex != ex_style)
        SetWindowLongPtrW(window, GWL_EXSTYLE, new_ex);
    // layered records that the alpha has been set, so it is set only once per window.
    if (state->has_menu_bar && !state->layered) {
        SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
        state->layered = 1;
    }
    if (new_style != style || new_ex != ex_style)
        set_frame_changed(window);
}
