// The drawing panel window: controls laid out in pixels at 96 dpi and
// scaled, its own vertical scrolling (the panel is taller than small main
// windows), the colour chooser and the fields that fall back to the last
// good value when they lose focus.
#include "edit/edit_paint_panel.h"

#include <commctrl.h>

#include "core/ui_dpi.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "edit/edit_draw.h"
#include "edit/edit_draw_pixels.h"
#include "edit/edit_draw_state.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

namespace {

// The class is registered in edit_paint_panel_create; an existing registration is accepted there.
constexpr wchar_t kPanelClass[] = L"Velisk.PaintPanel";
// The width and height are in 96-dpi units and pass through scaled.
constexpr int kPanelWidth = 206;
constexpr int kPanelHeight = 465;
constexpr int kIconCount = 14;  // resources 2150..2163
constexpr int kIconFirst = 2150;

// State of the one panel. on_destroy and a failed edit_paint_panel_create reset it to defaults.
struct PanelState {
    HWND panel = nullptr;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    // Read from the owner's device context at creation; every layout number is scaled by it.
    int dpi = 96;
    // Current scroll offset in scaled pixels, from 0 up to the panel height minus the client
    // height.
    int scroll = 0;
    HFONT font = nullptr;
    HWND tooltip = nullptr;
    HICON icons[kIconCount] = {};
    // One image list per icon, at the same index, handed to ui_set_panel_image_lists; a failed
    // icon leaves both entries null.
    HIMAGELIST lists[kIconCount] = {};
};

PanelState g_panel;
// When set, the hook is called instead of ChooseColorW, with the same dialog structure.
EditColourHook g_colour_hook = nullptr;
void* g_colour_hook_context = nullptr;

// The index is the tool number and the control id's offset from EDIT_PANEL_TOOL_FIRST; the names
// label the buttons and their tooltips.
const wchar_t* const kToolNames[10] = {L"Stift",   L"Radierer", L"Linie",   L"Pfeil", L"Rechteck",
                                       L"Ellipse", L"Füllen",   L"Pipette", L"Text",  L"Auswahl"};

int scaled(int n) { return ui_scale_dpi(n, g_panel.dpi); }

enum ControlKind { KIND_STATIC, KIND_RADIO, KIND_EDIT, KIND_CHECK, KIND_BUTTON, KIND_COMBO, KIND_ICON };

struct ControlRow {
    // Controls with id -1 are never looked up.
    int id;  // -1: no number
    ControlKind kind;
    const wchar_t* text;
    int x, y, width, height;
};

// Created after the tool buttons. Five rows of 29 starting at 25 end at 167, so these rows start
// below that, at 173.
const ControlRow kControls[] = {
    {-1, KIND_STATIC, L"Zeichnen · F12", 4, 5, 180, 17},
    {EDIT_PANEL_WIDTH_ICON, KIND_ICON, nullptr, 4, 173, 16, 16},
    {-1, KIND_STATIC, L"Strichstärke (Pixel)", 26, 173, 155, 15},
    {EDIT_PANEL_WIDTH, KIND_EDIT, nullptr, 4, 190, 60, 23},
    {EDIT_PANEL_FILLED, KIND_CHECK, L"Gefüllte Formen", 4, 218, 132, 19},
    {-1, KIND_STATIC, L"Fülltoleranz (0–255)", 4, 242, 132, 15},
    {EDIT_PANEL_TOLERANCE, KIND_EDIT, nullptr, 4, 259, 60, 23},
    {EDIT_PANEL_FOREGROUND, KIND_BUTTON, L"Farbe", 4, 288, 180, 25},
    {EDIT_PANEL_BACKGROUND, KIND_BUTTON, L"Hintergrund", 4, 316, 180, 25},
    {-1, KIND_STATIC, L"Radiermodus:", 4, 345, 180, 15},
    {EDIT_PANEL_ERASER_MODE, KIND_COMBO, nullptr, 4, 362, 180, 90},
    {EDIT_PANEL_UNDO, KIND_BUTTON, L"Rückgängig", 4, 394, 115, 24},
    {EDIT_PANEL_CLOSE, KIND_BUTTON, L"F12", 123, 394, 61, 24},
    {EDIT_PANEL_APPLY, KIND_BUTTON, L"Übernehmen · Enter", 4, 423, 180, 24},
    {-1, KIND_STATIC, L"Letztes Element: ziehen", 4, 450, 180, 15},
};

HWND edit_create_panel_control(HWND panel, int id, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style, int x,
                    int y, int width, int height)
{
    // Subtracting the scroll offset places a control correctly even when it is created while the
    // panel is scrolled.
    HWND control = ui_create_window_tr(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, scaled(x),
                                       scaled(y) - g_panel.scroll, scaled(width), scaled(height), panel,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_panel.instance, nullptr);
    if (control && g_panel.font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_panel.font), FALSE);
    return control;
}

