/*
 * Resizes a GDI+ image into a new bitmap. image_resize_target gives the size, and resample_image
 * locks the source, or a 32-bit copy of it, and fills a heap buffer through image_resample_view.
 * image_from_pixels then turns the buffer into the result, and the resolution is set last. The
 * status 1, 0 or -1 is carried through each step, and a result that is not returned is disposed.
 */
#include "image/image_resize.h"

#include <cmath>

#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// One axis of the source's resolution, 96 where it cannot be read or is
// outside (0, 100000].
double axis_dpi(GpImage* image, bool vertical)
{
    REAL value = 0;
    const Status status = vertical ? GdipGetImageVerticalResolution(image, &value)
                                   : GdipGetImageHorizontalResolution(image, &value);
    const double dpi = value;
    if (status != Ok || !std::isfinite(dpi) || dpi <= 0.0 || dpi > kImageMaxDpi)
        return 96.0;
    return dpi;
}

// The resampled pixels of image into out (w x h x 4 bytes). The source is
// locked as it is, or, when GDI+ cannot lock it as 32-bit ARGB, a detached
// 32-bit copy is.
int resample_image(GpImage* image, const ResizeOptions& options, const CancelFlag* cancel, uint8_t* out,
                   uint32_t w, uint32_t h)
{
    GpImage* copy = nullptr;
    ImageLock lock;
    PixelView view;
    // When the source cannot be locked in its own format, a clone is converted instead, so the
    // caller's image is never changed.
    if (!image_lock_view(image, kImageLockRead, &lock, &view)) {
        if (GdipCloneImage(image, &copy) != Ok || !copy)
            return 0;
        if (!image_to_argb32(&copy) || !image_lock_view(copy, kImageLockRead, &lock, &view)) {
            image_dispose(copy);
            return 0;
        }
    }
    int status = image_view_is_valid(view)
                     ? image_resample_view(view, out, w, h, options.filter, options.linear_light != 0, cancel)
                     : 0;
    // A failed unlock turns success into failure, but never hides a cancel or an earlier failure.
    if (!image_unlock_view(&lock) && status == 1)
        status = 0;
    image_dispose(copy);
    return status;
}

}  // namespace

int image_resize(GpImage* image, const ResizeOptions* options, const CancelFlag* cancel, GpImage** out,
                 uint32_t* out_width, uint32_t* out_height)
{
    if (!out || !out_width || !out_height)
        return 0;
    *out = nullptr;
    uint32_t source_w = 0, source_h = 0, w = 0, h = 0;
    if (!image || !options || !image_get_size_checked(image, &source_w, &source_h) ||
        !image_resize_target(source_w, source_h, options, &w, &h))
        return 0;
    uint8_t* pixels = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(w) * h, 4));
    if (!pixels)
        return 0;
    int status = resample_image(image, *options, cancel, pixels, w, h);
    // The resampler polls only before lines, so a cancel raised during the last line is caught
    // here.
    if (status == 1 && util_flag_test(cancel))
        status = -1;
    GpImage* result = nullptr;
    if (status == 1 && !image_from_pixels(pixels, w, h, 0.0f, 0.0f, &result))
        status = 0;
    image_free(pixels);
    if (status == 1) {
        // With set_dpi both axes get the chosen value; otherwise each axis keeps the source's own
        // reading.
        const double dpi_x = options->set_dpi ? options->dpi : axis_dpi(image, false);
        const double dpi_y = options->set_dpi ? options->dpi : axis_dpi(image, true);
        if (GdipBitmapSetResolution(static_cast<GpBitmap*>(result), static_cast<REAL>(dpi_x),
                                    static_cast<REAL>(dpi_y)) != Ok)
            status = 0;
        else if (util_flag_test(cancel))
            status = -1;
    }
    // Every non-success disposes the partly built result, so *out is only set when the status is
    // 1.
    if (status != 1) {
        image_dispose(result);
        return status;
    }
    *out = result;
    *out_width = w;
    *out_height = h;
    return 1;
}
