/*
 * Runs Tamsel's about dialog. tamsel_about_run makes a small font and passes an AboutToolState to
 * the dialog. init_dialog keeps that state in the user data, adds a bold font, creates the child
 * controls at placeholder sizes and fills in the path line and maker link. It then calls
 * tamsel_about_init and about_tool_layout, which measures the texts in pixels and sizes every
 * control and the window. A language click switches the language, resets the texts and lays out
 * again without moving the dialog. Both fonts are deleted by tamsel_about_run after the dialog
 * ends.
 */
#include "tamsel/tamsel_about.h"

#include <commctrl.h>

#include <cwchar>

#include "core/file_path.h"
#include "core/text_format.h"
#include "core/ui_frame.h"
#include "core/ui_modal.h"
#include "core/ui_shell_link.h"
#include "core/ui_window_identity.h"
#include "resources/resource_ids.h"
#include "tamsel/tamsel_about_rules.h"
#include "tamsel/tamsel_languages.h"
#include "tamsel/tamsel_startup.h"

namespace {

const wchar_t kMakerText[] = L"velisk.marnoth.example";

// The components as this build links them. Our own PNG optimiser has no
// project page and gets no link.
struct ComponentLink {
    const wchar_t* label;
    const wchar_t* address;  // null: shown as plain text
};
// Entry i belongs to control TAMSEL_ABOUT_FIRST_LINK + i. An entry with a null address is shown
// without link markup, and open_link ignores it.
const ComponentLink kLinks[TAMSEL_ABOUT_LINK_COUNT] = {
    {L"libwebp 1.6.0", L"https://chromium.googlesource.com/webm/libwebp"},
    {L"LodePNG 20250402", L"https://github.com/lvandeve/lodepng"},
    {L"zlib 1.3.2", L"https://zlib.net/"},
    {L"PNG optimiser 10.0.0", nullptr},
    {L"libavif 1.4.2", L"https://github.com/AOMediaCodec/libavif"},
    {L"libaom 3.14.1", L"https://aomedia.googlesource.com/aom/"},
};

// The state lives on tamsel_about_run's stack for the whole modal run; that function creates
// small_font and deletes both fonts.
struct AboutToolState {
    HFONT small_font;
    HFONT bold_font;
};

AboutToolState* state_of(HWND dialog)
{
    return reinterpret_cast<AboutToolState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// With a null font the width is measured in whatever font the DC already holds. A font that was
// selected is put back before returning.
int text_width(HDC dc, HFONT font, const wchar_t* text)
{
    const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &extent);
    if (old)
        SelectObject(dc, old);
    return extent.cx;
}

void place(HWND dialog, int id, int x, int y, int width, int height)
{
    // Ids that have no control are skipped quietly.
    if (const HWND item = GetDlgItem(dialog, id))
        SetWindowPos(item, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void init_dialog(HWND dialog, LPARAM param)
{
    SetWindowLongPtrW(dialog, DWLP_USER, param);
    AboutToolState* state = state_of(dialog);
    ui_dwm_disable_transitions(dialog);
    const HFONT dialog_font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // Every created control starts at a placeholder position and size; about_tool_layout gives the
    // real pixels later.
    about_create_child(dialog, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, TAMSEL_ABOUT_TEXT);
    LOGFONTW bold = {};
    if (state && dialog_font && GetObjectW(dialog_font, sizeof bold, &bold)) {
        // Two pixels larger: heights are negative for character heights.
        bold.lfHeight += bold.lfHeight < 0 ? -2 : 2;
        bold.lfWeight = FW_BOLD;
        state->bold_font = CreateFontIndirectW(&bold);
        // If the bold font cannot be created, the text keeps the dialog font that
        // about_create_child gave it.
        if (state->bold_font)
            SendDlgItemMessageW(dialog, TAMSEL_ABOUT_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(state->bold_font), 0);
    }
    for (int i = 0; i < TAMSEL_ABOUT_LINK_COUNT; ++i) {
        wchar_t text[64];
        text_format(text, 64, kLinks[i].address ? L"<a>%s</a>" : L"%s", kLinks[i].label);
        about_create_child(dialog, WC_LINK, text, WS_TABSTOP, 0, 0, 10, 10, TAMSEL_ABOUT_FIRST_LINK + i);
    }
    about_create_child(dialog, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, TAMSEL_ABOUT_LANGUAGE_HEADING);
    about_create_child(dialog, L"STATIC", L"", SS_ETCHEDVERT, 0, 0, 2, 10, TAMSEL_ABOUT_SEPARATOR);
    // WS_GROUP on the first radio button and on the OK button that follows makes the language
    // buttons a single arrow-key group.
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i)
        about_create_child(dialog, L"BUTTON", g_tamsel_languages[i].name,
                           BS_AUTORADIOBUTTON | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 0, 0, 10, 10,
                           TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i);
    about_create_child(dialog, L"BUTTON", L"", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 0, 10, 10, IDOK);
    wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, FILE_PATH_CAPACITY * sizeof(wchar_t)));
    const DWORD length = path ? GetModuleFileNameW(nullptr, path, FILE_PATH_CAPACITY) : 0;
    // A length equal to the capacity means the module path was truncated, so "?" is shown in that
    // case as well as on failure.
    SetDlgItemTextW(dialog, TAMSEL_ABOUT_PATH, length > 0 && length < FILE_PATH_CAPACITY ? path : L"?");
    if (path)
        HeapFree(GetProcessHeap(), 0, path);
    wchar_t maker[96];
    text_format(maker, 96, L"<a>%s</a>", kMakerText);
    SetDlgItemTextW(dialog, TAMSEL_ABOUT_MAKER_LINK, maker);
    if (state && state->small_font) {
        SendDlgItemMessageW(dialog, TAMSEL_ABOUT_PATH, WM_SETFONT, reinterpret_cast<WPARAM>(state->small_font), 0);
        SendDlgItemMessageW(dialog, TAMSEL_ABOUT_MAKER_LINK, WM_SETFONT, reinterpret_cast<WPARAM>(state->small_font),
                            0);
    }
    // about_tool_layout measures the about text by reading it back from its control, so it runs
    // only after tamsel_about_init.
    tamsel_about_init(dialog);
    ui_frame_attach(dialog, 0);
    about_tool_layout(dialog, 1);
}

