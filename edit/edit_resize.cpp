// Dialog 214 and the resize command.
#include "edit/edit_resize.h"

#include <commctrl.h>

#include <cmath>

#include "core/text_number.h"
#include "core/ui_dialog_fields.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "core/ui_wait_dialog.h"
#include "edit/edit_resize_rules.h"
#include "image/image_gdiplus.h"
#include "image/image_resize.h"
#include "resources/resource_ids.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Caption of the dialog's message boxes and of the resize command's error boxes.
constexpr const wchar_t* kCaption = L"Größe ändern";

// Added to the mode combo in this order, so a combo index is the mode value: init_dialog selects
// options.mode directly, and update_controls compares the selection with the mode constants.
const wchar_t* const kModeNames[6] = {L"Breite / Höhe", L"Prozent vom Original", L"Lange Seite",
                                      L"Kurze Seite",   L"In Rahmen einpassen",  L"Megapixel"};
// The filter combo's order; edit_resize_index_from_filter maps the stored filter to an index in
// this list.
const wchar_t* const kFilterNames[4] = {L"Lanczos (3 Loben)", L"Bikubisch (Mitchell)", L"Bilinear",
                                        L"Nächster Nachbar (Pixelgrafik)"};
// Entry 0 is a heading, not a size; on_command acts on a selection only when
// edit_resize_standard_size accepts it.
const wchar_t* const kStandardSizes[8] = {L"Standardmaße...",          L"640 × 480",
                                          L"800 × 600",                L"1024 × 768",
                                          L"1280 × 720 (HD)",          L"1920 × 1080 (Full HD)",
                                          L"2560 × 1440 (1440p/QHD)", L"3840 × 2160 (4K)"};

// Gives back the record pointer that init_dialog stored; the dialog procedure treats null as no
// record yet.
ResizeDialogRecord* record_of(HWND dialog) { return reinterpret_cast<ResizeDialogRecord*>(ui_get_user_data(dialog)); }

