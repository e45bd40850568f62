/*
 * Runs Tamsel's main window and its two image panes: the left pane shows the loaded source, the
 * right one the current encode result, and both share the zoom and pan kept in g_tamsel.view. A
 * source arrives through the Open dialog, a dropped file or the start call and goes through the
 * decoder chain in load_image. Once its size passes the limits, it replaces the previous source in
 * g_tamsel as a 32-bit GDI+ bitmap plus an HBITMAP used for painting. Buttons, sliders and format
 * radios change g_tamsel and call tamsel_schedule_encode, while zoom and drag change the view and
 * repaint both panes. Timer, job and close messages go on to tamsel_job_window_message.
 */
#include "tamsel/tamsel_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cstring>
#include <cwchar>

#include "core/text_format.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "decode/decode_avif.h"
#include "decode/decode_file.h"
#include "decode/decode_orient.h"
#include "decode/decode_png.h"
#include "decode/decode_webp.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_job.h"
#include "tamsel/tamsel_startup.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

HFONT g_tamsel_font;
HBRUSH g_tamsel_pane_brush;
HWND g_tamsel_main_window;
int g_tamsel_avif_available;
TamselCompareState g_tamsel;
// Indexed by TAMSEL_PLACE_*; an entry stays null when its control was not created, and set_text,
// enable and tamsel_layout skip null entries.
HWND g_tamsel_controls[TAMSEL_PLACE_COUNT];

