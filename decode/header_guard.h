// The check every system decoder's input passes first. GDI+ and WIC
// allocate for the size an image's header announces before anything can
// refuse it (Wine's JPEG decoder crashes on a frame of 60000 x 60000 and
// its GDI+ spends many seconds on a 70-byte BMP of 30000 x 30000), so the
// header is read by our own code and an announced size checked before a
// file or a block of bytes is handed over. No Win32 here: the bytes come
// through a DecodeByteSource (decode_file_header_allows reads a file).
//
//   DecodeMemorySource memory = {bytes, size};
//   if (decode_header_allows(decode_memory_byte_source(&memory), image_size_ok))
//       ...GdipLoadImageFromStream...
#pragma once

#include <cstdint>

#include "decode/exif_orientation.h"

// A limit on an announced size, such as image_size_ok or
// image_viewer_size_ok (image/image_limits.h).
using DecodeSizeCheck = bool (*)(uint32_t width, uint32_t height);

// Whether a system decoder may be handed these encoded bytes: false for a
// JPEG whose frame size cannot be read (decode_jpeg_frame: its decoder would
// allocate for a size nobody checked) and for a JPEG frame, PNG IHDR, GIF
// screen or BMP header whose size size_ok refuses; true for anything else,
// whose decoders fail cleanly on a false claim.
bool decode_header_allows(const DecodeByteSource& source, DecodeSizeCheck size_ok);