// CB_ERR (-1) when nothing is selected; callers pass that value on as a mode or index.
int combo_selection(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void set_check(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Sets a value field with the busy flag, so its change notification is
// ignored.
void set_value(HWND dialog, ResizeDialogRecord* r, int id, double value)
{
    // Restores the earlier flag instead of clearing it, so a call during init_dialog, which holds
    // busy throughout, does not end that guard early.
    const uint32_t was = r->busy;
    r->busy = 1;
    text_set_dlg_item_decimal(dialog, id, value);
    r->busy = was;
}

// All field text and check states go to edit_resize_read_size, which starts from the record's
// options and writes the parsed result only to out; the record is left unchanged.
bool read_fields(HWND dialog, const ResizeDialogRecord* r, ResizeOptions* out)
{
    wchar_t value1[64] = {}, value2[64] = {}, dpi[64] = {};
    GetDlgItemTextW(dialog, IDC_RESIZE_VALUE1, value1, 64);
    GetDlgItemTextW(dialog, IDC_RESIZE_VALUE2, value2, 64);
    GetDlgItemTextW(dialog, IDC_RESIZE_DPI, dpi, 64);
    ResizeFieldInput in{};
    in.mode_index = combo_selection(dialog, IDC_RESIZE_MODE);
    in.filter_index = combo_selection(dialog, IDC_RESIZE_FILTER);
    in.keep_aspect = ui_is_checked(dialog, IDC_RESIZE_KEEP_ASPECT);
    in.linear_light = ui_is_checked(dialog, IDC_RESIZE_LINEAR);
    in.shrink_only = ui_is_checked(dialog, IDC_RESIZE_SHRINK_ONLY);
    in.enlarge_only = ui_is_checked(dialog, IDC_RESIZE_ENLARGE_ONLY);
    in.set_dpi = ui_is_checked(dialog, IDC_RESIZE_SET_DPI);
    in.value1 = value1;
    in.value2 = value2;
    in.dpi = dpi;
    return edit_resize_read_size(&in, &r->options, static_cast<int>(r->batch), out);
}

// Recomputes enable states, labels and the result line from the controls. It runs once at the end
// of init_dialog, after each on_command that does not return early, and after each up-down step.
void update_controls(HWND dialog, ResizeDialogRecord* r)
{
    const int mode = combo_selection(dialog, IDC_RESIZE_MODE);
    // Only these three modes take a second value; every other mode reads the first field alone.
    const bool two_values = mode == RESIZE_MODE_SIZE || mode == RESIZE_MODE_PERCENT || mode == RESIZE_MODE_BOX;
    EnableWindow(GetDlgItem(dialog, IDC_RESIZE_VALUE2), two_values);
    EnableWindow(GetDlgItem(dialog, IDC_RESIZE_SPIN2), two_values);
    EnableWindow(GetDlgItem(dialog, IDC_RESIZE_KEEP_ASPECT), mode == RESIZE_MODE_SIZE || mode == RESIZE_MODE_PERCENT);
    // From the long-side mode on, the aspect box is forced on while the enable rule above keeps it
    // disabled, so the user cannot clear it there.
    if (mode >= RESIZE_MODE_LONG_SIDE)
        set_check(dialog, IDC_RESIZE_KEEP_ASPECT, 1);
    const bool dpi = ui_is_checked(dialog, IDC_RESIZE_SET_DPI) != 0;
    EnableWindow(GetDlgItem(dialog, IDC_RESIZE_DPI), dpi);
    EnableWindow(GetDlgItem(dialog, IDC_RESIZE_SPIN_DPI), dpi);
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_LABEL1, edit_resize_label1(mode));
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_LABEL2, edit_resize_label2(mode));

    ResizeOptions o;
    uint32_t w = 0, h = 0;
    wchar_t line[kUiFormatMax] = {};
    // Four outcomes: invalid input, a batch where no single size exists, a target that
    // image_resize_target rejects, or the computed new size.
    if (!read_fields(dialog, r, &o))
        ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_RESULT, L"Bitte gültige Werte eingeben.");
    else if (r->batch)
        ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_RESULT,
                                L"Wird für jedes Bild einzeln berechnet.\r\n"
                                L"Proportional bei Breite/Höhe: in den Rahmen einpassen.");
    else if (!image_resize_target(r->current_width, r->current_height, &o, &w, &h))
        ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_RESULT, L"Ziel zu groß: maximal 32768 Pixel je Seite und 64 MP.");
    else {
        ui_format_tr(line, L"Neue Größe: %u × %u Pixel", w, h);
        SetDlgItemTextW(dialog, IDC_RESIZE_RESULT, line);
    }
}

// Keeping the aspect after field 4002 (typed_height false) or 4003 changed.
void follow_aspect(HWND dialog, ResizeDialogRecord* r, bool typed_height)
{
    // Only with the aspect box checked does editing one field rewrite the other.
    if (!ui_is_checked(dialog, IDC_RESIZE_KEEP_ASPECT))
        return;
    const int mode = combo_selection(dialog, IDC_RESIZE_MODE);
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, typed_height ? IDC_RESIZE_VALUE2 : IDC_RESIZE_VALUE1, text, 64);
    double value = 0.0, other = 0.0;
    // Half-typed or non-numeric text leaves the other field as it is.
    if (!text_parse_number_field(text, &value) || !std::isfinite(value))
        return;
    // In batch mode the record's current size is 0 x 0 (see edit_resize_dialog); when the helper
    // finds no partner value, nothing changes.
    if (!edit_resize_aspect_other(mode, 1, static_cast<int>(r->batch), r->current_width, r->current_height,
                                  typed_height, value, &other))
        return;
    // set_value holds busy, so the EN_CHANGE from writing the other field is dropped rather than
    // calling follow_aspect back and bouncing between the fields.
    set_value(dialog, r, typed_height ? IDC_RESIZE_VALUE1 : IDC_RESIZE_VALUE2, other);
    // Records the typed field as the leading side: 1 when the second field was typed, 0 for the
    // first.
    r->options.leading_side = typed_height ? 1 : 0;
}

