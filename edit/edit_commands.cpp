#include "edit/edit_commands.h"

#include "decode/decode_orient.h"
#include "edit/edit_pixels.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// rect is non-empty and lies inside a width x height image; *area is it as
// x, y, width, height.
bool rect_inside(const RECT& rect, uint32_t width, uint32_t height, PixelRect* area)
{
    if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top ||
        static_cast<int64_t>(rect.right) > width || static_cast<int64_t>(rect.bottom) > height)
        return false;
    *area = PixelRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    return true;
}

bool is_bitmap(GpImage* image)
{
    ImageType type = ImageTypeUnknown;
    return GdipGetImageType(image, &type) == Ok && type == ImageTypeBitmap;
}

}  // namespace

bool edit_detached_clone(GpImage* image, GpImage** out)
{
    *out = nullptr;
    GpImage* clone = nullptr;
    if (!image || GdipCloneImage(image, &clone) != Ok || !clone)
        return false;
    // Wine's GdipCloneImage leaves a bitmap's resolution behind: take it from
    // the original.
    if (!image_to_argb32(&clone) || !image_copy_dpi(image, clone)) {
        image_dispose(clone);
        return false;
    }
    *out = clone;
    return true;
}

bool edit_crop_image(GpImage* image, uint32_t width, uint32_t height, const RECT& rect, GpImage** out,
                     uint32_t* out_width, uint32_t* out_height)
{
    *out = nullptr;
    *out_width = *out_height = 0;
    PixelRect area;
    if (!image || !rect_inside(rect, width, height, &area) ||
        !image_size_ok(static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height)))
        return false;
    // Only bitmaps clone by area; anything else (a metafile) is drawn into
    // a bitmap first.
    GpImage* drawn = nullptr;
    if (!is_bitmap(image) && !edit_detached_clone(image, &drawn))
        return false;
    GpBitmap* source = static_cast<GpBitmap*>(drawn ? drawn : image);
    GpBitmap* clone = nullptr;
    bool ok = GdipCloneBitmapAreaI(area.x, area.y, area.width, area.height, PixelFormat32bppARGB, source, &clone) ==
                  Ok &&
              clone;
    GpImage* result = clone;
    // An area clone may still refer to the source's decoder and so keep its
    // file open; a detached copy does not.
    if (ok && !image_to_argb32(&result))
        ok = false;
    image_dispose(drawn);
    if (!ok) {
        image_dispose(result);
        return false;
    }
    *out = result;
    *out_width = static_cast<uint32_t>(area.width);
    *out_height = static_cast<uint32_t>(area.height);
    return true;
}

bool edit_cut_image(GpImage* image, uint32_t width, uint32_t height, const RECT& rect, uint32_t fill, GpImage** out)
{
    *out = nullptr;
    PixelRect area;
    if (!image || !rect_inside(rect, width, height, &area))
        return false;
    const PixelRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    GpImage* copy = nullptr;
    if (!image_compose(image, nullptr, width, height, whole, PixelRect{}, 0, false, &copy))
        return false;
    ImageLock lock;
    PixelView view;
    bool ok = image_lock_view(copy, kImageLockReadWrite, &lock, &view);
    if (ok) {
        ok = edit_fill_rect(view, area, fill);
        ok = image_unlock_view(&lock) && ok;
    }
    if (!ok) {
        image_dispose(copy);
        return false;
    }
    *out = copy;
    return true;
}

bool edit_rotate_image(GpImage* image, int direction, GpImage** out, uint32_t* out_width, uint32_t* out_height)
{
    *out = nullptr;
    *out_width = *out_height = 0;
    GpImage* copy = nullptr;
    if (!edit_detached_clone(image, &copy))
        return false;
    // EXIF orientation 6 is stored turned left and shows after a turn to the
    // right; 8 the other way round.
    uint32_t width = 0, height = 0;
    if (!decode_orient_image(copy, direction ? 6 : 8) || !image_get_size_checked(copy, &width, &height)) {
        image_dispose(copy);
        return false;
    }
    *out = copy;
    *out_width = width;
    *out_height = height;
    return true;
}

void edit_rotate(int direction)
{
    if (!g_viewer.image)
        return;
    GpImage* turned = nullptr;
    uint32_t width = 0, height = 0;
    if (edit_rotate_image(g_viewer.image, direction, &turned, &width, &height))
        edit_replace_image(turned, width, height, 0, 1);
}
