/*
 * Runs the modal print dialog for one image. print_open_dialog copies the image and the caller's
 * data into a heap PrintSession, loads the stored layout and runs the dialog; the dialog procedure
 * keeps that session pointer in DWLP_USER. Field edits go through read_fields into the session
 * layout, and print_update_layout_info then recomputes page metrics, placement, enabled controls
 * and texts, all skipped while the filling flag marks fields being written by code. start_printing
 * runs the job on a worker thread, a timer refreshes its progress text, and job_finished joins the
 * thread and either closes the dialog with 1 or restores the controls.
 */
#include "print/print_dialog.h"

#include <commctrl.h>
#include <winspool.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "core/file_path.h"
#include "core/ui_dialog_fields.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "print/print_calls.h"
#include "print/print_job.h"
#include "print/print_job_rules.h"
#include "print/print_layout_store.h"
#include "resources/resource_ids.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Timer id that start_printing sets to fire every 500 ms and job_finished kills; WM_TIMER
// refreshes the status text only for this id and only while a job runs.
constexpr UINT_PTR kProgressTimer = 490;
constexpr wchar_t kCaption[] = L"Velisk - Drucken";

// The combo box index is used directly as layout.size_mode in read_fields and set back from it in
// print_layout_to_dialog, so these texts must stay in kPrintMode order or every mode is
// mislabelled.
const wchar_t* const kModeTexts[kPrintModeCount] = {
    L"Auf Seite einpassen (proportional)", L"Seite füllen (mit Beschnitt)", L"Originalgröße nach Bild-DPI",
    L"Eigene Größe",                       L"Originalgröße skalieren",     L"Auf Seite strecken"};
// Indexed by layout.unit 0 to 2, the same range change_unit accepts from the unit combo box.
const wchar_t* const kUnitTexts[3] = {L"Millimeter (mm)", L"Zentimeter (cm)", L"Zoll (inch)"};
// Unit words for the image-size line; print_update_layout_info uses index 0 when layout.unit is
// outside 0 to 2.
const wchar_t* const kUnitWords[3] = {L"mm", L"cm", L"Zoll"};

PrintFontChooserHook g_font_hook = nullptr;
void* g_font_hook_context = nullptr;

