// The decoder chain of an image file (load mode 0) and the GDI+ last
// resort, shared by the viewer's loader and the load benchmark.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "decode/decode_avif.h"
#include "decode/decode_webp.h"
#include "image/source_bytes.h"

// What a decoder delivered, before the common tail. Everything here is
// owned until handed on; decode_loaded_free releases what is left.
struct DecodeLoaded {
    Gdiplus::GpImage* image = nullptr;
    uint32_t page_count = 1;
    SourceBytes* source_bytes = nullptr;    // PNG
    AvifAnimation* avif = nullptr;          // more than one frame
    WebpAnimation* webp = nullptr;          // more than one frame
    uint32_t first_delay_ms = 0;
    // EXIF orientation (1..8) of a bitmap that does not carry it as property
    // 0x0112 (WIC-built bitmaps, GDI+ decoders without EXIF support); 0 when
    // the bitmap's own property, if any, is the answer.
    int orientation = 0;
};

void decode_loaded_free(DecodeLoaded* loaded);

// Runs the chain for an image file: the large-JPEG path (".jpg", ".jpeg",
// ".jpe"), PNG, AVIF, WebP, decoding by extension, then GDI+. True with
// *out filled when a decoder succeeded. A PNG or large JPEG that fails ends
// the chain with false.
bool decode_run_chain(const wchar_t* path, DecodeLoaded* out);

// GDI+ loading from the file with colour management; a file whose header
// announces more than the viewer limits, or a JPEG whose frame cannot be
// read, is refused before GDI+ sees it (decode_file_header_allows).
// Whatever GDI+ returns is handed on only as a bitmap: a metafile or another kind of image is
// rendered into a 32-bit ARGB bitmap (common size limit) or refused. True
// with *out set.
bool decode_gdiplus_load_file(const wchar_t* path, Gdiplus::GpImage** out);
