// Frame-grab arithmetic: seek times, box sizes, the black test, the BMP
// parser (against a frame written by ffmpeg's own BMP encoder and crafted
// headers), the child's BMP and arguments, and ffprobe's duration text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "video/video_frame_rules.h"

namespace {

TEST(VideoFrameRules, SeekTimes)
{
    struct Case {
        uint64_t duration;
        uint64_t times[3];
    } cases[] = {
        {0, {5000, 15000, 0}},
        {1, {0, 0, 0}},
        {2000, {200, 1000, 1500}},
        {50000, {5000, 25000, 37500}},
        {99999, {9999, 49999, 75000}},
        {100000, {10000, 50000, 75000}},
        {300000, {10000, 150000, 225000}},
        {599999, {10000, 299999, 450000}},
        {600000, {120000, 300000, 450000}},
        {3600000, {120000, 1800000, 2700000}},
        {315359999999, {120000, 157679999999, 236520000000}},
    };
    for (const Case& c : cases)
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(video_frame_grab_time(c.duration, attempt), c.times[attempt])
                << c.duration << " attempt " << attempt;
}

TEST(VideoFrameRules, BoxSizes)
{
    struct Case {
        uint32_t width, height, box;
        bool ok;
        uint32_t out_width, out_height;
    } cases[] = {
        {1920, 1080, 196, true, 196, 110}, {1080, 1920, 196, true, 110, 196}, {10, 4000, 196, true, 1, 196},
        {4000, 10, 196, true, 196, 1},     {50, 30, 196, true, 196, 117},     {640, 480, 1, true, 1, 1},
        {1, 1, 256, true, 256, 256},       {16384, 3906, 196, true, 196, 46}, {16385, 10, 196, false, 0, 0},
        {16384, 3907, 196, false, 0, 0},   {0, 10, 196, false, 0, 0},         {10, 10, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(video_frame_box_size(c.width, c.height, c.box, &w, &h), c.ok) << c.width << "x" << c.height;
        if (c.ok) {
            EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h),
                      std::to_string(c.out_width) + "x" + std::to_string(c.out_height));
        }
    }
    uint8_t row[16] = {};
    // Width 4 needs at least 16 bytes per row in either direction. INT32_MIN is refused because
    // its size cannot be taken as a positive int32.
    EXPECT_TRUE(video_frame_source_ok(row, -16, 4, 1));
    EXPECT_FALSE(video_frame_source_ok(row, -15, 4, 1));
    EXPECT_FALSE(video_frame_source_ok(row, INT32_MIN, 4, 1));
    EXPECT_FALSE(video_frame_source_ok(nullptr, 16, 4, 1));
}

// A 10 x 10 grey frame (every pixel sampled) with `bright` pixels of
// (b+g+r) = 51.
bool black_frame(uint8_t grey, int bright)
{
    // 400 bytes hold 10 x 10 pixels of 4 bytes each, alpha included. The bright pixels are pixels
    // 0, 7 and 14, each with b, g and r set to 17.
    std::vector<uint8_t> pixels(400, grey);
    for (int i = 0; i < bright; ++i)
        std::memset(&pixels[4 * i * 7], 17, 3);
    return video_pixels_are_black(pixels.data(), 40, 10, 10);
}

TEST(VideoFrameRules, BlackTest)
{
    EXPECT_TRUE(black_frame(0, 0));
    EXPECT_TRUE(black_frame(6, 0));
    EXPECT_FALSE(black_frame(7, 0));
    // Two bright pixels out of 100 still count as black; three do not.
    EXPECT_TRUE(black_frame(0, 2));
    EXPECT_FALSE(black_frame(0, 3));
    EXPECT_FALSE(video_pixels_are_black(nullptr, 40, 10, 10));
    // Bottom-up rows are sampled through a negative stride: only the bright
    // top image row (the last one in memory) is seen as such.
    std::vector<uint8_t> rows(4 * 40 * 40, 0);
    // Only the last row in memory is bright.
    std::memset(&rows[4 * 40 * 39], 200, 4 * 40);
    EXPECT_FALSE(video_pixels_are_black(&rows[4 * 40 * 39], -160, 40, 40));
    // With a positive stride and 39 rows, the bright memory row is never reached.
    EXPECT_TRUE(video_pixels_are_black(rows.data(), 160, 40, 39));
}

std::vector<uint8_t> bmp(int32_t width, int32_t height, uint32_t compression, uint32_t offset, size_t pixels)
{
    // Builds a 14-byte file header and a 40-byte info header. The height is signed, with negative
    // meaning top-down. Compression 0 is plain RGB, 1 is RLE and 3 is bit fields.
    std::vector<uint8_t> b(offset + pixels, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()));
    put(10, offset);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 32;
    put(30, compression);
    // For bit fields, the red, green and blue masks follow the info header at 54, 58 and 62. They
    // are written only when the pixel offset leaves room for all three.
    if (compression == 3 && offset >= 66) {
        put(54, 0x00FF0000);
        put(58, 0x0000FF00);
        put(62, 0x000000FF);
    }
    return b;
}