// Returns the session stored at WM_INITDIALOG; for messages that arrive before it the value is
// null, which is why print_dlg_proc checks s.
PrintSession* session_of(HWND dialog)
{
    return reinterpret_cast<PrintSession*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Falls back to 96 for a non-finite resolution, one below 1 or one above kImageMaxDpi;
// print_open_dialog stores 0 for a failed GDI+ query, so that case also becomes 96.
double usable_dpi(REAL dpi)
{
    return (std::isfinite(dpi) && dpi >= 1.0f && dpi <= static_cast<REAL>(kImageMaxDpi)) ? dpi : 96.0;
}

// The dialog takes every image the viewer can show (above the common limit
// of the system's own images); the job refuses only a printed source
// rectangle beyond what it can prepare.
bool shown_image_size(GpImage* image, uint32_t* w, uint32_t* h)
{
    // Fails when either size query fails or image_viewer_size_ok rejects the size; the outputs are
    // written only on success.
    UINT width = 0, height = 0;
    if (GdipGetImageWidth(image, &width) != Ok || GdipGetImageHeight(image, &height) != Ok ||
        !image_viewer_size_ok(width, height))
        return false;
    *w = width;
    *h = height;
    return true;
}

// Takes the rectangle as left, top, right, bottom and subtracts in double, so no int32 overflow is
// possible; {10, 20, 110, 70} gives 100 × 50.
void source_size(const PrintSession* s, double* w, double* h)
{
    int32_t r[4];
    print_source_rect(s, r);
    *w = double(r[2]) - r[0];
    *h = double(r[3]) - r[1];
}

void set_check(HWND dialog, int id, int32_t on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The output must hold 256 char16_t: at most 255 characters are copied and every remaining slot is
// zeroed, so no stale text stays behind the terminator.
void copy_text_field(HWND dialog, int id, char16_t* out)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    size_t i = 0;
    for (; i < 255 && text[i]; ++i) out[i] = static_cast<char16_t>(text[i]);
    for (; i < 256; ++i) out[i] = 0;
}

// Reads at most 256 characters from text; wide has one more slot so the terminator always fits.
void set_text_field(HWND dialog, int id, const char16_t* text)
{
    wchar_t wide[257];
    size_t i = 0;
    for (; i < 256 && text[i]; ++i) wide[i] = static_cast<wchar_t>(text[i]);
    wide[i] = 0;
    SetDlgItemTextW(dialog, id, wide);
}

// Reads the fields into a copy of the layout; the session's layout changes
// only when every field reads and the result is valid.
bool read_fields(PrintSession* s, PrintLayout* out)
{
    HWND d = s->dialog;
    // Works on a copy, so a field that fails to read leaves both the session layout and *out
    // unchanged.
    PrintLayout l = s->layout;
    // CB_ERR is -1 when nothing is selected, which fails the range check like any out-of-range
    // index.
    LRESULT mode = SendDlgItemMessageW(d, IDC_PRINT_MODE, CB_GETCURSEL, 0, 0);
    if (mode < 0 || mode >= static_cast<LRESULT>(kPrintModeCount)) return false;
    l.size_mode = static_cast<uint32_t>(mode);
    // A displayed value times this factor gives the stored value; print_layout_to_dialog divides
    // by the same factor.
    double f = print_unit_factor(l.unit);
    double v;
    // Width and height are read only in custom mode and the scale only in scaled mode, so text in
    // those fields, which are disabled in other modes, cannot block a layout; they keep their
    // previous stored values instead.
    if (l.size_mode == kPrintModeCustom) {
        if (!ui_get_dlg_item_double(d, IDC_PRINT_WIDTH, &v)) return false;
        l.width = v * f;
        if (!ui_get_dlg_item_double(d, IDC_PRINT_HEIGHT, &v)) return false;
        l.height = v * f;
    }
    if (l.size_mode == kPrintModeScaled) {
        if (!ui_get_dlg_item_double(d, IDC_PRINT_SCALE, &v)) return false;
        l.scale = v;
    }
    const int margins[4] = {IDC_PRINT_MARGIN_LEFT, IDC_PRINT_MARGIN_TOP, IDC_PRINT_MARGIN_RIGHT,
                            IDC_PRINT_MARGIN_BOTTOM};
    double* fields[4] = {&l.margin_left, &l.margin_top, &l.margin_right, &l.margin_bottom};
    // Margins are read in every mode, in the order left, top, right, bottom, matching the two
    // arrays above.
    for (int i = 0; i < 4; ++i) {
        if (!ui_get_dlg_item_double(d, margins[i], &v)) return false;
        *fields[i] = v * f;
    }
    l.keep_aspect = ui_is_checked(d, IDC_PRINT_KEEP_ASPECT);
    l.centre_horizontally = ui_is_checked(d, IDC_PRINT_CENTRE_H);
    l.centre_vertically = ui_is_checked(d, IDC_PRINT_CENTRE_V);
    l.shrink = ui_is_checked(d, IDC_PRINT_SHRINK);
    l.high_quality = ui_is_checked(d, IDC_PRINT_HIGH_QUALITY);
    l.auto_orientation = ui_is_checked(d, IDC_PRINT_AUTO_ORIENTATION);
    copy_text_field(d, IDC_PRINT_HEADER, l.header);
    copy_text_field(d, IDC_PRINT_FOOTER, l.footer);
    // Validation runs last on the complete copy, and only a valid result is written out.
    if (!print_layout_validate(l)) return false;
    *out = l;
    return true;
}

// Lays every page of an own-page-size job out and packs them onto sheets.
bool layout_pages(PrintSession* s)
{
    // Returns true for jobs without their own page sizes, so print_update_layout_info's printable
    // flag does not depend on packing for them.
    if (!s->own_page_sizes || !s->page_sizes || !s->sheet_items) return true;
    // One temporary placement per page, released before returning whether or not packing succeeds.
    PagePlacement* pages = new (std::nothrow) PagePlacement[s->page_count];
    if (!pages) return false;
    bool ok = true;
    for (uint32_t i = 0; ok && i < s->page_count; ++i) {
        // Every page uses the session's page geometry with its own pixel size; page_sizes holds
        // width, height pairs, so page 2 reads entries 4 and 5.
        PageGeometry g = s->geometry;
        g.pixel_width = s->page_sizes[2 * i];
        g.pixel_height = s->page_sizes[2 * i + 1];
        ok = print_compute_layout(g, &pages[i]);
    }
    // Packing runs only when every page laid out, and it fills sheet_items and sheet_count from
    // the placements.
    ok = ok && print_pack_sheets(pages, s->page_count, s->layout.size_mode, s->layout.centre_horizontally,
                                 s->layout.centre_vertically, s->sheet_items, &s->sheet_count);
    delete[] pages;
    return ok;
}

void enable(HWND dialog, int id, bool on)
{
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// Keeps the source aspect when width changes: with a 4000 × 3000 source and 200 entered, height
// becomes 150. filling stays set while writing, so the resulting EN_CHANGE for the height field is
// dropped by on_command and cannot call aspect_from_height back.
void aspect_from_width(PrintSession* s)
{
    double w, h, value;
    source_size(s, &w, &h);
    if (w <= 0 || !ui_get_dlg_item_double(s->dialog, IDC_PRINT_WIDTH, &value) || value <= 0) return;
    s->filling = 1;
    print_set_number_field(s->dialog, IDC_PRINT_HEIGHT, value * h / w);
    s->filling = 0;
}

// Mirror of aspect_from_width: a height of 150 for a 4000 × 3000 source gives a width of 200; a
// zero source height or a non-positive entry changes nothing.
void aspect_from_height(PrintSession* s)
{
    double w, h, value;
    source_size(s, &w, &h);
    if (h <= 0 || !ui_get_dlg_item_double(s->dialog, IDC_PRINT_HEIGHT, &value) || value <= 0) return;
    s->filling = 1;
    print_set_number_field(s->dialog, IDC_PRINT_WIDTH, value * w / h);
    s->filling = 0;
}

void fill_printers(PrintSession* s)
{
    const PrintCalls* calls = print_calls();
    HWND list = GetDlgItem(s->dialog, IDC_PRINT_PRINTER);
    wchar_t default_name[512] = {};
    DWORD size = 512;
    // A failed query leaves the default name empty, which only skips the default-printer selection
    // below.
    if (!calls->get_default_printer(calls->context, default_name, &size)) default_name[0] = 0;
    DWORD needed = 0, returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // The first call with no buffer only reports the bytes needed; the second call fills a buffer
    // of that size with PRINTER_INFO_4W records.
    calls->enum_printers(calls->context, flags, 4, nullptr, 0, &needed, &returned);
    if (needed > 0) {
        BYTE* buffer = static_cast<BYTE*>(std::malloc(needed));
        if (buffer && calls->enum_printers(calls->context, flags, 4, buffer, needed, &needed, &returned)) {
            const PRINTER_INFO_4W* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer);
            // Names of 512 characters or more are skipped, matching the size of the default-name
            // buffer.
            for (DWORD i = 0; i < returned; ++i)
                if (info[i].pPrinterName && wcslen(info[i].pPrinterName) < 512)
                    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info[i].pPrinterName));
        }
        std::free(buffer);
    }
    // Selection order: the default printer, added to the list when enumeration missed it, then the
    // first entry; an empty list leaves nothing selected.
    LRESULT selected = CB_ERR;
    if (default_name[0]) {
        selected = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(default_name));
        if (selected == CB_ERR) selected = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(default_name));
    }
    if (selected == CB_ERR && SendMessageW(list, CB_GETCOUNT, 0, 0) > 0) selected = 0;
    if (selected != CB_ERR) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Dialog smaller than the owner's work area: fonts and children scaled.