namespace {

// Load limits: each side may be at most 32768 pixels and the area at most 64,000,000, so 8000 x
// 8000 passes while 32768 x 32768 fails the area test.
enum : uint32_t { kMaxSide = 32768, kMaxPixels = 64000000 };

HWND g_empty_static;  // kept at size 0

HWND control(int place) { return g_tamsel_controls[place]; }

void set_text(int place, const wchar_t* text)
{
    if (control(place))
        SetWindowTextW(control(place), text);
}

void set_number(int place, int value)
{
    wchar_t text[16];
    // The value is written in unsigned decimal; when formatting fails, the control keeps its old
    // text.
    if (text_format(text, 16, L"%u", static_cast<unsigned>(value)) >= 0)
        set_text(place, text);
}

void enable(int place, bool on)
{
    if (control(place))
        EnableWindow(control(place), on ? TRUE : FALSE);
}

bool has_source() { return g_tamsel.source_image != nullptr; }

// The left info line: "ORIGINAL  |  w x h px  |  size".
void show_source_info()
{
    wchar_t size_text[128];
    // Slot 27 is a format that takes the width, the height and the size text, so the line needs
    // room beyond one slot for the expanded values.
    wchar_t line[TAMSEL_SLOT_CHARS + 128];
    tamsel_format_byte_size(g_tamsel.source_file_size, size_text, 128);
    if (text_format(line, sizeof line / sizeof line[0], tamsel_slot(27), g_tamsel.view.source_width,
                    g_tamsel.view.source_height, size_text) >= 0)
        set_text(TAMSEL_PLACE_INFO_LEFT, line);
}

void show_load_error(void)
{
    ui_modal_message_box(g_tamsel_main_window, tamsel_slot(17), TAMSEL_TITLE, MB_OK | MB_ICONERROR);
}

// The file's size, 0 when it cannot be opened.
uint64_t file_size_of(const wchar_t* path)
{
    // Opened with every share mode so that a file another program holds open still reports its
    // size.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size = {};
    // A failed query and a negative size both give 0.
    const bool ok = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0;
    CloseHandle(file);
    return ok ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// GDI+ for JPEG and PNG only. Wine's GDI+ exposes no EXIF properties, so
// when a JPEG carries no orientation property the file's own EXIF decides.
GpImage* load_by_gdiplus(const wchar_t* path)
{
    GpImage* image = nullptr;
    // The header check runs before GDI+ decodes anything, so a file whose header fails the
    // viewer's size test is never loaded.
    if (!decode_file_header_allows(path, image_viewer_size_ok) || GdipLoadImageFromFileICM(path, &image) != Ok ||
        !image)
        return nullptr;
    GUID format = {};
    ImageType type = ImageTypeUnknown;
    // Only a raster bitmap in JPEG or PNG format is kept; any other image GDI+ opens is disposed
    // of and refused.
    if (GdipGetImageRawFormat(image, &format) != Ok || GdipGetImageType(image, &type) != Ok ||
        type != ImageTypeBitmap || !(IsEqualGUID(format, ImageFormatJPEG) || IsEqualGUID(format, ImageFormatPNG))) {
        image_dispose(image);
        return nullptr;
    }
    // The property counts with an item of 24..4,096 bytes and a value of two
    // bytes or more; without it a JPEG's own EXIF decides.
    int orientation = 0;
    PropertyItem* item = decode_get_property_item(image, kDecodeOrientationProperty, PropertyTagTypeShort, 2, 4096 - 40);
    if (item) {
        uint16_t value = 0;
        // memcpy reads the two bytes without assuming the value pointer is aligned for uint16_t.
        memcpy(&value, item->value, sizeof value);
        orientation = value;
    }
    else if (IsEqualGUID(format, ImageFormatJPEG))
        orientation = decode_file_exif_orientation(path, 0);
    decode_free_property_item(item);
    // An orientation of 0, 1 or out of range leaves the image as decoded; a failed rotation
    // discards the image.
    if (orientation >= 2 && orientation <= 8 && !decode_orient_image(image, orientation)) {
        image_dispose(image);
        return nullptr;
    }
    return image;
}

// PNG (with its bytes kept), AVIF, still WebP, then GDI+. Null on failure;
// a damaged PNG tries nothing else.
GpImage* load_image(const wchar_t* path, SourceBytes** bytes)
{
    GpImage* image = nullptr;
    *bytes = nullptr;
    const int png = decode_load_png(path, &image, bytes);
    // The PNG decoder answers first. DECODE_PNG_FAILED ends the chain, while any other result that
    // is not OK lets the next decoder try.
    if (png == DECODE_PNG_OK)
        return image;
    if (png == DECODE_PNG_FAILED)
        return nullptr;
    if (decode_load_avif(path, &image) == 0)
        return image;
    WebpAnimation* animation = nullptr;
    uint32_t delay = 0;
    // An animated WebP decodes but is not used: its frames and its first image are freed, and the
    // path goes on to GDI+, which accepts only JPEG and PNG.
    if (decode_load_webp_anim(path, &image, &animation, &delay) == 0) {
        if (!animation)
            return image;
        decode_webp_free(animation);
        image_dispose(image);
    }
    return load_by_gdiplus(path);
}

// Draws pane `pane` (whose client area is `client`) into dc through an
// off-screen buffer, so that dragging and zooming never flicker.
void pane_draw(HWND pane, HDC dc, const RECT* area)
{
    RECT client = *area;
    HDC memory = CreateCompatibleDC(dc);
    // Each side is at least 1, so an empty client area still gets a buffer bitmap.
    HBITMAP buffer = memory ? CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1,
                                                     client.bottom > 0 ? client.bottom : 1)
                            : nullptr;
    // Without a buffer, the pane is only filled with the background, drawn straight to the window.
    if (!buffer) {
        if (memory)
            DeleteDC(memory);
        FillRect(dc, &client, g_tamsel_pane_brush);
        return;
    }
    HGDIOBJ old_buffer = SelectObject(memory, buffer);
    FillRect(memory, &client, g_tamsel_pane_brush);
    const bool left = GetDlgCtrlID(pane) == TAMSEL_ID_PANE_LEFT;
    // The left pane always uses the source bitmap; the right pane uses whatever
    // tamsel_current_result_bitmap returns, which may be null.
    HBITMAP picture = left ? g_tamsel.source_bitmap : tamsel_current_result_bitmap();
    if (picture && has_source()) {
        HDC source = CreateCompatibleDC(dc);
        if (source) {
            HGDIOBJ old_source = SelectObject(source, picture);
            const TamselView& v = g_tamsel.view;
            // At 100 % and above, COLORONCOLOR copies pixels so that enlarged pixels stay sharp.
            // Below 100 %, HALFTONE averages the dropped pixels, and that mode needs the brush
            // origin reset after it is set.
            if (v.zoom >= 100) {
                SetStretchBltMode(memory, COLORONCOLOR);
            } else {
                SetStretchBltMode(memory, HALFTONE);
                SetBrushOrgEx(memory, 0, 0, nullptr);
            }
            // The whole source is stretched into the placed rectangle, whose position and size
            // come from the view and may reach past the pane when zoomed or panned.
            StretchBlt(memory, v.shown_x, v.shown_y, v.shown_width, v.shown_height, source, 0, 0,
                       static_cast<int>(v.source_width), static_cast<int>(v.source_height), SRCCOPY);
            SelectObject(source, old_source);
            DeleteDC(source);
        }
    } else if (left || !tamsel_busy_draw(pane, memory, &client)) {
        SetTextColor(memory, RGB(0xE8, 0xE8, 0xE8));
        SetBkMode(memory, TRANSPARENT);
        HGDIOBJ old_font = SelectObject(memory, g_tamsel_font);
        // Slot 13 is used without a source, slot 11 after an encode error and slot 12 otherwise.
        const wchar_t* text = !has_source() ? tamsel_slot(13) : (g_tamsel.error ? tamsel_slot(11) : tamsel_slot(12));
        DrawTextW(memory, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(memory, old_font);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old_buffer);
    DeleteObject(buffer);
    DeleteDC(memory);
}

void create_controls(HWND window)
{
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    const DWORD pane = WS_CLIPSIBLINGS;
    HWND* c = g_tamsel_controls;
    c[TAMSEL_PLACE_OPEN] = tamsel_create_child(L"BUTTON", tamsel_slot(0), button, TAMSEL_ID_OPEN);
    c[TAMSEL_PLACE_SAVE] = tamsel_create_child(L"BUTTON", tamsel_slot(1), button, TAMSEL_ID_SAVE);
    c[TAMSEL_PLACE_ACTUAL_SIZE] = tamsel_create_child(L"BUTTON", L"1:1", button, TAMSEL_ID_ACTUAL_SIZE);
    c[TAMSEL_PLACE_FIT] = tamsel_create_child(L"BUTTON", tamsel_slot(2), button, TAMSEL_ID_FIT);
    c[TAMSEL_PLACE_ZOOM_OUT] = tamsel_create_child(L"BUTTON", L"-", button, TAMSEL_ID_ZOOM_OUT);
    c[TAMSEL_PLACE_ZOOM_IN] = tamsel_create_child(L"BUTTON", L"+", button, TAMSEL_ID_ZOOM_IN);
    c[TAMSEL_PLACE_ZOOM_LABEL] = tamsel_create_child(L"STATIC", L"Zoom: 100 %", SS_LEFT, 0);
    c[TAMSEL_PLACE_INFO_LEFT] = tamsel_create_child(L"STATIC", tamsel_slot(3), SS_LEFT, 0);
    c[TAMSEL_PLACE_INFO_RIGHT] = tamsel_create_child(L"STATIC", tamsel_slot(4), SS_LEFT, 0);
    c[TAMSEL_PLACE_PANE_LEFT] = tamsel_create_child(TAMSEL_PANE_CLASS, L"", pane, TAMSEL_ID_PANE_LEFT);
    c[TAMSEL_PLACE_PANE_RIGHT] = tamsel_create_child(TAMSEL_PANE_CLASS, L"", pane, TAMSEL_ID_PANE_RIGHT);
    c[TAMSEL_PLACE_QUALITY_LABEL] = tamsel_create_child(L"STATIC", tamsel_slot(5), SS_LEFT, 0);
    c[TAMSEL_PLACE_QUALITY_MINUS] = tamsel_create_child(L"BUTTON", L"-", button, TAMSEL_ID_QUALITY_MINUS);
    c[TAMSEL_PLACE_QUALITY_PLUS] = tamsel_create_child(L"BUTTON", L"+", button, TAMSEL_ID_QUALITY_PLUS);
    c[TAMSEL_PLACE_QUALITY_SLIDER] =
        tamsel_create_child(TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_AUTOTICKS, TAMSEL_ID_QUALITY);
    // The quality slider runs from 1 to 100 with a page step of 5 and starts at g_tamsel.quality.
    if (HWND slider = c[TAMSEL_PLACE_QUALITY_SLIDER]) {
        SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(1, 100));
        SendMessageW(slider, TBM_SETPAGESIZE, 0, 5);
        SendMessageW(slider, TBM_SETPOS, TRUE, g_tamsel.quality);
    }
    c[TAMSEL_PLACE_QUALITY_VALUE] = tamsel_create_child(L"STATIC", L"", SS_LEFT, 0);
    set_number(TAMSEL_PLACE_QUALITY_VALUE, g_tamsel.quality);
    g_empty_static = tamsel_create_child(L"STATIC", L"", SS_LEFT, 0);
    if (g_empty_static)
        MoveWindow(g_empty_static, 0, 0, 0, 0, FALSE);
    // WS_GROUP on the JPEG radio starts an auto radio group, and WS_GROUP on the lossless box
    // starts the next group, so the radios created between them switch each other.
    tamsel_create_child(L"BUTTON", L"JPEG", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, TAMSEL_ID_JPEG);
    tamsel_create_child(L"BUTTON", L"WebP", BS_AUTORADIOBUTTON, TAMSEL_ID_WEBP);
    tamsel_create_child(L"BUTTON", tamsel_slot(22), BS_AUTORADIOBUTTON, TAMSEL_ID_PNG);
    c[TAMSEL_PLACE_LOSSLESS] =
        tamsel_create_child(L"BUTTON", tamsel_slot(21), WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, TAMSEL_ID_LOSSLESS);
    c[TAMSEL_PLACE_LEVEL_LABEL] = tamsel_create_child(L"STATIC", tamsel_slot(6), SS_LEFT, 0);
    c[TAMSEL_PLACE_LEVEL_MINUS] = tamsel_create_child(L"BUTTON", L"-", button, TAMSEL_ID_LEVEL_MINUS);
    c[TAMSEL_PLACE_LEVEL_SLIDER] = tamsel_create_child(TRACKBAR_CLASSW, L"", WS_TABSTOP, TAMSEL_ID_LEVEL);
    // The level slider runs from 0 to 6 and starts at the current level.
    if (HWND slider = c[TAMSEL_PLACE_LEVEL_SLIDER]) {
        SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 6));
        SendMessageW(slider, TBM_SETPOS, TRUE, g_tamsel.levels.level);
    }
    c[TAMSEL_PLACE_LEVEL_PLUS] = tamsel_create_child(L"BUTTON", L"+", button, TAMSEL_ID_LEVEL_PLUS);
    c[TAMSEL_PLACE_LEVEL_VALUE] = tamsel_create_child(L"STATIC", L"", SS_LEFT, 0);
    set_number(TAMSEL_PLACE_LEVEL_VALUE, g_tamsel.levels.level);
    c[TAMSEL_PLACE_HINT] = tamsel_create_child(L"STATIC", L"", SS_LEFTNOWORDWRAP, 0);
    c[TAMSEL_PLACE_STATUS] = tamsel_create_child(L"STATIC", tamsel_slot(8), SS_LEFTNOWORDWRAP, 0);
    // tamsel_update_enabled runs first and the two calls after it switch Save and the quality
    // slider off regardless, so both start disabled.
    tamsel_update_enabled();
    enable(TAMSEL_PLACE_SAVE, false);
    enable(TAMSEL_PLACE_QUALITY_SLIDER, false);
    // Files dropped on the window then arrive as WM_DROPFILES.
    DragAcceptFiles(window, TRUE);
    tamsel_create_extra_controls(window);
}

