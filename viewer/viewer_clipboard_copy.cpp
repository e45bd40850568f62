// Copy: two packed DIBs from one read lock of the image.
#include <cstring>

#include "core/ui_text.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "viewer/clip_dib.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Right and bottom are exclusive, and the non-negative and non-empty tests run before the unsigned
// casts, so those casts never see a negative value. Example: with width 100, {0,0,100,50} passes
// and {0,0,101,50} fails.
bool rect_inside(const RECT* rect, uint32_t width, uint32_t height)
{
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           static_cast<uint32_t>(rect->right) <= width && static_cast<uint32_t>(rect->bottom) <= height;
}

// The image's resolution, 96 dpi when it cannot be read.
void read_dpi(GpImage* image, float* dpi_x, float* dpi_y)
{
    REAL x = 0, y = 0;
    // If either axis cannot be read, both fall back to 96, so one read value is never paired with
    // a default.
    if (GdipGetImageHorizontalResolution(image, &x) != Ok || GdipGetImageVerticalResolution(image, &y) != Ok) {
        x = 96.0f;
        y = 96.0f;
    }
    *dpi_x = x;
    *dpi_y = y;
}

// Builds both blocks as movable global memory. False, both null, on failure.
bool build_blocks(GpImage* image, const RECT* rect, HGLOBAL* v5, HGLOBAL* dib)
{
    *v5 = nullptr;
    *dib = nullptr;
    ImageLock lock;
    PixelView view;
    // The read lock covers only the two clip_build_dib calls; it is released before any global
    // memory is allocated.
    if (!image || !image_lock_view(image, kImageLockRead, &lock, &view))
        return false;
    bool ok = true;
    PixelView part = view;
    // part keeps view's stride and only moves its start. Example: rect left 10, top 5 starts at
    // row 5 plus 40 bytes, 4 bytes per pixel. A rect outside the image sets ok false, but the lock
    // is still released below.
    if (rect) {
        ok = rect_inside(rect, view.width, view.height);
        if (ok) {
            part.data = image_view_row(view, static_cast<uint32_t>(rect->top)) + static_cast<int64_t>(rect->left) * 4;
            part.width = static_cast<uint32_t>(rect->right - rect->left);
            part.height = static_cast<uint32_t>(rect->bottom - rect->top);
        }
    }
    float dpi_x = 96.0f, dpi_y = 96.0f;
    read_dpi(image, &dpi_x, &dpi_y);
    uint8_t* v5_bytes = nullptr;
    uint8_t* dib_bytes = nullptr;
    uint64_t v5_size = 0, dib_size = 0;
    // The first call builds the CF_DIBV5 bytes with alpha and the second the CF_DIB bytes. If the
    // first build fails, the second is skipped by the short-circuit.
    ok = ok && clip_build_dib(part, true, dpi_x, dpi_y, &v5_bytes, &v5_size);
    ok = ok && clip_build_dib(part, false, dpi_x, dpi_y, &dib_bytes, &dib_size);
    image_unlock_view(&lock);
    if (ok) {
        *v5 = clip_global_copy(v5_bytes, v5_size);
        *dib = clip_global_copy(dib_bytes, dib_size);
        ok = *v5 && *dib;
    }
    image_free(v5_bytes);
    image_free(dib_bytes);
    // On any failure, whichever block was created is freed, so the caller gets both handles null
    // or both valid.
    if (!ok) {
        if (*v5)
            GlobalFree(*v5);
        if (*dib)
            GlobalFree(*dib);
        *v5 = nullptr;
        *dib = nullptr;
    }
    return ok;
}

}  // namespace

HGLOBAL clip_global_copy(const void* bytes, uint64_t size)
{
    // The SIZE_MAX test catches sizes that cannot be passed to GlobalAlloc as a SIZE_T.
    if (!bytes || size == 0 || size > SIZE_MAX)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes, static_cast<size_t>(size));
    GlobalUnlock(block);
    return block;
}

int clip_copy_image(HWND window, GpImage* image, const RECT* rect)
{
    HGLOBAL v5 = nullptr, dib = nullptr;
    if (!build_blocks(image, rect, &v5, &dib))
        return 0;
    int result = 0;
    // The clipboard is opened only after both blocks exist, so it is held just for EmptyClipboard
    // and the two SetClipboardData calls. The result reflects only CF_DIBV5, so a refused CF_DIB
    // still returns 1.
    if (OpenClipboard(window)) {
        if (EmptyClipboard()) {
            // Once SetClipboardData succeeds the block belongs to the clipboard.
            if (SetClipboardData(CF_DIBV5, v5)) {
                v5 = nullptr;
                result = 1;
            }
            if (SetClipboardData(CF_DIB, dib))
                dib = nullptr;
        }
        CloseClipboard();
    }
    // Frees every block the clipboard did not take, including both blocks when the clipboard could
    // not be opened or emptied.
    if (v5)
        GlobalFree(v5);
    if (dib)
        GlobalFree(dib);
    return result;
}

int clip_copy_with(HWND window, GpImage* image, const RECT* selection)
{
    if (!image)
        return 0;
    const int result = clip_copy_image(window, image, selection);
    // The error box appears only when an image was given and the copy failed; a null image returns
    // 0 silently.
    if (!result)
        ui_message_box_tr(window,
                          L"Das Bild konnte nicht in die Zwischenablage kopiert werden. Eventuell wird sie gerade "
                          L"von einem anderen Programm verwendet.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
    return result;
}
