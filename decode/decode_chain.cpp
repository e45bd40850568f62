#include "decode/decode_chain.h"

#include "decode/decode_file.h"
#include "decode/decode_by_extension.h"
#include "decode/decode_orient.h"
#include "decode/decode_png.h"
#include "decode/decode_wic.h"
#include "decode/supported_extensions.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

bool is_jpeg_name(const wchar_t* path)
{
    return decode_ext_equals(path, L".jpg") || decode_ext_equals(path, L".jpeg") || decode_ext_equals(path, L".jpe");
}

// GDI+ reads the EXIF orientation of JPEG and TIFF files on Windows, but
// Wine's decoders expose no EXIF properties at all: read it from the file
// then, so that the picture shows upright on both.
int gdiplus_file_orientation(GpImage* image, const wchar_t* path)
{
    int orientation = 0;
    GUID format = {};
    if (!decode_query_exif_orientation(image, &orientation) && GdipGetImageRawFormat(image, &format) == Ok &&
        (IsEqualGUID(format, ImageFormatJPEG) || IsEqualGUID(format, ImageFormatTIFF)))
        return decode_file_exif_orientation(path, 0);
    return 0;
}

}  // namespace

void decode_loaded_free(DecodeLoaded* loaded)
{
    image_dispose(loaded->image);
    image_bytes_release(loaded->source_bytes);
    decode_avif_free(loaded->avif);
    decode_webp_free(loaded->webp);
    *loaded = DecodeLoaded{};
}

bool decode_gdiplus_load_file(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    GpImage* image = nullptr;
    // Only a file whose header our own reader checked: GDI+ allocates for
    // what the header announces before it can refuse anything.
    if (!decode_file_header_allows(path, image_viewer_size_ok) || GdipLoadImageFromFileICM(path, &image) != Ok ||
        !image)
        return false;
    ImageType type = ImageTypeUnknown;
    bool ok = GdipGetImageType(image, &type) == Ok;
    if (ok && type != ImageTypeBitmap)
        ok = image_to_argb32(&image);
    if (ok)
        *out = image;
    else
        image_dispose(image);
    return ok;
}

bool decode_run_chain(const wchar_t* path, DecodeLoaded* out)
{
    *out = DecodeLoaded{};
    if (is_jpeg_name(path)) {
        const int large = decode_wic_load_large_jpeg(path, &out->image, &out->orientation);
        if (large != 2)
            return large == 0;
    }
    switch (decode_load_png(path, &out->image, &out->source_bytes)) {
    case DECODE_PNG_OK:
        return true;
    case DECODE_PNG_FAILED:
        return false;
    default:
        break;
    }
    if (decode_load_avif_anim(path, &out->image, &out->avif, &out->first_delay_ms) == 0)
        return true;
    if (decode_load_webp_anim(path, &out->image, &out->webp, &out->first_delay_ms) == 0)
        return true;
    if (decode_load_by_extension(path, &out->image) == 0)
        return true;
    if (!decode_gdiplus_load_file(path, &out->image))
        return false;
    out->orientation = gdiplus_file_orientation(out->image, path);
    return true;
}
