// EXIF orientation of GDI+ images and the checked property-item reader.
//
// GDI+ exposes a JPEG's EXIF orientation as property 0x0112. Applying it
// rotates or flips the pixels and removes the property, so that a later
// save does not rotate the picture a second time.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// Property 0x0112 (EXIF/TIFF orientation).
constexpr PROPID kDecodeOrientationProperty = 0x0112;

// A copy of property `id` of image, or null: null when the property is
// missing, its total size is under 24 bytes or above max_length + 40, its
// type is not `type`, its value length lies outside min_length..max_length,
// or its value does not lie inside the returned block. The caller frees it
// with decode_free_property_item.
Gdiplus::PropertyItem* decode_get_property_item(Gdiplus::GpImage* image, PROPID id, WORD type,
                                                uint32_t min_length, uint32_t max_length);
void decode_free_property_item(Gdiplus::PropertyItem* item);

// True when image carries property 0x0112 in a readable form (SHORT, at
// least 2 bytes, total size 24..65536); *orientation then holds its value,
// 1 when the value lies outside 1..8.
bool decode_query_exif_orientation(Gdiplus::GpImage* image, int* orientation);

// The value of property 0x0112; 1 when absent or invalid.
int decode_read_exif_orientation(Gdiplus::GpImage* image);

// Rotates or flips image in place so that an image stored with this
// orientation shows upright (decode_orientation_steps), swaps
// the resolution for 5..8 when both values are above 0 and below 100000,
// and removes property 0x0112. Orientation 1 only removes the property.
// False, nothing done, for an orientation outside 1..8 or a failed rotation.
bool decode_orient_image(Gdiplus::GpImage* image, int orientation);

// decode_orient_image(image, decode_read_exif_orientation(image)).
void decode_apply_exif_orientation(Gdiplus::GpImage* image);
