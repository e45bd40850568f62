// The default render of the background rescale: runs on the worker and
// touches nothing but its job.
#include "viewer/viewer_hq_scale.h"

#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "image/image_rescale.h"
#include "image/pixel_convert.h"
#include "viewer/viewer_wnd.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Turns the edge form of a ViewRect into origin plus size, e.g. {10, 20, 110, 70} becomes {10, 20,
// 100, 50}.
PixelRect to_pixel_rect(const ViewRect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

void fill_pixels(const PixelView& view, const ViewRect& r, uint32_t bgra)
{
    // The rectangle is clipped to the view first, so the row writes stay inside the buffer
    // whatever area the key carries.
    const ViewRect inside = view_rect_intersect(r, {0, 0, static_cast<int>(view.width), static_cast<int>(view.height)});
    for (int y = inside.top; y < inside.bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image_view_row(view, static_cast<uint32_t>(y)));
        for (int x = inside.left; x < inside.right; ++x)
            row[x] = bgra;
    }
}

void fill_checkerboard(const PixelView& view, const ViewRect& clip)
{
    const ViewRect inside = view_rect_intersect(clip, {0, 0, static_cast<int>(view.width), static_cast<int>(view.height)});
    for (int y = inside.top; y < inside.bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image_view_row(view, static_cast<uint32_t>(y)));
        for (int x = inside.left; x < inside.right; ++x) {
            // Checker cells are counted from clip's corner rather than from the clipped inside, so
            // the pattern stays anchored to clip even where clip reaches past the view.
            const uint32_t grey = image_checker_grey(static_cast<uint32_t>(x - clip.left), static_cast<uint32_t>(y - clip.top));
            // Packs the grey into one opaque BGRA word: a grey of 0x80 gives 0xFF808080.
            row[x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    }
}

// For images the pixel kernel cannot lock (a side above 32768): GDI+ in
// high-quality bicubic over the checkerboard.
bool draw_with_gdiplus(HBITMAP dib, const PixelView& dst, const HqScaleJob* job, const ViewRect& clip)
{
    // The checkerboard goes down before GDI+ draws, so transparent parts of the image are blended
    // over it.
    fill_checkerboard(dst, clip);
    GdiFlush();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = dc ? SelectObject(dc, dib) : nullptr;
    GpGraphics* graphics = nullptr;
    // Each step runs only when the one before it succeeded, so status carries the first failure
    // out to the return value; a DC whose select failed counts as GenericError.
    GpStatus status = old ? GdipCreateFromHDC(dc, &graphics) : GenericError;
    if (status == Ok)
        status = GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
    if (status == Ok)
        status = GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf);
    if (status == Ok)
        status = GdipSetClipRectI(graphics, clip.left, clip.top, view_rect_width(clip), view_rect_height(clip),
                                  CombineModeReplace);
    // A cancel seen here skips the draw but still reports success; the caller's own cancel check
    // then throws the bitmap away.
    if (status == Ok && !job->cancel.load())
        status = GdipDrawImageRectI(graphics, job->clone, job->key.display.left, job->key.display.top,
                                    view_rect_width(job->key.display), view_rect_height(job->key.display));
    // Cleanup undoes only what was made, in reverse order, whichever step failed.
    if (graphics)
        GdipDeleteGraphics(graphics);
    if (old)
        SelectObject(dc, old);
    if (dc)
        DeleteDC(dc);
    return status == Ok;
}

}  // namespace

HBITMAP viewer_hq_render_bicubic(HqScaleJob* job)
{
    void* bits = nullptr;
    HBITMAP dib = image_create_dib32(job->target_width, job->target_height, &bits);
    if (!dib)
        return nullptr;
    PixelView dst;
    dst.data = static_cast<uint8_t*>(bits);
    dst.width = static_cast<uint32_t>(job->target_width);
    dst.height = static_cast<uint32_t>(job->target_height);
    dst.stride = static_cast<int64_t>(job->target_width) * 4;

    // COLORREF keeps red in its low byte, so the channels are repacked with red at bits 16 to 23
    // and an opaque alpha.
    const uint32_t background = 0xFF000000u | GetRValue(VIEWER_BACKGROUND_COLOR) << 16 |
                                GetGValue(VIEWER_BACKGROUND_COLOR) << 8 | GetBValue(VIEWER_BACKGROUND_COLOR);
    // The whole key area gets the background first; only its overlap with the display rectangle
    // receives image pixels.
    fill_pixels(dst, job->key.area, background);
    const ViewRect clip = view_rect_intersect(job->key.area, job->key.display);
    bool ok = true;
    // When the display lies outside the area, the bitmap holds background only and is still
    // returned as a success.
    if (!view_rect_is_empty(clip)) {
        ImageLock lock;
        PixelView src;
        if (image_lock_view(job->clone, kImageLockRead, &lock, &src)) {
            ok = image_rescale_over_checker(src, dst, to_pixel_rect(job->key.display), to_pixel_rect(clip), &job->cancel);
            // Unlock is called first, so it runs even after a failed rescale; either failure fails
            // the render.
            ok = image_unlock_view(&lock) && ok;
        } else {
            ok = draw_with_gdiplus(dib, dst, job, clip);
        }
    }
    GdiFlush();
    // Cancel is checked once more after all drawing, so a cancelled job frees its DIB and hands
    // back null.
    if (!ok || job->cancel.load()) {
        DeleteObject(dib);
        return nullptr;
    }
    return dib;
}
