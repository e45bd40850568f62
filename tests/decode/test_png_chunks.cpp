// The PNG chunk walk that runs before LodePNG sees a file.
#include <gtest/gtest.h>

#include <vector>

#include "decode/png_chunks.h"
#include "tests/decode/decode_test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends one chunk: a big-endian length field, the four type bytes, then data_bytes_present data
// bytes plus a 4-byte CRC, all zero. A length field larger than the bytes present builds a
// truncated chunk.
void put_chunk(Bytes* b, uint32_t length, const char* type, uint32_t data_bytes_present)
{
    const uint8_t len[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    b->insert(b->end(), len, len + 4);
    b->insert(b->end(), type, type + 4);
    b->insert(b->end(), data_bytes_present + 4, 0);  // data and CRC (the walk does not check CRCs)
}

// The eight-byte PNG signature that every built file starts with.
Bytes signature()
{
    return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

}  // namespace

// Each case pairs built bytes with the walk's expected return. 0 means the walk reached the end; 1
// means an acTL chunk anywhere, a chunk that does not fit, or input shorter than a signature.
TEST(DecodePngChunks, WalkTable)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int expected;
    };
    std::vector<Case> cases;
    {
        Bytes b = signature();
        put_chunk(&b, 13, "IHDR", 13);
        put_chunk(&b, 0, "IEND", 0);
        cases.push_back({"minimal", b, 0});
        b.insert(b.end(), 11, 0xEE);  // fewer than 12 trailing bytes are ignored
        cases.push_back({"short tail", b, 0});
    }
    {
        Bytes b = signature();
        put_chunk(&b, 13, "IHDR", 13);
        put_chunk(&b, 8, "acTL", 8);
        put_chunk(&b, 0, "IEND", 0);
        cases.push_back({"acTL", b, 1});
    }
    {
        Bytes b = signature();
        put_chunk(&b, 13, "IHDR", 13);
        put_chunk(&b, 0, "IEND", 0);
        put_chunk(&b, 8, "acTL", 8);  // the walk goes past IEND
        cases.push_back({"acTL after IEND", b, 1});
    }
    {
        Bytes b = signature();
        put_chunk(&b, 13, "IHDR", 13);
        put_chunk(&b, 100, "IDAT", 99);  // one byte short
        cases.push_back({"chunk one byte past the end", b, 1});
    }
    {
        Bytes b = signature();
        // Length 0xFFFFFFFF plus the 12 bytes of length, type and CRC does not fit in 32 bits. The
        // walk must report 1 rather than let the chunk's end wrap around.
        put_chunk(&b, 0xFFFFFFFFu, "IHDR", 0);
        cases.push_back({"length near 4 GiB", b, 1});
    }
    // A signature with no chunks at all gives 0; seven bytes, fewer than the signature, give 1.
    cases.push_back({"signature only", signature(), 0});
    cases.push_back({"seven bytes", Bytes(7, 0x89), 1});
    for (const Case& c : cases)
        EXPECT_EQ(decode_png_walk_chunks(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

TEST(DecodePngChunks, Fixtures)
{
    struct Case {
        const char* file;
        int expected;
    } const cases[] = {
        {"png8-rgba.png", 0},       {"png16-rgba.png", 0}, {"png8-phys.png", 0},  {"png-10000x10000.png", 0},
        {"png-actl.png", 1},        {"png-oversized-chunk.png", 1}, {"png-truncated.png", 1},
    };
    for (const Case& c : cases) {
        const Bytes b = decode_test_read(c.file);
        ASSERT_FALSE(b.empty()) << c.file;
        // Every fixture, the damaged ones too, has a valid signature, so the 1 results come from
        // the walk itself.
        EXPECT_TRUE(decode_png_has_signature(b.data(), b.size())) << c.file;
        EXPECT_EQ(decode_png_walk_chunks(b.data(), b.size()), c.expected) << c.file;
    }
    EXPECT_FALSE(decode_png_has_signature(nullptr, 0));
}