void on_format(int format)
{
    // Works on a copy with the current format filled in, so a refused choice leaves g_tamsel
    // untouched.
    TamselLevels levels = g_tamsel.levels;
    levels.format = g_tamsel.format;
    if (!tamsel_levels_choose_format(&levels, format))
        return;
    g_tamsel.levels = levels;
    g_tamsel.format = format;
    // The slider and its number take whatever level the format choice settled on.
    SendMessageW(control(TAMSEL_PLACE_LEVEL_SLIDER), TBM_SETPOS, TRUE, levels.level);
    set_number(TAMSEL_PLACE_LEVEL_VALUE, levels.level);
    tamsel_update_enabled();
    tamsel_schedule_encode();
}

void on_quality_slider()
{
    const int position = static_cast<int>(SendMessageW(control(TAMSEL_PLACE_QUALITY_SLIDER), TBM_GETPOS, 0, 0));
    // Trackbars send WM_HSCROLL for every movement step, often with the same position; an
    // unchanged value schedules no new encode.
    if (position == g_tamsel.quality)
        return;
    g_tamsel.quality = position;
    set_number(TAMSEL_PLACE_QUALITY_VALUE, position);
    tamsel_schedule_encode();
}

void on_level_slider()
{
    // Unlike the quality slider, every notification here schedules an encode, even when the level
    // did not change.
    g_tamsel.levels.level = static_cast<int>(SendMessageW(control(TAMSEL_PLACE_LEVEL_SLIDER), TBM_GETPOS, 0, 0));
    set_number(TAMSEL_PLACE_LEVEL_VALUE, g_tamsel.levels.level);
    tamsel_schedule_encode();
}

