// Dialog 202: the effect list, the value controls, the placement beside the
// main window and the preview cycle.
#include "edit/effect_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "edit/edit_commands.h"
#include "edit/effect_kernels.h"
#include "edit/effect_local_tone.h"
#include "edit/effect_place_rules.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Shown only while LocalTone is the current effect: the four trackbars with their labels and
// numbers, plus the three preset buttons. effect_dlg_setup_controls shows this group and hides
// kValueGroup, or the other way round.
constexpr int kLocalToneGroup[] = {IDC_EFFECT_LT_STRENGTH_LABEL, IDC_EFFECT_LT_STRENGTH,  IDC_EFFECT_LT_STRENGTH_TEXT,
                                   IDC_EFFECT_LT_SHADOW_LABEL,   IDC_EFFECT_LT_SHADOW,    IDC_EFFECT_LT_SHADOW_TEXT,
                                   IDC_EFFECT_LT_NATURAL_LABEL,  IDC_EFFECT_LT_NATURAL,   IDC_EFFECT_LT_NATURAL_TEXT,
                                   IDC_EFFECT_LT_PROTECT_LABEL,  IDC_EFFECT_LT_PROTECT,   IDC_EFFECT_LT_PROTECT_TEXT,
                                   IDC_EFFECT_PRESET_NATURAL,    IDC_EFFECT_PRESET_BALANCED, IDC_EFFECT_PRESET_SHADOWS};
// The single value bar, its label and number, and the "-" / "+" buttons, used by every effect
// other than LocalTone.
constexpr int kValueGroup[] = {IDC_EFFECT_VALUE_LABEL, IDC_EFFECT_VALUE, IDC_EFFECT_VALUE_TEXT, IDC_EFFECT_MINUS,
                               IDC_EFFECT_PLUS};
// Index i here, index i in kLocalToneNumbers and argument i of effect_set_local_tone_sliders all
// mean the same value: strength, shadow detail, naturalness, colour protection.
// read_local_tone_bars depends on this order.
constexpr int kLocalToneBars[4] = {IDC_EFFECT_LT_STRENGTH, IDC_EFFECT_LT_SHADOW, IDC_EFFECT_LT_NATURAL,
                                   IDC_EFFECT_LT_PROTECT};
constexpr int kLocalToneNumbers[4] = {IDC_EFFECT_LT_STRENGTH_TEXT, IDC_EFFECT_LT_SHADOW_TEXT,
                                      IDC_EFFECT_LT_NATURAL_TEXT, IDC_EFFECT_LT_PROTECT_TEXT};

// Returns the record that init_dialog stores in GWLP_USERDATA. It is null for any message that
// arrives before WM_INITDIALOG, and effect_dlg_proc then returns FALSE.
EffectParams* params_of(HWND dialog) { return reinterpret_cast<EffectParams*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)); }

// Puts image into the slot. The viewer's paint caches key on image and
// generation, so a new image in the viewer's slot counts as an image change.
void install(EffectParams* p, GpImage* image)
{
    *p->slot = image;
    // The previous image is only overwritten, never disposed here. The caller keeps its own
    // pointers (unedited, preview, backup) and disposes them itself.
    if (p->slot == &g_viewer.image) {
        g_viewer.generation += 1;
        viewer_backbuffer_mark_invalid();
        viewer_hq_bitmap_drop();
    }
}

// The minimum is set without a redraw and the maximum with one, so the bar repaints once for the
// new range. The position comes last so the trackbar measures it against the new range.
void set_bar(HWND dialog, int id, int minimum, int maximum, int position)
{
    SendDlgItemMessageW(dialog, id, TBM_SETRANGEMIN, FALSE, minimum);
    SendDlgItemMessageW(dialog, id, TBM_SETRANGEMAX, TRUE, maximum);
    SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, position);
}

int bar_position(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)); }

// The region's rows between the locked bitmap and a packed buffer.
void effect_rows_from_bitmap(const PixelView& view, const PixelRect& r, uint8_t* buffer)
{
    // Region row y starts at byte r.x * 4 of bitmap row r.y + y and goes to offset y * r.width * 4
    // of the buffer. For example, with x 10 and width 5, bytes 40..59 of each bitmap row are
    // copied.
    for (int32_t y = 0; y < r.height; ++y)
        std::memcpy(buffer + static_cast<size_t>(y) * r.width * 4,
                    image_view_row(view, static_cast<uint32_t>(r.y + y)) + static_cast<size_t>(r.x) * 4,
                    static_cast<size_t>(r.width) * 4);
}

