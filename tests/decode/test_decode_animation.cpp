// Animated WebP, AVIF and GIF: frame order, delays and repetition.
#include <gtest/gtest.h>

#include <vector>

#include <avif/avif.h>

#include "decode/decode_avif.h"
#include "decode/decode_webp.h"
#include "decode/gif_frames.h"
#include "decode/sniff.h"
#include "image/image_gdiplus.h"
#include "tests/decode/decode_win_support.h"
#include "viewer/viewer_load.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Colours in the 0xAARRGGBB form that test_pixel returns and encode_avif_sequence takes.
const uint32_t kRed = 0xFFFF0000, kLime = 0xFF00FF00, kBlue = 0xFF0000FF;

// An AVIF sequence of `colours` (8 x 8 each) made by libavif with libaom.
std::vector<uint8_t> encode_avif_sequence(const std::vector<uint32_t>& colours, uint64_t duration_ms,
                                          int repetition_count)
{
    std::vector<uint8_t> file;
    avifEncoder* encoder = avifEncoderCreate();
    if (!encoder)
        return file;
    // With timescale 1000 each duration passed to avifEncoderAddImage counts in milliseconds.
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->timescale = 1000;
    encoder->repetitionCount = repetition_count;
    encoder->quality = 90;
    bool ok = true;
    for (uint32_t colour : colours) {
        // 8 x 8 at 8 bits per channel with full-resolution chroma (YUV444).
        avifImage* image = avifImageCreate(8, 8, 8, AVIF_PIXEL_FORMAT_YUV444);
        std::vector<uint8_t> bgra(8 * 8 * 4);
        // The ARGB colour is split into BGRA bytes: blue from the low byte, then green, then red,
        // and alpha is forced to 255. kLime 0xFF00FF00 becomes 00 FF 00 FF.
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = static_cast<uint8_t>(colour), bgra[i + 1] = static_cast<uint8_t>(colour >> 8);
            bgra[i + 2] = static_cast<uint8_t>(colour >> 16), bgra[i + 3] = 255;
        }
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.pixels = bgra.data();
        // 8 pixels of 4 bytes each per row.
        rgb.rowBytes = 32;
        // ok stays false once any step fails, and short-circuiting then skips conversion and
        // encoding of later frames. Each image is still destroyed.
        ok = ok && image && avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
             avifEncoderAddImage(encoder, image, duration_ms, AVIF_ADD_IMAGE_FLAG_NONE) == AVIF_RESULT_OK;
        if (image)
            avifImageDestroy(image);
    }
    // The output is freed on every path. file stays empty on any failure, which the callers check
    // before decoding.
    avifRWData output = AVIF_DATA_EMPTY;
    if (ok && avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK)
        file.assign(output.data, output.data + output.size);
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return file;
}

// Pulls frames until the record ends (at most cap); returns the number of
// frames delivered after the first.
int count_avif_frames(AvifAnimation* animation, int cap, std::vector<uint32_t>* delays)
{
    // The return counts every successful pull, the first included; callers subtract 1 themselves.
    int frames = 0;
    const uint8_t* frame = nullptr;
    uint32_t delay = 0;
    int result = 0;
    // The loop stops at cap or at the first result other than 1. That result is 0 at the end of
    // the sequence or -1 on an error.
    while (frames < cap && (result = decode_avif_next_frame(animation, &frame, &delay)) == 1) {
        ++frames;
        if (delays)
            delays->push_back(delay);
    }
    // Stopping at cap leaves result at 1 and stopping at the end leaves 0; only a decode error
    // fails here.
    EXPECT_NE(result, -1);
    return frames;
}

}  // namespace

