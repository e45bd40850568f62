// The settings dialog: pages, coupled controls, the swatch, the choosers and
// the video tool search. Loading and saving the values, OK and the
// registration button are in viewer_settings_values.cpp.
#include "viewer/viewer_settings_dialog.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdlib>
#include <cwchar>

#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "decode/codec_dlls.h"
#include "edit/edit_paint_panel.h"
#include "resources/resource_ids.h"
#include "video/video_settings_page.h"
#include "video/video_tool_search.h"
#include "video/video_tools.h"
#include "viewer/filetype_registration_rules.h"
#include "viewer/viewer_settings_internal.h"

namespace {

struct IdRange {
    int first;
    int last;
};

struct PageControls {
    const wchar_t* name;
    IdRange ranges[5];
};

// Indexed by SettingsPage, so the order must follow that enum, and the list box rows are added in
// this order, so row index equals page number. Slots left unwritten are zero and skipped. Each
// call to settings_show_page visits every span, so an ID placed in two pages would end with the
// visibility set by the later page's pass.
const PageControls kPages[SETTINGS_PAGE_COUNT] = {
    {L"Dateitypen", {{3000, 3026}, {3060, 3066}, {3092, 3096}}},
    {L"Externe Programme", {{3030, 3034}, {3040, 3044}, {3070, 3079}}},
    {L"Bearbeiten", {{3080, 3091}, {4550, 4550}}},
    {L"Thumbnails", {{4509, 4518}, {4549, 4549}, {4551, 4552}, {4570, 4571}}},
    {L"Video", {{4519, 4538}}},
    {L"Anzeige", {{4540, 4548}}},
    {L"Fehlersuche", {{4560, 4566}}},
};

// True when id lies in one of the page's used spans: 4549 on page 3 hits {4549, 4549}. The page
// must already be in range.
bool page_has(int page, int id)
{
    for (const IdRange& range : kPages[page].ranges) {
        if (range.first && id >= range.first && id <= range.last)
            return true;
    }
    return false;
}

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void set_check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The status texts follow the current language directly.
const wchar_t* heic_status(bool english)
{
    // The HEIC line only reads the decoder's state, and any state other than the three named ones
    // is reported as needing the WIC codec.
    switch (decode_heic_dll_state()) {
    case DECODE_CODEC_READY:
        return english ? L"verified external DLL" : L"geprüfte externe DLL";
    case DECODE_CODEC_REJECTED:
        return english ? L"DLL rejected (SHA-256/loading)" : L"DLL abgewiesen (SHA-256/Laden)";
    case DECODE_CODEC_BOTH_NAMES:
        return english ? L"two DLL variants present - rejected" : L"zwei DLL-Varianten vorhanden - abgewiesen";
    default:
        return english ? L"Windows WIC codec required" : L"Windows-WIC-Codec erforderlich";
    }
}

const wchar_t* raw_status(bool english)
{
    // For RAW the loader is called with true and its result shown. Results other than ready or
    // rejected fall to the missing-DLL text.
    switch (decode_raw_dll_load(true)) {
    case DECODE_CODEC_READY:
        return english ? L"verified LibRaw 0.22" : L"geprüftes LibRaw 0.22";
    case DECODE_CODEC_REJECTED:
        return english ? L"DLL rejected; WIC fallback" : L"DLL abgewiesen; WIC-Fallback";
    default:
        return english ? L"optional DLL missing; Windows WIC required"
                       : L"optionale DLL fehlt; Windows-WIC erforderlich";
    }
}

void show_codec_status(HWND dialog)
{
    // Both status texts come in the same language, and the longest pair still fits the 256-unit
    // buffer.
    const bool english = ui_lang_is_english() != 0;
    wchar_t text[256];
    swprintf(text, 256, L"HEIC: %ls.\nRAW: %ls. JPEG XR / DDS: Windows WIC.", heic_status(english),
             raw_status(english));
    // settings_show_page calls this each time page 0 is shown, so the line reflects the codec
    // state at that moment.
    SetDlgItemTextW(dialog, SETTINGS_CODEC_STATUS, text);
}

void paint_swatch(HWND dialog, const DRAWITEMSTRUCT* item)
{
    // The state is null before WM_INITDIALOG attaches it, and the plain fill then paints black.
    const SettingsDialogState* state = settings_dialog_state(dialog);
    const RECT& r = item->rcItem;
    // With transparent cutting on, the swatch shows a checkerboard of 6-pixel squares instead of
    // the colour.
    if (checked(dialog, SETTINGS_CUT_TRANSPARENT)) {
        HBRUSH light = CreateSolidBrush(0xEEEEEE);
        HBRUSH dark = CreateSolidBrush(0xBEBEBE);
        for (int y = r.top; y < r.bottom; y += 6) {
            for (int x = r.left; x < r.right; x += 6) {
                // Squares at the right and bottom edges are clipped to the item rectangle.
                RECT square = {x, y, x + 6 < r.right ? x + 6 : r.right, y + 6 < r.bottom ? y + 6 : r.bottom};
                // The parity of column plus row picks the shade: at offset x 12, y 6 the sum is 2
                // + 1 = 3, which is odd, so dark. The top-left square is light.
                const bool odd = (((x - r.left) / 6) + ((y - r.top) / 6)) % 2 != 0;
                FillRect(item->hDC, &square, odd ? dark : light);
            }
        }
        DeleteObject(light);
        DeleteObject(dark);
    } else {
        HBRUSH fill = CreateSolidBrush(state ? state->fill_colour : 0);
        FillRect(item->hDC, &r, fill);
        DeleteObject(fill);
    }
    // The grey frame is drawn in both modes, on top of the fill.
    HBRUSH frame = CreateSolidBrush(0x808080);
    FrameRect(item->hDC, &r, frame);
    DeleteObject(frame);
}

void choose_fill(HWND dialog)
{
    SettingsDialogState* state = settings_dialog_state(dialog);
    // COLORREF holds 0x00BBGGRR while the chooser works in ARGB, so red and blue swap places and
    // alpha is set opaque: RGB(255, 0, 0), stored as 0x0000FF, becomes 0xFFFF0000.
    const COLORREF c = state->fill_colour;
    uint32_t argb = 0xFF000000u | static_cast<uint32_t>(GetRValue(c)) << 16 |
                    static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
    // Cancelling the chooser leaves the colour as it was. Nothing reaches the settings store until
    // OK.
    if (!edit_choose_colour(dialog, &argb))
        return;
    // Alpha from the chooser is dropped; only red, green and blue are kept in the state.
    state->fill_colour = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    // The repaint makes WM_DRAWITEM show the new colour.
    InvalidateRect(GetDlgItem(dialog, SETTINGS_FILL_SWATCH), nullptr, TRUE);
}

void choose_gimp(HWND dialog)
{
    // The chosen path goes straight into the GIMP field, limited to SETTINGS_STRING_UNITS. The
    // filter pairs end in a double null as the open dialog requires.
    ui_file_dialog_pick_into(dialog, SETTINGS_GIMP_PATH, SETTINGS_STRING_UNITS, L"GIMP (*.exe)\0*.exe\0", nullptr,
                             OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
}

void set_all_types(HWND dialog, bool on)
{
    // Disabled boxes, such as the PDF box before Windows 10, keep their state for both buttons.
    const FileTypeBox* boxes = filetype_boxes();
    for (size_t i = 0; i < kFileTypeBoxCount; ++i) {
        HWND box = GetDlgItem(dialog, boxes[i].id);
        if (box && IsWindowEnabled(box))
            set_check(dialog, boxes[i].id, on);
    }
}

// The folder search of the video page.
void toggle_search(HWND dialog)
{
    // A non-null search pointer means a search is running, so the same button stops it and
    // restores its label.
    SettingsDialogState* state = settings_dialog_state(dialog);
    if (state->search) {
        video_tool_search_close(state->search);
        state->search = nullptr;
        ui_set_dlg_item_text_tr(dialog, SETTINGS_VIDEO_SEARCH, L"Suche starten");
        return;
    }
    // The root must fit 4096 units and be absolute. A relative path is refused with a message
    // before anything starts.
    wchar_t root[4096] = {};
    GetDlgItemTextW(dialog, SETTINGS_VIDEO_SEARCH_ROOT, root, 4096);
    if (!video_path_is_absolute(root)) {
        ui_message_box_tr(dialog, L"Bitte einen vollständigen Ordnerpfad eingeben, z. B. C:\\.", L"Velisk",
                          MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Old hits are cleared only when a new search is about to start.
    SendDlgItemMessageW(dialog, SETTINGS_VIDEO_HITS, LB_RESETCONTENT, 0, 0);
    // The dialog handle is passed so the search can post its hit, progress and done messages back
    // here.
    state->search = video_tool_search_start(dialog, root);
    if (!state->search) {
        ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS, L"Die Suche konnte nicht gestartet werden.");
        return;
    }
    ui_set_dlg_item_text_tr(dialog, SETTINGS_VIDEO_SEARCH, L"Suche stoppen");
    ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS, L"Suche läuft. Gefundene Dateien werden noch nicht ausgeführt.");
}

void on_search_message(HWND dialog, UINT message, LPARAM lparam)
{
    // Each search message carries a heap string handed to this function, and it is freed at the
    // end in every branch.
    wchar_t* path = reinterpret_cast<wchar_t*>(lparam);
    SettingsDialogState* state = settings_dialog_state(dialog);
    // Hits are appended to the list and progress replaces the status text. A done message closes
    // the search only while one is still recorded, so one that arrives after a stop through the
    // button just frees its string.
    if (message == kVideoMsgSearchHit && path)
        SendDlgItemMessageW(dialog, SETTINGS_VIDEO_HITS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
    else if (message == kVideoMsgSearchProgress && path)
        SetDlgItemTextW(dialog, VIDEO_PAGE_STATUS, path);
    else if (message == kVideoMsgSearchDone && state && state->search) {
        video_tool_search_close(state->search);
        state->search = nullptr;
        ui_set_dlg_item_text_tr(dialog, SETTINGS_VIDEO_SEARCH, L"Suche starten");
        ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS,
                                L"Suche beendet. Treffer doppelklicken, danach „Prüfen“ wählen.");
    }
    // free accepts null, so messages without a string pass through as well.
    free(path);
}

// A double-clicked hit goes into the field of its kind.
void take_hit(HWND dialog)
{
    // With no selection the index is negative, and the check below returns before any text is
    // copied.
    const LRESULT index = SendDlgItemMessageW(dialog, SETTINGS_VIDEO_HITS, LB_GETCURSEL, 0, 0);
    const LRESULT length = SendDlgItemMessageW(dialog, SETTINGS_VIDEO_HITS, LB_GETTEXTLEN, index, 0);
    // The length excludes the terminator, so 4095 is the longest text that fits the 4096-unit
    // buffer.
    if (index < 0 || length <= 0 || length >= 4096)
        return;
    wchar_t path[4096];
    SendDlgItemMessageW(dialog, SETTINGS_VIDEO_HITS, LB_GETTEXT, index, reinterpret_cast<LPARAM>(path));
    // Only the name after the last backslash is compared, ignoring case: C:\tools\FFPLAY.EXE fills
    // the ffplay field, and any other name fills the ffmpeg field.
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    const bool ffplay = _wcsicmp(name, L"ffplay.exe") == 0;
    SetDlgItemTextW(dialog, ffplay ? VIDEO_PAGE_FFPLAY_PATH : VIDEO_PAGE_FFMPEG_PATH, path);
}

void on_command(HWND dialog, int id, int code)
{
    // Browse buttons 3040 to 3044 map to index 0 to 4 and fill fields 3030 to 3034: 3042 gives
    // index 2 and field 3032.
    if (id >= SETTINGS_PROGRAM_BROWSE_FIRST && id < SETTINGS_PROGRAM_BROWSE_FIRST + 5) {
        settings_choose_program(dialog, id - SETTINGS_PROGRAM_BROWSE_FIRST);
        return;
    }
    // These are declared before the switch because a case label may not jump over an initialised
    // declaration.
    bool compact = false, colors256 = false;
    switch (id) {
    case IDOK:
        settings_dialog_ok(dialog);
        break;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        break;
    case SETTINGS_PAGE_LIST:
        // Only a selection change switches pages; other list notifications are ignored.
        if (code == LBN_SELCHANGE)
            settings_show_page(dialog, static_cast<int>(SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0)));
        break;
    case SETTINGS_ALL_TYPES:
    case SETTINGS_NO_TYPES:
        set_all_types(dialog, id == SETTINGS_ALL_TYPES);
        break;
    case SETTINGS_REGISTER:
        settings_dialog_register(dialog);
        break;
    case SETTINGS_GIMP_BROWSE:
        choose_gimp(dialog);
        break;
    case SETTINGS_CHOOSE_FILL:
        choose_fill(dialog);
        break;
    case SETTINGS_CUT_TRANSPARENT:
        // Transparent cutting leaves the fill colour unused, so its button is disabled and the
        // swatch is repainted as the checkerboard.
        EnableWindow(GetDlgItem(dialog, SETTINGS_CHOOSE_FILL), !checked(dialog, id));
        InvalidateRect(GetDlgItem(dialog, SETTINGS_FILL_SWATCH), nullptr, TRUE);
        break;
    case SETTINGS_THUMB_COMPACT:
    case SETTINGS_THUMB_256:
        // Both current states and the clicked ID go to settings_couple_thumbnail_boxes, and both
        // boxes are set back from what it returns.
        compact = checked(dialog, SETTINGS_THUMB_COMPACT);
        colors256 = checked(dialog, SETTINGS_THUMB_256);
        settings_couple_thumbnail_boxes(id, &compact, &colors256);
        set_check(dialog, SETTINGS_THUMB_COMPACT, compact);
        set_check(dialog, SETTINGS_THUMB_256, colors256);
        break;
    case SETTINGS_DIAGNOSTICS:
        // Keeping logs is usable only with diagnostics on. load_display_page applies the same
        // enabling when the dialog opens.
        EnableWindow(GetDlgItem(dialog, SETTINGS_KEEP_LOGS), checked(dialog, id));
        break;
    case SETTINGS_OPEN_LOG_FOLDER:
        settings_open_log_folder(dialog);
        break;
    case VIDEO_PAGE_FFMPEG_BROWSE:
    case VIDEO_PAGE_FFPLAY_BROWSE:
        // Index 0 selects the ffmpeg field and index 1 the ffplay field.
        video_settings_browse_tool(dialog, id == VIDEO_PAGE_FFMPEG_BROWSE ? 0 : 1);
        break;
    case VIDEO_PAGE_CHECK:
        video_settings_check_tool(dialog);
        break;
    case SETTINGS_VIDEO_SEARCH:
        toggle_search(dialog);
        break;
    case SETTINGS_VIDEO_HITS:
        if (code == LBN_DBLCLK)
            take_hit(dialog);
        break;
    default:
        break;
    }
}

// The controls' texts come from the dialog resource (German), not from the
// user: each is looked up in the text table as it stands.
BOOL CALLBACK translate_child(HWND child, LPARAM)
{
    wchar_t text[512];
    // Texts of 512 units or more are cut before the lookup, and empty texts are skipped.
    if (GetWindowTextW(child, text, 512) > 0) {
        const wchar_t* translated = ui_tr_lookup(text);
        // ui_tr_lookup is compared by pointer: only a pointer other than the buffer's causes a
        // rewrite.
        if (translated != text)
            SetWindowTextW(child, translated);
    }
    return TRUE;
}

// -1 means no test answer is set; 0 or 1 overrides the system check.
int g_windows10_for_test = -1;

}  // namespace

