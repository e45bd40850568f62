// Reading a whole file into one heap block for the system's own readers.
#pragma once

#include <cstdint>

// 512 MiB: the largest file decode_load_by_extension reads whole for XCF, QOI, SVG, PSD and stb_image.
constexpr uint64_t kDecodeOwnReaderMaxFileBytes = 512ull << 20;

// Opens path for reading with the given share mode (FILE_SHARE_* flags) and
// reads it whole into a block of image_alloc_array. False, *bytes null,
// when the file cannot be opened or read, or its size is outside
// min_bytes..max_bytes. On success the caller frees *bytes with image_free.
bool decode_read_whole_file(const wchar_t* path, uint32_t share, uint64_t min_bytes, uint64_t max_bytes,
                      uint8_t** bytes, uint64_t* size);
