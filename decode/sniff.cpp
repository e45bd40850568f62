/*
 * Matches the first bytes of a file against fixed signatures in a set order, then maps that match,
 * or else the path's last extension, to a load mode. Each test reads only as far as the byte count
 * already checked, and the count gates rise one at a time. A short buffer therefore ends the
 * search early, before any test that would read past it.
 */
#include "decode/sniff.h"

#include <cstring>

#include "decode/png_chunks.h"
#include "decode/supported_extensions.h"

namespace {

const uint8_t kPngIhdr[8] = {0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};

// Reads strlen(text) bytes from offset, so the caller must already have confirmed that n covers
// them. For example, offset 12 with "VP8X" needs 16 bytes, which the n < 16 gate provides.
bool starts_with(const uint8_t* bytes, size_t offset, const char* text)
{
    return std::memcmp(bytes + offset, text, std::strlen(text)) == 0;
}

}  // namespace

const wchar_t* decode_sniff_extension(const uint8_t* bytes, size_t n)
{
    // A null buffer yields null even when n is not zero.
    if (!bytes)
        return nullptr;
    if (n >= 24 && decode_png_has_signature(bytes, n) && std::memcmp(bytes + 8, kPngIhdr, 8) == 0)
        return L".png";
    if (n < 3)
        return nullptr;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return L".jpg";
    if (n < 10)
        return nullptr;
    if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a"))
        return L".gif";
    if (n < 16)
        return nullptr;
    // The reserved fields of a real BMP file header are zero; text files that
    // happen to start with "BM" rarely have four zero bytes there.
    if (n >= 26 && bytes[0] == 'B' && bytes[1] == 'M' && bytes[6] == 0 && bytes[7] == 0 && bytes[8] == 0 &&
        bytes[9] == 0)
        return L".bmp";
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP") &&
        (starts_with(bytes, 12, "VP8 ") || starts_with(bytes, 12, "VP8L") || starts_with(bytes, 12, "VP8X")))
        return L".webp";
    // ICO: a 16-bit reserved 0 and a type of 1 stored little-endian, then a 16-bit image count in
    // bytes 4 and 5 that must not be zero.
    if (n >= 22 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0 && (bytes[4] != 0 || bytes[5] != 0))
        return L".ico";
    return nullptr;
}

int decode_load_mode(const wchar_t* recognised, const wchar_t* path)
{
    // A sniffed type wins over the name, so a PNG named ".ico" still loads as DECODE_MODE_IMAGE.
    const wchar_t* ext = recognised ? recognised : decode_last_extension(path);
    if (!ext)
        return DECODE_MODE_IMAGE;
    if (decode_ext_equivalent(ext, L".pdf"))
        return DECODE_MODE_PDF;
    if (decode_ext_equivalent(ext, L".ico"))
        return DECODE_MODE_ICO;
    if (decode_ext_equivalent(ext, L".tif") || decode_ext_equivalent(ext, L".tiff"))
        return DECODE_MODE_TIFF;
    if (decode_ext_equivalent(ext, L".exe") || decode_ext_equivalent(ext, L".dll"))
        return DECODE_MODE_PROGRAM_ICONS;
    return DECODE_MODE_IMAGE;
}
