/*
 * Both paste commands check the sizes, then build a new bitmap with image_compose. Paste into the
 * selection copies the whole shown image. It then locks the copy and the pasted image and blends
 * the pasted image into the rectangle that edit_paste_selection_target gives. Paste beside lets
 * edit_paste_beside_layout size the canvas, and image_compose places both images on the fill
 * colour. On any failure *out stays null and no partial bitmap is handed out.
 */
#include "edit/edit_paste.h"

#include "edit/edit_pixels.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using Gdiplus::GpImage;

namespace {

// The pasted image's size, which must also pass the common limit.
bool pasted_size(GpImage* pasted, uint32_t* width, uint32_t* height)
{
    // The && short-circuits, so the limit is tested only on a size the query actually delivered.
    return image_get_size_checked(pasted, width, height) && image_size_ok(*width, *height);
}

}  // namespace

bool edit_paste_into_selection(GpImage* shown, uint32_t width, uint32_t height, const RECT& selection,
                               GpImage* pasted, const EditSettings& settings, GpImage** out)
{
    *out = nullptr;
    uint32_t pw = 0, ph = 0;
    if (!shown || !image_size_ok(width, height) || !pasted_size(pasted, &pw, &ph))
        return false;
    // The selection is right and bottom exclusive, so right <= left means empty. The casts run
    // only after left and top are known to be non-negative and right and bottom larger, so both
    // values are positive. Example: a 100 x 80 image accepts {0, 0, 100, 80} and rejects a right
    // edge of 101.
    if (selection.left < 0 || selection.top < 0 || selection.right <= selection.left ||
        selection.bottom <= selection.top || static_cast<uint32_t>(selection.right) > width ||
        static_cast<uint32_t>(selection.bottom) > height)
        return false;
    const PixelRect area{selection.left, selection.top, selection.right - selection.left,
                         selection.bottom - selection.top};
    PixelRect target;
    if (!edit_paste_selection_target(area, pw, ph, settings.paste_selection_aspect != 0, &target))
        return false;
    // Composing shown alone, with an empty second rectangle, onto a canvas of its own size gives a
    // 32-bit copy to lock and blend into, so shown itself is never written.
    const PixelRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    GpImage* copy = nullptr;
    if (!image_compose(shown, nullptr, width, height, whole, PixelRect{}, 0, false, &copy))
        return false;
    ImageLock copy_lock, pasted_lock;
    PixelView copy_view, pasted_view;
    bool ok = image_lock_view(copy, kImageLockReadWrite, &copy_lock, &copy_view);
    if (ok) {
        ok = image_lock_view(pasted, kImageLockRead, &pasted_lock, &pasted_view);
        if (ok) {
            ok = edit_paste_composite(copy_view, target, pasted_view, false);
            // Each unlock runs even after a failed composite, and its result is folded in with &&,
            // so a failed unlock also fails the paste; pasted is unlocked before the copy.
            ok = image_unlock_view(&pasted_lock) && ok;
        }
        ok = image_unlock_view(&copy_lock) && ok;
    }
    if (ok)
        *out = copy;
    else
        image_dispose(copy);
    return ok;
}

bool edit_paste_beside(GpImage* shown, uint32_t width, uint32_t height, GpImage* pasted, int side,
                       const EditSettings& settings, GpImage** out, uint32_t* out_width, uint32_t* out_height)
{
    *out = nullptr;
    *out_width = *out_height = 0;
    uint32_t pw = 0, ph = 0;
    EditBesideLayout layout;
    if (!shown || !pasted_size(pasted, &pw, &ph) ||
        !edit_paste_beside_layout(width, height, pw, ph, side, settings.paste_append_fit != 0, &layout))
        return false;
    // The fill colour shows wherever neither image lies, for example below a shorter pasted image
    // on a right paste without fit.
    if (!image_compose(shown, pasted, layout.width, layout.height, layout.shown, layout.pasted,
                       edit_fill_argb(settings), false, out))
        return false;
    *out_width = layout.width;
    *out_height = layout.height;
    return true;
}
