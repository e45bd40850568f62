/*
 * Runs the modal about dialog: viewer_show_about owns an AboutViewerState on its stack and passes
 * it as the dialog parameter, init_dialog stores it in DWLP_USER, and the procedure reads it back
 * for the small font and the viewer's own size. The size overview is an owner-drawn control:
 * about_fill_size_overview measures the executable and stores the result, and WM_DRAWITEM paints a
 * title, a rule and one row per kOverviewRows entry from it. about_fit_link lays out the path and
 * link along the bottom edge at creation and on every resize.
 */
#include "viewer/viewer_about.h"

#include <commctrl.h>

#include "core/file_path.h"
#include "core/text_format.h"
#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_shell_link.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "viewer/viewer_about_rules.h"
#include "viewer/viewer_commands_handlers.h"

namespace {

// The link's visible text; the click opens kMakerWebAddress whatever the
// control's markup says.
const wchar_t kLinkText[] = L"velisk.marnoth.example";

const COLORREF kOverviewBack = 0x0F110E;
const COLORREF kOverviewText = 0x5EC51E;
const COLORREF kOverviewRule = 0x3E711A;

struct OverviewRow {
    const wchar_t* label;  // German; translated when drawn
    int64_t kib;           // negative: the viewer's own share
};

// Fixed sizes in KiB; only the row with a negative value is filled at run time.
const OverviewRow kOverviewRows[] = {
    {L"AVIF (libavif, libaom, dav1d)", 2559},
    {L"WebP (libwebp)", 916},
    {L"PNG (LodePNG, zlib, Optimierer)", 735},
    {L"Weitere Formate", 398},
    {L"Velisk selbst", -1},
};

// Null until init_dialog stores the parameter, so callers check the result.
AboutViewerState* state_of(HWND dialog)
{
    return reinterpret_cast<AboutViewerState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void fill_texts(HWND dialog)
{
    ui_set_dlg_item_text_tr(dialog, IDC_ABOUT_SUBTITLE,
                            L"Velisk – Bildbetrachter mit Tamsel für den Web-Export. Entwickelt von Marnoth.");
    ui_set_dlg_item_text_tr(
        dialog, IDC_ABOUT_COMPONENTS,
        L"Verwendete Komponenten: libwebp 1.6.0; libavif 1.4.2 mit libaom 3.14.1 und dav1d 1.5.4; der eigene "
        L"PNG-Optimierer; LodePNG (Stand 2025-04-02); zlib 1.3.2; stb_image; QOI; NanoSVG. Ihre Lizenztexte "
        L"liegen im Ordner \"licenses\" neben Velisk.exe.");
    ui_set_dlg_item_text_tr(dialog, IDC_ABOUT_NOTE,
                            L"Die HEIC-Bibliothek ist nicht in der EXE enthalten: VLHEIC_1.23.7.dll wird nur bei "
                            L"Bedarf geladen und vorher per SHA-256 geprüft.");
    ui_set_dlg_item_text_tr(dialog, IDOK, L"Schließen");
    ui_set_window_text_tr(dialog, L"Über Velisk");
    wchar_t link[96];
    // The control gets the visible text wrapped in a single anchor; the address opened is fixed in
    // WM_NOTIFY.
    text_format(link, 96, L"<a>%s</a>", kLinkText);
    SetDlgItemTextW(dialog, IDC_ABOUT_LINK, link);
}

void init_dialog(HWND dialog, LPARAM param)
{
    SetWindowLongPtrW(dialog, DWLP_USER, param);
    AboutViewerState* state = state_of(dialog);
    // The buffer holds FILE_PATH_CAPACITY units and is freed before the function returns; if the
    // allocation fails the path shows as "?".
    wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (path) {
        const DWORD length = GetModuleFileNameW(nullptr, path, FILE_PATH_CAPACITY);
        // A cut path (length == capacity) is as good as none.
        SetDlgItemTextW(dialog, IDC_ABOUT_PATH, length > 0 && length < FILE_PATH_CAPACITY ? path : L"?");
        HeapFree(GetProcessHeap(), 0, path);
    } else {
        SetDlgItemTextW(dialog, IDC_ABOUT_PATH, L"?");
    }
    fill_texts(dialog);
    if (state) {
        // The font belongs to the state and outlives the dialog's controls; viewer_show_about
        // deletes it after the modal loop returns.
        state->small_font = CreateFontW(-8, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                        L"Small Fonts");
        if (state->small_font) {
            SendDlgItemMessageW(dialog, IDC_ABOUT_PATH, WM_SETFONT, reinterpret_cast<WPARAM>(state->small_font), 0);
            SendDlgItemMessageW(dialog, IDC_ABOUT_LINK, WM_SETFONT, reinterpret_cast<WPARAM>(state->small_font), 0);
        }
    }
    // The link font is set above before about_fit_link, which measures the link text in that font.
    about_fill_size_overview(dialog);
    about_fit_link(dialog);
}

void draw_overview(const DRAWITEMSTRUCT* item, int64_t own_kib)
{
    const HDC dc = item->hDC;
    const RECT box = item->rcItem;
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    const HBRUSH back = CreateSolidBrush(kOverviewBack);
    if (back) {
        FillRect(dc, &box, back);
        DeleteObject(back);
    }
    const int margin = height < 72 ? 4 : height / 18;
    const int line = height - 2 * margin < 63 ? 9 : (height - 2 * margin) / 7;
    // A negative height asks for a character height of line − 3.
    const HFONT font = CreateFontW(-(line - 3), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                   FIXED_PITCH | FF_MODERN, L"Consolas");
    const HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, kOverviewText);
    SetBkMode(dc, TRANSPARENT);
    const int left = box.left + margin;
    const int right = box.right - margin;
    const int top = box.top + margin;
    const wchar_t* title = ui_tr(L"Velisk – Codegrößen");
    RECT row = {left, top, right, top + line};
    DrawTextW(dc, title, -1, &row, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    const HPEN pen = CreatePen(PS_SOLID, 1, kOverviewRule);
    if (pen) {
        const HGDIOBJ old_pen = SelectObject(dc, pen);
        // The rule runs through the middle of the second line; the rows start on the third.
        const int y = top + line + line / 2;
        MoveToEx(dc, left, y, nullptr);
        LineTo(dc, left + (width - 2 * margin), y);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
    int y = top + 2 * line;
    for (const OverviewRow& entry : kOverviewRows) {
        RECT cell = {left, y, right, y + line};
        DrawTextW(dc, ui_tr(entry.label), -1, &cell, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        wchar_t value[32];
        // Label and value share the same cell, one drawn left-aligned and one right-aligned.
        text_format(value, 32, L"%lld KiB", static_cast<long long>(entry.kib < 0 ? own_kib : entry.kib));
        DrawTextW(dc, value, -1, &cell, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        y += line;
    }
    // The previous font is restored before the created one is deleted.
    if (old_font)
        SelectObject(dc, old_font);
    if (font)
        DeleteObject(font);
}

}  // namespace

void about_fill_size_overview(HWND dialog)
{
    AboutViewerState* state = state_of(dialog);
    // Stays −1 when the buffer, the module path or its attributes are unavailable;
    // about_own_size_kib receives that value.
    int64_t size = -1;
    wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (path) {
        const DWORD length = GetModuleFileNameW(nullptr, path, FILE_PATH_CAPACITY);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (length > 0 && length < FILE_PATH_CAPACITY && GetFileAttributesExW(path, GetFileExInfoStandard, &data))
            size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        HeapFree(GetProcessHeap(), 0, path);
    }
    const int64_t own = about_own_size_kib(size);
    // WM_DRAWITEM reads own_kib from the state, so it is set before the control is invalidated.
    if (state)
        state->own_kib = own;
    wchar_t text[32];
    text_format(text, 32, L"%lld KiB", static_cast<long long>(own));
    SetDlgItemTextW(dialog, IDC_ABOUT_SIZES, text);
    // Erasing invalidation makes the owner-drawn control repaint with the new size.
    InvalidateRect(GetDlgItem(dialog, IDC_ABOUT_SIZES), nullptr, TRUE);
}

void about_fit_link(HWND dialog)
{
    RECT client;
    if (!GetClientRect(dialog, &client))
        return;
    const int width = client.right;
    const int height = client.bottom;
    const HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
    const HWND path = GetDlgItem(dialog, IDC_ABOUT_PATH);
    int text_width = 0;
    if (const HDC dc = GetDC(dialog)) {
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0));
        const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SIZE extent;
        if (GetTextExtentPoint32W(dc, kLinkText, static_cast<int>(wcslen(kLinkText)), &extent))
            text_width = extent.cx;
        if (old)
            SelectObject(dc, old);
        ReleaseDC(dialog, dc);
    }
    // Example: client 400 wide and text 150: link 162 wide at x 235, path 226 wide at x 3, both 12
    // high and 15 above the bottom; if measuring fails the link is 12 wide.
    int link_width = text_width + 12;
    // The link never takes more than half the client width.
    if (link_width > width / 2)
        link_width = width / 2;
    const int y = height - 12 - 3;
    const int path_width = width - link_width - 12;
    if (path)
        MoveWindow(path, 3, y, path_width > 0 ? path_width : 0, 12, TRUE);
    if (link)
        MoveWindow(link, width - 3 - link_width, y, link_width, 12, TRUE);
}

INT_PTR CALLBACK about_viewer_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog, lparam);
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (wparam != IDC_ABOUT_SIZES || !item)
            return FALSE;
        const AboutViewerState* state = state_of(dialog);
        // Before the state exists the drawing falls back to about_own_size_kib(-1).
        draw_overview(item, state ? state->own_kib : about_own_size_kib(-1));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // Only the path label is recoloured; the brush comes from GetSysColorBrush, which the
        // system owns, so nothing is deleted.
        if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dialog, IDC_ABOUT_PATH)) {
            const HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    case WM_SIZE:
        about_fit_link(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        // Both a mouse click and Enter on the link open it.
        if (header && header->idFrom == IDC_ABOUT_LINK && (header->code == NM_CLICK || header->code == NM_RETURN)) {
            ui_open_web_address(dialog, kMakerWebAddress);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        // The dialog result is the button id; WM_CLOSE below ends with IDCANCEL.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wparam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        // A language switch refills only the size overview, which redraws its translated labels.
        if (message == kUiMsgLanguageSwitched) {
            about_fill_size_overview(dialog);
            return TRUE;
        }
        return FALSE;
    }
}

void viewer_show_about(HWND owner)
{
    // Registers the SysLink control class before the dialog is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    // Zero-initialised so small_font stays null when init_dialog cannot create it.
    AboutViewerState state = {};
    ui_modal_dialog_box(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT_VIEWER), owner, about_viewer_dlg_proc,
                        reinterpret_cast<LPARAM>(&state));
    if (state.small_font)
        DeleteObject(state.small_font);
}

// The int argument is ignored.
void viewer_cmd_about(HWND window, int) { viewer_show_about(window); }