void step_slider(int place, int delta, int low, int high)
{
    HWND slider = control(place);
    const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    // TBM_SETPOS sends no scroll notification, so the matching handler is called directly to read
    // back the new position and schedule the encode.
    SendMessageW(slider, TBM_SETPOS, TRUE, tamsel_step_within(position, delta, low, high));
    if (place == TAMSEL_PLACE_QUALITY_SLIDER)
        on_quality_slider();
    else
        on_level_slider();
}

void on_command(WPARAM wparam)
{
    // The extra controls see the command first: a nonzero answer means it was handled, and 2 also
    // asks for a new encode.
    const int extra = tamsel_on_extra_command(wparam);
    if (extra == 2)
        tamsel_schedule_encode();
    if (extra)
        return;
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    switch (id) {
    case TAMSEL_ID_OPEN: tamsel_choose_file(); break;
    case TAMSEL_ID_SAVE: tamsel_save_result(); break;
    case TAMSEL_ID_ACTUAL_SIZE:
        // 1:1 leaves fit mode, so later resizes keep 100 % instead of fitting again.
        g_tamsel.view.fit = 0;
        tamsel_set_zoom(100);
        break;
    case TAMSEL_ID_FIT:
        // Fit resets the pan to 0 and stays on, so tamsel_layout refits after each resize.
        g_tamsel.view.fit = 1;
        g_tamsel.view.pan_x = g_tamsel.view.pan_y = 0;
        tamsel_zoom_to_fit();
        break;
    case TAMSEL_ID_ZOOM_OUT: tamsel_zoom_step(false); break;
    case TAMSEL_ID_ZOOM_IN: tamsel_zoom_step(true); break;
    case TAMSEL_ID_QUALITY_MINUS: step_slider(TAMSEL_PLACE_QUALITY_SLIDER, -1, 1, 100); break;
    case TAMSEL_ID_QUALITY_PLUS: step_slider(TAMSEL_PLACE_QUALITY_SLIDER, 1, 1, 100); break;
    case TAMSEL_ID_LEVEL_MINUS: step_slider(TAMSEL_PLACE_LEVEL_SLIDER, -1, 0, 6); break;
    case TAMSEL_ID_LEVEL_PLUS: step_slider(TAMSEL_PLACE_LEVEL_SLIDER, 1, 0, 6); break;
    case TAMSEL_ID_LOSSLESS:
        g_tamsel.lossless = IsDlgButtonChecked(g_tamsel_main_window, TAMSEL_ID_LOSSLESS) == BST_CHECKED;
        tamsel_update_enabled();
        tamsel_schedule_encode();
        break;
    case TAMSEL_ID_JPEG:
    case TAMSEL_ID_WEBP:
    case TAMSEL_ID_PNG:
    case TAMSEL_ID_AVIF:
        // Only a click changes the format.
        if (code == BN_CLICKED)
            on_format(id == TAMSEL_ID_JPEG ? TAMSEL_FORMAT_JPEG
                      : id == TAMSEL_ID_WEBP ? TAMSEL_FORMAT_WEBP
                      : id == TAMSEL_ID_PNG  ? TAMSEL_FORMAT_PNG
                                             : TAMSEL_FORMAT_AVIF);
        break;
    default: break;
    }
}

