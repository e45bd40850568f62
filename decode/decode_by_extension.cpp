/*
 * Picks a decoder from the file's last extension. Extensions of the WIC group go to the HEIC
 * codec, the RAW codec and then WIC. The remaining known extensions are looked up in kOwnReaders,
 * the whole file is read once into memory, and the bytes are dispatched to the matching reader.
 * Any other extension fails without opening the file.
 */
#include "decode/decode_by_extension.h"

#include <cstdint>
#include <cstring>

#include "decode/codec_dlls.h"
#include "decode/decode_bitmaps.h"
#include "decode/decode_whole_file.h"
#include "decode/decode_wic_frame.h"
#include "decode/decode_xcf.h"
#include "decode/nanosvg_config.h"
#include "decode/psd_indexed.h"
#include "decode/qoi_config.h"
#include "decode/qoi_header.h"
#include "decode/supported_extensions.h"
#include "decode/svg_size.h"
#include "image/image_alloc.h"

using namespace Gdiplus;

namespace {

enum OwnReader { READER_NONE, READER_XCF, READER_QOI, READER_SVG, READER_PSD, READER_STB };

struct OwnReaderExtension {
    const wchar_t* extension;
    OwnReader reader;
};

// Searched in order, first match wins; an extension not listed maps to READER_NONE.
constexpr OwnReaderExtension kOwnReaders[] = {
    {L".xcf", READER_XCF}, {L".qoi", READER_QOI}, {L".svg", READER_SVG}, {L".tga", READER_STB},
    {L".psd", READER_PSD}, {L".hdr", READER_STB}, {L".pic", READER_STB}, {L".ppm", READER_STB},
    {L".pgm", READER_STB}, {L".pnm", READER_STB},
};

constexpr float kSvgDpi = 96.0f;

OwnReader own_reader_for(const wchar_t* path)
{
    for (const OwnReaderExtension& row : kOwnReaders)
        if (decode_ext_equals(path, row.extension))
            return row.reader;
    return READER_NONE;
}

int load_wic_group(const wchar_t* path, GpImage** out)
{
    // A ready codec's answer is final; any state other than absent (present but not usable) fails
    // the file rather than letting WIC try.
    if (decode_is_heic_ext(path)) {
        uint32_t state = decode_heic_dll_state();
        if (state == DECODE_CODEC_READY)
            return decode_heic_decode_file(path, out);
        if (state != DECODE_CODEC_ABSENT)
            return 1;
    }
    if (decode_load_raw(path, false, out) == 0)
        return 0;
    return decode_wic_load_first_frame(path, out);
}

int decode_qoi(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    // The header decides the decoder's allocation, so it must pass the
    // common limit before the decoder sees it.
    QoiHeader header;
    // qoi_decode takes the length as an int, so larger buffers are refused.
    if (!qoi_header_check(bytes, size, &header) || size > INT32_MAX)
        return 1;
    qoi_desc desc{};
    // Four channels are asked for, so the result is tight RGBA whatever the file stores.
    uint8_t* rgba = static_cast<uint8_t*>(qoi_decode(bytes, static_cast<int>(size), &desc, 4));
    if (!rgba)
        return 1;
    int result = decode_rgba_to_bitmap(rgba, desc.width, desc.height, out);
    image_free(rgba);
    return result;
}

int decode_svg(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    // NanoSVG parses a zero-terminated text and writes into it.
    char* text = static_cast<char*>(image_alloc_array(size + 1, 1));
    if (!text)
        return 1;
    std::memcpy(text, bytes, size);
    text[size] = '\0';
    int result = 1;
    // Lengths are read as pixels at 96 dpi, so one inch becomes 96 pixels.
    NSVGimage* picture = nsvgParse(text, "px", kSvgDpi);
    uint32_t width = 0, height = 0;
    // svg_raster_size derives the bitmap size from the document size and can refuse it.
    if (picture && svg_raster_size(picture->width, picture->height, &width, &height)) {
        // Zeroed, so areas no shape covers stay fully transparent.
        uint8_t* rgba = static_cast<uint8_t*>(image_alloc_array_zeroed(static_cast<uint64_t>(width) * height, 4));
        NSVGrasterizer* rasterizer = rgba ? nsvgCreateRasterizer() : nullptr;
        if (rasterizer) {
            // Scale 1 with no offset, and a stride of width x 4 for tight RGBA rows.
            nsvgRasterize(rasterizer, picture, 0.0f, 0.0f, 1.0f, rgba, static_cast<int>(width),
                          static_cast<int>(height), static_cast<int>(width * 4));
            nsvgDeleteRasterizer(rasterizer);
            result = decode_rgba_to_bitmap(rgba, width, height, out);
        }
        image_free(rgba);
    }
    if (picture)
        nsvgDelete(picture);
    image_free(text);
    return result;
}

int decode_psd(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    uint8_t* rgba = nullptr;
    uint32_t width = 0, height = 0;
    // The indexed reader goes first; its pixels are freed whether or not the bitmap is made.
    if (psd_indexed_decode(bytes, size, &rgba, &width, &height) == PSD_INDEXED_OK) {
        int result = decode_rgba_to_bitmap(rgba, width, height, out);
        image_free(rgba);
        if (result == 0)
            return 0;
    }
    // Not indexed (RGB, grey, CMYK, 16-bit...) or not readable by our
    // reader: stb_image gets the same bytes.
    return decode_stb_to_bitmap(bytes, size, out);
}

}  // namespace

int decode_load_by_extension(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    if (!path || !*path)
        return 1;
    if (decode_is_wic_ext(path))
        return load_wic_group(path, out);
    const OwnReader reader = own_reader_for(path);
    if (reader == READER_NONE)
        return 1;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // At least one byte is required, so every reader below gets a non-empty buffer.
    if (!decode_read_whole_file(path, FILE_SHARE_READ, 1, kDecodeOwnReaderMaxFileBytes, &bytes, &size))
        return 1;
    int result = 1;
    switch (reader) {
    case READER_XCF: result = decode_xcf_to_bitmap(bytes, size, out); break;
    case READER_QOI: result = decode_qoi(bytes, size, out); break;
    case READER_SVG: result = decode_svg(bytes, size, out); break;
    case READER_PSD: result = decode_psd(bytes, size, out); break;
    case READER_STB: result = decode_stb_to_bitmap(bytes, size, out); break;
    // Never reached, since READER_NONE returns above; it keeps the switch complete.
    case READER_NONE: break;
    }
    image_free(bytes);
    return result;
}