struct ScaleChild {
    double scale;
    // Null when no scaled font could be created; children then keep their current font.
    HFONT font;
};

// Maps the child's screen rectangle to its parent's client coordinates, scales position and size
// with rounding, keeps at least 1 × 1 pixels and moves it without repainting.
BOOL CALLBACK print_scale_child(HWND child, LPARAM parameter)
{
    const ScaleChild* sc = reinterpret_cast<const ScaleChild*>(parameter);
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    auto scaled = [&](LONG v) { return static_cast<int>(std::lround(v * sc->scale)); };
    int w = scaled(r.right - r.left), h = scaled(r.bottom - r.top);
    MoveWindow(child, scaled(r.left), scaled(r.top), w < 1 ? 1 : w, h < 1 ? 1 : h, FALSE);
    if (sc->font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(sc->font), FALSE);
    return TRUE;
}

void fit_to_screen(PrintSession* s, HWND owner)
{
    HWND d = s->dialog;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // The monitor is taken from the owner when there is one, otherwise from the dialog itself.
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : d, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    RECT window, client;
    GetWindowRect(d, &window);
    GetClientRect(d, &client);
    // Frame and caption sizes stay as they are; only the client area is scaled.
    int nc_w = (window.right - window.left) - client.right, nc_h = (window.bottom - window.top) - client.bottom;
    double scale = 1.0;
    if (client.right > 0 && client.bottom > 0) {
        // Leaves 16 pixels of room: a work area 1040 high with nc_h 40 and a client 1100 high
        // gives (1040 - 16 - 40) / 1100 ≈ 0.895. fmin with 1 means the dialog is never enlarged.
        double sx = double(work.right - work.left - 16 - nc_w) / client.right;
        double sy = double(work.bottom - work.top - 16 - nc_h) / client.bottom;
        scale = std::fmin(std::fmin(sx, sy), 1.0);
    }
    s->dialog_scale = scale;
    // A scale of zero or below, from a work area smaller than the frame, leaves the size alone.
    if (scale > 0 && scale < 1) {
        LOGFONTW lf = {};
        HFONT current = reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
        if (current && GetObjectW(current, sizeof lf, &lf)) {
            // The font height is scaled with truncation toward zero: -16 at 0.895 becomes -14.
            lf.lfHeight = static_cast<LONG>(lf.lfHeight * scale);
            // The session owns this font; print_open_dialog deletes it after the dialog ends.
            s->dialog_font = CreateFontIndirectW(&lf);
        }
        ScaleChild sc = {scale, s->dialog_font};
        EnumChildWindows(d, print_scale_child, reinterpret_cast<LPARAM>(&sc));
        int cw = static_cast<int>(std::lround(client.right * scale)) + nc_w;
        int ch = static_cast<int>(std::lround(client.bottom * scale)) + nc_h;
        SetWindowPos(d, nullptr, 0, 0, cw, ch, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Re-read after resizing so the centring below uses the new outer size.
        GetWindowRect(d, &window);
    }
    // Centres over the owner window, or else over the work area, then pushes the dialog back
    // inside the work area; left and top are clamped last, so a dialog larger than the work area
    // keeps its top-left corner visible.
    RECT anchor = work;
    if (owner) GetWindowRect(owner, &anchor);
    int w = window.right - window.left, h = window.bottom - window.top;
    int x = anchor.left + ((anchor.right - anchor.left) - w) / 2;
    int y = anchor.top + ((anchor.bottom - anchor.top) - h) / 2;
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(d, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A zero parameter disables and a nonzero one enables; the preview, the status line and the cancel
// button are always left as they are, so progress stays visible and cancelling stays possible
// during a job.
BOOL CALLBACK print_enable_child(HWND child, LPARAM enable_all)
{
    int id = GetDlgCtrlID(child);
    if (id == IDC_PRINT_PREVIEW || id == IDC_PRINT_STATUS || id == IDCANCEL) return TRUE;
    EnableWindow(child, enable_all ? TRUE : FALSE);
    return TRUE;
}

void on_init(HWND d, PrintSession* s, HWND owner)
{
    s->dialog = d;
    // Held across the whole setup so that filling combos and fields triggers no layout refresh;
    // print_layout_to_dialog does the first refresh after filling is cleared.
    s->filling = 1;
    for (const wchar_t* text : kModeTexts)
        SendDlgItemMessageW(d, IDC_PRINT_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ui_tr(text)));
    for (const wchar_t* text : kUnitTexts)
        SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ui_tr(text)));
    const int numbers[] = {IDC_PRINT_WIDTH,       IDC_PRINT_HEIGHT,      IDC_PRINT_SCALE,        IDC_PRINT_MARGIN_LEFT,
                           IDC_PRINT_MARGIN_TOP,  IDC_PRINT_MARGIN_RIGHT, IDC_PRINT_MARGIN_BOTTOM, IDC_PRINT_COPIES};
    // Numeric fields take at most 20 characters; header and footer take 255, the most
    // copy_text_field keeps.
    for (int id : numbers) SendDlgItemMessageW(d, id, EM_LIMITTEXT, 20, 0);
    SendDlgItemMessageW(d, IDC_PRINT_HEADER, EM_LIMITTEXT, 255, 0);
    SendDlgItemMessageW(d, IDC_PRINT_FOOTER, EM_LIMITTEXT, 255, 0);
    SetDlgItemTextW(d, IDC_PRINT_COPIES, L"1");
    // The spin range 1 to 999 matches the range named in start_printing's copies error.
    ui_attach_updown_id(d, IDC_PRINT_COPIES, IDC_PRINT_COPIES_SPIN, 1, 999);
    enable(d, IDC_PRINT_SELECTION, s->has_selection != 0);
    fill_printers(s);
    // Scaling runs before any fields are filled, and the printer is selected only after
    // fill_printers has built the list.
    fit_to_screen(s, owner);
    print_select_printer(s);
    print_auto_orientation(s);
    s->filling = 0;
    print_layout_to_dialog(s);
}

