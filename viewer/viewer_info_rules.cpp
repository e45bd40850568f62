/*
 * Supplies the pure rules behind the information dialog: the format name for a path's extension,
 * the size limits for colour counting, and the count itself. The format name comes from a
 * case-insensitive lookup in an extension table, falling back to the raw extension copied into the
 * caller's buffer. The count marks one bit per 24-bit RGB value in a caller-supplied bitset,
 * checks the cancel flag once per row, and writes the result only when it ran to the end.
 */
#include "viewer/viewer_info_rules.h"

#include "core/file_path.h"

namespace {

struct FormatRow {
    // The lookup lowers only the path's characters, so entries must already be lower case to ever
    // match.
    const wchar_t* extension;  // lower case, without the dot
    const wchar_t* name;
};

const FormatRow kFormats[] = {
    {L"jpg", L"JPEG"},
    {L"jpeg", L"JPEG"},
    {L"jpe", L"JPEG"},
    {L"png", L"PNG"},
    {L"webp", L"WebP"},
    {L"xcf", L"GIMP XCF (Vorschau)"},
    {L"avif", L"AVIF"},
    {L"qoi", L"QOI"},
    {L"svg", L"SVG"},
    {L"tga", L"TGA"},
    {L"psd", L"PSD (Composite)"},
    {L"hdr", L"Radiance HDR"},
    {L"pic", L"Softimage PIC"},
    {L"ppm", L"PNM"},
    {L"pgm", L"PNM"},
    {L"pnm", L"PNM"},
    {L"bmp", L"BMP/DIB"},
    {L"dib", L"BMP/DIB"},
    {L"gif", L"GIF"},
    {L"tif", L"TIFF"},
    {L"tiff", L"TIFF"},
    {L"pdf", L"PDF (Seitenbild)"},
    {L"ico", L"ICO"},
};

// Only ASCII A to Z are folded; other letters pass unchanged.
wchar_t lower_ascii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

bool equals_lower(const wchar_t* text, const wchar_t* lower)
{
    for (; *text && *lower; ++text, ++lower)
        if (lower_ascii(*text) != *lower)
            return false;
    // Both strings must end together, so "jpgx" does not match "jpg".
    return *text == 0 && *lower == 0;
}

}  // namespace

const wchar_t* viewer_info_format_name(const wchar_t* path, wchar_t ext[VIEWER_INFO_EXT_CAPACITY])
{
    ext[0] = 0;
    const wchar_t* name = path ? file_name_part(path) : nullptr;
    const wchar_t* dot = nullptr;
    // The last dot in the name part counts: "a.tar.gz" gives "gz"; no dot or a trailing dot gives
    // the unknown name.
    for (const wchar_t* p = name; p && *p; ++p)
        if (*p == L'.')
            dot = p;
    if (!dot || !dot[1])
        return L"Unbekannt";
    for (const FormatRow& row : kFormats)
        if (equals_lower(dot + 1, row.extension))
            return row.name;
    size_t n = 0;
    // An unknown extension is copied up to VIEWER_INFO_EXT_CAPACITY - 1 characters and always
    // terminated.
    while (dot[1 + n] && n + 1 < VIEWER_INFO_EXT_CAPACITY) {
        ext[n] = dot[1 + n];
        ++n;
    }
    ext[n] = 0;
    return ext;
}

int viewer_info_count_allowed(int64_t width, int64_t height)
{
    // Sides are checked before the product, and the product is taken in 64 bits.
    return width >= 1 && height >= 1 && width <= VIEWER_INFO_COUNT_MAX_SIDE && height <= VIEWER_INFO_COUNT_MAX_SIDE &&
           width * height <= VIEWER_INFO_COUNT_MAX_PIXELS;
}

int viewer_info_count_colours(const uint8_t* pixels, int64_t stride, int32_t width, int32_t height,
                              uint8_t* bitset, const int32_t* cancel, uint32_t* count)
{
    // A stride shorter than a row of width × 4 bytes, including any negative stride, is refused.
    if (!pixels || !bitset || !count || !viewer_info_count_allowed(width, height) ||
        stride < static_cast<int64_t>(width) * 4)
        return 0;
    uint32_t found = 0;
    for (int32_t y = 0; y < height; ++y) {
        if (cancel && __atomic_load_n(cancel, __ATOMIC_SEQ_CST) != 0)
            return 0;
        const uint8_t* row = pixels + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* px = row + static_cast<size_t>(x) * 4;  // B, G, R, A
            // Alpha is ignored: B = 1, G = 2, R = 3 give index 0x030201, which sets bit 1 of byte
            // 0x6040, so the bitset must hold 2^24 bits.
            const uint32_t index = static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
            const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
            uint8_t& cell = bitset[index / 8];
            // Only the first pixel of each colour raises the count; repeats find the bit already
            // set.
            if (!(cell & bit)) {
                cell = static_cast<uint8_t>(cell | bit);
                ++found;
            }
        }
    }
    *count = found;
    return 1;
}
