/*
 * Reads GDI+ property items with bounds checks and turns the EXIF orientation property into
 * in-place rotations and flips. decode_get_property_item is the checked reader;
 * decode_query_exif_orientation uses it for property 0x0112 and maps invalid values to 1.
 * decode_apply_exif_orientation passes that value to decode_orient_image, which turns the pixels,
 * restores the resolution and removes the property so a later save or load does not apply it
 * again.
 */
#include "decode/decode_orient.h"

#include <cstring>

#include "decode/exif_orientation.h"
#include "image/image_alloc.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// A PropertyItem record on 64-bit Windows: id, length, type, padding, value pointer.
constexpr uint32_t kPropertyRecordBytes = 24;
// Extra total size allowed above max_length when checking the size GDI+ reports for a property
// item.
constexpr uint32_t kPropertySlack = 40;
// Largest total size accepted for the orientation item; passing it minus kPropertySlack as
// max_length makes the upper bound on the total exactly this value.
constexpr uint32_t kOrientationMaxTotal = 65536;

}  // namespace

PropertyItem* decode_get_property_item(GpImage* image, PROPID id, WORD type, uint32_t min_length,
                                       uint32_t max_length)
{
    if (!image)
        return nullptr;
    UINT total = 0;
    // The size is checked before allocating, so a property reported as huge never causes an
    // allocation: with max_length 100 any total above 140 is refused.
    if (GdipGetPropertyItemSize(image, id, &total) != Ok || total < kPropertyRecordBytes ||
        static_cast<uint64_t>(total) > static_cast<uint64_t>(max_length) + kPropertySlack)
        return nullptr;
    auto* item = static_cast<PropertyItem*>(image_alloc_array(total, 1));
    if (!item)
        return nullptr;
    // The caller's type and length range are checked on the copy GDI+ filled.
    bool ok = GdipGetPropertyItem(image, id, total, item) == Ok && item->type == type &&
              item->length >= min_length && item->length <= max_length;
    if (ok) {
        // The value must lie inside the block GDI+ filled.
        const auto* block = reinterpret_cast<const uint8_t*>(item);
        const auto* value = static_cast<const uint8_t*>(item->value);
        ok = item->length == 0 || (value && value >= block + kPropertyRecordBytes && value <= block + total &&
                                   static_cast<uint64_t>(block + total - value) >= item->length);
    }
    if (!ok) {
        image_free(item);
        item = nullptr;
    }
    return item;
}

void decode_free_property_item(PropertyItem* item) { image_free(item); }

bool decode_query_exif_orientation(GpImage* image, int* orientation)
{
    // A total size of at most 65536 bytes, as GDI+ reports it.
    PropertyItem* item = decode_get_property_item(image, kDecodeOrientationProperty, PropertyTagTypeShort, 2,
                                                  kOrientationMaxTotal - kPropertySlack);
    if (!item)
        return false;
    uint16_t value = 0;
    // min_length 2 guarantees the two bytes copied exist; memcpy avoids an unaligned read through
    // value.
    std::memcpy(&value, item->value, sizeof value);
    *orientation = value >= 1 && value <= 8 ? value : 1;
    decode_free_property_item(item);
    return true;
}

int decode_read_exif_orientation(GpImage* image)
{
    int orientation = 1;
    return decode_query_exif_orientation(image, &orientation) ? orientation : 1;
}

bool decode_orient_image(GpImage* image, int orientation)
{
    if (!image || orientation < 1 || orientation > 8)
        return false;
    if (orientation != 1) {
        // Read first and set again afterwards, swapped when the axes swap:
        // Wine's GDI+ drops the resolution of a rotated or flipped bitmap.
        REAL dpi_x = 0, dpi_y = 0;
        const bool keep = GdipGetImageHorizontalResolution(image, &dpi_x) == Ok &&
                          GdipGetImageVerticalResolution(image, &dpi_y) == Ok && dpi_x > 0 && dpi_y > 0 &&
                          dpi_x < 100000 && dpi_y < 100000;
        // decode_orientation_steps fills at most two RotateFlipType values, applied in order; a
        // failed step returns false before the resolution is set or the property removed.
        int steps[2] = {0, 0};
        const int count = decode_orientation_steps(orientation, steps);
        for (int i = 0; i < count; ++i) {
            if (GdipImageRotateFlip(image, static_cast<RotateFlipType>(steps[i])) != Ok)
                return false;
        }
        // Orientations that swap the axes also swap the resolutions, so 300 by 72 dpi becomes 72
        // by 300 after a quarter turn.
        if (keep && decode_orientation_swaps_axes(orientation))
            GdipBitmapSetResolution(static_cast<GpBitmap*>(image), dpi_y, dpi_x);
        else if (keep)
            GdipBitmapSetResolution(static_cast<GpBitmap*>(image), dpi_x, dpi_y);
    }
    // Absent is fine: WIC-built bitmaps never had the property.
    GdipRemovePropertyItem(image, kDecodeOrientationProperty);
    return true;
}

void decode_apply_exif_orientation(GpImage* image)
{
    decode_orient_image(image, decode_read_exif_orientation(image));
}