// The reverse copy writes the effect's result back into the region's pixels only, leaving the rest
// of the bitmap as it was.
void effect_rows_to_bitmap(const uint8_t* buffer, const PixelRect& r, const PixelView& view)
{
    for (int32_t y = 0; y < r.height; ++y)
        std::memcpy(image_view_row(view, static_cast<uint32_t>(r.y + y)) + static_cast<size_t>(r.x) * 4,
                    buffer + static_cast<size_t>(y) * r.width * 4, static_cast<size_t>(r.width) * 4);
}

// Runs the current effect on w x h packed pixels.
bool run_effect(const EffectParams* p, uint8_t* pixels, uint32_t w, uint32_t h)
{
    // LocalTone uses its four slider values. Every other effect gets the single value plus a seed
    // taken from the tick count, the size and the buffer's address.
    if (p->effect == EFFECT_LOCAL_TONE)
        return effect_local_tone_apply(pixels, w, h, p->local_tone.strength, p->local_tone.shadow_detail,
                                       p->local_tone.naturalness, p->local_tone.colour_protection);
    const uint32_t seed = effect_explosion_seed(GetTickCount(), w, h,
                                                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixels)));
    return effect_apply(p->effect, pixels, w, h, p->value, seed);
}

// Effect on the region of a locked clone: through a packed copy of the
// region, or in place when the region is the whole, packed bitmap.
bool render_into(const EffectParams* p, GpImage* clone)
{
    // By default the whole image is used. A selection's exclusive right and bottom turn into a
    // width and height, so left 10 and right 30 give a width of 20.
    PixelRect region{0, 0, p->width, p->height};
    if (p->use_selection) {
        region = PixelRect{p->selection.left, p->selection.top, p->selection.right - p->selection.left,
                           p->selection.bottom - p->selection.top};
    }
    ImageLock lock;
    PixelView view;
    // If the lock fails, nothing is changed and the preview fails.
    if (!image_lock_view(clone, kImageLockReadWrite, &lock, &view))
        return false;
    // A region that does not lie inside the locked view fails without the effect running, but the
    // lock is still released below.
    bool ok = image_view_contains_rect(view, region);
    if (ok) {
        const uint32_t w = static_cast<uint32_t>(region.width), h = static_cast<uint32_t>(region.height);
        // The effect runs in place only when the region is the whole bitmap and its rows have no
        // padding, for example w 100 with stride 400. A selection or any other stride goes through
        // a packed copy, because the effects expect rows exactly w * 4 bytes apart.
        if (region.x == 0 && region.y == 0 && w == view.width && h == view.height && view.stride == int64_t{w} * 4) {
            ok = run_effect(p, view.data, w, h);
        } else {
            // The allocation can fail for large regions, and that failure becomes a failed
            // preview.
            uint8_t* buffer = static_cast<uint8_t*>(image_alloc_array(uint64_t{w} * h, 4));
            ok = buffer != nullptr;
            if (ok) {
                effect_rows_from_bitmap(view, region, buffer);
                ok = run_effect(p, buffer, w, h);
                // The result is copied back only on success, so a failed effect leaves the clone's
                // pixels as they were.
                if (ok)
                    effect_rows_to_bitmap(buffer, region, view);
            }
            image_free(buffer);
        }
    }
    // The unlock is evaluated first, so it always runs. The result is false if either the unlock
    // or the effect failed.
    return image_unlock_view(&lock) && ok;
}

// The monitors with their work areas (at most 16).
struct MonitorList {
    // Monitors beyond the 16th are left out by collect_monitor.
    EffectMonitor items[16];
    uint32_t count;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MonitorList* list = reinterpret_cast<MonitorList*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Both the monitor rectangle and its work area are copied into the platform-free
    // EffectMonitor. The callback returns TRUE even when the list is full, so the enumeration
    // simply runs to its end.
    if (list->count < 16 && GetMonitorInfoW(monitor, &info)) {
        list->items[list->count++] = EffectMonitor{{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                                                    info.rcMonitor.bottom},
                                                   {info.rcWork.left, info.rcWork.top, info.rcWork.right,
                                                    info.rcWork.bottom}};
    }
    return TRUE;
}

// The data handed through EnumChildWindows to effect_dlg_layout_child_proc.
struct ChildScale {
    HWND dialog;
    HFONT font;
    double s;
};

