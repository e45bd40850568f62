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
#include "decode/sniff.h"
#include "decode/supported_extensions.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;

namespace {

bool cancelled(const std::atomic<int32_t>* cancel) { return cancel && cancel->load() != 0; }

bool decode_first_image(const wchar_t* path, const std::atomic<int32_t>* cancel, GpImage** image)
{
    if (decode_ext_equals(path, L".pdf"))
        return pdf_load_first_page(path, cancel, image);
    if (decode_ext_equals(path, L".ico")) {
        uint32_t entries = 0;
        return decode_load_ico(path, 0, image, &entries);
    }
    if (decode_ext_equals(path, L".png")) {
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

// Output pages must pass the common size limit anyway. A file whose header
// announces more is refused before any decoder sees it: Wine's GDI+ JPEG
// decoder crashes on a small file that announces 65000 x 65000, and on
// Windows the attempt would only allocate gigabytes to fail later.
bool announces_oversize(const wchar_t* path)
{
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    uint8_t head[DECODE_SNIFF_BYTES];
    uint32_t got = 0, width = 0, height = 0;
    bool oversize = file != INVALID_HANDLE_VALUE && decode_file_read_head(file, head, sizeof head, &got) &&
                    decode_sniff_announced_size(head, got, &width, &height) && !image_size_ok(width, height);
    decode_file_close(file);
    if (!oversize && decode_file_jpeg_frame_size(path, &width, &height))
        oversize = !image_size_ok(width, height);
    return oversize;
}

}  // namespace

bool decode_load_for_output(const wchar_t* path, const std::atomic<int32_t>* cancel, GpImage** out)
{
    *out = nullptr;
    if (cancelled(cancel) || !path || !*path)
        return false;
    GpImage* image = nullptr;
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
    if (!path || announces_oversize(path) || !decode_load_for_output(path, cancel, &image))
        return false;
    const int orientation = decode_file_exif_orientation(path, 0);
    if (orientation > 1 && !decode_orient_image(image, orientation)) {
        image_dispose(image);
        return false;
    }
    *out = image;
    return true;
}
