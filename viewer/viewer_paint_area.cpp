// Drawing the image into one rectangle of a DC, the hint shown when nothing
// is open, and the memory rule of smooth panning.
#include "viewer/viewer_paint.h"

#include <algorithm>
#include <cstdint>

#include "core/settings.h"
#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "image/image_alloc.h"
#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "image/image_nearest.h"
#include "image/pixel_convert.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kCell = 12;
constexpr uint32_t kCheckerLight = 0xEEEEEE;
constexpr uint32_t kCheckerDark = 0xCDCDCD;

bool rect_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The 12-pixel checkerboard as one pattern brush of two cells each way;
// the brush origin puts an even (light) cell at the rectangle's corner.
void fill_checkerboard(HDC dc, const RECT& clip)
{
    struct {
        BITMAPINFOHEADER header;
        uint32_t bits[2 * kCell * 2 * kCell];
    } pattern = {};
    pattern.header.biSize = sizeof(BITMAPINFOHEADER);
    pattern.header.biWidth = 2 * kCell;
    pattern.header.biHeight = -2 * kCell;
    pattern.header.biPlanes = 1;
    pattern.header.biBitCount = 32;
    pattern.header.biCompression = BI_RGB;
    for (int y = 0; y < 2 * kCell; ++y)
        for (int x = 0; x < 2 * kCell; ++x)
            pattern.bits[y * 2 * kCell + x] = ((x / kCell + y / kCell) & 1) ? kCheckerDark : kCheckerLight;
    HBRUSH brush = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
    if (!brush)
        return;
    POINT old_origin;
    SetBrushOrgEx(dc, clip.left, clip.top, &old_origin);
    FillRect(dc, &clip, brush);
    SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
    DeleteObject(brush);
}

// While a stroke runs only small parts of the window are repainted, but
// GDI+ scales the whole source for every clipped draw (150 ms for 24
// megapixels at fit zoom under Wine): the source rectangle behind clip, with
// a margin of three window pixels for the filter, is drawn to where it lies
// in the display rectangle instead.
GpStatus draw_source_part(GpGraphics* graphics, GpImage* source, const RECT& display, const RECT& clip)
{
    const int64_t w = g_viewer.width, h = g_viewer.height;
    const int64_t dw = display.right - display.left, dh = display.bottom - display.top;
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return InvalidParameter;
    const int64_t margin_x = 3 * w / dw + 2, margin_y = 3 * h / dh + 2;
    const int64_t sx0 = std::max<int64_t>(0, (clip.left - display.left) * w / dw - margin_x);
    const int64_t sy0 = std::max<int64_t>(0, (clip.top - display.top) * h / dh - margin_y);
    const int64_t sx1 = std::min<int64_t>(w, (clip.right - display.left) * w / dw + 1 + margin_x);
    const int64_t sy1 = std::min<int64_t>(h, (clip.bottom - display.top) * h / dh + 1 + margin_y);
    if (sx1 <= sx0 || sy1 <= sy0)
        return Ok;
    const REAL x = static_cast<REAL>(display.left + static_cast<double>(sx0) * dw / w);
    const REAL y = static_cast<REAL>(display.top + static_cast<double>(sy0) * dh / h);
    const REAL pw = static_cast<REAL>(static_cast<double>(sx1 - sx0) * dw / w);
    const REAL ph = static_cast<REAL>(static_cast<double>(sy1 - sy0) * dh / h);
    return GdipDrawImageRectRect(graphics, source, x, y, pw, ph, static_cast<REAL>(sx0), static_cast<REAL>(sy0),
                                 static_cast<REAL>(sx1 - sx0), static_cast<REAL>(sy1 - sy0), UnitPixel, nullptr,
                                 nullptr, nullptr);
}

// GDI+ draw of the image (or a running stroke's working copy) into the
// display rectangle, clipped to `clip`.
int draw_with_gdiplus(HDC dc, const RECT& display, const RECT& clip, int mode, int one_to_one)
{
    GpImage* source = g_viewer.image;
    if (!one_to_one) {
        if (GpImage* stroke = edit_draw_stroke_image())
            source = stroke;
    }
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return 0;
    const INT cw = clip.right - clip.left, ch = clip.bottom - clip.top;
    // Pixel centres at half coordinates: without it a nearest-neighbour
    // stretch shows the first row and column at half their width.
    GpStatus status = GdipSetInterpolationMode(graphics, static_cast<InterpolationMode>(mode));
    if (status == Ok)
        status = GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf);
    if (status == Ok)
        status = GdipSetClipRectI(graphics, clip.left, clip.top, cw, ch, CombineModeReplace);
    if (status == Ok && one_to_one)
        status = GdipDrawImageRectRectI(graphics, source, clip.left, clip.top, cw, ch, clip.left - display.left,
                                        clip.top - display.top, cw, ch, UnitPixel, nullptr, nullptr, nullptr);
    else if (status == Ok && edit_draw_stroke_running())
        status = draw_source_part(graphics, source, display, clip);
    else if (status == Ok)
        status = GdipDrawImageRectI(graphics, source, display.left, display.top, display.right - display.left,
                                    display.bottom - display.top);
    GdipDeleteGraphics(graphics);
    return status == Ok;
}