// Any failure in reading the fields, computing page metrics or storing gives one error box; the
// session layout is still updated whenever the fields read.
void save_layout(PrintSession* s)
{
    PrintLayout l;
    if (read_fields(s, &l)) {
        s->layout = l;
        if (print_page_metrics(s) && print_layout_save(s->layout)) {
            ui_set_dlg_item_text_tr(s->dialog, IDC_PRINT_STATUS,
                                    L"Diese Druckeinstellungen werden beim nächsten Öffnen wiederhergestellt.");
            return;
        }
    }
    print_error_box(s->dialog, L"Die Druckeinstellungen konnten nicht gespeichert werden.");
}

// The fields are read first because print_layout_to_dialog at the end rewrites every field from
// the layout, which would otherwise drop unsaved edits; a cancelled chooser still keeps them in
// the layout.
void choose_font(PrintSession* s)
{
    PrintLayout l;
    if (!read_fields(s, &l)) {
        print_error_box(s->dialog, L"Bitte zuerst gültige Maße eingeben.");
        return;
    }
    s->layout = l;
    LOGFONTW font;
    std::memcpy(&font, &s->layout.font, sizeof font);
    HDC screen = GetDC(s->dialog);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(s->dialog, screen);
    // caption_size is in tenths of a point: 120 at 96 dpi gives -MulDiv(120, 96, 720) = -16.
    font.lfHeight = -MulDiv(s->layout.caption_size, dpi, 720);
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = s->dialog;
    choose.lpLogFont = &font;
    choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS | CF_LIMITSIZE;
    choose.nSizeMin = 4;
    choose.nSizeMax = 72;
    BOOL chosen = g_font_hook ? g_font_hook(g_font_hook_context, &choose) : ChooseFontW(&choose);
    if (!chosen) return;
    std::memcpy(&s->layout.font, &font, sizeof font);
    // Forces a terminator into the 32-character face name.
    s->layout.font.face_name[31] = 0;
    int size = choose.iPointSize;
    // iPointSize is also in tenths of a point; the clamp 40 to 720 is the same 4 to 72 pt range
    // given to the chooser.
    s->layout.caption_size = size < 40 ? 40 : size > 720 ? 720 : size;
    print_layout_to_dialog(s);
}

// Works on a heap copy used as both input and output buffer, so a cancelled driver dialog leaves
// the session's devmode unchanged; on IDOK the copy replaces it.
void properties(PrintSession* s)
{
    if (!s->devmode) return;
    const PrintCalls* calls = print_calls();
    DEVMODEW* copy = static_cast<DEVMODEW*>(std::malloc(static_cast<size_t>(s->devmode_size)));
    if (!copy) return;
    std::memcpy(copy, s->devmode, static_cast<size_t>(s->devmode_size));
    if (calls->document_properties(calls->context, s->dialog, s->printer, s->printer_name, copy, copy,
                                   DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT) == IDOK) {
        std::free(s->devmode);
        s->devmode = copy;
        // Accepting driver settings switches automatic orientation off in the layout and in the
        // check box, as a manual orientation click does in on_command.
        s->layout.auto_orientation = 0;
        set_check(s->dialog, IDC_PRINT_AUTO_ORIENTATION, 0);
        print_refresh_printer_ic(s);
    } else {
        std::free(copy);
    }
}

// Reads the fields in the old unit before switching, so the stored values stay the same and are
// only shown again in the new unit.
void change_unit(PrintSession* s)
{
    LRESULT unit = SendDlgItemMessageW(s->dialog, IDC_PRINT_UNIT, CB_GETCURSEL, 0, 0);
    PrintLayout l;
    if (unit >= 0 && unit <= 2 && read_fields(s, &l)) {
        s->layout = l;
        s->layout.unit = static_cast<int32_t>(unit);
        print_layout_to_dialog(s);
        return;
    }
    // When the unit index or the fields are invalid, the previous unit is reselected under filling
    // and the user is asked for valid values.
    s->filling = 1;
    SendDlgItemMessageW(s->dialog, IDC_PRINT_UNIT, CB_SETCURSEL, static_cast<WPARAM>(s->layout.unit), 0);
    s->filling = 0;
    print_error_box(s->dialog, L"Bitte zuerst gültige Maße eingeben.");
}

// Restores default layout values, then sets the height from the default width so it keeps the
// current source's aspect.
void reset(PrintSession* s)
{
    print_layout_defaults(&s->layout);
    double w, h;
    source_size(s, &w, &h);
    if (w > 0) s->layout.height = s->layout.width * h / w;
    print_layout_to_dialog(s);
}

// The job refuses a source rectangle above its page limit only once it runs,
// as a failed job with error 8; the user is told the limit instead, before
// any job starts or a PDF file is asked for. True when refused.
bool refuse_oversized_source(PrintSession* s)
{
    int32_t r[4];
    print_source_rect(s, r);
    // The source rectangle's size in pixels, as checked by print_page_too_large.
    uint32_t w = static_cast<uint32_t>(r[2] - r[0]), h = static_cast<uint32_t>(r[3] - r[1]);
    if (!print_page_too_large(w, h)) return false;
    // The limit is shown in whole millions of pixels.
    const unsigned millions = static_cast<unsigned>(kPrintMaxPagePixels / 1000000);
    wchar_t text[512];
    // The message names the selection only when a selection exists and is being printed.
    if (s->print_selection && s->has_selection)
        ui_snformat_tr(text, 512,
                       L"Die Auswahl ist mit %u × %u Pixeln zu groß zum Drucken (höchstens %u Millionen Pixel). "
                       L"Eine kleinere Auswahl innerhalb dieser Grenze lässt sich drucken.",
                       w, h, millions);
    else
        ui_snformat_tr(text, 512,
                       L"Das Bild ist mit %u × %u Pixeln zu groß zum Drucken (höchstens %u Millionen Pixel). "
                       L"Eine Auswahl innerhalb dieser Grenze lässt sich drucken.",
                       w, h, millions);
    print_error_box(s->dialog, text);
    return true;
}

