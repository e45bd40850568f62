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

// Decodes a camera RAW file through the RAW codec (full image first unless
// prefer_preview). Declines (1) every other extension and every file while
// the codec is absent. 0 success, 1 failure.
int decode_load_raw(const wchar_t* path, bool prefer_preview, Gdiplus::GpImage** out);
