// The PNG writer: never larger than the source PNG, the source's chunks
// carried over, the optimiser's answer kept only when it is smaller and
// shows the same pixels (else dropped and released through its own free
// call), cancel honoured between trials, and the zlib hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lodepng.h>
#include <zlib.h>

#include "core/cancel_flag.h"
#include "image/image_alloc.h"
#include "save/encode_progress.h"
#include "save/png_optimize.h"
#include "save/png_write.h"
#include "tests/save/png_test_support.h"

namespace {

// Every image in these tests is 64 x 48, 3072 pixels of 4 bytes.
constexpr unsigned kW = 64;
constexpr unsigned kH = 48;

// Opaque pattern: R rises by 4 per column (0..252), G by 5 per row (0..235), and since x ^ y stays
// below 64, B takes only 0, 16, 32 or 48.
std::vector<uint8_t> test_pixels()
{
    std::vector<uint8_t> rgba(kW * kH * 4);
    for (unsigned y = 0; y < kH; ++y) {
        for (unsigned x = 0; x < kW; ++x) {
            uint8_t* p = &rgba[(y * kW + x) * 4];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x ^ y) & 0xf0);
            p[3] = 255;
        }
    }
    return rgba;
}

// A PNG of the pixels with a tEXt comment, an ICC profile and a resolution.
std::vector<uint8_t> png_with_chunks(const std::vector<uint8_t>& rgba)
{
    LodePNGState state;
    lodepng_state_init(&state);
    lodepng_add_text(&state.info_png, "Comment", "kept through every trial");
    const std::string icc = png_test_rgb_profile();
    lodepng_set_icc(&state.info_png, "Test RGB", reinterpret_cast<const unsigned char*>(icc.data()),
                    unsigned(icc.size()));
    // read_chunks later checks that phys_x comes back as 11811.
    state.info_png.phys_defined = 1;
    state.info_png.phys_x = 11811;
    state.info_png.phys_y = 11811;
    state.info_png.phys_unit = 1;
    unsigned char* out = nullptr;
    size_t size = 0;
    lodepng_encode(&out, &size, rgba.data(), kW, kH, &state);
    lodepng_state_cleanup(&state);
    std::vector<uint8_t> png(out, out + size);
    // lodepng allocates with malloc by default, so the encoded buffer goes back through std::free
    // once copied into the vector.
    std::free(out);
    return png;
}

// What read_chunks found: ok is false when decoding failed, and each other field stays empty or 0
// when its chunk is absent.
struct ChunkInfo {
    bool ok = false;
    std::string text;
    std::string icc;
    unsigned phys_x = 0;
};

ChunkInfo read_chunks(const uint8_t* png, size_t size)
{
    ChunkInfo info;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode(&pixels, &w, &h, &state, png, size) == 0) {
        info.ok = true;
        // Text is kept only when exactly one tEXt entry exists, as key=value, so an extra or
        // missing entry makes the comparison fail.
        if (state.info_png.text_num == 1)
            info.text = std::string(state.info_png.text_keys[0]) + "=" + state.info_png.text_strings[0];
        if (state.info_png.iccp_defined)
            info.icc.assign(reinterpret_cast<char*>(state.info_png.iccp_profile), state.info_png.iccp_profile_size);
        if (state.info_png.phys_defined)
            info.phys_x = state.info_png.phys_x;
    }
    // std::free on a null pointer does nothing, so this needs no check on the failing path.
    std::free(pixels);
    lodepng_state_cleanup(&state);
    return info;
}

TEST(PngWrite, SourcePngNeverGrowsAndKeepsPixelsAndChunks)
{
    const std::vector<uint8_t> rgba = test_pixels();
    std::vector<uint8_t> source = png_with_chunks(rgba);
    ASSERT_FALSE(source.empty());
    // The second round starts from the writer's own tight output.
    for (int round = 0; round < 2; ++round) {
        // Whatever the level, the result may not exceed source.size() and must decode to rgba with
        // all three chunks.
        for (int level : {0, 6}) {
            SCOPED_TRACE("round " + std::to_string(round) + " level " + std::to_string(level));
            uint8_t* out = nullptr;
            size_t size = 0;
            ASSERT_EQ(encode_png_write(rgba.data(), kW, kH, 8, source.data(), source.size(), level, &out, &size), 0);
            EXPECT_LE(size, source.size());
            const PngTestPixels decoded = png_test_decode(out, size, 8);
            EXPECT_TRUE(decoded.ok && decoded.rgba == rgba);
            const ChunkInfo info = read_chunks(out, size);
            EXPECT_EQ(info.text, "Comment=kept through every trial");
            EXPECT_EQ(info.icc, png_test_rgb_profile());
            EXPECT_EQ(info.phys_x, 11811u);
            // Only round 0 at level 6 must shrink the lodepng source; its output then becomes the
            // source of round 1, where only equal or smaller is required.
            if (level == 6 && round == 0) {
                EXPECT_LT(size, source.size());
                source.assign(out, out + size);
            }
            image_free(out);
        }
    }
}