TEST(VideoFrameRules, BmpParsing)
{
    const std::vector<uint8_t> ffmpeg = test_data_read("video/ffmpeg_frame.bmp");
    // The ffmpeg file is a 54-byte header followed by 196 x 147 pixels of 4 bytes, with no
    // padding.
    ASSERT_EQ(ffmpeg.size(), 54u + 4 * 196 * 147);
    VideoBmpView view{};
    ASSERT_TRUE(video_bmp_parse(ffmpeg.data(), ffmpeg.size(), 196, &view));
    EXPECT_EQ(view.width, 196u);
    EXPECT_EQ(view.height, 147u);
    EXPECT_EQ(view.stride, -4 * 196);
    EXPECT_EQ(view.first_row, ffmpeg.data() + 54 + 146 * 4 * 196);  // stored bottom-up
    EXPECT_FALSE(video_bmp_parse(ffmpeg.data(), ffmpeg.size() - 1, 196, &view));
    // A box of 195 is smaller than the file's 196-pixel width, so the file is refused.
    EXPECT_FALSE(video_bmp_parse(ffmpeg.data(), ffmpeg.size(), 195, &view));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int32_t stride;
    } cases[] = {
        {"top-down", bmp(196, -3, 0, 54, 4 * 196 * 3), true, 4 * 196},
        {"bottom-up", bmp(2, 3, 0, 54, 24), true, -8},
        {"bit fields RGB", bmp(2, 2, 3, 66, 16), true, -8},
        {"width 197", bmp(197, 1, 0, 54, 4 * 197), false, 0},
        {"height -197", bmp(1, -197, 0, 54, 4 * 197), false, 0},
        {"height INT32_MIN", bmp(1, INT32_MIN, 0, 54, 64), false, 0},
        {"height 0", bmp(1, 0, 0, 54, 64), false, 0},
        {"width negative", bmp(-2, 2, 0, 54, 64), false, 0},
        {"one byte short", bmp(2, 3, 0, 54, 23), false, 0},
        {"RLE", bmp(2, 2, 1, 54, 16), false, 0},
        {"bit fields, offset 65", bmp(2, 2, 3, 65, 16), false, 0},
    };
    for (Case& c : cases) {
        view = VideoBmpView{};
        EXPECT_EQ(video_bmp_parse(c.bytes.data(), c.bytes.size(), 196, &view), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(view.stride, c.stride) << c.name;
        }
    }
    // Masks in the order blue, green, red: BGR is refused.
    std::vector<uint8_t> bgr = bmp(2, 2, 3, 66, 16);
    // Swaps the first and last masks, so red becomes 0x000000FF and blue becomes 0x00FF0000.
    bgr[54] = 0xFF;  // red mask 0x000000FF
    bgr[56] = 0;
    bgr[62] = 0;     // blue mask 0x00FF0000
    bgr[64] = 0xFF;
    EXPECT_FALSE(video_bmp_parse(bgr.data(), bgr.size(), 196, &view));
    // Header fields one at a time.
    for (size_t at : {size_t(0), size_t(14), size_t(26), size_t(28)}) {
        std::vector<uint8_t> bad = bmp(2, 2, 0, 54, 16);
        // Flipping bit 0x40 breaks, in turn, the 'B' signature, the header size of 40, the plane
        // count of 1 and the depth of 32.
        bad[at] ^= 0x40;
        EXPECT_FALSE(video_bmp_parse(bad.data(), bad.size(), 196, &view)) << at;
    }
    std::vector<uint8_t> low_offset = bmp(2, 2, 0, 54, 16);
    // An offset of 53 would put the pixels inside the 54-byte header.
    low_offset[10] = 53;
    EXPECT_FALSE(video_bmp_parse(low_offset.data(), low_offset.size(), 196, &view));
    std::vector<uint8_t> huge_offset = bmp(2, 2, 0, 54, 16);
    // Setting the high byte makes the offset 0xFF000036, far past the end of the data.
    huge_offset[13] = 0xFF;
    EXPECT_FALSE(video_bmp_parse(huge_offset.data(), huge_offset.size(), 196, &view));
}

