// The hover preview's picture: WIC decodes and scales, our own EXIF reader
// gives the orientation, and the thumbnail producer's loaders (videos, PDF
// pages, every decoder) serve what WIC cannot read.
#include <wincodec.h>

#include <cstring>

#include "decode/decode_file.h"
#include "decode/decode_orient.h"
#include "decode/exif_orientation.h"
#include "image/image_alloc.h"
#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "image/source_bytes.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_hover.h"
#include "thumbs/thumbs_hover_rules.h"

using namespace Gdiplus;

namespace {

// MADE means WIC produced the picture; REFUSED means the frame size failed image_size_ok and no
// fallback is tried; FAILED lets the caller fall back to the other decoders.
enum WicResult { WIC_MADE, WIC_REFUSED, WIC_FAILED };

// WIC's transform for orientation 1..8, applied to the stored picture.
WICBitmapTransformOptions wic_transform(int orientation)
{
    // Values outside 2..8, including 1, give no transform.
    switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    case 5: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return static_cast<WICBitmapTransformOptions>(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
    }
}

// The stored pixels (BGRA rows, width x height) turned upright into a new
// DIB through WIC's flip-rotator.
HBITMAP orient_with_wic(IWICImagingFactory* factory, uint8_t* pixels, uint32_t width, uint32_t height,
                        int orientation, uint32_t upright_width, uint32_t upright_height)
{
    IWICBitmap* memory = nullptr;
    IWICBitmapFlipRotator* rotator = nullptr;
    HBITMAP dib = nullptr;
    void* bits = nullptr;
    const UINT stride = width * 4;
    // Each step runs only if the previous one succeeded; the DIB is deleted only when the final
    // copy fails after it was made. A null result sends the caller on to the GDI+ path.
    if (SUCCEEDED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGRA, stride,
                                                  stride * height, pixels, &memory)) &&
        SUCCEEDED(factory->CreateBitmapFlipRotator(&rotator)) &&
        SUCCEEDED(rotator->Initialize(memory, wic_transform(orientation))) &&
        (dib = image_create_dib32(static_cast<int32_t>(upright_width), static_cast<int32_t>(upright_height), &bits)) &&
        FAILED(rotator->CopyPixels(nullptr, upright_width * 4, upright_width * 4 * upright_height,
                                   static_cast<BYTE*>(bits)))) {
        DeleteObject(dib);
        dib = nullptr;
    }
    if (rotator)
        rotator->Release();
    if (memory)
        memory->Release();
    return dib;
}

// The same through GDI+, for a flip-rotator that refuses (Wine's answers
// E_NOTIMPL for every rotation and the horizontal flip).
HBITMAP orient_with_gdiplus(const uint8_t* pixels, uint32_t width, uint32_t height, int orientation,
                            uint32_t upright_width, uint32_t upright_height)
{
    GpImage* image = nullptr;
    HBITMAP dib = nullptr;
    ImageLock lock;
    PixelView view;
    // Copies row by row because the locked view's stride need not equal width times 4; the size
    // check makes sure the turned picture matches the expected upright size, e.g. 300 x 200 stored
    // with orientation 6 becomes 200 x 300.
    if (image_from_pixels(pixels, width, height, 0, 0, &image) && decode_orient_image(image, orientation) &&
        image_lock_view(image, kImageLockRead, &lock, &view)) {
        void* bits = nullptr;
        if (view.width == upright_width && view.height == upright_height &&
            (dib = image_create_dib32(static_cast<int32_t>(upright_width), static_cast<int32_t>(upright_height),
                                      &bits))) {
            for (uint32_t y = 0; y < upright_height; ++y)
                std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * upright_width * 4,
                            view.data + static_cast<int64_t>(y) * view.stride, static_cast<size_t>(upright_width) * 4);
        }
        image_unlock_view(&lock);
    }
    if (image)
        image_dispose(image);
    return dib;
}