// The first dropped file; a name that does not fit MAX_PATH is refused, not
// cut (a cut name would be another file).
void on_drop(HDROP drop)
{
    wchar_t path[MAX_PATH];
    // With a null buffer, DragQueryFileW gives the name's length without its terminator. Staying
    // under MAX_PATH leaves room for the terminator, and the second call must copy exactly that
    // many characters.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    const bool fits = length > 0 && length < MAX_PATH && DragQueryFileW(drop, 0, path, MAX_PATH) == length;
    // The drop handle is freed before loading, on every path.
    DragFinish(drop);
    if (fits)
        tamsel_load_source(path);
    else
        show_load_error();
}

}  // namespace

HWND tamsel_create_child(const wchar_t* class_name, const wchar_t* text, DWORD style, int id)
{
    // Children start at 10 x 10 at the origin until tamsel_layout places them.
    // g_tamsel_main_window must already be set, as WM_CREATE does before create_controls.
    HWND child = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, g_tamsel_main_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(g_tamsel_main_window, GWLP_HINSTANCE)),
                                 nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_tamsel_font), FALSE);
    return child;
}

void tamsel_update_enabled(void)
{
    // Slot 30 is rewritten first so that the PNG level label matches the lossless state.
    tamsel_png_level_label(g_tamsel.lossless);
    const TamselEnabled e = tamsel_enabled_for(g_tamsel.format, g_tamsel.lossless);
    enable(TAMSEL_PLACE_LOSSLESS, e.lossless);
    enable(TAMSEL_PLACE_LEVEL_SLIDER, e.level);
    enable(TAMSEL_PLACE_LEVEL_MINUS, e.level);
    enable(TAMSEL_PLACE_LEVEL_PLUS, e.level);
    enable(TAMSEL_PLACE_QUALITY_SLIDER, e.quality);
    enable(TAMSEL_PLACE_QUALITY_MINUS, e.quality);
    enable(TAMSEL_PLACE_QUALITY_PLUS, e.quality);
    set_text(TAMSEL_PLACE_HINT, tamsel_slot(e.hint_slot));
}