TEST(VideoFrameRules, ChildBmpRoundTrip)
{
    // Bottom-up rows in, top-down BMP out; the parser reads it back.
    uint8_t rows[3][8];
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 8; ++i)
            rows[y][i] = static_cast<uint8_t>(16 * y + i);
    // 54 + 2 x 3 x 4 = 78 bytes, and 54 + 4 = 58 bytes for one pixel.
    ASSERT_EQ(video_bmp_size(2, 3), 78u);
    ASSERT_EQ(video_bmp_size(1, 1), 58u);
    std::vector<uint8_t> out(78);
    // rows[2] is passed as the image's top row with stride -8, so the writer reads the bottom-up
    // rows upwards.
    video_bmp_write(out.data(), rows[2], -8, 2, 3);
    // FD FF FF FF is a height of -3, marking the output top-down. 24 at offset 34 is the pixel
    // data size.
    const uint8_t header[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                              0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.data(), header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(out.data() + 54, rows[2], 8), 0);
    EXPECT_EQ(std::memcmp(out.data() + 70, rows[0], 8), 0);
    VideoBmpView view{};
    // A box of 3 is enough for a 2 x 3 image. The positive stride confirms that the parser reads
    // the output as top-down.
    ASSERT_TRUE(video_bmp_parse(out.data(), out.size(), 3, &view));
    EXPECT_EQ(view.first_row, out.data() + 54);
    EXPECT_EQ(view.stride, 8);
}

TEST(VideoFrameRules, SampleBufferRows)
{
    uint8_t data[64] = {};
    struct Case {
        uint64_t length;
        int32_t stride;
        uint32_t width, height;
        bool ok;
        ptrdiff_t first;
    } cases[] = {
        {64, 16, 4, 4, true, 0},     {64, -16, 4, 4, true, 48}, {63, 16, 4, 4, false, 0},
        {56, 20, 4, 3, true, 0},     {55, -20, 4, 3, false, 0}, {64, 15, 4, 4, false, 0},
        {64, INT32_MIN, 4, 4, false, 0}, {64, 16, 4, 0, false, 0},
    };
    for (const Case& c : cases) {
        uint8_t* first = nullptr;
        EXPECT_EQ(video_frame_buffer_first_row(data, c.length, c.stride, c.width, c.height, &first), c.ok)
            << c.length << " " << c.stride;
        if (c.ok) {
            EXPECT_EQ(first - data, c.first);
        }
    }
    // (height - 1) x |stride| in 64 bits: no wrap for the largest frame.
    uint8_t* first = nullptr;
    // INT32_MAX x 16383 computed in 64 bits is far past 64 bytes and is refused instead of
    // wrapping to a small number.
    EXPECT_FALSE(video_frame_buffer_first_row(data, 64, INT32_MAX, 16384, 16384, &first));
}

TEST(VideoFrameRules, ChildArguments)
{
    struct Case {
        std::vector<const wchar_t*> args;
        int result;
        uint32_t box;
    } cases[] = {
        {{L"v.exe"}, -1, 0},
        {{L"v.exe", L"--vl-video-previewx", L"196", L"C:\\a.mp4"}, -1, 0},
        {{L"v.exe", L"--VL-video-preview", L"196", L"C:\\a.mp4"}, -1, 0},
        {{L"v.exe", L"C:\\a.jpg"}, -1, 0},
        {{L"v.exe", L"--vl-video-preview"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"0", L"C:\\a.mp4"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"257", L"C:\\a.mp4"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"12x", L"C:\\a.mp4"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"", L"C:\\a.mp4"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"99999999999999999999196", L"C:\\a.mp4"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"196", L"C:\\a.txt"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"196", L"C:\\a.mp4", L"x"}, 1, 0},
        {{L"v.exe", L"--vl-video-preview", L"196", L"C:\\clips\\A.MP4"}, 0, 196},
        {{L"v.exe", L"--vl-video-preview", L"001", L"C:\\a.webm"}, 0, 1},
        {{L"v.exe", L"--vl-video-preview", L"256", L"C:\\a.mkv"}, 0, 256},
    };
    for (const Case& c : cases) {
        uint32_t box = 0;
        const wchar_t* path = nullptr;
        EXPECT_EQ(video_preview_args(static_cast<int>(c.args.size()), c.args.data(), &box, &path), c.result)
            << c.args.size() << " " << (c.args.size() > 2 ? c.args[2] : L"");
        if (c.result == 0) {
            EXPECT_EQ(box, c.box);
            // `path` must be the argv[3] pointer itself, not a copy.
            EXPECT_EQ(path, c.args[3]);
        }
    }
}

TEST(VideoFrameRules, FfprobeDuration)
{
    struct Case {
        std::string text;
        uint64_t ms;
    } cases[] = {
        {"12.000000\n", 12000},   {"12.000000\r\n", 12000}, {"0.5", 500},        {"3.14159", 3141},
        {"  64\n", 64000},        {"315359999.999", 315359999999}, {"315360000", 0}, {"315360000.0", 0},
        {"N/A\n", 0},             {"nan", 0},               {"-1", 0},           {"-1.5", 0},
        {"0", 0},                 {"0.000", 0},             {"", 0},             {".", 0},
        {std::string(300000, '9'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_ffprobe_duration_ms(c.text.data(), c.text.size()), c.ms) << c.text.substr(0, 20);
    // Read only within the length: no terminator needed.
    EXPECT_EQ(video_ffprobe_duration_ms("12345", 2), 12000u);
}

}  // namespace