void start_printing(PrintSession* s)
{
    // Checks run before the copies count is read or any PDF file is asked for.
    if (refuse_oversized_source(s)) return;
    wchar_t copies_text[32] = {};
    GetDlgItemTextW(s->dialog, IDC_PRINT_COPIES, copies_text, 32);
    int32_t copies = 0;
    if (!print_read_copies(copies_text, &copies)) {
        print_error_box(s->dialog, L"Bitte eine ganze Kopienanzahl von 1 bis 999 eingeben.");
        return;
    }
    // The output name stays empty unless PDF output is chosen.
    s->output_file[0] = 0;
    if (s->pdf_output) {
        // The suggested name is the file part of the session's file name, or the translated word
        // for image when none exists; its last extension is replaced, so "photo.jpg" becomes
        // "photo.pdf" and "a.b.png" becomes "a.b.pdf".
        const wchar_t* name = s->file_name && s->file_name[0] ? file_name_part(s->file_name) : L"";
        if (!name[0]) name = ui_tr(L"Bild");
        wcsncpy(s->output_file, name, 32700);
        s->output_file[32700] = 0;
        wchar_t* dot = wcsrchr(s->output_file, L'.');
        if (dot) *dot = 0;
        wcscat(s->output_file, L".pdf");
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = s->dialog;
        ofn.lpstrFilter = L"PDF-Datei (*.pdf)\0*.pdf\0";
        ofn.lpstrFile = s->output_file;
        ofn.nMaxFile = 32768;
        ofn.lpstrDefExt = L"pdf";
        ofn.lpstrTitle = L"Druckausgabe als PDF speichern";
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        // Cancelling the save dialog clears the name and starts no job.
        if (!ui_file_dialog(&ofn, 1)) {
            s->output_file[0] = 0;
            return;
        }
    }
    // Every field the job reads is set before the thread is created, since the thread receives the
    // session itself.
    s->printing = 1;
    s->copies = copies;
    s->cancel_requested.store(0);
    s->step.store(kPrintStepPrepare);
    s->copy.store(0);
    s->start_tick = GetTickCount();
    EnumChildWindows(s->dialog, print_enable_child, 0);
    ui_set_dlg_item_text_tr(s->dialog, IDCANCEL, L"Druck abbrechen");
    InvalidateRect(GetDlgItem(s->dialog, IDC_PRINT_PREVIEW), nullptr, FALSE);
    // If the thread cannot be created, the controls, the button text and the layout are restored
    // before the error box.
    s->job_thread = CreateThread(nullptr, 0, print_job_thread, s, 0, nullptr);
    if (!s->job_thread) {
        s->printing = 0;
        EnumChildWindows(s->dialog, print_enable_child, 1);
        ui_set_dlg_item_text_tr(s->dialog, IDCANCEL, L"Abbrechen");
        print_refresh_layout(s);
        print_error_box(s->dialog, L"Der Druckauftrag konnte nicht gestartet werden.");
        return;
    }
    // The timer and the first progress text start only after the thread exists.
    SetTimer(s->dialog, kProgressTimer, 500, nullptr);
    print_progress_text(s);
}

void job_finished(PrintSession* s)
{
    // The thread is joined before its results are read, and its handle is closed and cleared so
    // print_open_dialog does not wait on it again.
    KillTimer(s->dialog, kProgressTimer);
    if (s->job_thread) {
        WaitForSingleObject(s->job_thread, INFINITE);
        CloseHandle(s->job_thread);
        s->job_thread = nullptr;
    }
    s->printing = 0;
    EnumChildWindows(s->dialog, print_enable_child, 1);
    ui_set_dlg_item_text_tr(s->dialog, IDCANCEL, L"Abbrechen");
    enable(s->dialog, IDC_PRINT_SELECTION, s->has_selection != 0);
    // A job_result of 1 stores the layout and ends the dialog with 1; any other result keeps the
    // dialog open with fresh printer and layout state.
    if (s->job_result == 1) {
        print_layout_save(s->layout);
        EndDialog(s->dialog, 1);
        return;
    }
    print_refresh_printer_ic(s);
    print_refresh_layout(s);
    // No failure message after a cancel the user asked for.
    if (!s->cancel_requested.load()) {
        wchar_t text[512];
        ui_snformat_tr(text, 512,
                       L"Der Druckauftrag konnte nicht abgeschlossen werden.\r\nSchritt: %s\r\nWindows-Fehler: %lu",
                       print_step_name(s->step.load()), static_cast<unsigned long>(s->error));
        ui_modal_message_box(s->dialog, text, ui_tr(kCaption), MB_OK | MB_ICONERROR);
    }
}

