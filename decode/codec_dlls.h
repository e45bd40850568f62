// The optional HEIC and camera RAW codec DLLs as the decoders see them.
//
// A codec is a DLL beside the executable (HEIC: VLHEIC_1.23.7.dll or
// VLHEIC_1.23.7.upx.dll; RAW: VLLibRaw_0.22.dll, then
// VLLibRaw_0.22.upx.dll). It is used only when its SHA-256 is one of the
// expected digests; the file is held open, shared for reading only, from
// before it is hashed until it is loaded. A loaded codec stays loaded until
// the process ends; an absent or rejected one is searched for again on the
// next query. Each codec has one lock around its queries and loading;
// decode and encode calls run outside it on any thread. No message is shown.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "decode/codec_abi.h"

enum : uint32_t {
    DECODE_CODEC_ABSENT = 0,
    DECODE_CODEC_READY = 1,
    DECODE_CODEC_REJECTED = 2,
    DECODE_CODEC_BOTH_NAMES = 3,  // both file names of the HEIC codec are present
};

// State of the HEIC codec (one of the values above): READY when loaded,
// otherwise the answer of decode_heic_dll_load.
uint32_t decode_heic_dll_state();

// Searches, checks and loads the HEIC codec: ABSENT (neither name, or the
// executable's path unreadable), READY, REJECTED (open, attributes, size,
// digest, load, entry points or ABI version), BOTH_NAMES.
uint32_t decode_heic_dll_load();

// Searches and checks the RAW codec; with `load` also loads it and keeps
// its entry points. ABSENT: no name found; READY: a file was accepted (and
// loaded when asked); REJECTED: found but none accepted.
uint32_t decode_raw_dll_load(bool load);

// Decodes a HEIC/HEIF file through the ready HEIC codec into a new 32-bit
// ARGB bitmap at 96 dpi. 0 success, 1 failure (final: nothing else is tried).
int decode_heic_decode_file(const wchar_t* path, Gdiplus::GpImage** out);

// Encodes tightly packed BGRA rows (stride 4 x width) through the ready HEIC
// codec at quality 1..100. 0 success with *data and *size set (give them
// back with decode_heic_free), else 1 with *data null.
int decode_heic_encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                       void** data, uint64_t* size);
// Gives an encoded block back to the HEIC codec. Null does nothing.
void decode_heic_free(void* data, uint64_t size);

// Decodes a camera RAW file through the RAW codec (full image first unless
// prefer_preview, then the other one). Declines (1) every other extension
// and every file while the codec is absent or rejected. 0 success, 1 failure.
int decode_load_raw(const wchar_t* path, bool prefer_preview, Gdiplus::GpImage** out);

// A RAW codec's record as a new 32-bit ARGB bitmap at 96 dpi, turned
// upright by its orientation. A preview (1 byte to 128 MiB) is decoded by
// GDI+ after its header passed the common size limit; a full image must be
// width x height x 4 bytes. Does not free the record. 0 success, 1 failure.
int decode_raw_result_to_bitmap(const RawDecodeResult& result, Gdiplus::GpImage** out, bool is_preview);
