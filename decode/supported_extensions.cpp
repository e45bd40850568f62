/*
 * Holds the fixed table of extensions the viewer opens, and answers membership and group questions
 * by finding an extension's index in that table. The HEIC and WIC groups are index ranges, so the
 * table's order is part of the contract.
 */
#include "decode/supported_extensions.h"

#include <cwchar>

// Indices 12 and 13 are ".heic" and ".heif", and index 44 is ".x3f". Inserting or reordering
// entries before these positions moves the group bounds that kHeicFirst, kHeicLast and kWicLast
// encode.
const wchar_t* const g_decode_supported_extensions[DECODE_SUPPORTED_EXTENSION_COUNT] = {
    L".bmp", L".dib", L".jpg", L".jpeg", L".jpe", L".png", L".gif", L".tif", L".tiff", L".ico", L".webp",
    L".avif", L".heic", L".heif", L".jxr", L".wdp", L".hdp", L".dds",
    // camera RAW
    L".dng", L".cr2", L".cr3", L".crw", L".arq", L".dcs", L".mef", L".ari", L".nef", L".nrw", L".arw", L".srf",
    L".sr2", L".orf", L".rw2", L".raf", L".pef", L".srw", L".rwl", L".3fr", L".iiq", L".kdc", L".dcr", L".mos",
    L".mrw", L".erf", L".x3f",
    L".xcf", L".qoi", L".svg", L".tga", L".psd", L".hdr", L".pic", L".ppm", L".pgm", L".pnm", L".pdf",
};

namespace {

// The HEIC group is ".heic" and ".heif"; the WIC group runs from ".heic" to
// the last camera RAW extension.
constexpr int kHeicFirst = 12, kHeicLast = 13, kWicLast = 44;

int table_index(const wchar_t* path)
{
    // A null path or one without a dot gives -1, which lies outside every group range.
    const wchar_t* ext = decode_last_extension(path);
    if (!ext)
        return -1;
    for (int i = 0; i < DECODE_SUPPORTED_EXTENSION_COUNT; ++i) {
        if (decode_ext_equivalent(ext, g_decode_supported_extensions[i]))
            return i;
    }
    return -1;
}

}  // namespace

bool decode_ext_equivalent(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        // Only ASCII A-Z fold: adding 32 maps 'A' (65) to 'a' (97), and all other characters
        // compare as they are.
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y)
            return false;
        // Since x equals y here, both texts ended at the same position.
        if (!x)
            return true;
    }
}

// wcsrchr finds the last dot anywhere in the path. A dotted folder name with an extensionless file
// still yields text, e.g. "C:\a.b\file" gives ".b\file".
const wchar_t* decode_last_extension(const wchar_t* path) { return path ? std::wcsrchr(path, L'.') : nullptr; }

bool decode_ext_equals(const wchar_t* path, const wchar_t* extension)
{
    return decode_ext_equivalent(decode_last_extension(path), extension);
}

bool viewer_is_supported_ext(const wchar_t* path) { return table_index(path) >= 0; }

bool decode_is_heic_ext(const wchar_t* path)
{
    const int i = table_index(path);
    return i >= kHeicFirst && i <= kHeicLast;
}

bool decode_is_wic_ext(const wchar_t* path)
{
    const int i = table_index(path);
    return i >= kHeicFirst && i <= kWicLast;
}
