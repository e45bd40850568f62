// decode_load_for_output and decode_load_upright_for_output: the quiet
// loaders of printing, the PDF/TIFF export and batch conversion.
#include "decode/decode_load.h"

#include "decode/decode_avif.h"
#include "decode/decode_chain.h"
#include "decode/decode_by_extension.h"
#include "decode/decode_file.h"
#include "decode/decode_icons.h"
#include "decode/decode_orient.h"
#include "decode/decode_png.h"
#include "decode/decode_webp.h"
#include "decode/pdf_pages.h"
#include "decode/supported_extensions.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;

namespace {

// A null cancel pointer means the job cannot be cancelled.
bool cancelled(const std::atomic<int32_t>* cancel) { return cancel && cancel->load() != 0; }

// Picks one decoder by extension for pdf, ico, png, webp and avif, each giving only the first
// page, entry or frame; any other file tries decoding by extension and then GDI+.
bool decode_first_image(const wchar_t* path, const std::atomic<int32_t>* cancel, GpImage** image)
{
    if (decode_ext_equals(path, L".pdf"))
        return pdf_load_first_page(path, cancel, image);
    if (decode_ext_equals(path, L".ico")) {
        uint32_t entries = 0;
        return decode_load_ico(path, 0, image, &entries);
    }
    if (decode_ext_equals(path, L".png")) {
        // The PNG loader also hands back the file bytes; output needs only the bitmap, so they are
        // released at once.
        SourceBytes* bytes = nullptr;
        const bool ok = decode_load_png(path, image, &bytes) == DECODE_PNG_OK;
        image_bytes_release(bytes);
        return ok;
    }
    if (decode_ext_equals(path, L".webp"))
        return decode_load_webp(path, image) == 0;
    if (decode_ext_equals(path, L".avif"))
        return decode_load_avif(path, image) == 0;
    if (decode_load_by_extension(path, image) == 0)
        return true;
    return decode_gdiplus_load_file(path, image);
}

}  // namespace

bool decode_load_for_output(const wchar_t* path, const std::atomic<int32_t>* cancel, GpImage** out)
{
    *out = nullptr;
    if (cancelled(cancel) || !path || !*path)
        return false;
    GpImage* image = nullptr;
    // image_to_argb32 may replace image, so it takes its address; cancel is tested again after the
    // decode so a job cancelled meanwhile drops its result.
    bool ok = decode_first_image(path, cancel, &image) && image && image_to_argb32(&image) && !cancelled(cancel);
    if (ok)
        *out = image;
    else
        image_dispose(image);
    return ok;
}

bool decode_load_upright_for_output(const wchar_t* path, const std::atomic<int32_t>* cancel, GpImage** out)
{
    *out = nullptr;
    GpImage* image = nullptr;
    // Output pages must pass the common size limit anyway: a file whose
    // header announces more, or a JPEG whose frame cannot be read, is refused
    // before any decoder sees it.
    if (!path || !decode_file_header_allows(path, image_size_ok) || !decode_load_for_output(path, cancel, &image))
        return false;
    // Orientation comes from the file, not from the bitmap's property, page 0 for a TIFF; 0 (none)
    // and 1 leave the image as decoded.
    const int orientation = decode_file_exif_orientation(path, 0);
    if (orientation > 1 && !decode_orient_image(image, orientation)) {
        image_dispose(image);
        return false;
    }
    *out = image;
    return true;
}
