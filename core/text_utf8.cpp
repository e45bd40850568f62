/*
 * One strict scanner, utf8_scan, checks a single sequence and reports where to continue after an
 * error. text_utf8_decode always steps one byte past an error and substitutes U+FFFD.
 * text_utf8_next stops instead and leaves the cursor at the scanner's resume point.
 */
#include "core/text_utf8.h"

namespace {

// Scans one sequence at p with avail bytes. Returns its length and the code
// point, or 0 with *resume = where an iterator continues (1 = after the lead
// byte, k = at the offending continuation byte k).
size_t utf8_scan(const uint8_t* p, size_t avail, uint32_t* code_point, size_t* resume)
{
    const uint8_t lead = p[0];
    *resume = 1;
    if (lead < 0x80) {
        *code_point = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    uint32_t minimum;
    // The E0..EF and F0..F4 leads still admit overlong, surrogate or too-large values here; the
    // checks after the loop reject those. For example, E0 80 80 decodes to 0, which is below the
    // minimum 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;  // continuation byte, C0/C1 (always overlong) or F5..FF
    }
    // A sequence cut off by the end fails with resume 1, without reading past avail.
    if (length > avail)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) {
            *resume = i;
            return 0;
        }
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu))
        return 0;
    *code_point = value;
    return length;
}

}  // namespace

uint32_t text_utf8_decode(const uint8_t* bytes, size_t length, size_t* consumed)
{
    size_t used = 0;
    uint32_t code_point = TEXT_REPLACEMENT_CHAR;
    if (bytes && length > 0) {
        size_t resume = 0;
        uint32_t value = 0;
        const size_t n = utf8_scan(bytes, length, &value, &resume);
        if (n > 0) {
            code_point = value;
            used = n;
        } else {
            // The scanner's resume point is ignored here; exactly one byte is skipped.
            used = 1;
        }
    }
    if (consumed)
        *consumed = used;
    return code_point;
}

int text_utf8_next(const uint8_t** cursor, const uint8_t* end, uint32_t* code_point)
{
    if (!cursor || !*cursor || !end || *cursor >= end)
        return 0;
    const uint8_t* p = *cursor;
    size_t resume = 1;
    uint32_t value = 0;
    const size_t n = utf8_scan(p, static_cast<size_t>(end - p), &value, &resume);
    if (n == 0) {
        *cursor = p + resume;
        return 0;
    }
    *cursor = p + n;
    if (code_point)
        *code_point = value;
    return 1;
}