TEST(PngWrite, SourceThatShowsOtherPixelsFails)
{
    std::vector<uint8_t> rgba = test_pixels();
    const std::vector<uint8_t> source = png_with_chunks(rgba);
    // rgba[5] is the green byte of pixel (1, 0); flipping its low bit makes the pixels differ from
    // what source shows, so the write must fail with out null and size 0.
    rgba[5] ^= 1;
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(encode_png_write(rgba.data(), kW, kH, 8, source.data(), source.size(), 0, &out, &size), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
}

// Stand-in optimisers: each answers a buffer of its own allocation and
// counts what comes back through its free call.
struct StandIn {
    std::vector<uint8_t> answer;
    int32_t result = 0;
    int calls = 0;
    // The buffer last handed out, so stand_in_release can tell whether the writer gave back that
    // same pointer.
    uint8_t* given = nullptr;
    int released = 0;
    bool released_given = false;
};
// Global because PngOptimizer holds plain function pointers with no context; each test resets it
// with StandIn{} before use.
StandIn g_stand_in;

// Output is cleared first, so an empty answer reports no buffer; otherwise the answer is copied
// into a fresh malloc block, and the result code is returned separately, so a row can pair an
// error code with a buffer.
int32_t stand_in_optimize(const uint8_t*, size_t, int32_t, uint8_t** out, size_t* size)
{
    ++g_stand_in.calls;
    *out = nullptr;
    *size = 0;
    if (!g_stand_in.answer.empty()) {
        g_stand_in.given = static_cast<uint8_t*>(std::malloc(g_stand_in.answer.size()));
        std::memcpy(g_stand_in.given, g_stand_in.answer.data(), g_stand_in.answer.size());
        *out = g_stand_in.given;
        *size = g_stand_in.answer.size();
    }
    return g_stand_in.result;
}

void stand_in_release(uint8_t* pointer, size_t length)
{
    // Null or empty calls are ignored, so released counts only buffers that were actually handed
    // out.
    if (!pointer || length == 0)
        return;
    ++g_stand_in.released;
    g_stand_in.released_given = pointer == g_stand_in.given;
    std::free(pointer);
}

// Pairs the optimiser with its own release, so whatever it answered can be freed through the
// matching call.
const PngOptimizer kStandIn = {stand_in_optimize, stand_in_release};

// Writes with no source PNG through kStandIn at `level`; an empty vector means the write failed.
std::vector<uint8_t> write_with_stand_in(const std::vector<uint8_t>& rgba, int level)
{
    uint8_t* out = nullptr;
    size_t size = 0;
    std::vector<uint8_t> png;
    if (encode_png_write_with(&kStandIn, rgba.data(), kW, kH, 8, nullptr, 0, level, &out, &size) == 0)
        png.assign(out, out + size);
    image_free(out);
    return png;
}

TEST(PngWrite, OptimiserAnswerIsCheckedAndAlwaysReleased)
{
    const std::vector<uint8_t> rgba = test_pixels();
    g_stand_in = StandIn{};
    // Result 1 and no answer mean the optimiser adds nothing, so trials_only is what the writer's
    // own trials alone produce.
    g_stand_in.result = 1;
    const std::vector<uint8_t> trials_only = write_with_stand_in(rgba, 1);
    ASSERT_FALSE(trials_only.empty());

    // The real optimiser's output for trials_only, freed through its own call; the last row
    // expects it to be accepted.
    const std::vector<uint8_t> smaller_same = [&] {
        uint8_t* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(tamsel_png_optimize(trials_only.data(), trials_only.size(), 6, &out, &size), 0);
        std::vector<uint8_t> png(out, out + size);
        tamsel_png_optimize_free(out, size);
        return png;
    }();
    ASSERT_FALSE(smaller_same.empty());
    std::vector<uint8_t> one_pixel(4, 255);

    // Each row is one optimiser reply: rejected when the pixels or size differ, when the code is
    // an error even with a buffer, or when it is not smaller than the trials' result; in every
    // case the reply must be released exactly once, and it must be the pointer that was given.
    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        int32_t result;
        bool accepted;
    } rows[] = {
        {"other pixels", png_test_encode(std::vector<uint8_t>(kW * kH * 4, 0), kW, kH), 0, false},
        {"another size", png_test_encode(one_pixel, 1, 1), 0, false},
        {"error with a buffer", smaller_same, 1, false},
        {"not smaller", trials_only, 0, false},
        {"smaller, same pixels", smaller_same, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.answer.empty());
        g_stand_in = StandIn{};
        g_stand_in.answer = row.answer;
        g_stand_in.result = row.result;
        const std::vector<uint8_t> png = write_with_stand_in(rgba, 1);
        EXPECT_EQ(g_stand_in.calls, 1);
        EXPECT_EQ(g_stand_in.released, 1);
        EXPECT_TRUE(g_stand_in.released_given);
        // A rejected reply must leave exactly the bytes of trials_only.
        EXPECT_EQ(png, row.accepted ? row.answer : trials_only);
    }
}

