// Friendly device names from a storage device descriptor, the answer of
// IOCTL_STORAGE_QUERY_PROPERTY for the standard device property. The bytes
// come from a driver (and, for USB devices, from the device itself), so every
// offset and length is checked against what was returned.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    FILE_DRIVE_NAME_CAPACITY = 128,  // 127 units and the terminator
    // Offsets inside the descriptor (the layout of STORAGE_DEVICE_DESCRIPTOR).
    STORAGE_DESC_SIZE_OFFSET = 4,
    STORAGE_DESC_VENDOR_OFFSET = 12,
    STORAGE_DESC_PRODUCT_OFFSET = 16,
    // Offsets and sizes up to here lie inside the fixed header.
    STORAGE_DESC_HEADER_LAST = 35,
};

// Appends the NUL-terminated ASCII text at descriptor[offset] to out
// (FILE_DRIVE_NAME_CAPACITY units, kept terminated) at position. Ignored: an
// offset of 35 or less or not below length, a text without NUL inside length,
// a text that is empty after dropping leading and trailing spaces. A space
// separates it from earlier text (position > 0) when there is room for it and
// one character. Bytes outside 32..126 become '?'; at most 127 units in all.
// Returns the new position.
size_t file_storage_desc_string(const uint8_t* descriptor, size_t length, uint32_t offset, wchar_t* out,
                                size_t position);

// "Vendor Product" of a descriptor of returned bytes into out
// (FILE_DRIVE_NAME_CAPACITY units). 0 when returned or the descriptor's own
// size is 35 bytes or less, or when no text was found; out is empty then.
int file_storage_desc_name(const uint8_t* descriptor, size_t returned, wchar_t* out);