// Scales one direct child control: position and size by s, and the font.
BOOL CALLBACK effect_dlg_layout_child_proc(HWND child, LPARAM data)
{
    const ChildScale* scale = reinterpret_cast<const ChildScale*>(data);
    // EnumChildWindows also visits descendants at deeper levels. This check limits the scaling to
    // the dialog's own children.
    if (GetParent(child) != scale->dialog)
        return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    // GetWindowRect gives screen coordinates. Mapping both corners into the dialog's client area
    // gives the coordinates SetWindowPos expects for a child. With s 0.75, left 100, top 40 and
    // width 80 become 75, 30 and 60.
    MapWindowPoints(nullptr, scale->dialog, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, static_cast<int>(r.left * scale->s), static_cast<int>(r.top * scale->s),
                 static_cast<int>((r.right - r.left) * scale->s), static_cast<int>((r.bottom - r.top) * scale->s),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Every child gets the same scaled font. FALSE asks for no immediate redraw.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(scale->font), FALSE);
    return TRUE;
}

void place_dialog(HWND dialog, EffectParams* p)
{
    // 96 is used when no device context is available. The DPI only feeds the margin.
    int dpi = 96;
    if (HDC dc = GetDC(dialog)) {
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(dialog, dc);
    }
    RECT window, client, main;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // Without the main window's rectangle, the dialog stays where the resource template put it.
    if (!GetWindowRect(p->main_window, &main))
        return;
    MonitorList monitors{};
    EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
    const int32_t window_w = window.right - window.left, window_h = window.bottom - window.top;
    // From the main window, the dialog's outer size, the image area on screen, the monitors and
    // the DPI-based margin, effect_dialog_place picks the target rectangle and reports whether it
    // had to shrink the dialog.
    EffectPlaceInput in{{main.left, main.top, main.right, main.bottom},
                        window_w,
                        window_h,
                        {p->image_area.left, p->image_area.top, p->image_area.right, p->image_area.bottom},
                        monitors.items,
                        monitors.count,
                        effect_dialog_margin(dpi)};
    const EffectPlacement placed = effect_dialog_place(in);
    UiRect target = placed.rect;
    // In the reduced case, s is worked out from the target size against the dialog's current
    // client and window sizes.
    if (placed.reduced) {
        const int32_t client_w = client.right, client_h = client.bottom;
        const double s = effect_dialog_scale(target.right - target.left, target.bottom - target.top, client_w,
                                             client_h, window_w, window_h);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        LOGFONTW face{};
        // Only a real shrink (0 < s < 1) is applied. A font height of -16 with s 0.75 becomes -12,
        // and lfWidth 0 lets the font mapper match the width to the new height. The font is kept
        // in params because the controls use it until the dialog ends; effect_dialog_open deletes
        // it afterwards.
        if (s > 0 && s < 1 && font && GetObjectW(font, sizeof(face), &face)) {
            face.lfHeight = static_cast<LONG>(face.lfHeight * s);
            face.lfWidth = 0;
            p->scaled_font = CreateFontIndirectW(&face);
            p->scale = s;
            if (p->scaled_font) {
                ChildScale scale{dialog, p->scaled_font, s};
                EnumChildWindows(dialog, effect_dlg_layout_child_proc, reinterpret_cast<LPARAM>(&scale));
            }
            // The target rectangle is recomputed for the scaled client area.
            target = effect_dialog_scaled_rect(target, client_w, client_h, window_w, window_h, s);
        }
    }
    SetWindowPos(dialog, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void init_dialog(HWND dialog, EffectParams* p)
{
    // The record is stored before anything else, because the later steps and any messages sent
    // meanwhile reach effect_dlg_proc, which looks it up through params_of.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
    p->dialog = dialog;
    ui_set_window_text_tr(dialog, L"Velisk - Effekte");
    ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_LABEL, L"Effekt");
    ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_VALUE_LABEL, L"Stärke / Blockgröße");
    ui_set_dlg_item_text_tr(dialog, IDCANCEL, L"Abbrechen");
    // The list keeps the order of g_effect_table, so a list index is the effect index that
    // on_command reads back.
    for (const EffectInfo& info : g_effect_table)
        SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info.name));
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the effect and its values are set directly below.
    SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_SETCURSEL, 0, 0);
    p->effect = EFFECT_LOCAL_TONE;
    p->local_tone = g_local_tone_defaults;
    // The range 0..100 is set once for the four LocalTone bars. effect_set_local_tone_sliders only
    // moves their positions.
    for (int id : kLocalToneBars)
        set_bar(dialog, id, 0, 100, 0);
    effect_dlg_setup_controls(dialog, p);
    // The order matters: controls first, then placement, which may rescale the children, then the
    // first preview. That preview shows the effect in the main window at once and enables OK only
    // if it succeeds.
    place_dialog(dialog, p);
    effect_preview_render(dialog, p);
}

