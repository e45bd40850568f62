// The library and DLL encoders as the saves use them: lossless WebP and AVIF
// for Save as, WebP and AVIF with the options of dialog 211, and HEIC
// through the optional codec DLL. Each writes the encoded file into a memory
// stream and is checked before anything reaches the disk.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>

#include "core/cancel_flag.h"

// What dialog 211 and the save with options encode.
enum EncodeKind : int32_t {
    ENCODE_KIND_WEBP = 0,
    ENCODE_KIND_AVIF = 1,
    ENCODE_KIND_HEIC = 2,
};

struct SaveOptions {
    int32_t quality;   // 1..100
    int32_t lossless;  // 0/1; HEIC is always lossy
    int32_t kind;      // EncodeKind
};

// Save as WebP (lossless, quality 100, level 4, one thread) or AVIF
// (lossless, quality 100, level 2, the decoder's thread count). True when
// stream holds the file.
bool encode_library_lossless(Gdiplus::GpImage* image, bool avif, IStream* stream);

// WebP or AVIF with the dialog's quality and lossless flag (level 4, one
// thread); the result is decoded again and thrown away, so a file that does
// not decode fails the save.
bool encode_library_with_options(Gdiplus::GpImage* image, const SaveOptions& options, IStream* stream);

// HEIC through the codec DLL: quality 1..100, each side 1..32768, at most
// 64,000,000 pixels; the DLL's answer (1 byte .. 512 MiB) is written whole
// into stream and handed back to the DLL.
bool encode_library_heic(Gdiplus::GpImage* image, int32_t quality, IStream* stream);

// The HEIC codec as the save sees it; tests put a stand-in here.
struct HeicEncodedData {
    void* data;
    uint64_t size;
};
struct HeicEncoderCalls {
    uint32_t (*state)();  // DECODE_CODEC_* (decode/codec_dlls.h)
    // 0 on success with *out set.
    int (*encode)(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                  HeicEncodedData* out);
    void (*release)(void* data, uint64_t size);
};
// Null restores the codec DLL's own calls.
void encode_set_heic_calls(const HeicEncoderCalls* calls);
// The calls in use.
const HeicEncoderCalls* encode_heic_calls();