void tamsel_invalidate_panes(void)
{
    for (int place : {TAMSEL_PLACE_PANE_LEFT, TAMSEL_PLACE_PANE_RIGHT}) {
        if (control(place))
            InvalidateRect(control(place), nullptr, FALSE);
    }
}

void tamsel_compute_placement(void) { tamsel_view_place(&g_tamsel.view); }

void tamsel_clamp_pan(void) { tamsel_view_clamp_pan(&g_tamsel.view); }

void tamsel_set_zoom(int64_t percent)
{
    // The pan is clamped after the zoom change because the allowed pan range depends on the zoom.
    g_tamsel.view.zoom = tamsel_zoom_clamp(percent);
    tamsel_clamp_pan();
    wchar_t text[32];
    if (text_format(text, 32, L"Zoom: %u %%", g_tamsel.view.zoom) >= 0)
        set_text(TAMSEL_PLACE_ZOOM_LABEL, text);
    tamsel_invalidate_panes();
}

void tamsel_zoom_to_fit(void)
{
    // Without a source, the zoom stays as it is.
    if (has_source())
        tamsel_set_zoom(tamsel_zoom_fit_of(&g_tamsel.view));
}

void tamsel_zoom_step(bool in)
{
    // Any zoom step leaves fit mode.
    g_tamsel.view.fit = 0;
    tamsel_set_zoom(tamsel_zoom_step_of(g_tamsel.view.zoom, in));
}

void tamsel_layout(void)
{
    HWND window = g_tamsel_main_window;
    tamsel_layout_extra_controls(window);
    RECT client;
    GetClientRect(window, &client);
    // The pane sizes are stored in the view before the fit below, which works from the view.
    g_tamsel.view.pane_width = tamsel_pane_width(client.right);
    g_tamsel.view.pane_height = tamsel_pane_height(client.bottom);
    for (int place = 0; place < TAMSEL_PLACE_COUNT; ++place) {
        const TamselRect r = tamsel_place_rect(place, client.right, client.bottom);
        if (control(place))
            MoveWindow(control(place), r.x, r.y, r.width, r.height, TRUE);
    }
    // In fit mode, a resize recomputes the zoom and the placement; otherwise the zoom stays and
    // only the pan is kept in range.
    if (g_tamsel.view.fit) {
        tamsel_zoom_to_fit();
        tamsel_compute_placement();
    } else {
        tamsel_clamp_pan();
    }
    tamsel_invalidate_panes();
}

void tamsel_choose_file(void)
{
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_tamsel_main_window;
    dialog.lpstrFilter = g_tamsel_avif_available
                             ? L"JPEG / PNG / WebP / AVIF\0*.jpg;*.jpeg;*.jpe;*.png;*.webp;*.avif\0"
                             : L"JPEG / PNG / WebP\0*.jpg;*.jpeg;*.jpe;*.png;*.webp\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (ui_file_dialog(&dialog, 0)) {
        // The last unit is forced to zero so the path ends whatever the dialog wrote.
        file[MAX_PATH - 1] = L'\0';
        tamsel_load_source(file);
    }
}

