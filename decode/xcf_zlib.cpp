#include "decode/xcf_zlib.h"

#include <zlib.h>

bool xcf_zlib_inflate_exact(const uint8_t* src, uint64_t src_size, uint8_t* dst, uint64_t dst_size)
{
    // uLong is 32 bits on Windows; XCF tiles are far smaller than that.
    if (dst_size == 0 || dst_size > 0xFFFFFFFFu || src_size > 0xFFFFFFFFu)
        return false;
    uLongf produced = uLongf(dst_size);
    uLong consumed = uLong(src_size);
    const int result = uncompress2(dst, &produced, src, &consumed);
    return result == Z_OK && produced == dst_size;
}
