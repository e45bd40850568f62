// Strict UTF-8: each row is one byte sequence of exactly its length (on the
// heap, so AddressSanitizer sees any read past the end).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/text_utf8.h"

namespace {

// The decode fields are decoded and consumed. The next fields are next_ok, and cursor_after, which
// is the offset text_utf8_next leaves the cursor at.
struct Utf8Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t decoded;      // text_utf8_decode
    size_t consumed;
    int next_ok;           // text_utf8_next
    size_t cursor_after;   // cursor offset after text_utf8_next
};

const uint32_t FFFD = 0xFFFD;

// Valid rows sit at each length boundary and on both sides of the surrogate gap. Every invalid row
// decodes to U+FFFD consuming 1 byte. text_utf8_next also fails on them, but after a well-formed
// prefix followed by a bad byte the cursor stops at that byte (offsets 2 and 3).
const Utf8Case kCases[] = {
    {"ascii", {0x41}, 0x41, 1, 1, 1},
    {"nul byte", {0x00}, 0x00, 1, 1, 1},
    {"smallest 2-byte", {0xC2, 0x80}, 0x80, 2, 1, 2},
    {"largest 2-byte", {0xDF, 0xBF}, 0x7FF, 2, 1, 2},
    {"smallest 3-byte", {0xE0, 0xA0, 0x80}, 0x800, 3, 1, 3},
    {"last before surrogates", {0xED, 0x9F, 0xBF}, 0xD7FF, 3, 1, 3},
    {"first after surrogates", {0xEE, 0x80, 0x80}, 0xE000, 3, 1, 3},
    {"encoded U+FFFD is valid", {0xEF, 0xBF, 0xBD}, 0xFFFD, 3, 1, 3},
    {"largest 3-byte", {0xEF, 0xBF, 0xBF}, 0xFFFF, 3, 1, 3},
    {"smallest 4-byte", {0xF0, 0x90, 0x80, 0x80}, 0x10000, 4, 1, 4},
    {"U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4, 1, 4},
    {"overlong C0 80", {0xC0, 0x80}, FFFD, 1, 0, 1},
    {"overlong C1 BF", {0xC1, 0xBF}, FFFD, 1, 0, 1},
    {"overlong 3-byte", {0xE0, 0x9F, 0xBF}, FFFD, 1, 0, 1},
    {"overlong 4-byte", {0xF0, 0x8F, 0xBF, 0xBF}, FFFD, 1, 0, 1},
    {"high surrogate", {0xED, 0xA0, 0x80}, FFFD, 1, 0, 1},
    {"low surrogate", {0xED, 0xBF, 0xBF}, FFFD, 1, 0, 1},
    {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, FFFD, 1, 0, 1},
    {"lead F5", {0xF5, 0x80, 0x80, 0x80}, FFFD, 1, 0, 1},
    {"lead FF", {0xFF}, FFFD, 1, 0, 1},
    {"lone continuation", {0x80}, FFFD, 1, 0, 1},
    {"truncated 2-byte", {0xC3}, FFFD, 1, 0, 1},
    {"truncated 3-byte", {0xE2, 0x82}, FFFD, 1, 0, 1},
    {"truncated 4-byte", {0xF0, 0x9F, 0x98}, FFFD, 1, 0, 1},
    {"ascii where continuation due", {0xE2, 0x41, 0x42}, FFFD, 1, 0, 1},
    {"bad third byte", {0xE2, 0x82, 0x41}, FFFD, 1, 0, 2},
    {"bad fourth byte", {0xF0, 0x9F, 0x98, 0x41}, FFFD, 1, 0, 3},
    {"new lead where continuation due", {0xC3, 0xC3, 0xA9}, FFFD, 1, 0, 1},
};

TEST(TextUtf8, DecodeAndNextFollowOneRule)
{
    for (const Utf8Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint8_t* begin = c.bytes.data();
        const uint8_t* end = begin + c.bytes.size();

        // Sentinels 99 and 0xDEAD show whether the functions wrote their outputs. code_point is
        // compared only on success.
        size_t consumed = 99;
        EXPECT_EQ(text_utf8_decode(begin, c.bytes.size(), &consumed), c.decoded);
        EXPECT_EQ(consumed, c.consumed);

        const uint8_t* cursor = begin;
        uint32_t code_point = 0xDEAD;
        EXPECT_EQ(text_utf8_next(&cursor, end, &code_point), c.next_ok);
        EXPECT_EQ(static_cast<size_t>(cursor - begin), c.cursor_after);
        if (c.next_ok) {
            EXPECT_EQ(code_point, c.decoded);
        }
    }
}

TEST(TextUtf8, LengthLimitsTheSequenceNotTheBuffer)
{
    // "é" is two bytes, but only one is given: the second must not be read.
    const uint8_t bytes[] = {0xC3, 0xA9};
    size_t consumed = 0;
    // A length of 1 limits the read even though the array holds the second byte.
    EXPECT_EQ(text_utf8_decode(bytes, 1, &consumed), 0xFFFDu);
    EXPECT_EQ(consumed, 1u);
    const uint8_t* cursor = bytes;
    uint32_t code_point = 0;
    EXPECT_EQ(text_utf8_next(&cursor, bytes + 1, &code_point), 0);
}

TEST(TextUtf8, NothingToDecode)
{
    size_t consumed = 7;
    // A null pointer or zero length gives U+FFFD and consumed 0.
    EXPECT_EQ(text_utf8_decode(nullptr, 5, &consumed), 0xFFFDu);
    EXPECT_EQ(consumed, 0u);
    const uint8_t byte = 0x41;
    EXPECT_EQ(text_utf8_decode(&byte, 0, &consumed), 0xFFFDu);
    EXPECT_EQ(consumed, 0u);
    const uint8_t* cursor = &byte;
    uint32_t code_point = 0;
    // With the cursor already at end, next returns 0 and does not move it.
    EXPECT_EQ(text_utf8_next(&cursor, &byte, &code_point), 0);
    EXPECT_EQ(cursor, &byte);
}

TEST(TextUtf8, IteratesMixedTextAndStopsAtTheEnd)
{
    // The sequences are 1, 2, 3 and 4 bytes long, ending exactly at end.
    const std::vector<uint8_t> text = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
    const uint8_t* cursor = text.data();
    const uint8_t* end = cursor + text.size();
    std::vector<uint32_t> seen;
    uint32_t code_point = 0;
    while (text_utf8_next(&cursor, end, &code_point))
        seen.push_back(code_point);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x61, 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(cursor, end);
}

}  // namespace