// The fast frame in nearest-neighbour mode without GDI+'s scaling, which
// under Wine converts the whole bitmap to 32 bits before it samples a pixel
// (half a second for 24 megapixels). Here only the source rows that are
// shown get locked, one at a time, and only across the columns shown; the
// pixels picked are those GDI+ picks with half-pixel offsets. Transparent
// pixels go over the checkerboard counted from the corner of clip. False,
// with clip perhaps partly drawn, when the image cannot be locked (not a
// bitmap) or memory runs short; the caller then draws through GDI+.
bool draw_nearest(HDC dc, GpImage* source, const RECT& display, const RECT& clip, int opaque)
{
    UINT width = 0, height = 0;
    if (GdipGetImageWidth(source, &width) != Ok || GdipGetImageHeight(source, &height) != Ok || !width || !height)
        return false;
    const uint32_t out_w = static_cast<uint32_t>(clip.right - clip.left);
    const uint32_t out_h = static_cast<uint32_t>(clip.bottom - clip.top);
    const uint64_t display_w = static_cast<uint64_t>(display.right - display.left);
    const uint64_t display_h = static_cast<uint64_t>(display.bottom - display.top);
    // A band of output rows at a time: gathered pixels, then the display
    // copy composed over the checkerboard.
    const uint32_t band_rows = out_w > 65536 ? 1 : 65536 / out_w;
    uint32_t* columns = static_cast<uint32_t*>(image_alloc_array(out_w, sizeof(uint32_t)));
    uint8_t* gathered = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(out_w) * band_rows, 4));
    uint8_t* shown = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(out_w) * band_rows, 4));
    bool ok = columns && gathered && shown;
    uint32_t first = 0;
    for (uint32_t i = 0; ok && i < out_w; ++i)
        columns[i] = image_nearest_source(static_cast<uint64_t>(clip.left - display.left) + i, width, display_w);
    if (ok) {
        first = columns[0];
        for (uint32_t i = 0; i < out_w; ++i)
            columns[i] -= first;
    }
    const Rect span_rect(static_cast<INT>(first), 0, ok ? static_cast<INT>(columns[out_w - 1] + 1) : 0, 1);
    BITMAPINFO info = image_dib32_info(static_cast<int32_t>(out_w), 0);
    for (uint32_t start = 0; ok && start < out_h; start += band_rows) {
        const uint32_t rows = out_h - start < band_rows ? out_h - start : band_rows;
        for (uint32_t r = 0; ok && r < rows; ++r) {
            Rect row = span_rect;
            row.Y = static_cast<INT>(image_nearest_source(
                static_cast<uint64_t>(clip.top - display.top) + start + r, height, display_h));
            BitmapData locked = {};
            ok = GdipBitmapLockBits(static_cast<GpBitmap*>(source), &row, ImageLockModeRead, PixelFormat32bppARGB,
                                    &locked) == Ok;
            if (!ok)
                break;
            if (locked.Scan0)
                image_nearest_gather(static_cast<const uint8_t*>(locked.Scan0), columns, out_w,
                                     gathered + static_cast<uint64_t>(r) * out_w * 4);
            ok = GdipBitmapUnlockBits(static_cast<GpBitmap*>(source), &locked) == Ok && locked.Scan0;
        }
        if (!ok)
            break;
        image_checker_band(gathered, static_cast<int64_t>(out_w) * 4, out_w, rows, start, opaque != 0, shown);
        info.bmiHeader.biHeight = -static_cast<LONG>(rows);  // top-down
        ok = SetDIBitsToDevice(dc, clip.left, clip.top + static_cast<int>(start), out_w, rows, 0, 0, 0, rows, shown,
                               &info, DIB_RGB_COLORS) == static_cast<int>(rows);
    }
    image_free(shown);
    image_free(gathered);
    image_free(columns);
    return ok;
}

}  // namespace

