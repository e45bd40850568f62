// Whether bytes may stand as they are in an XML 1.0 document. The tag
// writer checks every packet it builds with it: keywords come back out of
// character references ("&#xFFFE;" decodes to a code point XML forbids),
// and a packet that is no longer XML would make the file's metadata
// unreadable to every other program. No Win32.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 when the bytes are strict UTF-8 (core/text_utf8.h) and every code point
// is tab, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD or U+10000-U+10FFFF; else 0.
// Length 0 is 1.
int metaedit_is_xml_text(const uint8_t* bytes, size_t length);
