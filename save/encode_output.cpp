/*
 * Shared GDI+ and stream steps for the AVIF and WebP front ends: reading the image size, writing
 * the encoded bytes whole, and making a preview HBITMAP.
 */
#include "save/encode_output.h"

#include "save/encode_options.h"

using namespace Gdiplus;

bool encode_image_size(GpImage* image, uint32_t* width, uint32_t* height)
{
    UINT w = 0, h = 0;
    if (!image || DllExports::GdipGetImageWidth(image, &w) != Ok || DllExports::GdipGetImageHeight(image, &h) != Ok)
        return false;
    *width = w;
    *height = h;
    return true;
}

bool encode_write_stream(IStream* stream, const uint8_t* bytes, uint64_t size)
{
    if (!stream || !encode_output_size_ok(size))
        return false;
    ULONG written = 0;
    // The ULONG cast is exact because encode_output_size_ok caps size at 1 GiB, and written must
    // equal size.
    const HRESULT hr = stream->Write(bytes, static_cast<ULONG>(size), &written);
    return SUCCEEDED(hr) && written == size;
}

bool encode_preview_hbitmap(GpImage* image, HBITMAP* out)
{
    *out = nullptr;
    HBITMAP bitmap = nullptr;
    if (DllExports::GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(image), &bitmap, 0xFFFFFFFF) != Ok ||
        !bitmap)
        return false;
    *out = bitmap;
    return true;
}
