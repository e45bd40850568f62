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

// Whether a system decoder may be handed these encoded bytes, read as the
// decoders read them. False for
// - a JPEG (FF D8) whose frame headers before the first scan are not all
//   readable and within size_ok, or whose scan is not reached within
//   kDecodeJpegHeaderReadLimit bytes (decode_jpeg_check_frames);
// - a PNG whose IHDR size size_ok refuses;
// - a GIF whose logical screen or any frame size size_ok refuses, or with a
//   frame that has no colour table when the file has no global one (the
//   system's GIF decoder dies on it);
// - a BMP whose info header announces a size size_ok refuses, whatever its
//   reserved fields hold (core, info, V4 and V5 headers; top-down heights);
// - a source without a read callback, a missing size_ok, a failed read.
// True for anything else, whose decoders fail cleanly on a false claim.
bool decode_header_allows(const DecodeByteSource& source, DecodeSizeCheck size_ok);