void create_row(HWND panel, const ControlRow& row)
{
    switch (row.kind) {
    case KIND_STATIC:
        edit_create_panel_control(panel, row.id, L"STATIC", row.text, SS_LEFT, 0, row.x, row.y, row.width, row.height);
        break;
    case KIND_ICON:
        if (HWND icon = edit_create_panel_control(panel, row.id, L"STATIC", nullptr, SS_ICON | SS_REALSIZECONTROL, 0, row.x,
                                       row.y, row.width, row.height))
            SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(g_panel.icons[9]), 0);
        break;
    case KIND_EDIT:
        if (HWND edit = edit_create_panel_control(panel, row.id, L"EDIT", nullptr, WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                                       WS_EX_CLIENTEDGE, row.x, row.y, row.width, row.height))
            SendMessageW(edit, EM_LIMITTEXT, 3, 0);
        break;
    case KIND_CHECK:
        edit_create_panel_control(panel, row.id, L"BUTTON", row.text, WS_TABSTOP | BS_AUTOCHECKBOX, 0, row.x, row.y, row.width,
                       row.height);
        break;
    case KIND_BUTTON:
        edit_create_panel_control(panel, row.id, L"BUTTON", row.text, WS_TABSTOP | BS_PUSHBUTTON, 0, row.x, row.y, row.width,
                       row.height);
        break;
    case KIND_COMBO:
        if (HWND combo = edit_create_panel_control(panel, row.id, L"COMBOBOX", nullptr, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                        0, row.x, row.y, row.width, row.height)) {
            // The entries are added in eraser_mode order 0, 1, 2 without sorting, so CB_SETCURSEL
            // and CB_GETCURSEL use the mode as the index.
            ui_send_message_tr(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Zeichnung entfernen"));
            ui_send_message_tr(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Transparent"));
            ui_send_message_tr(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Hintergrundfarbe"));
        }
        break;
    default: break;
    }
}

void load_icons(void)
{
    for (int i = 0; i < kIconCount; ++i) {
        // The colour swatch icon is narrower than the others.
        const int width = scaled(kIconFirst + i == 2160 ? 12 : 16), height = scaled(16);
        g_panel.icons[i] = static_cast<HICON>(LoadImageW(g_panel.instance, MAKEINTRESOURCEW(kIconFirst + i), IMAGE_ICON,
                                                         width, height, LR_DEFAULTCOLOR));
        // A failed icon gets no image list and is skipped.
        if (!g_panel.icons[i])
            continue;
        g_panel.lists[i] = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 0);
        if (g_panel.lists[i])
            ImageList_AddIcon(g_panel.lists[i], g_panel.icons[i]);
    }
    ui_set_panel_image_lists(g_panel.lists, kIconCount);
}

void edit_add_tooltip(int id, const wchar_t* text)
{
    HWND control = GetDlgItem(g_panel.panel, id);
    if (!g_panel.tooltip || !control)
        return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = g_panel.panel;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // The tooltip points at the caller's string.
    tool.lpszText = const_cast<wchar_t*>(text);
    ui_send_message_tr(g_panel.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Writes the value unsigned.
void set_number(int id, uint32_t value) { SetDlgItemInt(g_panel.panel, id, value, FALSE); }

LRESULT on_create(HWND panel)
{
    const DrawToolState& s = edit_draw_state();
    g_panel.panel = panel;
    g_panel.scroll = 0;
    // A negative height sets the character height rather than the cell height.
    g_panel.font = CreateFontW(-scaled(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    load_icons();
    // Tool buttons form two columns: even tools at x 4, odd at x 96, rows 29 apart. Example: tool
    // 3 goes to (96, 54). WS_GROUP on the first button makes the ten a single radio group.
    for (int tool = 0; tool < 10; ++tool) {
        DWORD style = WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE | (tool == 0 ? WS_GROUP : 0);
        edit_create_panel_control(panel, EDIT_PANEL_TOOL_FIRST + tool, L"BUTTON", kToolNames[tool], style, 0,
                       tool % 2 ? 96 : 4, 25 + 29 * (tool / 2), 88, 26);
        // Tools 0 to 8 get images 0 to 8; the tenth button has text only.
        if (tool <= 8)
            ui_button_set_image(panel, EDIT_PANEL_TOOL_FIRST + tool, tool);
    }
    for (const ControlRow& row : kControls)
        create_row(panel, row);
    ui_button_set_image(panel, EDIT_PANEL_FOREGROUND, 10);
    ui_button_set_image(panel, EDIT_PANEL_BACKGROUND, 10);
    ui_button_set_image(panel, EDIT_PANEL_UNDO, 11);
    ui_button_set_image(panel, EDIT_PANEL_CLOSE, 12);
    ui_button_set_image(panel, EDIT_PANEL_APPLY, 13);

    // The controls start with the current state, which outlives the panel.
    set_number(EDIT_PANEL_WIDTH, s.stroke_width);
    set_number(EDIT_PANEL_TOLERANCE, s.tolerance);
    ui_attach_updown_range(panel, EDIT_PANEL_WIDTH, kEditStrokeMin, kEditStrokeMax);
    ui_attach_updown_range(panel, EDIT_PANEL_TOLERANCE, 0, 255);
    CheckDlgButton(panel, EDIT_PANEL_FILLED, s.filled ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageW(panel, EDIT_PANEL_ERASER_MODE, CB_SETCURSEL, static_cast<WPARAM>(s.eraser_mode), 0);
    edit_panel_show_colours();

    // The tooltip window is owned by the panel and destroyed in on_destroy.
    g_panel.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, panel, nullptr,
                                      g_panel.instance, nullptr);
    for (int tool = 0; tool < 10; ++tool)
        edit_add_tooltip(EDIT_PANEL_TOOL_FIRST + tool, kToolNames[tool]);
    edit_add_tooltip(EDIT_PANEL_UNDO, L"Letzte Bearbeitung rückgängig machen");
    edit_add_tooltip(EDIT_PANEL_CLOSE, L"Zeichenleiste schließen (F12)");
    edit_add_tooltip(EDIT_PANEL_APPLY, L"Letztes Element festsetzen (Enter)");
    // Marks the button of the current tool, which may be set before the panel exists.
    edit_draw_check_tool_radio();
    return 0;
}

void on_destroy(void)
{
    // The image lists are withdrawn from ui before they are destroyed.
    ui_set_panel_image_lists(nullptr, 0);
    if (g_panel.tooltip)
        DestroyWindow(g_panel.tooltip);
    for (int i = 0; i < kIconCount; ++i) {
        if (g_panel.lists[i])
            ImageList_Destroy(g_panel.lists[i]);
        if (g_panel.icons[i])
            DestroyIcon(g_panel.icons[i]);
    }
    if (g_panel.font)
        DeleteObject(g_panel.font);
    // The reset makes every function that checks g_panel.panel do nothing until a new panel
    // exists.
    g_panel = PanelState{};
}

int total_height(void) { return scaled(kPanelHeight); }

void on_size(HWND panel, int client_height)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // The range covers the full panel height, and the page is the visible part. Example: 465 at 96
    // dpi with a 300-pixel client area leaves 165 pixels to scroll.
    info.nMax = total_height() - 1;
    info.nPage = static_cast<UINT>(client_height > 0 ? client_height : 0);
    SetScrollInfo(panel, SB_VERT, &info, TRUE);
    // Re-clamps the offset, because a taller window can lower the maximum.
    edit_paint_scroll(g_panel.scroll);
}

void on_vscroll(HWND panel, int code)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(panel, SB_VERT, &info);
    int position = g_panel.scroll;
    switch (code) {
    case SB_LINEUP: position -= scaled(24); break;
    case SB_LINEDOWN: position += scaled(24); break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
    // Beyond the maximum, but edit_paint_scroll clamps it.
    case SB_BOTTOM: position = total_height(); break;
    // Other codes, such as SB_ENDSCROLL, do not move the panel.
    default: return;
    }
    edit_paint_scroll(position);
}

void focus_main(void)
{
    // Returns keyboard focus to the main window after a panel click, so keystrokes go there again.
    if (g_panel.owner)
        SetFocus(g_panel.owner);
}

void on_command(HWND panel, int id, int code)
{
    DrawToolState& s = edit_draw_state();
    // The ten tool buttons share one id range; only clicks change the tool.
    if (id >= EDIT_PANEL_TOOL_FIRST && id < EDIT_PANEL_TOOL_FIRST + 10) {
        if (code != BN_CLICKED)
            return;
        s.tool = id - EDIT_PANEL_TOOL_FIRST;
        edit_draw_check_tool_radio();
        focus_main();
        return;
    }
    switch (id) {
    case EDIT_PANEL_WIDTH:
    case EDIT_PANEL_TOLERANCE:
        // Fields are validated only when they lose focus. An invalid entry reverts to the last
        // good value and is written back.
        if (code == EN_KILLFOCUS) {
            uint32_t& field = id == EDIT_PANEL_WIDTH ? s.stroke_width : s.tolerance;
            field = edit_panel_get_int(id, field, id == EDIT_PANEL_WIDTH ? kEditStrokeMax : 255);
            set_number(id, field);
        }
        return;
    case EDIT_PANEL_FOREGROUND:
    case EDIT_PANEL_BACKGROUND:
        if (code != BN_CLICKED)
            return;
        // The colour text changes only when the dialog was not cancelled.
        if (edit_choose_colour(g_panel.owner, id == EDIT_PANEL_FOREGROUND ? &s.foreground : &s.background))
            edit_panel_show_colours();
        focus_main();
        return;
    case EDIT_PANEL_UNDO:
        if (code == BN_CLICKED && g_panel.owner)
            SendMessageW(g_panel.owner, WM_COMMAND, VCMD_UNDO, 0);
        focus_main();
        return;
    case EDIT_PANEL_CLOSE:
        // Posted, so the command runs after on_command has returned.
        if (code == BN_CLICKED && g_panel.owner)
            PostMessageW(g_panel.owner, WM_COMMAND, VCMD_DRAWING, 0);
        focus_main();
        return;
    case EDIT_PANEL_APPLY:
        if (code == BN_CLICKED)
            edit_draw_reset();
        focus_main();
        return;
    default: (void)panel; return;
    }
}

}  // namespace

HWND edit_paint_panel_create(HWND owner, HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = edit_paint_panel_wnd_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPanelClass;
    // A second creation finds the class already registered and continues.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    // owner, instance and dpi must be set before the window is created, because WM_CREATE runs
    // on_create inside that call.
    g_panel.owner = owner;
    g_panel.instance = instance;
    HDC dc = GetDC(owner);
    g_panel.dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc)
        ReleaseDC(owner, dc);
    // WS_EX_CONTROLPARENT lets tab navigation from the owner enter the panel's controls.
    HWND panel = ui_create_window_tr(WS_EX_CONTROLPARENT, kPanelClass, L"Zeichnen", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                                     0, 0, scaled(kPanelWidth), scaled(kPanelHeight), owner, nullptr, instance,
                                     nullptr);
    if (!panel)
        g_panel = PanelState{};
    return panel;
}

LRESULT CALLBACK edit_paint_panel_wnd_proc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: return on_create(panel);
    case WM_DESTROY: on_destroy(); return 0;
    // The high word is the new client height.
    case WM_SIZE: on_size(panel, HIWORD(lparam)); return 0;
    case WM_VSCROLL: on_vscroll(panel, LOWORD(wparam)); return 0;
    case WM_MOUSEWHEEL:
        // One notch (120) scrolls 60 scaled pixels, and rolling away from the user scrolls up.
        // Example at 96 dpi: offset 100 becomes 40.
        edit_paint_scroll(g_panel.scroll - GET_WHEEL_DELTA_WPARAM(wparam) * scaled(60) / WHEEL_DELTA);
        return 0;
    case WM_COMMAND: on_command(panel, LOWORD(wparam), HIWORD(wparam)); return 0;
    default: break;
    }
    return DefWindowProcW(panel, message, wparam, lparam);
}

