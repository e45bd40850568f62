/*
 * Decodes one code point at a time with text_utf8_next and returns 0 at the first decoding failure
 * or code point outside the XML 1.0 character ranges.
 */
#include "metadata/meta_xml_text.h"

#include "core/text_utf8.h"

int metaedit_is_xml_text(const uint8_t* bytes, size_t length)
{
    if (length == 0)
        return 1;
    if (!bytes)
        return 0;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    while (p < end) {
        uint32_t cp = 0;
        if (!text_utf8_next(&p, end, &cp))
            return 0;
        // Surrogates, U+FFFE, U+FFFF and the C0 controls other than tab, LF and CR fall outside
        // every range.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed)
            return 0;
    }
    return 1;
}
