/*
 * Builds 32-bit ARGB bitmaps from three kinds of source: tight RGBA pixels, files stb_image reads,
 * and encoded images in memory decoded by GDI+. Each path checks the size stated in the header
 * before any decoder allocates pixels.
 */
#include "decode/decode_bitmaps.h"

#include <climits>
#include <cstring>

#include <objidl.h>

#include "decode/header_guard.h"
#include "decode/stb_image_config.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The in-memory cap: 2000 x 2000 is exactly allowed, 2001 x 2000 is refused.
constexpr uint64_t kMemoryImageMaxPixels = 4000000;

bool memory_image_size_ok(uint32_t width, uint32_t height)
{
    return static_cast<uint64_t>(width) * height <= kMemoryImageMaxPixels;
}

}  // namespace

int decode_rgba_to_bitmap(const uint8_t* rgba, uint32_t width, uint32_t height, GpImage** out)
{
    *out = nullptr;
    if (!rgba || !image_size_ok(width, height))
        return 1;
    return image_from_rgba_depth(rgba, width, height, 8, out);
}

int decode_stb_to_bitmap(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    *out = nullptr;
    // stb_image takes the length as an int.
    if (!bytes || size == 0 || size > INT_MAX)
        return 1;
    const int length = static_cast<int>(size);
    // stb_image sizes its buffers from the header alone (up to 2 GiB, and
    // four times that for HDR data), so the header must pass the common
    // limit before the pixels are decoded.
    int width = 0, height = 0, components = 0;
    // The header alone is read here; nothing is allocated for pixels yet.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &components) || width <= 0 || height <= 0 ||
        !image_size_ok(static_cast<uint32_t>(width), static_cast<uint32_t>(height)))
        return 1;
    // Asks for 4 channels whatever the file holds; components then reports the file's own count.
    stbi_uc* rgba = stbi_load_from_memory(bytes, length, &width, &height, &components, 4);
    if (!rgba)
        return 1;
    int result = 1;
    if (width > 0 && height > 0)
        result = decode_rgba_to_bitmap(rgba, static_cast<uint32_t>(width), static_cast<uint32_t>(height), out);
    stbi_image_free(rgba);
    return result;
}

bool decode_bitmap_from_memory(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    *out = nullptr;
    DecodeMemorySource memory = {bytes, size};
    // The header check runs on the caller's bytes, and the size must fit the ULONG count that
    // Write takes.
    if (!bytes || size == 0 || size > 0xFFFFFFFFull ||
        !decode_header_allows(decode_memory_byte_source(&memory), memory_image_size_ok))
        return false;
    IStream* stream = nullptr;
    // With a null handle the stream allocates and owns its own memory, freed on Release.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return false;
    GpImage* image = nullptr;
    ULONG written = 0;
    LARGE_INTEGER start{};
    bool loaded = SUCCEEDED(stream->Write(bytes, static_cast<ULONG>(size), &written)) && written == size &&
                  SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
                  GdipLoadImageFromStream(stream, &image) == Ok;
    if (!loaded)
        image = nullptr;
    UINT width = 0, height = 0;
    // The limit is checked again on what GDI+ actually decoded, not only on the header.
    bool ok = image && GdipGetImageWidth(image, &width) == Ok && GdipGetImageHeight(image, &height) == Ok &&
              width > 0 && height > 0 && static_cast<uint64_t>(width) * height <= kMemoryImageMaxPixels &&
              image_to_argb32(&image);
    if (ok) {
        *out = image;
    } else if (image) {
        GdipDisposeImage(image);
    }
    stream->Release();
    return ok;
}