bool settings_dialog_is_windows10(void)
{
    return g_windows10_for_test >= 0 ? g_windows10_for_test != 0 : settings_dialog_system_is_windows10();
}

void settings_dialog_set_windows10_for_test(int answer) { g_windows10_for_test = answer; }

SettingsDialogState* settings_dialog_state(HWND dialog)
{
    // This is null before WM_INITDIALOG stores the state and after WM_DESTROY clears it.
    return reinterpret_cast<SettingsDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void settings_show_item(HWND dialog, int id, bool show)
{
    // IDs inside a page's span that have no control are skipped, because GetDlgItem returns null
    // for them.
    HWND item = GetDlgItem(dialog, id);
    if (item)
        ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

void settings_show_page(HWND dialog, int page)
{
    // An out-of-range page falls back to the file types page.
    if (page < 0 || page >= SETTINGS_PAGE_COUNT)
        page = 0;
    // Every control of every page is visited, so a single call hides the old page and shows the
    // new one whatever was visible before.
    for (int p = 0; p < SETTINGS_PAGE_COUNT; ++p) {
        for (const IdRange& range : kPages[p].ranges) {
            for (int id = range.first; range.first && id <= range.last; ++id)
                settings_show_item(dialog, id, p == page && page_has(page, id));
        }
    }
    ui_set_dlg_item_text_tr(dialog, SETTINGS_PAGE_TITLE, kPages[page].name);
    if (page == SETTINGS_PAGE_FILE_TYPES)
        show_codec_status(dialog);
    SettingsDialogState* state = settings_dialog_state(dialog);
    if (state)
        state->page = page;
}

void settings_select_page(HWND dialog, int page)
{
    // A programmatic LB_SETCURSEL sends no LBN_SELCHANGE, so the page is shown directly to keep
    // the list and the controls in step.
    SendDlgItemMessageW(dialog, SETTINGS_PAGE_LIST, LB_SETCURSEL, static_cast<WPARAM>(page), 0);
    settings_show_page(dialog, page);
}

void settings_choose_program(HWND dialog, int index)
{
    ui_file_dialog_pick_into(dialog, SETTINGS_PROGRAM_FIRST + index, SETTINGS_STRING_UNITS,
                             L"Programme (*.exe)\0*.exe\0Alle Dateien (*.*)\0*.*\0", L"Externes Programm auswählen",
                             OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
}

INT_PTR CALLBACK settings_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // calloc leaves page 0, fill colour 0 and no search running.
        SettingsDialogState* state = static_cast<SettingsDialogState*>(calloc(1, sizeof(SettingsDialogState)));
        // Without state the dialog ends at once with -1.
        if (!state) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        // The state must be attached before settings_dialog_load, which writes the fill colour
        // into it.
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        // Translation runs before the values are loaded, so user-entered paths and numbers are
        // never looked up in the text table.
        EnumChildWindows(dialog, translate_child, 0);
        ui_set_window_text_tr(dialog, L"Velisk - Einstellungen");
        for (const PageControls& page : kPages)
            ui_send_dlg_item_msg_tr(dialog, SETTINGS_PAGE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(page.name));
        settings_dialog_load(dialog);
        // lparam carries the start page, already clamped by viewer_settings_dialog_run.
        settings_select_page(dialog, static_cast<int>(lparam));
        return TRUE;
    }
    case WM_COMMAND:
        on_command(dialog, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DRAWITEM:
        // For WM_DRAWITEM, wparam is the control ID. Other owner-drawn items fall through to
        // default handling.
        if (wparam == SETTINGS_FILL_SWATCH) {
            paint_swatch(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        }
        break;
    // These messages come from the tool search, and each string they carry is freed by
    // on_search_message.
    case kVideoMsgSearchHit:
    case kVideoMsgSearchDone:
    case kVideoMsgSearchProgress:
        on_search_message(dialog, message, lparam);
        return TRUE;
    case WM_DESTROY: {
        SettingsDialogState* state = settings_dialog_state(dialog);
        if (state) {
            // A running search is closed together with the dialog. Clearing DWLP_USER makes late
            // messages see a null state.
            video_tool_search_close(state->search);
            free(state);
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
        }
        break;
    }
    }
    return FALSE;
}

INT_PTR viewer_settings_dialog_run(HWND owner, HINSTANCE instance, int start_page)
{
    // Bad start pages become the file types page before the dialog is created.
    if (start_page < 0 || start_page >= SETTINGS_PAGE_COUNT)
        start_page = 0;
    return ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner, settings_dlg_proc,
                               static_cast<LPARAM>(start_page));
}