void on_command(PrintSession* s, int id, int code)
{
    HWND d = s->dialog;
    // Cancel is handled before the filling and printing checks, so it works during a job, where it
    // only asks the job to stop.
    if (id == IDCANCEL) {
        if (s->printing) {
            s->cancel_requested.store(1);
            print_progress_text(s);
        } else {
            EndDialog(d, 0);
        }
        return;
    }
    // Drops notifications caused by code writing fields and every other command while a job runs.
    if (s->filling || s->printing) return;
    switch (id) {
    case IDC_PRINT_PRINTER:
        if (code == CBN_SELCHANGE) {
            print_select_printer(s);
            print_auto_orientation(s);
            print_refresh_layout(s);
        }
        break;
    case IDC_PRINT_PROPERTIES: properties(s); print_refresh_layout(s); break;
    case IDC_PRINT_PORTRAIT:
    case IDC_PRINT_LANDSCAPE:
        // A manual orientation click switches automatic orientation off before setting the
        // orientation.
        if (code == BN_CLICKED) {
            s->layout.auto_orientation = 0;
            set_check(d, IDC_PRINT_AUTO_ORIENTATION, 0);
            print_set_orientation(s, id == IDC_PRINT_LANDSCAPE);
            print_refresh_layout(s);
        }
        break;
    case IDC_PRINT_UNIT:
        if (code == CBN_SELCHANGE) change_unit(s);
        break;
    case IDC_PRINT_MODE:
        if (code == CBN_SELCHANGE) print_refresh_layout(s);
        break;
    case IDC_PRINT_FONT: choose_font(s); break;
    case IDC_PRINT_REMEMBER: save_layout(s); break;
    case IDC_PRINT_RESET: reset(s); break;
    case IDC_PRINT_SELECTION: {
        // The check box counts only when the image has a selection.
        s->print_selection = s->has_selection && ui_is_checked(d, IDC_PRINT_SELECTION);
        double w, h;
        source_size(s, &w, &h);
        // With keep_aspect on, the height is recomputed for the new source from the unchanged
        // width and written under filling.
        if (s->layout.keep_aspect && w > 0) {
            double f = print_unit_factor(s->layout.unit);
            s->layout.height = s->layout.width * h / w;
            s->filling = 1;
            print_set_number_field(d, IDC_PRINT_HEIGHT, s->layout.height / f);
            s->filling = 0;
        }
        print_auto_orientation(s);
        print_refresh_layout(s);
        break;
    }
    case IDC_PRINT_WIDTH:
    case IDC_PRINT_HEIGHT:
        if (code == EN_CHANGE) {
            if (ui_is_checked(d, IDC_PRINT_KEEP_ASPECT)) {
                if (id == IDC_PRINT_WIDTH) aspect_from_width(s);
                else aspect_from_height(s);
            }
            print_refresh_layout(s);
        }
        break;
    case IDC_PRINT_KEEP_ASPECT:
        // Checking the box recomputes the height from the current width; unchecking only
        // refreshes.
        if (ui_is_checked(d, IDC_PRINT_KEEP_ASPECT)) aspect_from_width(s);
        print_refresh_layout(s);
        break;
    case IDC_PRINT_AUTO_ORIENTATION:
        s->layout.auto_orientation = ui_is_checked(d, IDC_PRINT_AUTO_ORIENTATION);
        print_auto_orientation(s);
        print_refresh_layout(s);
        break;
    case IDOK:
        // OK acts only when the last refresh found the layout printable.
        if (s->printable) start_printing(s);
        break;
    default:
        // Any other edit or check box change refreshes the layout and preview.
        if (code == EN_CHANGE || code == BN_CLICKED) print_refresh_layout(s);
        break;
    }
}

}  // namespace

// A null hook makes choose_font use ChooseFontW again.
void print_set_font_chooser_hook(PrintFontChooserHook hook, void* context)
{
    g_font_hook = hook;
    g_font_hook_context = context;
}

void print_error_box(HWND owner, const wchar_t* text)
{
    ui_message_box_tr(owner, text, kCaption, MB_OK | MB_ICONERROR);
}

// Prints four decimals, then removes trailing zeros and a bare dot: 12.25 becomes "12.2500" and
// then "12.25", and 3 becomes "3".
void print_set_number_field(HWND dialog, int id, double value)
{
    wchar_t text[64];
    swprintf(text, 64, L"%.4f", value);
    wchar_t* dot = wcschr(text, L'.');
    if (dot) {
        wchar_t* end = text + wcslen(text);
        while (end > dot + 1 && end[-1] == L'0') *--end = 0;
        if (end == dot + 1) *dot = 0;
    }
    SetDlgItemTextW(dialog, id, text);
}

// Any step not listed gives the general printing word.
const wchar_t* print_step_name(uint32_t step)
{
    switch (step) {
    case kPrintStepPrepare: return ui_tr(L"Bild vorbereiten");
    case kPrintStepOpen: return ui_tr(L"Drucker öffnen");
    case kPrintStepStartDoc: return ui_tr(L"Druckauftrag starten");
    case kPrintStepSendPage: return ui_tr(L"Seite übertragen");
    case kPrintStepFinish: return ui_tr(L"Druckauftrag abschließen");
    default: return ui_tr(L"Drucken");
    }
}

// The cancel text takes priority over the page and copy text. Seconds come from an unsigned tick
// difference, which stays correct across GetTickCount wraparound.
void print_progress_text(PrintSession* s)
{
    wchar_t text[256];
    unsigned seconds = (GetTickCount() - s->start_tick) / 1000;
    if (s->cancel_requested.load())
        ui_snformat_tr(text, 256, L"Abbruch angefordert – warte auf den Druckertreiber (%u s) …", seconds);
    else if (s->step.load() == kPrintStepSendPage)
        ui_snformat_tr(text, 256, L"Seite %ld / %u · Kopie %ld / %d (%u s) …", static_cast<long>(s->current_page.load()),
                       s->page_count, static_cast<long>(s->copy.load()), s->copies, seconds);
    else
        ui_snformat_tr(text, 256, L"%s (%u s) …", print_step_name(s->step.load()), seconds);
    SetDlgItemTextW(s->dialog, IDC_PRINT_STATUS, text);
}

