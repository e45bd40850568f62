// The header check in front of GDI+ and WIC: announced sizes over the
// caller's limit and JPEG files whose frame cannot be read are refused,
// everything else passes to decoders that fail cleanly.
#include <gtest/gtest.h>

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

// orient-1.jpg (16 x 32) with `padding` put in front of its frame header.
Bytes padded_before_frame(const Bytes& padding)
{
    Bytes file = decode_test_read("orient-1.jpg");
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(i), padding.begin(), padding.end());
            return file;
        }
    return {};
}

}  // namespace

TEST(DecodeHeaderGuard, RefusesWhatTheLimitRefusesAndJpegsWithoutAFrame)
{
    const Bytes small = decode_test_read("orient-1.jpg");
    ASSERT_FALSE(small.empty());
    const Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xDA, 0, 8};
    const Bytes height_zero = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 30, 1, 1, 0x11, 0};
    const Bytes cut_frame = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 20};
    const Bytes far_frame = padded_before_frame(Bytes(kDecodeJpegHeaderReadLimit + 1, 0xFF));
    ASSERT_FALSE(far_frame.empty());
    struct Case {
        const char* name;
        Bytes bytes;
        bool common, viewer;
    } const cases[] = {
        {"a small JPEG", small, true, true},
        {"a frame behind 1,000 fill bytes", padded_before_frame(Bytes(1000, 0xFF)), true, true},
        {"65000 x 65000", decode_test_read("jpeg-65000-header.jpg"), false, false},
        {"60000 x 60000 behind fill", decode_test_read("jpeg-60000-fill-padded.jpg"), false, false},
        {"60000 x 60000 behind comments", decode_test_read("jpeg-60000-comment-padded.jpg"), false, false},
        // No frame that our reader could check: what a decoder would
        // allocate for is unknown, so it is never asked.
        {"no frame before the scan", no_frame, false, false},
        {"height left to a DNL segment", height_zero, false, false},
        {"frame header cut off", cut_frame, false, false},
        {"frame beyond the read bound", far_frame, false, false},
        {"PNG of 10000 x 10000", decode_test_read("png-10000x10000.png"), false, true},
        {"BMP of 30000 x 30000", decode_test_read("bmp-huge-header.bmp"), false, false},
        {"GIF of 65535 x 65535", decode_test_read("gif-huge-header.gif"), false, false},
        {"a small PNG", decode_test_read("png8-rgba.png"), true, true},
        {"a TIFF", decode_test_read("pages.tif"), true, true},
        {"text", decode_test_read("not-an-image.jpg"), true, true},
        {"nothing", Bytes{}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(allows(c.bytes, image_size_ok), c.common) << c.name;
        EXPECT_EQ(allows(c.bytes, image_viewer_size_ok), c.viewer) << c.name;
    }
}