void read_local_tone_bars(HWND dialog, EffectParams* p)
{
    // All four bars are read, even when only one moved, and the values are stored and echoed in
    // the number labels.
    effect_set_local_tone_sliders(dialog, p, bar_position(dialog, kLocalToneBars[0]),
                                  bar_position(dialog, kLocalToneBars[1]), bar_position(dialog, kLocalToneBars[2]),
                                  bar_position(dialog, kLocalToneBars[3]));
}

void on_scroll(HWND dialog, EffectParams* p, HWND bar, int code)
{
    // TB_ENDTRACK only ends a drag whose positions were already handled, so skipping it avoids
    // computing the same preview again. A null bar means the message did not come from a trackbar
    // control.
    if (code == TB_ENDTRACK || !bar)
        return;
    const int id = GetDlgCtrlID(bar);
    if (id == IDC_EFFECT_VALUE) {
        p->value = bar_position(dialog, IDC_EFFECT_VALUE);
        effect_dlg_value_text(dialog, p->effect, p->value);
        effect_preview_render(dialog, p);
    } else if (p->effect == EFFECT_LOCAL_TONE && std::find(std::begin(kLocalToneBars), std::end(kLocalToneBars), id) !=
                                                    std::end(kLocalToneBars)) {
        read_local_tone_bars(dialog, p);
        effect_preview_render(dialog, p);
    }
}

void on_command(HWND dialog, EffectParams* p, int id, int code)
{
    switch (id) {
    case IDC_EFFECT_LIST:
        if (code == LBN_SELCHANGE) {
            const LRESULT selected = SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL returns -1 when nothing is selected. That index, or any other outside
            // the table, falls back to effect 0.
            p->effect = selected >= 0 && selected < EFFECT_COUNT ? static_cast<int32_t>(selected) : 0;
            // Changing the effect resets its controls and values to the defaults and computes a
            // new preview.
            effect_dlg_setup_controls(dialog, p);
            effect_preview_render(dialog, p);
        }
        break;
    case IDC_EFFECT_MINUS:
    case IDC_EFFECT_PLUS:
        if (code == BN_CLICKED)
            effect_dlg_step_value(dialog, p, id == IDC_EFFECT_MINUS ? -1 : 1);
        break;
    case IDC_EFFECT_PRESET_NATURAL:
    case IDC_EFFECT_PRESET_BALANCED:
    case IDC_EFFECT_PRESET_SHADOWS:
        if (code == BN_CLICKED) {
            // The preset index is the offset from IDC_EFFECT_PRESET_NATURAL. This needs the three
            // IDs to be consecutive in the order natural, balanced, shadows, so that balanced maps
            // to index 1.
            const LocalToneValues& v = g_local_tone_presets[id - IDC_EFFECT_PRESET_NATURAL];
            effect_set_local_tone_sliders(dialog, p, v.strength, v.shadow_detail, v.naturalness,
                                          v.colour_protection);
            effect_preview_render(dialog, p);
        }
        break;
    case IDOK:
        // OK does nothing until the current settings have a computed preview. Because every render
        // clears preview_valid first, a failed render blocks OK even though the older preview is
        // still shown.
        if (p->preview_valid) {
            // effect_dialog_open checks this flag together with the IDOK result.
            p->accepted = 1;
            EndDialog(dialog, IDOK);
        }
        break;
    case IDCANCEL:
        // effect_dialog_open puts the unedited image back after this.
        EndDialog(dialog, IDCANCEL);
        break;
    default:
        break;
    }
}

}  // namespace

void effect_dlg_show_control(HWND dialog, int id, bool show)
{
    // An ID that the dialog does not have is skipped.
    if (HWND control = GetDlgItem(dialog, id))
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void effect_dlg_value_text(HWND dialog, int effect, int value)
{
    if (!effect_has_value(effect)) {
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_VALUE_TEXT, L"Kein Regler");
        return;
    }
    wchar_t text[kUiFormatMax] = {};
    // The text is formatted through ui_format_tr and then set as it is.
    ui_format_tr(text, L"Wert: %d", value);
    SetDlgItemTextW(dialog, IDC_EFFECT_VALUE_TEXT, text);
}