bool tamsel_load_source(const wchar_t* requested)
{
    // A copy first: the caller may hand in the current source's own path,
    // which the replacement below clears.
    wchar_t given[MAX_PATH] = {};
    // wcsnlen stops at MAX_PATH; a name of MAX_PATH characters or more leaves given empty, so
    // nothing loads and the error box shows.
    const size_t given_length = requested ? wcsnlen(requested, MAX_PATH) : 0;
    if (given_length < MAX_PATH)
        wmemcpy(given, requested, given_length);
    // The full path is kept: Save compares its choice with it, and a relative
    // name would follow the current directory.
    wchar_t path[MAX_PATH] = {};
    // GetFullPathNameW returns the length without the terminator on success and the needed size
    // when the buffer is too short, so only 1..MAX_PATH-1 is taken and MAX_PATH marks a failure.
    // For example, a.png in C:\x becomes C:\x\a.png, with length 10.
    const DWORD full = given_length > 0 && given_length < MAX_PATH ? GetFullPathNameW(given, MAX_PATH, path, nullptr) : 0;
    const size_t length = full > 0 && full < MAX_PATH ? full : MAX_PATH;
    SourceBytes* bytes = nullptr;
    GpImage* loaded = length > 0 && length < MAX_PATH ? load_image(path, &bytes) : nullptr;
    uint32_t width = 0, height = 0;
    GpBitmap* copy = nullptr;
    HBITMAP bitmap = nullptr;
    // The decoded image must have both sides within 1..32768 and at most 64,000,000 pixels before
    // any copy is made.
    bool ok = loaded && GdipGetImageWidth(loaded, &width) == Ok && GdipGetImageHeight(loaded, &height) == Ok &&
              width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
              static_cast<uint64_t>(width) * height <= kMaxPixels;
    // The copy is a 32-bit ARGB bitmap that stays valid after the decoded image is disposed of
    // just below.
    ok = ok && GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB,
                                    static_cast<GpBitmap*>(loaded), &copy) == Ok && copy;
    // When the HBITMAP is made, transparent pixels are blended against opaque white (ARGB
    // 0xFFFFFFFF).
    ok = ok && GdipCreateHBITMAPFromBitmap(copy, &bitmap, 0xFFFFFFFF) == Ok && bitmap;
    image_dispose(loaded);
    // On failure, everything made so far is freed and the current source stays as it was.
    if (!ok) {
        if (bitmap)
            DeleteObject(bitmap);
        image_dispose(copy);
        image_bytes_release(bytes);
        show_load_error();
        return false;
    }
    // The size is read before the old source is released; a size that cannot be read shows as 0.
    const uint64_t file_size = file_size_of(path);

    // The old source and result are freed only now, once the new image is known to be good.
    tamsel_release_source();
    tamsel_free_result();
    g_tamsel.source_image = copy;
    g_tamsel.source_bitmap = bitmap;
    g_tamsel.source_bytes = bytes;
    g_tamsel.source_file_size = file_size;
    g_tamsel.view.source_width = width;
    g_tamsel.view.source_height = height;
    // length + 1 units, so the terminator is copied too.
    wmemcpy(g_tamsel.source_path, path, length + 1);

    wchar_t title[MAX_PATH + 32];
    if (text_format(title, sizeof title / sizeof title[0], L"Tamsel v0.4 build 10 - %s", path) >= 0 &&
        g_tamsel_main_window)
        SetWindowTextW(g_tamsel_main_window, title);
    show_source_info();
    tamsel_update_enabled();
    // A new source starts in fit mode with no pan, and then an encode of it is scheduled.
    g_tamsel.view.pan_x = g_tamsel.view.pan_y = 0;
    g_tamsel.view.fit = 1;
    tamsel_zoom_to_fit();
    tamsel_schedule_encode();
    return true;
}

const wchar_t* tamsel_source_path(void) { return g_tamsel.source_path; }

void tamsel_release_source(void)
{
    image_dispose(g_tamsel.source_image);
    g_tamsel.source_image = nullptr;
    if (g_tamsel.source_bitmap)
        DeleteObject(g_tamsel.source_bitmap);
    g_tamsel.source_bitmap = nullptr;
    image_bytes_release(g_tamsel.source_bytes);
    g_tamsel.source_bytes = nullptr;
    g_tamsel.source_file_size = 0;
    g_tamsel.source_path[0] = L'\0';
    g_tamsel.view.source_width = g_tamsel.view.source_height = 0;
}