void select_mode(HWND dialog, ResizeDialogRecord* r, int mode)
{
    SendDlgItemMessageW(dialog, IDC_RESIZE_MODE, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
    // A mode chosen in code forgets which field led, as on_mode_change does.
    r->options.leading_side = 0;
}

void on_mode_change(HWND dialog, ResizeDialogRecord* r)
{
    const int mode = combo_selection(dialog, IDC_RESIZE_MODE);
    double v1 = 0.0, v2 = 0.0;
    bool set2 = false;
    // The preset derives field values for the new mode from the current size; set2 says whether
    // the second field gets one too.
    edit_resize_mode_preset(mode, r->current_width, r->current_height, &v1, &v2, &set2);
    set_value(dialog, r, IDC_RESIZE_VALUE1, v1);
    if (set2)
        set_value(dialog, r, IDC_RESIZE_VALUE2, v2);
    r->options.leading_side = 0;
}

void on_updown(HWND dialog, ResizeDialogRecord* r, int spin, int delta)
{
    // The dialog procedure passes only the three spin ids, so anything other than spin 1 or 2 is
    // the DPI spin.
    const int edit = spin == IDC_RESIZE_SPIN1 ? IDC_RESIZE_VALUE1
                     : spin == IDC_RESIZE_SPIN2 ? IDC_RESIZE_VALUE2
                                                : IDC_RESIZE_DPI;
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, edit, text, 64);
    double current = 0.0;
    const bool ok = text_parse_number_field(text, &current);
    // A failed parse is passed on as ok false, leaving edit_resize_step to choose the value for an
    // unreadable field.
    const double value =
        edit_resize_step(current, ok, delta, combo_selection(dialog, IDC_RESIZE_MODE), edit == IDC_RESIZE_DPI);
    // The DPI is written as an unsigned whole number with busy held, so its change notification
    // does not reach on_command. DPI never drives the aspect, so follow_aspect is not called for
    // it.
    if (edit == IDC_RESIZE_DPI) {
        const uint32_t was = r->busy;
        r->busy = 1;
        SetDlgItemInt(dialog, IDC_RESIZE_DPI, static_cast<UINT>(value), FALSE);
        r->busy = was;
    } else {
        set_value(dialog, r, edit, value);
        // A step is the user's change of that field, as typing would be.
        follow_aspect(dialog, r, edit == IDC_RESIZE_VALUE2);
    }
    // Runs once here, because the writes above were silenced by busy.
    update_controls(dialog, r);
}

