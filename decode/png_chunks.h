// The PNG file checks that come before decoding: the signature and a walk
// over the chunk frames of the whole file. No Win32 here.
#pragma once

#include <cstdint>

// Smallest PNG file the loader reads: the signature, one IHDR chunk frame
// (12 bytes) and its 13 data bytes.
enum { DECODE_PNG_MIN_BYTES = 33 };

// True when n >= 8 and the bytes start with the PNG signature.
bool decode_png_has_signature(const uint8_t* bytes, uint64_t n);

// Walks the chunks from offset 8 to the end of the data (not only to IEND):
// while at least 12 bytes remain, the big-endian length must fit into what
// remains after the 12-byte frame (length, type, CRC); a chunk of type
// "acTL" (an animated PNG) is refused. 0 when the walk got through, 1
// otherwise. Fewer than 12 trailing bytes are ignored. size below 8 answers 1.
int decode_png_walk_chunks(const uint8_t* bytes, uint64_t size);