bool edit_is_paint_panel_window(HWND window)
{
    // True for the panel and for any of its descendants.
    return g_panel.panel && window && (window == g_panel.panel || IsChild(g_panel.panel, window));
}

uint32_t edit_panel_get_int(int id, uint32_t current, uint32_t maximum)
{
    if (!g_panel.panel)
        return current;
    BOOL read = FALSE;
    const UINT value = GetDlgItemInt(g_panel.panel, id, &read, FALSE);
    // Unreadable text, a value over maximum, or a stroke width of 0 keeps current. Example: typing
    // 0 for the width keeps the old width.
    if (!read || value > maximum || (id == EDIT_PANEL_WIDTH && value == 0))
        return current;
    return value;
}

void edit_draw_read_fields(void)
{
    if (!g_panel.panel)
        return;
    DrawToolState& s = edit_draw_state();
    s.stroke_width = edit_panel_get_int(EDIT_PANEL_WIDTH, s.stroke_width, kEditStrokeMax);
    s.tolerance = edit_panel_get_int(EDIT_PANEL_TOLERANCE, s.tolerance, 255);
    s.filled = IsDlgButtonChecked(g_panel.panel, EDIT_PANEL_FILLED) == BST_CHECKED;
    const LRESULT mode = SendDlgItemMessageW(g_panel.panel, EDIT_PANEL_ERASER_MODE, CB_GETCURSEL, 0, 0);
    // No selection (-1) leaves the mode as it was.
    if (mode >= 0 && mode <= 2)
        s.eraser_mode = static_cast<int>(mode);
}