void effect_set_local_tone_sliders(HWND dialog, EffectParams* params, int strength, int shadow_detail,
                                   int naturalness, int colour_protection)
{
    // The values are stored first, then each bar and its signed number label are updated.
    params->local_tone = LocalToneValues{strength, shadow_detail, naturalness, colour_protection};
    const int values[4] = {strength, shadow_detail, naturalness, colour_protection};
    for (int i = 0; i < 4; ++i) {
        SendDlgItemMessageW(dialog, kLocalToneBars[i], TBM_SETPOS, TRUE, values[i]);
        SetDlgItemInt(dialog, kLocalToneNumbers[i], static_cast<UINT>(values[i]), TRUE);
    }
}

void effect_dlg_setup_controls(HWND dialog, EffectParams* params)
{
    const int effect = params->effect;
    // Each time LocalTone is selected, its four values go back to the defaults. The branch returns
    // before the value path, so params->value is left untouched.
    if (effect == EFFECT_LOCAL_TONE) {
        const LocalToneValues& d = g_local_tone_defaults;
        effect_set_local_tone_sliders(dialog, params, d.strength, d.shadow_detail, d.naturalness,
                                      d.colour_protection);
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_LT_STRENGTH_LABEL, L"Stärke");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_LT_SHADOW_LABEL, L"Schattenzeichnung");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_LT_NATURAL_LABEL, L"Natürlichkeit");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_LT_PROTECT_LABEL, L"Farbschutz");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_PRESET_NATURAL, L"Natürlich");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_PRESET_BALANCED, L"Ausgewogen");
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_PRESET_SHADOWS, L"Schatten");
        for (int id : kLocalToneGroup)
            effect_dlg_show_control(dialog, id, true);
        for (int id : kValueGroup)
            effect_dlg_show_control(dialog, id, false);
        ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_HINT,
                                L"LocalTone: Schattenzeichnung hebt dunkle Details gezielt an. Stärke 0 zeigt das "
                                L"Original.");
        return;
    }
    // For an unknown effect the controls stay as they were.
    const EffectInfo* info = effect_info(effect);
    if (!info)
        return;
    for (int id : kLocalToneGroup)
        effect_dlg_show_control(dialog, id, false);
    for (int id : kValueGroup)
        effect_dlg_show_control(dialog, id, true);
    // The value goes back to the effect's default. set_bar sets the range before the position.
    params->value = info->value;
    set_bar(dialog, IDC_EFFECT_VALUE, info->min, info->max, info->value);
    // For effects without a value, the bar and the "-" / "+" buttons stay visible but are
    // disabled.
    const bool has_value = effect_has_value(effect);
    EnableWindow(GetDlgItem(dialog, IDC_EFFECT_VALUE), has_value);
    EnableWindow(GetDlgItem(dialog, IDC_EFFECT_MINUS), has_value);
    EnableWindow(GetDlgItem(dialog, IDC_EFFECT_PLUS), has_value);
    effect_dlg_value_text(dialog, effect, params->value);
    ui_set_dlg_item_text_tr(dialog, IDC_EFFECT_HINT,
                            L"- / + ändern den Wert um genau einen Schritt. Die Vorschau erscheint direkt im "
                            L"Hauptfenster.");
}

void effect_dlg_step_value(HWND dialog, EffectParams* params, int step)
{
    int32_t value = params->value;
    // When effect_step_value reports no change, nothing is updated and no new preview is computed.
    if (!effect_step_value(params->effect, params->value, step, &value))
        return;
    params->value = value;
    SendDlgItemMessageW(dialog, IDC_EFFECT_VALUE, TBM_SETPOS, TRUE, value);
    effect_dlg_value_text(dialog, params->effect, value);
    effect_preview_render(dialog, params);
}

