// The header check in front of GDI+ and WIC: it reads a file as the system
// decoders read it and refuses what they would allocate beyond the caller's
// limit or cannot survive; everything else passes to decoders that fail
// cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/header_guard.h"
#include "image/image_limits.h"
#include "tests/decode/decode_test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool allows(const Bytes& bytes, DecodeSizeCheck size_ok)
{
    DecodeMemorySource memory = {bytes.data(), bytes.size()};
    return decode_header_allows(decode_memory_byte_source(&memory), size_ok);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

size_t find(const Bytes& b, const Bytes& what)
{
    for (size_t i = 0; i + what.size() <= b.size(); ++i)
        if (std::equal(what.begin(), what.end(), b.begin() + static_cast<std::ptrdiff_t>(i)))
            return i;
    return std::string::npos;
}

// orient-1.jpg (16 x 32) with `bytes` put in front of the segment that
// starts with `marker`.
Bytes jpeg_with(const Bytes& bytes, const Bytes& marker)
{
    const Bytes file = decode_test_read("orient-1.jpg");
    const size_t at = find(file, marker);
    return at == std::string::npos ? Bytes{} : slice(file, 0, at) + bytes + slice(file, at, file.size());
}

const Bytes kSof = {0xFF, 0xC0};
const Bytes kApp1 = {0xFF, 0xE1};

Bytes le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A BMP file header (reserved fields as given) and an info header of
// header_size bytes announcing width x height.
Bytes bmp(uint32_t header_size, int32_t width, int32_t height, uint32_t reserved = 0)
{
    Bytes b = {'B', 'M'};
    b = b + le32(70) + le32(reserved) + le32(14 + header_size) + le32(header_size);
    if (header_size == 12)
        b = b + le16(static_cast<uint32_t>(width)) + le16(static_cast<uint32_t>(height)) + le16(1) + le16(24);
    else
        b = b + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) + le16(24);
    return b + Bytes(header_size > 16 ? header_size - 16 : 0, 0) + Bytes(16, 0);
}

struct GifFrame {
    uint32_t width, height;
    bool local_table;
};

// A GIF of the given screen with one data block per frame; colours do not
// matter here, only which tables exist.
Bytes gif(uint32_t width, uint32_t height, bool global_table, std::initializer_list<GifFrame> frames)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    b = b + le16(width) + le16(height) + Bytes{static_cast<uint8_t>(global_table ? 0x80 : 0), 0, 0};
    if (global_table)
        b = b + Bytes{255, 0, 0, 0, 0, 0};
    b = b + Bytes{0x21, 0xF9, 4, 0, 10, 0, 0, 0};  // a graphic control extension
    for (const GifFrame& f : frames) {
        b = b + Bytes{0x2C, 0, 0, 0, 0} + le16(f.width) + le16(f.height);
        b.push_back(f.local_table ? 0x80 : 0);
        if (f.local_table)
            b = b + Bytes{0, 0, 255, 0, 0, 0};
        b = b + Bytes{2, 2, 0x4C, 0x01, 0};
    }
    return b + Bytes{0x3B};
}

}  // namespace