void edit_show_colour_text(int id, const wchar_t* label, uint32_t colour)
{
    if (!g_panel.panel)
        return;
    wchar_t text[96];
    // Shows the low 24 bits, which are RRGGBB in this ARGB layout. Example: 0xFFFF0000 gives the
    // label with #FF0000.
    ui_snformat_tr(text, 96, L"%s #%06X", ui_tr(label), colour & 0xFFFFFFu);
    SetDlgItemTextW(g_panel.panel, id, text);
}

void edit_panel_show_colours(void)
{
    const DrawToolState& s = edit_draw_state();
    edit_show_colour_text(EDIT_PANEL_FOREGROUND, L"Farbe", s.foreground);
    edit_show_colour_text(EDIT_PANEL_BACKGROUND, L"Hintergrund", s.background);
}

void edit_draw_check_tool_radio(void)
{
    if (!g_panel.panel)
        return;
    // Checks only the current tool's button among the ten ids and clears the others.
    CheckRadioButton(g_panel.panel, EDIT_PANEL_TOOL_FIRST, EDIT_PANEL_TOOL_FIRST + 9,
                     EDIT_PANEL_TOOL_FIRST + edit_draw_state().tool);
}

void edit_panel_update_enabled(bool has_image, bool undo_available)
{
    if (!g_panel.panel)
        return;
    // Walks every child, labels included. Only the close button stays enabled without an image;
    // undo follows undo_available.
    for (HWND child = GetWindow(g_panel.panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        if (id == EDIT_PANEL_CLOSE)
            continue;
        EnableWindow(child, id == EDIT_PANEL_UNDO ? undo_available : has_image);
    }
}

uint32_t edit_colorref_to_argb(COLORREF colour)
{
    // COLORREF holds red in the low byte, so the channels are swapped into ARGB and alpha is set
    // opaque. Example: RGB(255,128,0) gives 0xFFFF8000.
    return 0xFF000000u | static_cast<uint32_t>(GetRValue(colour)) << 16 |
           static_cast<uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
}

bool edit_choose_colour(HWND owner, uint32_t* colour)
{
    CHOOSECOLORW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // Starts the dialog at the current colour, ignoring its alpha.
    dialog.rgbResult = RGB((*colour >> 16) & 0xFF, (*colour >> 8) & 0xFF, *colour & 0xFF);
    // The custom colours live in the drawing state, so they persist across dialogs and panels.
    dialog.lpCustColors = edit_draw_state().custom_colours;
    dialog.Flags = CC_FULLOPEN | CC_RGBINIT;
    const BOOL ok = g_colour_hook ? g_colour_hook(g_colour_hook_context, &dialog) : ChooseColorW(&dialog);
    // Cancel leaves *colour unchanged.
    if (!ok)
        return false;
    *colour = edit_colorref_to_argb(dialog.rgbResult);
    return true;
}

void edit_choose_colour_set_hook(EditColourHook hook, void* context)
{
    g_colour_hook = hook;
    g_colour_hook_context = context;
}

void edit_paint_scroll(int position)
{
    if (!g_panel.panel)
        return;
    RECT client;
    GetClientRect(g_panel.panel, &client);
    // The maximum offset is the panel height minus the visible height, and never below 0. Example:
    // 465 in a 300-pixel client area gives 165, so 200 becomes 165.
    const int room = total_height() - (client.bottom - client.top);
    const int maximum = room > 0 ? room : 0;
    const int wanted = position < 0 ? 0 : position > maximum ? maximum : position;
    // A positive delta moves the children down (scrolling up); zero skips the scroll.
    const int delta = g_panel.scroll - wanted;
    g_panel.scroll = wanted;
    if (delta)
        ScrollWindowEx(g_panel.panel, 0, delta, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_ERASE | SW_INVALIDATE);
    SetScrollPos(g_panel.panel, SB_VERT, wanted, TRUE);
}
