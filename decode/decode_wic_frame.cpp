/*
 * Decodes the first frame of any file that WIC can open into a 32-bit ARGB GDI+ bitmap that
 * carries the frame's resolution. decode_wic_load_first_frame enters COM and creates the imaging
 * factory. decode_frame then opens the file's decoder and creates a bitmap of the frame's size,
 * and copy_frame fills it through a BGRA format converter. Each COM object is released by the
 * function that created it, and the bitmap reaches *out only on success.
 */
#include "decode/decode_wic_frame.h"

#include <cmath>
#include <cstdint>

#include <wincodec.h>

#include "decode/decode_file.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr double kDefaultDpi = 96.0;

// NaN and infinity fail isfinite, so only finite values in 1..kImageMaxDpi pass.
bool wic_dpi_ok(double dpi)
{
    return std::isfinite(dpi) && dpi >= 1.0 && dpi <= kImageMaxDpi;
}

// Converts the frame to 32-bit BGRA straight into the locked bitmap: in one
// call when the rows lie top-down and the whole block fits the 32-bit size
// WIC takes, else row by row.
bool copy_frame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, GpImage* bitmap, uint32_t width,
                uint32_t height)
{
    IWICFormatConverter* converter = nullptr;
    if (FAILED(factory->CreateFormatConverter(&converter)))
        return false;
    bool ok = false;
    if (SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        ImageLock lock;
        PixelView view;
        if (image_lock_view(bitmap, kImageLockWrite, &lock, &view)) {
            const uint64_t row_bytes = 4ull * width;
            // For example, a width of 1,000 (stride 4,000) and a height of 2,000 need 8,000,000
            // bytes, so one call suffices.
            if (view.stride > 0 && static_cast<uint64_t>(view.stride) * height <= UINT32_MAX) {
                ok = SUCCEEDED(converter->CopyPixels(nullptr, static_cast<UINT>(view.stride),
                                                     static_cast<UINT>(view.stride * height), view.data));
            } else {
                ok = true;
                // The rows are copied one at a time, and image_view_row gives the address of row y
                // whatever the row order of the lock.
                for (uint32_t y = 0; ok && y < height; ++y) {
                    WICRect row{0, static_cast<INT>(y), static_cast<INT>(width), 1};
                    ok = SUCCEEDED(converter->CopyPixels(&row, static_cast<UINT>(row_bytes),
                                                         static_cast<UINT>(row_bytes), image_view_row(view, y)));
                }
            }
            // The bitmap is unlocked whether or not the copy succeeded.
            ok = image_unlock_view(&lock) && ok;
        }
    }
    converter->Release();
    return ok;
}

int decode_frame(IWICImagingFactory* factory, const wchar_t* path, GpImage** out)
{
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    GpImage* bitmap = nullptr;
    UINT width = 0, height = 0;
    double dpi_x = 0.0, dpi_y = 0.0;
    // decode_file_header_allows checks the file's header against image_size_ok before any WIC
    // decoder is created. The chain stops at the first step that fails.
    bool ok = decode_file_header_allows(path, image_size_ok) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
              image_size_ok(width, height) && image_create_argb32(width, height, &bitmap) &&
              copy_frame(factory, frame, bitmap, width, height);
    if (ok) {
        // If either value is unusable, both are set to 96.
        if (FAILED(frame->GetResolution(&dpi_x, &dpi_y)) || !wic_dpi_ok(dpi_x) || !wic_dpi_ok(dpi_y))
            dpi_x = dpi_y = kDefaultDpi;
        ok = GdipBitmapSetResolution(static_cast<GpBitmap*>(bitmap), static_cast<REAL>(dpi_x),
                                     static_cast<REAL>(dpi_y)) == Ok;
    }
    // Frame and decoder are released on both success and failure.
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    if (ok) {
        *out = bitmap;
        return 0;
    }
    if (bitmap)
        GdipDisposeImage(bitmap);
    return 1;
}

}  // namespace

int decode_wic_load_first_frame(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    // A thread that already lives in another apartment keeps it (and must
    // not be uninitialised by us); WIC's factory works in either.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return 1;
    int result = 1;
    IWICImagingFactory* factory = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        // result stays 1 when the factory cannot be created.
        result = decode_frame(factory, path, out);
        factory->Release();
    }
    // Only a successful CoInitializeEx is balanced by CoUninitialize; RPC_E_CHANGED_MODE is not.
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}