WicResult make_with_wic(const wchar_t* path, HBITMAP* out, uint32_t* out_width, uint32_t* out_height)
{
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    IWICFormatConverter* converter = nullptr;
    uint8_t* pixels = nullptr;
    WicResult result = WIC_FAILED;
    UINT width = 0, height = 0;
    // Only the first frame is decoded, and a zero width or height counts as a failure, so other
    // decoders are tried.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) || !width || !height) {
        result = WIC_FAILED;
    } else if (!image_size_ok(width, height)) {
        result = WIC_REFUSED;
    } else {
        // Wine's WIC crashes on metadata queries of JPEG files: the
        // orientation comes from our own reader of the file's bytes.
        int orientation = decode_file_exif_orientation(path, 0);
        if (orientation < 1 || orientation > 8)
            orientation = 1;
        // Fitting is done on the upright size, and scaling is done on the stored one before
        // turning. For example, a 4000 x 3000 frame with orientation 6 is fitted as 3000 x 4000;
        // if that gives 375 x 500, it is scaled to 500 x 375 and then turned to 375 x 500.
        const bool swaps = decode_orientation_swaps_axes(orientation);
        uint32_t upright_width = 0, upright_height = 0;
        thumbs_hover_fit(swaps ? height : width, swaps ? width : height, &upright_width, &upright_height);
        const uint32_t stored_width = swaps ? upright_height : upright_width;
        const uint32_t stored_height = swaps ? upright_width : upright_height;
        IWICBitmapSource* source = frame;
        bool ready = true;
        // A scaler is made only when the size changes; the converter always runs, so the copied
        // pixels are BGRA whatever the frame's own format.
        if (stored_width != width || stored_height != height) {
            ready = SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
                    SUCCEEDED(scaler->Initialize(frame, stored_width, stored_height, WICBitmapInterpolationModeLinear));
            source = scaler;
        }
        ready = ready && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
                SUCCEEDED(converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                                nullptr, 0.0, WICBitmapPaletteTypeCustom));
        const UINT stride = stored_width * 4;
        pixels = ready ? static_cast<uint8_t*>(image_alloc_array(stored_height, stride)) : nullptr;
        if (pixels && SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * stored_height, pixels))) {
            HBITMAP dib = nullptr;
            // Orientation 1 needs no turning, and the stored pixels are copied straight into the
            // DIB.
            if (orientation == 1) {
                void* bits = nullptr;
                dib = image_create_dib32(static_cast<int32_t>(stored_width), static_cast<int32_t>(stored_height),
                                         &bits);
                if (dib)
                    std::memcpy(bits, pixels, static_cast<size_t>(stride) * stored_height);
            } else {
                dib = orient_with_wic(factory, pixels, stored_width, stored_height, orientation, upright_width,
                                      upright_height);
                // GDI+ turns the pixels when WIC's flip-rotator gives no result.
                if (!dib)
                    dib = orient_with_gdiplus(pixels, stored_width, stored_height, orientation, upright_width,
                                              upright_height);
            }
            if (dib) {
                *out = dib;
                *out_width = upright_width;
                *out_height = upright_height;
                result = WIC_MADE;
            }
        }
    }
    // Every path ends here, releasing the COM objects and the pixel buffer; the DIB leaves through
    // *out only when the result is MADE.
    image_free(pixels);
    if (converter)
        converter->Release();
    if (scaler)
        scaler->Release();
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    if (factory)
        factory->Release();
    return result;
}

// Videos, PDF pages and the decoders, for files WIC cannot read: oriented, fitted,
// and drawn over light grey where the picture is transparent.
HBITMAP make_with_decoders(const wchar_t* path, uint32_t* out_width, uint32_t* out_height)
{
    GpImage* image = nullptr;
    GpImage* thumbnail = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t width = 0, height = 0, fit_width = 0, fit_height = 0;
    SourceBytes* bytes = nullptr;
    // The orientation is applied before the size is read, so the fit and the reported sizes are
    // upright.
    const bool loaded = thumbcache_load_source_image(path, &image, &bytes);
    image_bytes_release(bytes);
    if (loaded) {
        const int orientation = decode_file_exif_orientation(path, 0);
        if (orientation > 1 && orientation <= 8)
            decode_orient_image(image, orientation);
        if (image_get_size_checked(image, &width, &height)) {
            thumbs_hover_fit(width, height, &fit_width, &fit_height);
            // GDI+ scales to the fitted size, and the background argument fills the picture's
            // transparent areas.
            if (DllExports::GdipGetImageThumbnail(image, fit_width, fit_height, &thumbnail, nullptr, nullptr) == Ok &&
                DllExports::GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(thumbnail), &bitmap, 0xFFEEEEEE) == Ok &&
                bitmap) {
                *out_width = fit_width;
                *out_height = fit_height;
            } else {
                // Any failed step returns null and leaves both sizes at the zero set by the
                // caller.
                bitmap = nullptr;
            }
        }
    }
    if (thumbnail)
        image_dispose(thumbnail);
    if (image)
        image_dispose(image);
    return bitmap;
}

}  // namespace

// The sizes are zeroed first, so every null return reports 0 x 0. `still_wanted` is asked before
// any file access and again before the slower fallback.
HBITMAP thumbs_hover_make_preview(const wchar_t* path, ThumbHoverWanted still_wanted, void* context, uint32_t* width,
                                  uint32_t* height)
{
    *width = *height = 0;
    if (!path || !path[0] || (still_wanted && !still_wanted(context)))
        return nullptr;
    // A JPEG announcing a huge frame crashes Wine's WIC and GDI+ decoders,
    // and one whose frame our reader cannot find might announce anything:
    // the header is checked by our own reader first.
    if (!decode_file_header_allows(path, image_size_ok))
        return nullptr;
    HBITMAP bitmap = nullptr;
    const WicResult wic = make_with_wic(path, &bitmap, width, height);
    if (wic == WIC_MADE)
        return bitmap;
    // A refused frame is not handed to the other decoders, so an oversized frame is never decoded
    // at all.
    if (wic == WIC_REFUSED || (still_wanted && !still_wanted(context)))
        return nullptr;
    return make_with_decoders(path, width, height);
}