void init_dialog(HWND dialog, ResizeDialogRecord* r)
{
    // The record is stored first so record_of finds it. busy stays 1 through every control write
    // below, so their notifications are dropped, and it is cleared only after the first
    // update_controls.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    r->busy = 1;
    if (r->title)
        ui_set_window_text_tr(dialog, r->title);
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_MODE_LABEL, L"Größenangabe:");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_FILTER_LABEL, L"Filter:");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_KEEP_ASPECT, L"Seitenverhältnis beibehalten");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_LINEAR, L"Gamma-korrekt (lineares Licht)");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_SHRINK_ONLY, L"Kleine Bilder nicht vergrößern");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_ENLARGE_ONLY, L"Große Bilder nicht verkleinern");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_SET_DPI, L"DPI setzen:");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_HALF, L"Halb");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_DOUBLE, L"Doppelt");
    ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_DPI_NOTE, L"DPI ändert die Druckgröße, nicht die Pixelzahl.");
    ui_set_dlg_item_text_tr(dialog, IDOK, L"Übernehmen");
    ui_set_dlg_item_text_tr(dialog, IDCANCEL, L"Abbrechen");

    for (const wchar_t* name : kModeNames)
        ui_send_dlg_item_msg_tr(dialog, IDC_RESIZE_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The selection is made after the strings are added, with options.mode used directly as the
    // index.
    SendDlgItemMessageW(dialog, IDC_RESIZE_MODE, CB_SETCURSEL, static_cast<WPARAM>(r->options.mode), 0);
    for (const wchar_t* name : kFilterNames)
        ui_send_dlg_item_msg_tr(dialog, IDC_RESIZE_FILTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageW(dialog, IDC_RESIZE_FILTER, CB_SETCURSEL,
                        static_cast<WPARAM>(edit_resize_index_from_filter(r->options.filter)), 0);
    for (const wchar_t* name : kStandardSizes)
        ui_send_dlg_item_msg_tr(dialog, IDC_RESIZE_STANDARD, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // Shows the heading entry, so picking any real size raises CBN_SELCHANGE.
    SendDlgItemMessageW(dialog, IDC_RESIZE_STANDARD, CB_SETCURSEL, 0, 0);

    // A batch has no single current size, so the line speaks of all files instead.
    if (r->batch) {
        ui_set_dlg_item_text_tr(dialog, IDC_RESIZE_CURRENT, L"Größenoptionen für alle Dateien");
    } else {
        wchar_t line[kUiFormatMax] = {};
        ui_format_tr(line, L"Aktuelle Größe: %u × %u Pixel", r->current_width, r->current_height);
        SetDlgItemTextW(dialog, IDC_RESIZE_CURRENT, line);
    }
    text_set_dlg_item_decimal(dialog, IDC_RESIZE_VALUE1, r->options.value1);
    text_set_dlg_item_decimal(dialog, IDC_RESIZE_VALUE2, r->options.value2);
    SetDlgItemInt(dialog, IDC_RESIZE_DPI, r->options.dpi, FALSE);
    set_check(dialog, IDC_RESIZE_KEEP_ASPECT, r->options.keep_aspect);
    set_check(dialog, IDC_RESIZE_SHRINK_ONLY, r->options.shrink_only);
    set_check(dialog, IDC_RESIZE_ENLARGE_ONLY, r->options.enlarge_only);
    set_check(dialog, IDC_RESIZE_LINEAR, r->options.linear_light);
    set_check(dialog, IDC_RESIZE_SET_DPI, r->options.set_dpi);
    ui_attach_updown(dialog, IDC_RESIZE_VALUE1, IDC_RESIZE_SPIN1);
    ui_attach_updown(dialog, IDC_RESIZE_VALUE2, IDC_RESIZE_SPIN2);
    ui_attach_updown(dialog, IDC_RESIZE_DPI, IDC_RESIZE_SPIN_DPI);
    // Typed text is capped at 12 characters per value and 4 for DPI, well inside the 64-character
    // buffers that are read later.
    SendDlgItemMessageW(dialog, IDC_RESIZE_VALUE1, EM_LIMITTEXT, 12, 0);
    SendDlgItemMessageW(dialog, IDC_RESIZE_VALUE2, EM_LIMITTEXT, 12, 0);
    SendDlgItemMessageW(dialog, IDC_RESIZE_DPI, EM_LIMITTEXT, 4, 0);
    update_controls(dialog, r);
    r->busy = 0;
}

void on_ok(HWND dialog, ResizeDialogRecord* r)
{
    ResizeOptions o;
    uint32_t w = 0, h = 0;
    // This is the same check as the result line. A batch skips the target test because each image
    // is sized on its own later. On failure the dialog stays open after the message box.
    if (!read_fields(dialog, r, &o) ||
        (!r->batch && !image_resize_target(r->current_width, r->current_height, &o, &w, &h))) {
        ui_message_box_tr(dialog,
                          L"Bitte gültige Zielmaße eingeben. Maximal 32768 Pixel je Seite und insgesamt 64 "
                          L"Millionen Pixel.",
                          kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Only accepted options reach the record, which edit_resize_dialog copies to the caller.
    r->options = o;
    EndDialog(dialog, IDOK);
}

// Every handled notification ends in update_controls below; OK and Cancel return without it.
void on_command(HWND dialog, ResizeDialogRecord* r, int id, int code)
{
    switch (id) {
    case IDC_RESIZE_MODE:
        if (code == CBN_SELCHANGE)
            on_mode_change(dialog, r);
        break;
    case IDC_RESIZE_VALUE1:
    case IDC_RESIZE_VALUE2:
        if (code == EN_CHANGE)
            follow_aspect(dialog, r, id == IDC_RESIZE_VALUE2);
        break;
    case IDC_RESIZE_KEEP_ASPECT:
        // Checking the box recomputes the second field from the first; clearing it leaves both
        // fields as they are.
        if (code == BN_CLICKED && ui_is_checked(dialog, IDC_RESIZE_KEEP_ASPECT))
            follow_aspect(dialog, r, false);
        break;
    case IDC_RESIZE_HALF:
    case IDC_RESIZE_DOUBLE:
        if (code == BN_CLICKED) {
            // Half and Double switch to percent and put the same value in both fields, 50 or 200.
            select_mode(dialog, r, RESIZE_MODE_PERCENT);
            const double percent = id == IDC_RESIZE_HALF ? 50.0 : 200.0;
            set_value(dialog, r, IDC_RESIZE_VALUE1, percent);
            set_value(dialog, r, IDC_RESIZE_VALUE2, percent);
        }
        break;
    case IDC_RESIZE_STANDARD:
        if (code == CBN_SELCHANGE) {
            uint32_t w = 0, h = 0;
            // A recognised entry switches to box mode and fills width and height; otherwise the
            // mode and fields stay.
            if (edit_resize_standard_size(combo_selection(dialog, IDC_RESIZE_STANDARD), &w, &h)) {
                select_mode(dialog, r, RESIZE_MODE_BOX);
                set_value(dialog, r, IDC_RESIZE_VALUE1, w);
                set_value(dialog, r, IDC_RESIZE_VALUE2, h);
            }
        }
        break;
    case IDC_RESIZE_SHRINK_ONLY:
    case IDC_RESIZE_ENLARGE_ONLY:
        // Shrink-only and enlarge-only exclude each other: checking one clears the other, while
        // clearing one touches nothing.
        if (code == BN_CLICKED && ui_is_checked(dialog, id))
            set_check(dialog, id == IDC_RESIZE_SHRINK_ONLY ? IDC_RESIZE_ENLARGE_ONLY : IDC_RESIZE_SHRINK_ONLY, 0);
        break;
    case IDOK:
        on_ok(dialog, r);
        return;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return;
    default:
        break;
    }
    update_controls(dialog, r);
}

}  // namespace

// Messages before WM_INITDIALOG find no record and return FALSE for default handling.
INT_PTR CALLBACK edit_resize_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        init_dialog(dialog, reinterpret_cast<ResizeDialogRecord*>(lparam));
        return TRUE;
    }
    ResizeDialogRecord* r = record_of(dialog);
    if (!r)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        // While busy, command notifications raised by the dialog's own writes are swallowed.
        if (r->busy)
            return TRUE;
        on_command(dialog, r, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
        // Only the three known spins are handled; any other notification falls through to FALSE.
        if (header->code == UDN_DELTAPOS &&
            (header->idFrom == IDC_RESIZE_SPIN1 || header->idFrom == IDC_RESIZE_SPIN2 ||
             header->idFrom == IDC_RESIZE_SPIN_DPI)) {
            const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(lparam);
            on_updown(dialog, r, static_cast<int>(header->idFrom), change->iDelta);
            // The dialog set the value itself: the up-down keeps its position.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

bool edit_resize_dialog(HWND owner, HINSTANCE instance, uint32_t current_width, uint32_t current_height,
                        const wchar_t* title, int batch, ResizeOptions* options)
{
    if (!options)
        return false;
    // The dialog works on a stack copy of the options; *options changes only when the dialog ends
    // with OK.
    ResizeDialogRecord record{};
    record.options = *options;
    // Batch mode passes a 0 x 0 current size, so no single size is shown or computed.
    record.current_width = batch ? 0 : current_width;
    record.current_height = batch ? 0 : current_height;
    record.batch = batch != 0;
    record.title = title;
    const INT_PTR result = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_RESIZE), owner, edit_resize_dlg_proc,
                                               reinterpret_cast<LPARAM>(&record));
    if (result != IDOK)
        return false;
    *options = record.options;
    return true;
}

// Called through ui_run_with_progress_simple with the job; edit_resize_image reads status, result
// and size back from it afterwards.
DWORD edit_resize_worker(void* argument)
{
    ResizeJob* job = static_cast<ResizeJob*>(argument);
    // image_resize receives the job's cancel flag; edit_resize_image treats status 1 as success
    // and -1 as an end without an error box.
    job->status = image_resize(job->image, &job->options, &job->cancel, &job->result, &job->width, &job->height);
    return 0;
}

// Returns true only with a new image in *out. Once the arguments pass the null check, a false
// return leaves *out null.
bool edit_resize_image(HWND owner, HINSTANCE instance, GpImage* image, uint32_t width, uint32_t height,
                       GpImage** out, uint32_t* out_width, uint32_t* out_height)
{
    if (!image || !out || !out_width || !out_height)
        return false;
    *out = nullptr;
    REAL resolution = 0;
    // A failed resolution query becomes 0 and is passed as the dpi to edit_resize_start_options.
    const double dpi = GdipGetImageHorizontalResolution(image, &resolution) == Ok ? resolution : 0.0;
    ResizeOptions options = edit_resize_start_options(width, height, dpi);
    if (!edit_resize_dialog(owner, instance, width, height, kCaption, 0, &options))
        return false;

    GpImage* clone = nullptr;
    // The clone gets the shown image's resolution explicitly: Wine's
    // GdipCloneImage leaves a cloned bitmap at 96 dpi, and the result keeps
    // the clone's resolution.
    if (GdipCloneImage(image, &clone) != Ok || !clone || !image_copy_dpi(image, clone) || !image_to_argb32(&clone)) {
        // On any failure, whatever clone holds is handed to image_dispose as it is.
        image_dispose(clone);
        ui_message_box_tr(owner, L"Das Bild konnte nicht für die Größenänderung vorbereitet werden.", kCaption,
                          MB_OK | MB_ICONERROR);
        return false;
    }
    ResizeJob job{};
    job.image = clone;
    job.options = options;
    // The cancel flag lives in the job and is shared by the progress dialog and the worker.
    const int ended = ui_run_with_progress_simple(owner, instance, L"Bildgröße ändern", edit_resize_worker, &job,
                                                  &job.cancel, nullptr);
    // The clone is disposed on every path; a successful result is the separate bitmap in
    // job.result.
    image_dispose(clone);
    // Success needs a completed run, status 1 and a result bitmap.
    if (ended && job.status == 1 && job.result) {
        *out = job.result;
        *out_width = job.width;
        *out_height = job.height;
        return true;
    }
    // A result left by a failed run is disposed before deciding on the error box.
    image_dispose(job.result);
    // A cancel or status -1 returns quietly; every other failure shows the error box.
    if (util_flag_test(&job.cancel) || job.status == -1)
        return false;
    ui_message_box_tr(owner, L"Die Größenänderung ist fehlgeschlagen. Bitte Zielmaße und verfügbaren Arbeitsspeicher "
                             L"prüfen.",
                      kCaption, MB_OK | MB_ICONERROR);
    return false;
}
