// Strict UTF-8 decoding of outside bytes (file names in archives, metadata
// texts, settings files). Valid sequences only: no overlong forms, no
// surrogates, nothing above U+10FFFF, and a sequence never reads past the
// given end.
//
//   const uint8_t* p = bytes; uint32_t cp;
//   while (text_utf8_next(&p, bytes + length, &cp)) use(cp);
//   // stops at the end or at the first malformed sequence
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t { TEXT_REPLACEMENT_CHAR = 0xFFFD };

// Decodes one code point at bytes[0]. A malformed sequence gives U+FFFD with
// *consumed = 1, so a caller that steps by *consumed resynchronises on the
// next byte. Never fails: with length 0 (or null bytes) the answer is U+FFFD
// and *consumed = 0, which the caller must treat as the end.
uint32_t text_utf8_decode(const uint8_t* bytes, size_t length, size_t* consumed);

// Iterator over [*cursor, end): 1 with the code point in *code_point and the
// cursor after the sequence; 0 at the end (cursor unchanged) or on malformed
// input. After a failure the cursor stands after the lead byte, or at the
// byte that should have been a continuation byte and was not.
int text_utf8_next(const uint8_t** cursor, const uint8_t* end, uint32_t* code_point);
