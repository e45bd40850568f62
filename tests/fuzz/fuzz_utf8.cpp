// Strict UTF-8 decoding against its own definition: every accepted sequence
// is the shortest encoding of a scalar value, decode and next agree, a
// failure never moves past the end, and every scalar value encoded
// correctly is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text_utf8.h"

namespace {

size_t encode(uint32_t cp, uint8_t* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

bool is_scalar(uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    for (const uint8_t* p = data; p < end; ++p) {
        size_t consumed = 0;
        const uint32_t decoded = text_utf8_decode(p, static_cast<size_t>(end - p), &consumed);
        check(consumed >= 1 && consumed <= 4 && consumed <= static_cast<size_t>(end - p));
        check(is_scalar(decoded));

        const uint8_t* cursor = p;
        uint32_t cp = 0;
        if (text_utf8_next(&cursor, end, &cp)) {
            const size_t n = static_cast<size_t>(cursor - p);
            check(cp == decoded && n == consumed);
            uint8_t again[4];
            check(encode(cp, again) == n && std::memcmp(again, p, n) == 0);
        } else {
            check(decoded == TEXT_REPLACEMENT_CHAR && consumed == 1);
            check(cursor > p && cursor <= end && cursor - p <= 3);
        }
    }
    // Whole-text iteration ends at the end or at a failure, never beyond.
    const uint8_t* cursor = data;
    uint32_t cp = 0;
    while (text_utf8_next(&cursor, end, &cp))
        check(cursor <= end);
    check(cursor <= end);

    if (size >= 4) {
        uint32_t value;
        std::memcpy(&value, data, 4);
        value %= 0x110000;
        if (is_scalar(value)) {
            uint8_t bytes[4];
            const size_t n = encode(value, bytes);
            size_t consumed = 0;
            check(text_utf8_decode(bytes, n, &consumed) == value && consumed == n);
            check(text_utf8_decode(bytes, n - 1, &consumed) == TEXT_REPLACEMENT_CHAR);  // one byte short
        }
    }
    return 0;
}