TEST(DecodeAnimation, WebpThreeFramesLoopTwice)
{
    // Frames red (100 ms), lime (5 ms), blue (100 ms), loop count 2.
    ModalRecorder boxes;
    // Opening shows the first frame, red, at 100 ms, so each later pull starts from frame two.
    ASSERT_TRUE(decode_sniff_and_open(decode_fixture(L"webp-anim3.webp").c_str()));
    WebpAnimation* animation = g_viewer.webp_animation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->frame_count, 3u);
    EXPECT_EQ(animation->loop_count, 2u);
    EXPECT_EQ(g_viewer.frame_delay_ms, 100u);
    EXPECT_EQ(test_pixel(g_viewer.image, 2, 2), kRed);

    // A bitmap of another size is refused before a frame is consumed.
    GpImage* wrong = nullptr;
    ASSERT_TRUE(image_create_argb32(5, 4, &wrong));
    uint32_t delay = 0;
    // A 5 x 4 target does not match the animation. The -1 must leave the frame position alone,
    // since the next pull below still yields lime.
    EXPECT_EQ(decode_webp_next_frame(animation, wrong, &delay), -1);
    image_dispose(wrong);

    const uint32_t colours[] = {kLime, kBlue, kRed, kLime, kBlue};
    // Delays under 10 ms are raised to 10, and 100 ms is kept.
    const uint32_t delays[] = {10, 100, 100, 10, 100};  // the 5 ms frame is shown for 10 ms
    // Five pulls are frames two to six of three frames played twice.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(decode_webp_next_frame(animation, g_viewer.image, &delay), 1) << "frame " << i + 2;
        EXPECT_EQ(delay, delays[i]) << "frame " << i + 2;
        EXPECT_EQ(test_pixel(g_viewer.image, 2, 2), colours[i]) << "frame " << i + 2;
    }
    // After the sixth frame the end is reported, and reported again on a later call, without
    // touching the bitmap.
    EXPECT_EQ(decode_webp_next_frame(animation, g_viewer.image, &delay), 0);  // six frames, then the end
    EXPECT_EQ(decode_webp_next_frame(animation, g_viewer.image, &delay), 0);
    EXPECT_EQ(test_pixel(g_viewer.image, 2, 2), kBlue);  // the last frame stays
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeAnimation, AvifFileSequenceLoopsWithoutCount)
{
    // avifenc 0.11 writes no edit list: the repetition count is unknown and
    // the sequence loops.
    ModalRecorder boxes;
    ASSERT_TRUE(decode_sniff_and_open(decode_fixture(L"avif-anim3.avif").c_str()));
    AvifAnimation* animation = g_viewer.avif_animation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->frame_count, 3u);
    EXPECT_EQ(g_viewer.frame_delay_ms, 50u);
    // Lossy AVIF, so each channel is allowed to differ by up to 24.
    EXPECT_TRUE(decode_test_near(test_pixel(g_viewer.image, 2, 2), kRed, 24))
        << std::hex << test_pixel(g_viewer.image, 2, 2);
    // Seven pulls run past the third frame twice with no end, as the sequence loops.
    const uint32_t colours[] = {kLime, kBlue, kRed, kLime, kBlue, kRed, kLime};
    for (uint32_t colour : colours) {
        uint32_t delay = 0;
        ASSERT_EQ(decode_avif_render_next_frame(animation, g_viewer.image, &delay), 1);
        EXPECT_EQ(delay, 50u);
        EXPECT_TRUE(decode_test_near(test_pixel(g_viewer.image, 2, 2), colour, 24))
            << std::hex << test_pixel(g_viewer.image, 2, 2);
    }
    GpImage* wrong = nullptr;
    ASSERT_TRUE(image_create_argb32(4, 5, &wrong));
    uint32_t delay = 0;
    // A 4 x 5 target is refused with -1, and ended stays 0, so the animation can still go on.
    EXPECT_EQ(decode_avif_render_next_frame(animation, wrong, &delay), -1);
    EXPECT_EQ(animation->ended, 0u);
    image_dispose(wrong);
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeAnimation, AvifRepetitionCountsAndShortFrames)
{
    struct Case {
        int repetition;
        int frames_after_first;  // 100: still going
    } const cases[] = {{0, 2}, {1, 5}, {3, 11}, {AVIF_REPETITION_COUNT_INFINITE, 100}};
    for (const Case& c : cases) {
        // The 4 ms frames exercise the 10 ms floor on the delays.
        const std::vector<uint8_t> file = encode_avif_sequence({kRed, kLime, kBlue}, 4, c.repetition);
        ASSERT_FALSE(file.empty());
        AvifAnimation* animation = decode_avif_open(file.data(), file.size());
        ASSERT_NE(animation, nullptr) << c.repetition;
        std::vector<uint32_t> delays;
        const int frames = count_avif_frames(animation, 101, &delays);
        // The first pull is the first frame itself.
        EXPECT_EQ(frames - 1, c.frames_after_first) << "repetition count " << c.repetition;
        for (uint32_t d : delays)
            EXPECT_EQ(d, 10u);  // 4 ms frames are shown for 10 ms
        decode_avif_free(animation);
    }
    // A single still image is never handed out as an animation.
    const std::vector<uint8_t> still = encode_avif_sequence({kBlue}, 100, 0);
    AvifAnimation* animation = decode_avif_open(still.data(), still.size());
    ASSERT_NE(animation, nullptr);
    // A one-frame file still opens, and exactly one pull succeeds before the end.
    EXPECT_EQ(count_avif_frames(animation, 10, nullptr), 1);
    decode_avif_free(animation);
    // A zero length and a file cut in half both fail to open.
    EXPECT_EQ(decode_avif_open(still.data(), 0), nullptr);
    EXPECT_EQ(decode_avif_open(still.data(), still.size() / 2), nullptr);
}

TEST(DecodeAnimation, GifDelaysAndLoopCount)
{
    // Delays 1, 5 and 0 hundredths; loop count 3 in the file: four plays.
    ModalRecorder boxes;
    ASSERT_TRUE(decode_sniff_and_open(decode_fixture(L"anim3.gif").c_str()));
    AnimationFrameTable* table = g_viewer.gif_frames;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->image, g_viewer.image);
    EXPECT_EQ(table->frame_count, 3u);
    // GIF delays of 1 and 0 hundredths are shown as 100 ms, and 5 hundredths as 50 ms.
    EXPECT_EQ(table->delays[0], 100u);
    EXPECT_EQ(table->delays[1], 50u);
    EXPECT_EQ(table->delays[2], 100u);
    // Loop count 3 in the file means three repeats after the first play, so four plays.
    EXPECT_EQ(table->loop_limit, 4u);
    EXPECT_EQ(g_viewer.frame_delay_ms, 100u);

    const uint32_t colours[] = {kRed, kLime, kBlue};
    // Starts at 1 because the first frame is already shown on open.
    int shown = 1;
    uint32_t next = 0;
    GUID time = FrameDimensionTime;
    // The table names the next index. The caller selects that frame in GDI+ and then reports it
    // shown, so the table can count plays.
    while (decode_gif_table_next(table, &next)) {
        ASSERT_EQ(GdipImageSelectActiveFrame(g_viewer.image, &time, next), Ok);
        decode_gif_table_shown(table, next);
        EXPECT_EQ(test_pixel(g_viewer.image, 1, 1), colours[next]) << "frame " << shown;
        ++shown;
        // Stops the test if the table never reports an end.
        ASSERT_LT(shown, 100);
    }
    // 3 frames x 4 plays = 12 frames shown.
    EXPECT_EQ(shown, 12);
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}