void print_layout_to_dialog(PrintSession* s)
{
    HWND d = s->dialog;
    // Writing edit text sends EN_CHANGE, so filling is held while every field is written; the
    // single refresh runs at the end.
    s->filling = 1;
    const PrintLayout& l = s->layout;
    double f = print_unit_factor(l.unit);
    SendDlgItemMessageW(d, IDC_PRINT_MODE, CB_SETCURSEL, l.size_mode, 0);
    SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_SETCURSEL, static_cast<WPARAM>(l.unit), 0);
    print_set_number_field(d, IDC_PRINT_WIDTH, l.width / f);
    print_set_number_field(d, IDC_PRINT_HEIGHT, l.height / f);
    print_set_number_field(d, IDC_PRINT_SCALE, l.scale);
    print_set_number_field(d, IDC_PRINT_MARGIN_LEFT, l.margin_left / f);
    print_set_number_field(d, IDC_PRINT_MARGIN_TOP, l.margin_top / f);
    print_set_number_field(d, IDC_PRINT_MARGIN_RIGHT, l.margin_right / f);
    print_set_number_field(d, IDC_PRINT_MARGIN_BOTTOM, l.margin_bottom / f);
    set_check(d, IDC_PRINT_KEEP_ASPECT, l.keep_aspect);
    set_check(d, IDC_PRINT_CENTRE_H, l.centre_horizontally);
    set_check(d, IDC_PRINT_CENTRE_V, l.centre_vertically);
    set_check(d, IDC_PRINT_SHRINK, l.shrink);
    set_check(d, IDC_PRINT_HIGH_QUALITY, l.high_quality);
    set_check(d, IDC_PRINT_AUTO_ORIENTATION, l.auto_orientation);
    set_text_field(d, IDC_PRINT_HEADER, l.header);
    set_text_field(d, IDC_PRINT_FOOTER, l.footer);
    wchar_t face[33];
    size_t i = 0;
    // Copies at most 32 characters of the face name; face has room for the terminator.
    for (; i < 32 && l.font.face_name[i]; ++i) face[i] = static_cast<wchar_t>(l.font.face_name[i]);
    face[i] = 0;
    wchar_t line[96];
    // caption_size is in tenths of a point, so 105 is shown as "10.5 pt".
    swprintf(line, 96, L"%ls, %.1f pt", face, l.caption_size / 10.0);
    SetDlgItemTextW(d, IDC_PRINT_FONT_LINE, line);
    s->filling = 0;
    print_refresh_layout(s);
}

// Commits the fields to the session layout only when all of them read and validate.
bool print_layout_from_dialog(PrintSession* s)
{
    PrintLayout l;
    if (!read_fields(s, &l)) return false;
    s->layout = l;
    return true;
}

void print_refresh_layout(PrintSession* s)
{
    // Skipped while filling so that writing several fields causes no refresh per field.
    if (s->filling) return;
    print_update_layout_info(s);
}

void print_update_layout_info(PrintSession* s)
{
    HWND d = s->dialog;
    // printable needs valid fields, page metrics and, for own-page-size jobs, packed sheets; each
    // step runs only when the previous one succeeded.
    s->printable = print_layout_from_dialog(s) && print_page_metrics(s) && layout_pages(s) ? 1 : 0;
    uint32_t mode = s->layout.size_mode;
    enable(d, IDC_PRINT_WIDTH, mode == kPrintModeCustom);
    enable(d, IDC_PRINT_HEIGHT, mode == kPrintModeCustom);
    enable(d, IDC_PRINT_KEEP_ASPECT, mode == kPrintModeCustom);
    enable(d, IDC_PRINT_SCALE, mode == kPrintModeScaled);
    enable(d, IDC_PRINT_PROPERTIES, s->devmode != nullptr);
    enable(d, IDC_PRINT_PORTRAIT, s->devmode != nullptr);
    enable(d, IDC_PRINT_LANDSCAPE, s->devmode != nullptr);
    enable(d, IDOK, s->printable != 0);
    enable(d, IDC_PRINT_REMEMBER, s->printable != 0);
    // Without a devmode neither orientation button is checked.
    bool landscape = s->devmode && s->devmode->dmOrientation == DMORIENT_LANDSCAPE;
    set_check(d, IDC_PRINT_PORTRAIT, s->devmode && !landscape);
    set_check(d, IDC_PRINT_LANDSCAPE, landscape);

    wchar_t text[512];
    // The paper line comes from the information context's metrics; without one the user is told to
    // set up a printer.
    if (s->information_context) {
        const PrintCalls* calls = print_calls();
        PageGeometry g{};
        print_device_metrics(s, s->information_context, &g);
        ui_snformat_tr(text, 512, L"Papier: %.1f × %.1f mm   ·   %d × %d dpi", g.paper_width, g.paper_height,
                       calls->get_device_caps(calls->context, s->information_context, LOGPIXELSX),
                       calls->get_device_caps(calls->context, s->information_context, LOGPIXELSY));
        SetDlgItemTextW(d, IDC_PRINT_PAPER, text);
    } else {
        ui_set_dlg_item_text_tr(d, IDC_PRINT_PAPER,
                                L"Kein verfügbarer Drucker. Bitte einen Drucker in Windows einrichten.");
    }
    if (s->printable) {
        double f = print_unit_factor(s->layout.unit), w, h;
        source_size(s, &w, &h);
        // An out-of-range unit falls back to index 0 for the unit word.
        int unit = s->layout.unit >= 0 && s->layout.unit <= 2 ? s->layout.unit : 0;
        ui_snformat_tr(text, 512, L"Bild auf Papier: %.2f × %.2f %s\r\nQuelle: %.0f × %.0f Pixel   ·   %.0f × %.0f dpi",
                       s->placement.image_width / f, s->placement.image_height / f, ui_tr(kUnitWords[unit]), w, h,
                       s->dpi_x, s->dpi_y);
        SetDlgItemTextW(d, IDC_PRINT_IMAGE_INFO, text);
    } else {
        SetDlgItemTextW(d, IDC_PRINT_IMAGE_INFO, L"");
    }
    const wchar_t* status;
    // Status order: overflow warning, printable hint, invalid measures, then no printer.
    if (s->printable && s->placement.overflow)
        status = mode == kPrintModeFill ? L"Füllen: Das Bild wird an den Seitenrändern beschnitten."
                                        : L"Das Bild ist größer als der Druckbereich und wird beschnitten.";
    else if (s->printable)
        status = L"Gestrichelte Linie: druckbarer Bereich. Transparenz erscheint auf weißem Papier.";
    else if (s->information_context)
        status = L"Bitte gültige Maße eingeben und ausreichend Platz auf der Seite lassen.";
    else
        status = L"Die Vorschau steht nach Auswahl eines verfügbaren Druckers bereit.";
    ui_set_dlg_item_text_tr(d, IDC_PRINT_STATUS, status);
    InvalidateRect(GetDlgItem(d, IDC_PRINT_PREVIEW), nullptr, FALSE);
}

