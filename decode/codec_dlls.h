// The optional HEIC and camera RAW codec DLLs as the decoders see them.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

enum : uint32_t {
    DECODE_CODEC_ABSENT = 0,
    DECODE_CODEC_READY = 1,
    DECODE_CODEC_REJECTED = 2,
    DECODE_CODEC_BOTH_NAMES = 3,  // both file names of the HEIC codec are present
};

// State of the HEIC codec (one of the values above).
uint32_t decode_heic_dll_state();

// Decodes a HEIC/HEIF file through the ready HEIC codec into a new 32-bit
// ARGB bitmap. 0 success, 1 failure (final: nothing else is tried).
int decode_heic_decode_file(const wchar_t* path, Gdiplus::GpImage** out);

// Encodes tightly packed BGRA rows (stride 4 x width) through the ready HEIC
// codec at quality 1..100. 0 success with *data and *size set (give them
// back with decode_heic_free), else 1 with *data null.
int decode_heic_encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                       void** data, uint64_t* size);
// Gives an encoded block back to the HEIC codec. Null does nothing.
void decode_heic_free(void* data, uint64_t size);

// Decodes a camera RAW file through the RAW codec (full image first unless
// prefer_preview). Declines (1) every other extension and every file while
// the codec is absent. 0 success, 1 failure.
int decode_load_raw(const wchar_t* path, bool prefer_preview, Gdiplus::GpImage** out);