void tamsel_relabel(void)
{
    set_text(TAMSEL_PLACE_OPEN, tamsel_slot(0));
    set_text(TAMSEL_PLACE_SAVE, tamsel_slot(1));
    set_text(TAMSEL_PLACE_FIT, tamsel_slot(2));
    set_text(TAMSEL_PLACE_QUALITY_LABEL, tamsel_slot(5));
    set_text(TAMSEL_PLACE_LEVEL_LABEL, tamsel_slot(6));
    set_text(TAMSEL_PLACE_LOSSLESS, tamsel_slot(21));
    SetDlgItemTextW(g_tamsel_main_window, TAMSEL_ID_PNG, tamsel_slot(22));
    tamsel_update_enabled();
    if (has_source()) {
        show_source_info();
        // When no result info can be shown, the right info line and the status show either the
        // error texts or the working texts, plus the progress text while an encode runs.
        if (!tamsel_show_result_info()) {
            if (g_tamsel.error) {
                set_text(TAMSEL_PLACE_INFO_RIGHT, tamsel_slot(11));
                set_text(TAMSEL_PLACE_STATUS, tamsel_slot(18));
            } else {
                set_text(TAMSEL_PLACE_INFO_RIGHT, tamsel_slot(10));
                set_text(TAMSEL_PLACE_STATUS, tamsel_slot(9));
                if (tamsel_busy_running())
                    tamsel_progress_text();
            }
        }
    } else {
        set_text(TAMSEL_PLACE_INFO_LEFT, tamsel_slot(3));
        set_text(TAMSEL_PLACE_INFO_RIGHT, tamsel_slot(4));
        set_text(TAMSEL_PLACE_STATUS, tamsel_slot(8));
    }
    tamsel_invalidate_panes();
}

LRESULT CALLBACK tamsel_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        g_tamsel_main_window = window;
        create_controls(window);
        return 0;
    case WM_SIZE:
        // A minimized window has a zero client area, so no layout runs then, nor for a window not
        // recorded as the main one.
        if (wparam != SIZE_MINIMIZED && g_tamsel_main_window == window)
            tamsel_layout();
        return 0;
    // Keeps the window from being sized below the minimum track width and height.
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = TAMSEL_MIN_TRACK_WIDTH;
        info->ptMinTrackSize.y = TAMSEL_MIN_TRACK_HEIGHT;
        return 0;
    }
    case WM_COMMAND:
        on_command(wparam);
        return 0;
    case WM_HSCROLL: {
        // lparam is the sending trackbar's handle; scroll messages from any other control are
        // ignored.
        HWND from = reinterpret_cast<HWND>(lparam);
        if (from && from == control(TAMSEL_PLACE_QUALITY_SLIDER))
            on_quality_slider();
        else if (from && from == control(TAMSEL_PLACE_LEVEL_SLIDER))
            on_level_slider();
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Only the sign counts: each wheel message is one zoom step in or out, however large its
        // delta.
        const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
        if (delta != 0)
            tamsel_zoom_step(delta > 0);
        return 0;
    }
    case WM_DROPFILES:
        on_drop(reinterpret_cast<HDROP>(wparam));
        return 0;
    case TAMSEL_MSG_RELABEL:
        tamsel_relabel();
        return 0;
    case WM_DESTROY:
        // The RAM display's window is a child of this one on another
        // thread: end that thread while this one still serves its calls.
        tamsel_ram_display_stop();
        return tamsel_job_window_message(window, message, wparam, lparam);
    case WM_TIMER:
    case WM_APP + 1:
    case WM_CLOSE:
        return tamsel_job_window_message(window, message, wparam, lparam);
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK tamsel_pane_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        pane_draw(window, dc, &client);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Returning 1 reports the background as erased; pane_draw fills the whole client area
        // itself, so no separate erase flickers.
        return 1;
    case WM_LBUTTONDOWN:
        if (has_source()) {
            g_tamsel.drag_x = GET_X_LPARAM(lparam);
            g_tamsel.drag_y = GET_Y_LPARAM(lparam);
            g_tamsel.dragging = 1;
            // Capture keeps mouse moves coming when the pointer leaves the pane, and focus goes to
            // the main window so that it receives the wheel and keys.
            SetCapture(window);
            SetFocus(g_tamsel_main_window);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (g_tamsel.dragging) {
            const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
            // Each move adds the pointer's offset since the last move to the shared pan, so
            // dragging either pane moves both pictures.
            g_tamsel.view.pan_x += x - g_tamsel.drag_x;
            g_tamsel.view.pan_y += y - g_tamsel.drag_y;
            g_tamsel.drag_x = x;
            g_tamsel.drag_y = y;
            tamsel_clamp_pan();
            tamsel_invalidate_panes();
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        g_tamsel.dragging = 0;
        if (GetCapture() == window)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture to another window also ends the drag.
        g_tamsel.dragging = 0;
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel is forwarded so that zooming works the same over a pane as over the rest of
        // the window.
        return SendMessageW(g_tamsel_main_window, WM_MOUSEWHEEL, wparam, lparam);
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