TEST(DecodeHeaderGuard, ReadsFilesAsTheSystemDecodersDo)
{
    const Bytes small = decode_test_read("orient-1.jpg");
    ASSERT_FALSE(small.empty());
    const Bytes big_frame = {0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0};
    const Bytes sos = {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
    const Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xDA, 0, 8};
    const Bytes height_zero = Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 30, 1, 1, 0x11, 0} + sos;
    const Bytes short_frame = Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 6, 8, 0, 20, 0, 30} + sos;
    const Bytes cut_frame = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 20};
    const size_t dht = find(small, {0xFF, 0xC4});
    ASSERT_NE(dht, std::string::npos);
    const Bytes far_frame = jpeg_with(Bytes(kDecodeJpegHeaderReadLimit + 1, 0xFF), kSof);
    const Bytes far_scan = jpeg_with(Bytes(kDecodeJpegHeaderReadLimit + 1, 0x00), {0xFF, 0xDA});
    struct Case {
        const char* name;
        Bytes bytes;
        bool common, viewer;
    } const cases[] = {
        {"a small JPEG", small, true, true},
        {"a frame behind 1,000 fill bytes", jpeg_with(Bytes(1000, 0xFF), kSof), true, true},
        {"65000 x 65000", decode_test_read("jpeg-65000-header.jpg"), false, false},
        {"60000 x 60000 behind fill", decode_test_read("jpeg-60000-fill-padded.jpg"), false, false},
        {"60000 x 60000 behind comments", decode_test_read("jpeg-60000-comment-padded.jpg"), false, false},
        // Stray bytes as decoders take them: skipped up to the next marker,
        // FF 00 begins none, a length under 2 covers only itself.
        {"60000 x 60000 behind a 00 after SOI", decode_test_read("jpeg-60000-stray-zero.jpg"), false, false},
        {"60000 x 60000 behind FF 00 and a fake frame in a comment", decode_test_read("jpeg-60000-behind-ff00.jpg"),
         false, false},
        {"text after a comment", decode_test_read("jpeg-stray-text.jpg"), true, true},
        {"zeros after an APP segment that stops short", decode_test_read("jpeg-stray-zeros.jpg"), true, true},
        {"an APP segment of length 0", jpeg_with({0xFF, 0xE1, 0, 0}, kApp1), true, true},
        {"60000 x 60000 behind an APP segment of length 1", jpeg_with(Bytes{0xFF, 0xE3, 0, 1} + big_frame, kApp1),
         false, false},
        {"RST and TEM markers between segments", jpeg_with({0xFF, 0xD0, 0xFF, 0x01}, kApp1), true, true},
        // Every frame header before the scan counts: some decoders let a
        // second one replace the first.
        {"a second frame of 60000 x 60000", slice(small, 0, dht) + big_frame + slice(small, dht, small.size()), false,
         false},
        // No frame that could be checked: what a decoder would allocate for
        // is unknown, so it is never asked.
        {"no frame before the scan", no_frame, false, false},
        {"height left to a DNL segment", height_zero, false, false},
        {"frame header shorter than its fields", short_frame, false, false},
        {"frame header cut off", cut_frame, false, false},
        {"the data ends before the scan", slice(small, 0, dht), false, false},
        {"frame beyond the read bound", far_frame, false, false},
        {"scan beyond the read bound", far_scan, false, false},
        {"PNG of 10000 x 10000", decode_test_read("png-10000x10000.png"), false, true},
        {"a small PNG", decode_test_read("png8-rgba.png"), true, true},
        // BMP: every header size the system reader takes, whatever the
        // reserved fields of the file header hold.
        {"BMP of 30000 x 30000", decode_test_read("bmp-huge-header.bmp"), false, false},
        {"BMP of 30000 x 30000, reserved fields set", decode_test_read("bmp-huge-reserved.bmp"), false, false},
        {"BMP core header 7 x 9", bmp(12, 7, 9, 0x12345678), true, true},
        {"BMP core header 65535 x 65535", bmp(12, 65535, 65535, 1), false, false},
        {"BMP V4 header 20000 x 20000", bmp(108, 20000, 20000, 1), false, true},
        {"BMP V5 header 30000 x -30000 (top-down)", bmp(124, 30000, -30000, 7), false, false},
        {"BMP OS/2 header 40000 x 2", bmp(64, 40000, 2, 1), false, true},
        {"BMP info header 16 x -16", bmp(40, 16, -16, 1), true, true},
        {"BMP height INT32_MIN", bmp(40, 1, INT32_MIN), false, false},
        {"BMP header of 8 bytes, no size to read", bmp(8, 0, 0), true, true},
        {"a small BMP", decode_test_read("pattern.bmp"), true, true},
        // GIF: the screen, every frame, and a colour table for every frame.
        {"GIF of 65535 x 65535", decode_test_read("gif-huge-header.gif"), false, false},
        {"GIF without any colour table", decode_test_read("gif-no-colour-table.gif"), false, false},
        {"a small GIF", decode_test_read("still.gif"), true, true},
        {"an animated GIF", decode_test_read("anim3.gif"), true, true},
        {"GIF cut in half", decode_test_read("anim3-truncated.gif"), true, true},
        {"GIF with local colour tables only", gif(16, 16, false, {{16, 16, true}, {8, 8, true}}), true, true},
        {"GIF whose second frame has no table", gif(16, 16, false, {{16, 16, true}, {8, 8, false}}), false, false},
        {"GIF frame of 40000 x 40000 on a 16 x 16 screen", gif(16, 16, true, {{40000, 40000, false}}), false, false},
        {"GIF frame of 0 x 60000", gif(16, 16, true, {{0, 60000, false}}), true, true},
        {"a TIFF", decode_test_read("pages.tif"), true, true},
        {"text", decode_test_read("not-an-image.jpg"), true, true},
        {"nothing", Bytes{}, true, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(!c.bytes.empty() || std::string(c.name) == "nothing") << c.name;
        EXPECT_EQ(allows(c.bytes, image_size_ok), c.common) << c.name;
        EXPECT_EQ(allows(c.bytes, image_viewer_size_ok), c.viewer) << c.name;
    }
}