INT_PTR CALLBACK print_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    PrintSession* s = session_of(dialog);
    switch (message) {
    case WM_INITDIALOG:
        // The session is stored before on_init so every later message finds it.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        on_init(dialog, reinterpret_cast<PrintSession*>(lparam), GetWindow(dialog, GW_OWNER));
        return TRUE;
    case WM_COMMAND:
        // LOWORD is the control id and HIWORD the notification code.
        if (s) on_command(s, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DRAWITEM:
        // Only the preview control is owner-drawn here; other WM_DRAWITEM messages return FALSE.
        if (s && wparam == IDC_PRINT_PREVIEW) {
            print_preview_paint(s, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        if (s && wparam == kProgressTimer && s->printing) print_progress_text(s);
        return TRUE;
    case kPrintMsgJobStep:
        if (s && s->printing) print_progress_text(s);
        return TRUE;
    case kPrintMsgJobFinished:
        if (s) job_finished(s);
        return TRUE;
    // Closing the window acts like the cancel button: during a job it only asks the job to stop.
    case WM_CLOSE:
        if (s && s->printing) {
            s->cancel_requested.store(1);
            print_progress_text(s);
        } else {
            EndDialog(dialog, 0);
        }
        return TRUE;
    default: return FALSE;
    }
}

// Returns 1 only when the dialog ended with 1 after a job with result 1, otherwise 0; the session
// and everything it owns is released on every path after allocation.
int print_open_dialog(HWND owner, HINSTANCE instance, GpImage* image, const wchar_t* file_name, const RECT* selection,
                      uint32_t page_count, PrintPageCallback page_callback, void* callback_context,
                      uint32_t own_page_sizes, const uint32_t* page_sizes)
{
    // A null image returns 0 without a message.
    if (!image) return 0;
    PrintSession* s = new (std::nothrow) PrintSession{};
    if (!s) {
        print_error_box(owner, L"Nicht genügend Speicher für den Druckdialog.");
        return 0;
    }
    int result = 0;
    bool ok = true;
    s->instance = instance;
    // Own page sizes count only when an array is given; a page_count of 0 is treated as 1.
    s->own_page_sizes = own_page_sizes && page_sizes ? 1 : 0;
    s->page_count = page_count ? page_count : 1;
    s->page_callback = page_callback;
    s->callback_context = callback_context;
    s->page_sizes = page_sizes;
    if (s->own_page_sizes) {
        // One SheetItem per page, the most sheets packing can fill.
        s->sheet_items = new (std::nothrow) SheetItem[s->page_count];
        if (!s->sheet_items) {
            print_error_box(owner, L"Nicht genügend Speicher für den Druckdialog.");
            ok = false;
        }
    }
    if (ok && file_name) {
        size_t length = wcslen(file_name);
        s->file_name = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
        if (s->file_name) {
            std::memcpy(s->file_name, file_name, (length + 1) * sizeof(wchar_t));
        } else {
            print_error_box(owner, L"Nicht genügend Speicher für den Dateinamen.");
            ok = false;
        }
    }
    if (ok) {
        // The dialog works on its own GDI+ clone, which is disposed at the end.
        ok = GdipCloneImage(image, &s->image) == Ok && shown_image_size(s->image, &s->width, &s->height);
        if (!ok) print_error_box(owner, L"Das Bild konnte nicht für den Druck vorbereitet werden.");
    }
    if (ok) {
        // A selection is kept only when it has positive size and lies inside the image, with right
        // and bottom at most the image width and height.
        if (selection && selection->left >= 0 && selection->top >= 0 && selection->left < selection->right &&
            selection->right <= static_cast<LONG>(s->width) && selection->top < selection->bottom &&
            selection->bottom <= static_cast<LONG>(s->height)) {
            s->has_selection = 1;
            s->selection[0] = selection->left;
            s->selection[1] = selection->top;
            s->selection[2] = selection->right;
            s->selection[3] = selection->bottom;
        }
        REAL dx = 0, dy = 0;
        if (GdipGetImageHorizontalResolution(s->image, &dx) != Ok) dx = 0;
        if (GdipGetImageVerticalResolution(s->image, &dy) != Ok) dy = 0;
        s->dpi_x = usable_dpi(dx);
        s->dpi_y = usable_dpi(dy);
        print_layout_load(&s->layout);
        // A page callback forces fit mode, automatic orientation and no shrinking, whatever the
        // stored layout says.
        if (page_callback) {
            s->layout.auto_orientation = 1;
            s->layout.size_mode = kPrintModeFit;
            s->layout.shrink = 0;
        }
        // Height follows the image aspect from the stored width; if it exceeds 5000, both shrink
        // by the same factor: width 100 on a 100 × 10000 image gives height 10000, then width 50
        // and height 5000.
        if (s->layout.keep_aspect) {
            s->layout.height = s->layout.width * s->height / s->width;
            if (s->layout.height > 5000) {
                s->layout.width *= 5000 / s->layout.height;
                s->layout.height = 5000;
            } else if (s->layout.height < 0.0001) {
                s->layout.height = 0.0001;
                s->layout.width = s->width * 0.0001 / s->height;
            }
        }
        INT_PTR ran = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_PRINT), owner, print_dlg_proc,
                                          reinterpret_cast<LPARAM>(s));
        // -1 means the dialog could not be created, which gets its own error box.
        if (ran == -1) print_error_box(owner, L"Der Druckdialog konnte nicht geöffnet werden.");
        result = ran == 1 ? 1 : 0;
    }
    // A thread still present after the dialog ended is asked to cancel and joined before the
    // session is freed.
    if (s->job_thread) {
        s->cancel_requested.store(1);
        WaitForSingleObject(s->job_thread, INFINITE);
        CloseHandle(s->job_thread);
    }
    print_close_printer(s);
    image_dispose(s->image);
    if (s->dialog_font) DeleteObject(s->dialog_font);
    delete[] s->sheet_items;
    std::free(s->file_name);
    delete s;
    return result;
}