bool effect_preview_render(HWND dialog, EffectParams* params)
{
    // The flag is cleared and OK disabled first, so both stay that way during the computation and
    // after a failure.
    params->preview_valid = 0;
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    GpBitmap* clone = nullptr;
    // Every preview starts from a 32-bit ARGB clone of the backup, never from the previous
    // preview, so effects do not pile up. The 4-byte pixels in render_into rely on this format.
    bool ok = GdipCloneBitmapAreaI(0, 0, params->width, params->height, PixelFormat32bppARGB,
                                   static_cast<GpBitmap*>(params->backup), &clone) == Ok &&
              clone;
    // A selection that is set but empty fails instead of falling back to the whole image.
    ok = ok && (!params->use_selection || (params->selection.left < params->selection.right &&
                                           params->selection.top < params->selection.bottom));
    ok = ok && render_into(params, clone);
    // On failure the clone, if any, is disposed, while the old preview stays in the slot.
    if (!ok) {
        image_dispose(clone);
        ui_message_box_tr(dialog,
                          L"Die Vorschau konnte nicht berechnet werden. Bitte versuchen Sie eine kleinere Auswahl. "
                          L"Das Ergebnis kann erst nach erfolgreicher Berechnung übernommen werden.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The old preview is disposed only after a new one succeeded. install then moves the slot
    // straight to the replacement.
    image_dispose(params->preview);
    params->preview = clone;
    install(params, clone);
    params->preview_valid = 1;
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    // UpdateWindow paints at once, so the main window shows the preview while the modal dialog is
    // still running.
    if (params->main_window) {
        InvalidateRect(params->main_window, nullptr, FALSE);
        UpdateWindow(params->main_window);
    }
    return true;
}

INT_PTR CALLBACK effect_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // lParam is the &p passed by effect_dialog_open. Returning TRUE lets the system set the
    // default focus.
    if (message == WM_INITDIALOG) {
        init_dialog(dialog, reinterpret_cast<EffectParams*>(lparam));
        return TRUE;
    }
    EffectParams* p = params_of(dialog);
    if (!p)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        // LOWORD carries the control ID and HIWORD the notification code.
        on_command(dialog, p, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_HSCROLL:
        // LOWORD of wparam is the scroll code, and lparam is the trackbar's handle.
        on_scroll(dialog, p, reinterpret_cast<HWND>(lparam), LOWORD(wparam));
        return TRUE;
    case WM_CLOSE:
        // Closing the window acts like Cancel.
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

bool effect_dialog_open(HWND main_window, HINSTANCE instance, GpImage** slot, uint32_t width, uint32_t height,
                        GpImage** out_unedited, uint32_t* out_width, uint32_t* out_height, const RECT* selection,
                        const RECT* image_area)
{
    // The pointers and a nonzero size are required. selection and image_area may be null.
    if (!main_window || !slot || !*slot || width == 0 || height == 0 || !out_unedited || !out_width || !out_height)
        return false;
    // The record is value-initialised: null handles and pointers, zero flags, and no selection.
    EffectParams p{};
    p.main_window = main_window;
    if (image_area)
        p.image_area = *image_area;
    p.slot = slot;
    p.out_unedited = out_unedited;
    p.out_width = out_width;
    p.out_height = out_height;
    p.width = static_cast<int32_t>(width);
    p.height = static_cast<int32_t>(height);
    // The unedited image is not copied; the same pointer is restored or handed out at the end.
    p.unedited = *slot;
    // An empty or inverted selection is ignored, so the effect covers the whole image.
    if (selection && selection->left < selection->right && selection->top < selection->bottom) {
        p.selection = *selection;
        p.use_selection = 1;
    }
    // If no backup copy can be made, an error box is shown and false is returned, with the slot
    // untouched.
    if (!edit_detached_clone(p.unedited, &p.backup)) {
        ui_message_box_tr(main_window, L"Für die Effektvorschau konnte keine Bildkopie angelegt werden.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
        return false;
    }
    // p lives on this stack for the whole modal loop, and its address reaches WM_INITDIALOG.
    const INT_PTR ended = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_EFFECTS), main_window, effect_dlg_proc,
                                              reinterpret_cast<LPARAM>(&p));
    // The scaled font is deleted only after the dialog and the controls using it are gone.
    if (p.scaled_font)
        DeleteObject(p.scaled_font);
    // Acceptance needs all three: an IDOK end, the accepted flag and an existing preview.
    const bool accepted = ended == IDOK && p.accepted && p.preview;
    if (accepted) {
        // The old *out_unedited is disposed unless it is the very image being handed out now.
        if (*out_unedited != p.unedited)
            image_dispose(*out_unedited);
        *out_unedited = p.unedited;
        *out_width = width;
        *out_height = height;
        // The preview goes into the slot as the result. Through install, the viewer's generation
        // rises so its caches are rebuilt.
        install(&p, p.preview);
    } else {
        image_dispose(p.preview);
        // On cancel the preview is disposed and the unedited image is installed again, which also
        // counts as an image change for the viewer.
        install(&p, p.unedited);
    }
    // The backup is disposed on every path after the dialog.
    image_dispose(p.backup);
    // The main window is repainted with erase to show whichever image the slot now holds.
    InvalidateRect(main_window, nullptr, TRUE);
    return accepted;
}