void viewer_fill_background(HDC dc, const RECT& r)
{
    SetDCBrushColor(dc, VIEWER_BACKGROUND_COLOR);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

int viewer_paint_image_area(HDC dc, const RECT* display, const RECT* target, int mode, int one_to_one, int opaque)
{
    viewer_fill_background(dc, *target);
    RECT clip;
    if (!g_viewer.image || !IntersectRect(&clip, target, display))
        return 1;
    if (one_to_one && g_viewer.smooth_pan_state == 1 &&
        image_blit_to_dc(dc, g_viewer.image, g_viewer.width, g_viewer.height, display, target, opaque != 0))
        return 1;
    if (mode == VIEWER_MODE_NEAREST && !one_to_one) {
        GpImage* source = edit_draw_stroke_image();
        if (draw_nearest(dc, source ? source : g_viewer.image, *display, clip, opaque))
            return 1;
    }
    fill_checkerboard(dc, clip);
    return draw_with_gdiplus(dc, *display, clip, mode, one_to_one);
}

int viewer_smooth_pan_memory_ok(uint32_t pixel_format, int client_width, int client_height)
{
    if (!g_viewer.smooth_pan) {
        g_viewer.smooth_pan_state = 0;
        return 0;
    }
    const uint32_t now = GetTickCount();
    if (viewer_smooth_pan_check_due(g_viewer.smooth_pan_state, now, g_viewer.smooth_pan_checked)) {
        g_viewer.smooth_pan_checked = now;
        const uint64_t needed = viewer_smooth_pan_bytes_needed(client_width, client_height, g_viewer.width,
                                                               g_viewer.height, pixel_format,
                                                               g_viewer.smooth_pan_state);
        if (image_memory_status_allows(needed)) {
            g_viewer.smooth_pan_state = 1;
        } else {
            g_viewer.smooth_pan_state = 0;
            viewer_backbuffer_free();
        }
    }
    return g_viewer.smooth_pan_state == 1;
}

void viewer_reload_display_settings(void)
{
    const int32_t smooth = settings_read_catalog(SETTING_SMOOTH_PAN) != 0;
    if (smooth != g_viewer.smooth_pan) {
        g_viewer.smooth_pan = smooth;
        g_viewer.smooth_pan_state = -1;
        viewer_backbuffer_free();
        if (g_viewer.main_window)
            InvalidateRect(g_viewer.main_window, nullptr, FALSE);
    }
    const int32_t mode = static_cast<int32_t>(settings_read_catalog(SETTING_DISPLAY_RESAMPLE_MODE));
    if (mode != g_viewer.resample_mode) {
        viewer_backbuffer_mark_invalid();
        g_viewer.resample_mode = mode;
        if (g_viewer.main_window)
            InvalidateRect(g_viewer.main_window, nullptr, FALSE);
    }
}

// The hint over an empty image area.
void viewer_paint_hint(HDC dc, const RECT* area)
{
    RECT r = *area;
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, VIEWER_HINT_TEXT_COLOR);
    HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, ui_tr(L"Bild hierher ziehen oder mit Strg+O öffnen"), -1, &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old_font);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
}

// The selection outline and the drawing tool's canvas outline, mapped from
// image pixels onto the display rectangle, clipped to the image area.
void viewer_paint_overlays(HDC dc, const RECT* area, const RECT* display)
{
    if (!g_viewer.image)
        return;
    const ViewRect shown = {display->left, display->top, display->right, display->bottom};
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area->left, area->top, area->right, area->bottom);
    const ViewSelection& s = g_viewer.selection;
    if (s.active && !rect_empty(s.rect)) {
        const ViewRect m = viewer_map_image_rect({s.rect.left, s.rect.top, s.rect.right, s.rect.bottom}, shown,
                                                 g_viewer.width, g_viewer.height);
        RECT r = {m.left, m.top, m.right, m.bottom};
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
        if (pen) {
            HGDIOBJ old_pen = SelectObject(dc, pen);
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
            DeleteObject(pen);
        }
        DrawFocusRect(dc, &r);
    }
    RECT canvas;
    if (edit_draw_canvas_rect(&canvas)) {
        const ViewRect m = viewer_map_image_rect({canvas.left, canvas.top, canvas.right, canvas.bottom}, shown,
                                                 g_viewer.width, g_viewer.height);
        RECT r = {m.left, m.top, m.right, m.bottom};
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &r);
    }
    RestoreDC(dc, saved);
}