// Records the stage-2 progress and raises cancel when trial `cancel_at`
// is about to start.
struct Progress {
    std::vector<uint32_t> trial_done;
    uint32_t trial_total = 0;
    uint32_t cancel_at = 0;
};
// Global for the same reason as g_stand_in: the publisher is a plain function pointer.
Progress g_progress;

// Only the stage kEncodeStagePngVariant counts; each call records its done value and raises the
// shared cancel flag from inside the callback when done equals cancel_at.
void record_progress(uint32_t stage, uint32_t done, uint32_t total)
{
    if (stage != kEncodeStagePngVariant)
        return;
    g_progress.trial_done.push_back(done);
    g_progress.trial_total = total;
    if (done == g_progress.cancel_at)
        ui_cancel_request();
}

TEST(PngWrite, TrialsPerLevelAndValidation)
{
    const std::vector<uint8_t> rgba = test_pixels();
    // The previous publisher is kept and restored at the end, so other tests keep their progress
    // output.
    const EncodeProgressPublisher previous = encode_progress_set_publisher(record_progress);
    // Trials per level 0 to 6: each level must report exactly that many stage calls, the last one
    // carrying that total.
    const uint32_t expected[7] = {1, 2, 4, 7, 10, 14, 18};
    for (int level = 0; level <= 6; ++level) {
        g_progress = Progress{};
        g_stand_in = StandIn{};
        g_stand_in.result = 1;
        EXPECT_FALSE(write_with_stand_in(rgba, level).empty());
        EXPECT_EQ(g_progress.trial_done.size(), expected[level]) << level;
        EXPECT_EQ(g_progress.trial_total, expected[level]) << level;
    }
    // Level 0's one trial is the table's first row.
    EXPECT_EQ(kPngTrialTable[0].zlib_level, 6);
    EXPECT_EQ(kPngTrialTable[0].filter_strategy, 5);
    EXPECT_EQ(kPngTrialTable[0].filter_palette_zero, 1);

    // Each row breaks one rule: depth 12, level 7, level -1, or width 32769 at depth 16; each must
    // fail before any trial reports progress, clearing out and size from their non-zero starting
    // values.
    const struct {
        int32_t depth;
        int32_t level;
        uint32_t width;
    } bad[] = {{12, 0, kW}, {8, 7, kW}, {8, -1, kW}, {16, 0, 32769}};
    for (const auto& b : bad) {
        g_progress = Progress{};
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t size = 1;
        EXPECT_EQ(encode_png_write(rgba.data(), b.width, 1, b.depth, nullptr, 0, b.level, &out, &size), 1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(g_progress.trial_done.empty());
    }
    encode_progress_set_publisher(previous);
}

TEST(PngWrite, CancelAfterTheFirstTrialFails)
{
    const std::vector<uint8_t> rgba = test_pixels();
    const std::vector<uint8_t> source = png_with_chunks(rgba);
    const EncodeProgressPublisher previous = encode_progress_set_publisher(record_progress);
    ui_cancel_clear();
    g_progress = Progress{};
    // Cancel goes up when trial 2 reports, so trial 2 is the last one recorded; the writer must
    // stop before a third trial and before calling the optimiser, and fail with null output.
    g_progress.cancel_at = 2;
    g_stand_in = StandIn{};
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(encode_png_write_with(&kStandIn, rgba.data(), kW, kH, 8, source.data(), source.size(), 6, &out, &size),
              1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(g_progress.trial_done.back(), 2u);  // no third trial started
    EXPECT_EQ(g_stand_in.calls, 0);
    ui_cancel_clear();
    encode_progress_set_publisher(previous);
}

TEST(PngWrite, DeflateStepsMakeOneZlibStreamAndStopOnCancel)
{
    // Three and a bit 256 KiB steps.
    std::vector<uint8_t> data(3 * 262144 + 1000);
    // i = 512 gives (15872 ^ 1) & 0xff = 1, so the bytes depend on both terms.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * 31) ^ (i >> 9));
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    const PngTrialRow row = {9, 1, 5, 0};
    // The trial row reaches encode_png_deflate through custom_context, the pointer lodepng hands
    // to custom zlib callbacks.
    settings.custom_context = &row;
    ui_cancel_clear();
    unsigned char* out = nullptr;
    size_t size = 0;
    // The result must be one complete zlib stream: uncompress reads back the original size and
    // bytes.
    ASSERT_EQ(encode_png_deflate(&out, &size, data.data(), data.size(), &settings), 0u);
    std::vector<uint8_t> back(data.size());
    uLongf back_size = uLongf(back.size());
    // back_size goes in as the buffer's capacity and comes back as the length actually restored.
    EXPECT_EQ(uncompress(back.data(), &back_size, out, uLong(size)), Z_OK);
    EXPECT_EQ(back_size, data.size());
    EXPECT_TRUE(back == data);
    std::free(out);

    // With cancel raised, the same call returns the code 83 and leaves out null.
    ui_cancel_request();
    out = nullptr;
    EXPECT_EQ(encode_png_deflate(&out, &size, data.data(), data.size(), &settings), 83u);
    EXPECT_EQ(out, nullptr);
    ui_cancel_clear();
}

}  // namespace