void open_link(HWND dialog, UINT_PTR id)
{
    if (id == TAMSEL_ABOUT_MAKER_LINK)
        ui_open_web_address(dialog, kMakerWebAddress);
    else if (id >= TAMSEL_ABOUT_FIRST_LINK && id < TAMSEL_ABOUT_FIRST_LINK + TAMSEL_ABOUT_LINK_COUNT &&
             kLinks[id - TAMSEL_ABOUT_FIRST_LINK].address)
        ui_open_web_address(dialog, kLinks[id - TAMSEL_ABOUT_FIRST_LINK].address);
}

}  // namespace

HWND about_create_child(HWND dialog, const wchar_t* class_name, const wchar_t* text, DWORD style, int x, int y,
                        int width, int height, int id)
{
    // The box is given in dialog units and MapDialogRect turns it into pixels for the dialog's
    // font before the window is created.
    RECT box = {x, y, x + width, y + height};
    MapDialogRect(dialog, &box);
    const HWND child = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, box.left, box.top,
                                       box.right - box.left, box.bottom - box.top, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)),
                                       nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), 0);
    return child;
}

void about_tool_layout(HWND dialog, int first)
{
    const HDC dc = GetDC(dialog);
    if (!dc)
        return;
    const AboutToolState* state = state_of(dialog);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const HFONT bold = state && state->bold_font ? state->bold_font : font;
    const HFONT small = state && state->small_font ? state->small_font : font;
    const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    // t is the dialog font's full text height and is the unit for every row height and gap below.
    const int t = metrics.tmHeight;
    int widest[2] = {};
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const int width = text_width(dc, font, g_tamsel_languages[i].name);
        // The first TAMSEL_ABOUT_ROWS_TWO names are measured for the first column and the rest for
        // the second, matching the split used when placing the buttons.
        int& column = widest[i < TAMSEL_ABOUT_ROWS_TWO ? 0 : 1];
        if (width > column)
            column = width;
    }
    const int credit = text_width(dc, bold, tamsel_text(22));
    RECT window = {}, client = {};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // The frame sizes are taken from the window rectangle minus the client rectangle, which is how
    // the client size is turned into a window size at the end.
    const int frame_width = (window.right - window.left) - client.right;
    const int frame_height = (window.bottom - window.top) - client.bottom;
    const TamselAboutColumns columns = tamsel_about_columns(widest[0], widest[1], credit, frame_width);
    const int w = columns.text_width;
    const int W = columns.client_width;

    // The about text, word-wrapped in the text column.
    wchar_t about[TAMSEL_SLOT_CHARS] = {};
    GetDlgItemTextW(dialog, TAMSEL_ABOUT_TEXT, about, TAMSEL_SLOT_CHARS);
    SelectObject(dc, bold);
    RECT measure = {0, 0, w, 0};
    // DT_CALCRECT with the width fixed at w returns the height of the word-wrapped text in bottom.
    // It is measured in the bold font the control uses.
    DrawTextW(dc, about, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int text_height = measure.bottom;
    place(dialog, TAMSEL_ABOUT_TEXT, 12, 14, w, text_height);
    int y = 14 + text_height + 30;
    int last_link_bottom = y;
    // Each link is t + 5 tall and links start t + 13 apart. For example, with t = 16 and a text
    // height of 60, the first link is at y = 104 and the sixth at 249, so its bottom is 270.
    for (int i = 0; i < TAMSEL_ABOUT_LINK_COUNT; ++i) {
        place(dialog, TAMSEL_ABOUT_FIRST_LINK + i, 12, y, w, t + 5);
        last_link_bottom = y + t + 5;
        y += t + 13;
    }
    // Continuing the example with 17 rows, the rows end at 16 + 17 × 21 + 41 = 414 and the links
    // at 270 + 12 = 282, so OK goes at 414.
    const int bottom = tamsel_about_content_bottom(t, columns.rows, last_link_bottom);
    place(dialog, TAMSEL_ABOUT_LANGUAGE_HEADING, w + 30, 12, W - w - 42, t + 5);
    place(dialog, TAMSEL_ABOUT_SEPARATOR, w + 22, 12, 2, bottom - 12);
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const int column = columns.two_columns && i >= TAMSEL_ABOUT_ROWS_TWO ? 1 : 0;
        const int row = column ? i - TAMSEL_ABOUT_ROWS_TWO : i;
        const int x = w + 30 + (column ? columns.column_width[0] + 10 : 0);
        // Radio row n is at y = t + 29 + n × (t + 5); with t = 16, row 16 is at 381 and ends at
        // 402.
        place(dialog, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i, x, t + 29 + row * (t + 5), columns.column_width[column],
              t + 5);
    }
    place(dialog, IDOK, W - 104, bottom, 92, t + 14);
    const int client_height = bottom + t + 14 + 30;

    // The bottom line as in the viewer's about dialog.
    const int link_width = text_width(dc, small, kMakerText) + 12;
    const int line_y = client_height - 12 - 3;
    // The path line takes the width that the maker link leaves free, floored at zero on a narrow
    // dialog.
    place(dialog, TAMSEL_ABOUT_PATH, 3, line_y, W - link_width - 12 > 0 ? W - link_width - 12 : 0, 12);
    place(dialog, TAMSEL_ABOUT_MAKER_LINK, W - 3 - link_width, line_y, link_width, 12);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    const int width = W + frame_width;
    const int height = client_height + frame_height;
    int x = window.left, top = window.top;
    if (first) {
        const HWND owner = GetWindow(dialog, GW_OWNER);
        RECT around = {};
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        const HWND anchor = owner ? owner : dialog;
        GetWindowRect(anchor, &around);
        // The dialog is centred on its owner, or on itself when it has no owner. The right and
        // bottom edges are clamped first, so on a work area too small for the dialog the left and
        // top edges win.
        if (GetMonitorInfoW(MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST), &monitor)) {
            x = (around.left + around.right - width) / 2;
            top = (around.top + around.bottom - height) / 2;
            const RECT& work = monitor.rcWork;
            if (x + width > work.right)
                x = work.right - width;
            if (top + height > work.bottom)
                top = work.bottom - height;
            if (x < work.left)
                x = work.left;
            if (top < work.top)
                top = work.top;
        }
    }
    SetWindowPos(dialog, nullptr, x, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Every child has moved and the frame may have changed size, so the frame and all children are
    // redrawn.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

INT_PTR CALLBACK about_tool_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog, lparam);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const int language = id - static_cast<int>(TAMSEL_ABOUT_FIRST_LANGUAGE_ID);
        if (language >= 0 && language < static_cast<int>(TAMSEL_LANGUAGE_COUNT)) {
            // Only clicks switch the language; other button notifications go to default handling.
            if (HIWORD(wparam) != BN_CLICKED)
                return FALSE;
            tamsel_set_language(language);
            tamsel_about_init(dialog);
            about_tool_layout(dialog, 0);
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        // Both a mouse click and Enter on a link open it. Ids that are not links fall through
        // open_link without effect.
        if (header && (header->code == NM_CLICK || header->code == NM_RETURN)) {
            open_link(dialog, header->idFrom);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dialog, TAMSEL_ABOUT_PATH)) {
            const HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            // The brush is a system colour brush, so it is returned here without being created or
            // deleted.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR tamsel_about_run(HWND owner)
{
    // The link control class must be registered before the dialog creates its link children.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    AboutToolState state = {};
    // A negative height asks for a character height of 8 pixels. The font is used only for the
    // path line and the maker link.
    state.small_font = CreateFontW(-8, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Small Fonts");
    const INT_PTR result = ui_modal_dialog_box(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT_TAMSEL), owner,
                                               about_tool_dlg_proc, reinterpret_cast<LPARAM>(&state));
    if (state.small_font)
        DeleteObject(state.small_font);
    if (state.bold_font)
        DeleteObject(state.bold_font);
    return result;
}
