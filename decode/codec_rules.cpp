/*
 * Applies the library-free rules of the codec DLL loader: choosing the HEIC file name, accepting a
 * file by attributes and size, writing and comparing SHA-256 digests as hex, bounding the records
 * a codec hands back, and recognising camera RAW extensions in the shared supported-extension
 * table.
 */
#include "decode/codec_rules.h"

#include <cstring>

#include "decode/supported_extensions.h"
#include "image/image_limits.h"

namespace {

// Win32 file attribute bits (FILE_ATTRIBUTE_DIRECTORY, _REPARSE_POINT).
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeReparsePoint = 0x400;

// Indices of ".dng" and ".x3f" in the supported-extension table.
constexpr int kRawFirst = 18, kRawLast = 44;

}  // namespace

int codec_heic_pick_name(bool plain_exists, bool packed_exists, int* name_index)
{
    // The answers equal DECODE_CODEC_BOTH_NAMES (3) and DECODE_CODEC_ABSENT (0); -1 means one name
    // was chosen, and *name_index is written only in that case.
    if (plain_exists && packed_exists)
        return 3;
    if (!plain_exists && !packed_exists)
        return 0;
    *name_index = plain_exists ? 0 : 1;
    return -1;
}

bool codec_file_acceptable(uint32_t attributes, uint64_t size, uint64_t max_bytes)
{
    return (attributes & (kAttributeDirectory | kAttributeReparsePoint)) == 0 && size >= 1 && size <= max_bytes;
}

void codec_digest_hex(const uint8_t digest[32], char hex[65])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        // High nibble first, so byte 0xA5 becomes "a5".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    hex[64] = 0;
}

bool codec_digest_expected(const char* hex, const char* const* expected, int count)
{
    if (!hex || std::strlen(hex) != 64)
        return false;
    for (int i = 0; i < count; ++i)
        if (expected[i] && std::strlen(expected[i]) == 64 && std::memcmp(hex, expected[i], 64) == 0)
            return true;
    return false;
}

bool codec_pixels_record_ok(const uint8_t* data, uint32_t width, uint32_t height, uint64_t byte_size)
{
    // The product is computed in 64 bits so width x height x 4 cannot wrap before it is compared
    // with byte_size.
    return data && image_size_ok(width, height) && uint64_t{width} * height * 4 == byte_size;
}

bool codec_preview_record_ok(const uint8_t* data, uint64_t byte_size)
{
    return data && byte_size >= 1 && byte_size <= kCodecPreviewMaxBytes;
}

bool codec_encoded_record_ok(const void* data, uint64_t size)
{
    return data && size >= 1 && size <= kCodecEncodedMaxBytes;
}

bool codec_is_raw_ext(const wchar_t* path)
{
    const wchar_t* ext = decode_last_extension(path);
    if (!ext)
        return false;
    // Only the indices from kRawFirst to kRawLast are compared, and the comparison goes through
    // decode_ext_equivalent rather than exact text.
    for (int i = kRawFirst; i <= kRawLast; ++i)
        if (decode_ext_equivalent(ext, g_decode_supported_extensions[i]))
            return true;
    return false;
}
