/*
 * Runs one automatic correction on a detached 32-bit ARGB clone, never on the caller's image. The
 * region is clamped from the selection first. The clone is then size-checked, locked read-write,
 * narrowed to the region, corrected and unlocked, and any failure on the way disposes the clone
 * and leaves *out null.
 */
#include "edit/edit_auto_adjust.h"

#include "edit/edit_auto_rules.h"
#include "edit/edit_commands.h"
#include "image/image_gdiplus.h"

using Gdiplus::GpImage;

bool edit_auto_adjust(GpImage* image, uint32_t width, uint32_t height, const RECT* selection, int mode,
                      GpImage** out)
{
    *out = nullptr;
    PixelRect region;
    if (!image || mode < EDIT_AUTO_LUCKY || mode > EDIT_AUTO_COLOUR)
        return false;
    const bool has_selection = selection != nullptr;
    if (!edit_auto_region(width, height, has_selection, has_selection ? selection->left : 0,
                          has_selection ? selection->top : 0, has_selection ? selection->right : 0,
                          has_selection ? selection->bottom : 0, &region))
        return false;
    GpImage* copy = nullptr;
    if (!edit_detached_clone(image, &copy))
        return false;
    uint32_t copy_width = 0, copy_height = 0;
    // The region was clamped to width x height, so the clone must have exactly that size for the
    // region view to fit inside it.
    bool ok = image_get_size_checked(copy, &copy_width, &copy_height) && copy_width == width &&
              copy_height == height;
    ImageLock lock;
    PixelView whole, part;
    if (ok && (ok = image_lock_view(copy, kImageLockReadWrite, &lock, &whole))) {
        ok = edit_auto_region_view(whole, region, &part) && edit_auto_adjust_view(part, mode);
        // Unlocking runs even after a failed correction, and a failed unlock fails the whole call.
        ok = image_unlock_view(&lock) && ok;
    }
    if (!ok) {
        image_dispose(copy);
        return false;
    }
    *out = copy;
    return true;
}
