// The AVIF and WebP front ends' decisions: argument limits, what each
// setting becomes on the libraries, and the thread count of Tamsel's jobs.
#include <gtest/gtest.h>

#include "save/encode_options.h"

namespace {

// Each row is one argument set for encode_avif_args_ok with the answer expected. The pixel cap is
// inclusive: 8000 x 8000 = 64,000,000 passes, but 8001 x 8000 = 64,008,000 fails. The longest side
// also fits under the cap, since 32768 x 1953 = 63,995,904.
TEST(EncodeRules, AvifArgumentLimits)
{
    struct Case {
        uint32_t width, height;
        // Stride is in bytes per row at 4 bytes a pixel. A width of 100 needs at least 400, so 399
        // fails while the padded 1000 passes.
        uint64_t stride;
        int32_t quality, level, threads;
        bool ok;
        const char* what;
    } cases[] = {
        {1, 1, 4, 1, 0, 1, true, "smallest"},
        {8000, 8000, 32000, 100, 6, 64, true, "exactly 64,000,000 pixels"},
        {8001, 8000, 32004, 50, 4, 1, false, "64,008,000 pixels"},
        {32768, 1953, 131072, 50, 4, 1, true, "longest side"},
        {32769, 1, 131076, 50, 4, 1, false, "wide side over 32768"},
        {1, 32769, 4, 50, 4, 1, false, "tall side over 32768"},
        {0, 10, 0, 50, 4, 1, false, "no width"},
        {10, 0, 40, 50, 4, 1, false, "no height"},
        {65536, 65536, 262144, 50, 4, 1, false, "32-bit product would wrap to 0"},
        {16384, 2, 65536, 50, 4, 1, true, "wider than WebP allows"},
        {100, 10, 399, 50, 4, 1, false, "stride one byte short"},
        {100, 10, 1000, 50, 4, 1, true, "padded stride"},
        {10, 10, 40, 0, 4, 1, false, "quality 0"},
        {10, 10, 40, 101, 4, 1, false, "quality 101"},
        {10, 10, 40, 50, -1, 1, false, "level -1"},
        {10, 10, 40, 50, 7, 1, false, "level 7"},
        {10, 10, 40, 50, 4, 0, false, "no thread"},
        {10, 10, 40, 50, 4, 65, false, "65 threads"},
    };
    // 65536 x 65536 is 2^32, which a 32-bit product turns into 0. Expecting false there means the
    // check cannot lean on a 32-bit multiplication. The 16384 x 2 row passes here, although
    // encode_webp_size_ok refuses that width.
    for (const Case& c : cases)
        EXPECT_EQ(encode_avif_args_ok(c.width, c.height, c.stride, c.quality, c.level, c.threads), c.ok) << c.what;
}

// The rows show how the level maps to the encoder speed: 0 gives 10, 2 gives 8, 4 gives 6 and 6
// gives 4, so speed is 10 minus level. Auto tiling is on exactly when more than one thread is
// given.
TEST(EncodeRules, AvifSettings)
{
    struct Case {
        int32_t quality, level, lossless, threads;
        uint32_t matrix;
        int32_t encoder_quality, speed;
        bool auto_tiling;
    } cases[] = {
        {30, 0, 1, 1, 0, 100, 10, false},  // lossless: identity matrix, quality 100 whatever was asked
        {75, 6, 0, 1, 6, 75, 4, false},    // lossy: BT.601
        {1, 2, 0, 8, 6, 1, 8, true},       // tiling only with more than one thread
        {100, 4, 1, 64, 0, 100, 6, true},
    };
    for (const Case& c : cases) {
        const AvifEncodeSettings s = encode_avif_settings(c.quality, c.level, c.lossless, c.threads);
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " level " << c.level << " lossless "
                                        << c.lossless << " threads " << c.threads);
        EXPECT_EQ(s.matrix_coefficients, c.matrix);
        // Colour primaries, transfer characteristics and alpha quality are expected to be the same
        // in every row, whether lossless or lossy.
        EXPECT_EQ(s.colour_primaries, 1u);
        EXPECT_EQ(s.transfer_characteristics, 13u);
        EXPECT_EQ(s.quality, c.encoder_quality);
        EXPECT_EQ(s.quality_alpha, 100);
        EXPECT_EQ(s.speed, c.speed);
        // The thread count reaches the encoder unchanged, 64 included.
        EXPECT_EQ(s.max_threads, c.threads);
        EXPECT_EQ(s.auto_tiling, c.auto_tiling);
    }
}

// Lossless turns the float quality into 100 whatever was asked; otherwise it equals the requested
// quality. The method equals the level, and thread_level is 1 only for the row with two threads.
TEST(EncodeRules, WebpSettingsAndSize)
{
    struct Case {
        int32_t quality, level, lossless, threads;
        float encoder_quality;
        int32_t method, thread_level;
    } cases[] = {
        {30, 0, 1, 1, 100.0f, 0, 0},
        {75, 6, 0, 2, 75.0f, 6, 1},
        {1, 4, 0, 1, 1.0f, 4, 0},
    };
    for (const Case& c : cases) {
        const WebpEncodeSettings s = encode_webp_settings(c.quality, c.level, c.lossless, c.threads);
        EXPECT_EQ(s.lossless, c.lossless);
        EXPECT_EQ(s.quality, c.encoder_quality);
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.thread_level, c.thread_level);
        // exact is expected to be 1 in every row, lossy rows included.
        EXPECT_EQ(s.exact, 1);
    }

    struct Size {
        uint32_t width, height;
        bool ok;
    } sizes[] = {
        {16383, 16383, true}, {16384, 1, false}, {1, 16384, false}, {1, 1, true}, {0, 5, false}, {5, 0, false},
    };
    // Each side must be between 1 and 16383. Zero on either side fails, and 16384 on either side
    // fails.
    for (const Size& s : sizes)
        EXPECT_EQ(encode_webp_size_ok(s.width, s.height), s.ok) << s.width << " x " << s.height;
}

TEST(EncodeRules, OutputSizeThreadsAndPreviewPair)
{
    // 0x40000000 is 2^30, the largest size accepted; one more is refused, and so is 0.
    EXPECT_FALSE(encode_output_size_ok(0));
    EXPECT_TRUE(encode_output_size_ok(1));
    EXPECT_TRUE(encode_output_size_ok(0x40000000));
    EXPECT_FALSE(encode_output_size_ok(0x40000001));

    // The first argument is the user's choice and the second the processor count. Only a choice of
    // 0 takes the processor count.
    EXPECT_EQ(encode_thread_count(0, 12), 12u);  // "Auto": the process's processors
    EXPECT_EQ(encode_thread_count(3, 12), 3u);
    EXPECT_EQ(encode_thread_count(16, 4), 16u);  // the user's choice wins

    // The pair is accepted only when both flags agree, either both set or both clear.
    EXPECT_TRUE(encode_preview_outputs_ok(false, false));
    EXPECT_TRUE(encode_preview_outputs_ok(true, true));
    EXPECT_FALSE(encode_preview_outputs_ok(true, false));
    EXPECT_FALSE(encode_preview_outputs_ok(false, true));
}

}  // namespace
