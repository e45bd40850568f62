// The one place where the XCF reader calls zlib, so that linking it stays a
// matter of one file.
#pragma once

#include <cstdint>

// Inflates the zlib stream at the start of src[0..src_size) into dst. True
// only when the stream is whole and gives exactly dst_size bytes.
bool xcf_zlib_inflate_exact(const uint8_t* src, uint64_t src_size, uint8_t* dst, uint64_t dst_size);
