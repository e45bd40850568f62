// Animation playback in the main window built in the test process: frames
// are counted through the frames timer 78 shows and the delays it sets, not
// by measuring time.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <avif/avif.h>

#include <string>
#include <vector>

#include "decode/gif_frames.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

std::wstring fixture(const wchar_t* name) { return test_data_dir() + L"viewer\\" + name; }

// 'r', 'g' or 'b' for the strongest channel of the shown image at (1, 1)
// (the AVIF frames are lossy), '?' when it cannot be read.
char shown_colour(void)
{
    ARGB argb = 0;
    if (!g_viewer.image || GdipBitmapGetPixel(static_cast<GpBitmap*>(g_viewer.image), 1, 1, &argb) != Ok)
        return '?';
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (r > 160 && g < 96 && b < 96)
        return 'r';
    if (g > 160 && r < 96 && b < 96)
        return 'g';
    if (b > 160 && r < 96 && g < 96)
        return 'b';
    return '?';
}

struct Played {
    std::vector<uint32_t> delays;  // frame_delay_ms after each new frame
    std::string colours;           // the frame shown after each new frame
};

class AnimationTest : public ViewerWindowTest {
protected:
    // Runs the program's message loop one message at a time until the
    // animation stops or `frames` new frames were shown (a time cap only
    // guards against a hang).
    Played play(size_t frames)
    {
        Played played;
        uint32_t seen = viewer_animation_frames_shown();
        const ULONGLONG until = GetTickCount64() + 15000;
        while (GetTickCount64() < until && viewer_has_animation() && played.delays.size() < frames) {
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            if (msg.message == WM_QUIT)
                break;
            viewer_process_message(&msg);
            const uint32_t now = viewer_animation_frames_shown();
            if (now != seen) {
                EXPECT_EQ(now, seen + 1) << "one frame per timer tick";
                seen = now;
                played.delays.push_back(g_viewer.frame_delay_ms);
                played.colours.push_back(shown_colour());
            }
        }
        return played;
    }

    // A 3-frame GIF straight from GDI+ with a frame table of the test's own.
    AnimationFrameTable* show_gif_with_table(uint32_t claimed_frames, const uint8_t* loop)
    {
        GpImage* image = nullptr;
        EXPECT_EQ(GdipLoadImageFromFile(fixture(L"play-loop1.gif").c_str(), &image), Ok);
        if (!image)
            return nullptr;
        g_viewer.image = image;
        g_viewer.width = g_viewer.height = 4;
        g_viewer.generation += 1;
        g_viewer.gif_frames = decode_gif_table_create(image, claimed_frames, nullptr, 0, loop, loop ? 2 : 0);
        g_viewer.frame_delay_ms = 100;
        return g_viewer.gif_frames;
    }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            SendMessageW(window_, WM_TIMER, VIEWER_TIMER_ANIMATION, 0);
    }
};

// loop_once_more is passed to the table builder, which turns it into a loop_limit of 2 (asserted
// below): the first play plus one repetition.
TEST_F(AnimationTest, StandInTableWithLimitTwoAdvancesFiveTimesAndStopsOnTheLastFrame)
{
    const uint8_t loop_once_more[2] = {1, 0};  // the file's count 1: two plays
    AnimationFrameTable* table = show_gif_with_table(3, loop_once_more);
    ASSERT_NE(table, nullptr);
    // The frame counter is read now, so the later differences count only the advances these ticks
    // cause.
    ASSERT_EQ(table->loop_limit, 2u);
    const uint32_t start = viewer_animation_frames_shown();

    std::vector<uint32_t> frames;
    std::string colours;
    // Playback starts on frame 0 (red). Five ticks show frames 1 and 2, wrap to 0 for the second
    // play, then show 1 and 2 again. That gives green, blue, red, green, blue.
    for (int i = 0; i < 5; ++i) {
        tick();
        // Every advance must keep the same table object; only the end of playback may replace it.
        ASSERT_EQ(g_viewer.gif_frames, table) << "tick " << i + 1;
        frames.push_back(table->current_frame);
        colours.push_back(shown_colour());
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(colours, "gbrgb");
    // Frame 2 of the second play is showing and the limit is used up, so this tick ends playback
    // instead of wrapping.
    tick();
    EXPECT_EQ(g_viewer.gif_frames, nullptr) << "the sixth tick ends playback";
    EXPECT_FALSE(viewer_has_animation());
    // Ticks after the end change nothing: the counter stays five above its start.
    tick(3);
    EXPECT_EQ(viewer_animation_frames_shown() - start, 5u);
    EXPECT_EQ(shown_colour(), 'b') << "the last frame stays shown";
}

TEST_F(AnimationTest, SelectionDragsDialogsAndFirstPaintPauseTheAnimation)
{
    // With no loop count the file plays once. From frame 0 only frames 1 and 2 are left.
    ASSERT_NE(show_gif_with_table(3, nullptr), nullptr);  // no loop count: frames 1 and 2, then the end
    const uint32_t start = viewer_animation_frames_shown();
    tick();
    ASSERT_EQ(viewer_animation_frames_shown() - start, 1u);

    // An active selection with a non-empty rectangle must hold the animation on frame 1.
    g_viewer.selection.active = 1;
    g_viewer.selection.rect = RECT{0, 0, 2, 2};
    tick(4);
    EXPECT_EQ(viewer_animation_frames_shown() - start, 1u) << "a selection pauses";
    EXPECT_EQ(g_viewer.gif_frames->current_frame, 1u);
    // Resetting to a default ViewSelection clears the selection before the next pause cause is
    // tried.
    g_viewer.selection = ViewSelection{};

    g_viewer.panning = 1;
    tick(2);
    g_viewer.panning = 0;
    // Disabling the main window is how it looks while a modal dialog owns it.
    EnableWindow(window_, FALSE);
    tick(2);
    EnableWindow(window_, TRUE);
    g_viewer.load_time_pending = 1;
    tick(2);
    g_viewer.load_time_pending = 0;
    EXPECT_EQ(viewer_animation_frames_shown() - start, 1u) << "panning, a modal dialog, the first paint pause";
    // None of the eight paused ticks counted toward the end: the animation is still there.
    ASSERT_TRUE(viewer_has_animation());

    // The first tick after all pauses are cleared shows frame 2 (blue). The next has nothing left
    // and ends playback.
    tick();
    EXPECT_EQ(viewer_animation_frames_shown() - start, 2u) << "continues once cleared";
    EXPECT_EQ(shown_colour(), 'b');
    tick();
    EXPECT_FALSE(viewer_has_animation());
}

TEST_F(AnimationTest, FrameThatCannotBeSelectedEndsOnTheLastGoodFrame)
{
    const uint8_t forever[2] = {0, 0};
    // Frames 1 and 2 exist. Selecting frame 3 fails, so three ticks show two frames and end with
    // blue, the last good one, on screen.
    ASSERT_NE(show_gif_with_table(5, forever), nullptr);  // claims 5 frames; the file has 3
    const uint32_t start = viewer_animation_frames_shown();
    tick(3);
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(viewer_animation_frames_shown() - start, 2u);
    EXPECT_EQ(shown_colour(), 'b');

    // A table left over from another image stops at once.
    ASSERT_NE(show_gif_with_table(3, forever), nullptr);
    int other = 0;
    // The table's image pointer now points at an unrelated local. It no longer matches
    // g_viewer.image, so the first tick ends playback without advancing.
    g_viewer.gif_frames->image = reinterpret_cast<GpImage*>(&other);
    tick();
    EXPECT_FALSE(viewer_has_animation());
}

// Both files play their frames (delays 20, 50, 30 ms; red, green, blue)
// twice: the GIF by its loop count 1 (one repetition), the WebP by its loop
// count 2 (two plays in all).
TEST_F(AnimationTest, AnimatedGifAndWebpPlayTwiceWithTheirDelays)
{
    // Row pairs a file with a check on which animation source opening it set up, so both formats
    // run through the same body.
    struct Row {
        const wchar_t* file;
        bool (*has_source)();
    } const rows[] = {
        {L"play-loop1.gif", [] { return g_viewer.gif_frames != nullptr; }},
        {L"play-loop2.webp", [] { return g_viewer.webp_animation != nullptr; }},
    };
    for (const Row& row : rows) {
        // The file name is widened to narrow characters one by one for the trace that tags every
        // failure in this iteration.
        SCOPED_TRACE(std::string(row.file, row.file + wcslen(row.file)));
        ASSERT_EQ(viewer_open_path(fixture(row.file).c_str()), 1);
        ASSERT_TRUE(row.has_source());
        // Opening shows frame 0 (red) and sets its 20 ms delay before any tick.
        EXPECT_EQ(g_viewer.frame_delay_ms, 20u);
        // play(20) asks for more frames than exist, so it ends when the animation stops: after
        // five new frames, the rest of the first play and all of the second.
        const Played played = play(20);
        EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30}));
        EXPECT_EQ(played.colours, "gbrgb");
        EXPECT_FALSE(viewer_has_animation());
        EXPECT_EQ(shown_colour(), 'b');
        // Ending playback leaves the last frame as the shown image.
        EXPECT_NE(g_viewer.image, nullptr);
    }
}

TEST_F(AnimationTest, AnimatedAvifWithoutRepetitionCountLoopsOn)
{
    ASSERT_EQ(viewer_open_path(fixture(L"play-endless.avif").c_str()), 1);
    ASSERT_NE(g_viewer.avif_animation, nullptr);
    EXPECT_EQ(g_viewer.frame_delay_ms, 20u);
    // With no repetition count there is no end, so play stops at its limit of 8. That is green and
    // blue, two full cycles, with the delays cycling 50, 30, 20.
    const Played played = play(8);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgbrgb");
    // The animation is still running after the eight frames.
    EXPECT_TRUE(viewer_has_animation());
}

// An AVIF sequence of red, lime and blue 4 x 4 frames shown for 20, 50 and
// 30 ms, repeated `repetitions` times after the first play, by libavif.
bool write_avif_sequence(const std::wstring& path, int repetitions)
{
    avifEncoder* encoder = avifEncoderCreate();
    if (!encoder)
        return false;
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = AVIF_SPEED_FASTEST;
    // A timescale of 1000 makes each duration below count in milliseconds.
    encoder->timescale = 1000;
    // The repetition count is the number of plays after the first, so 1 gives two plays in all.
    encoder->repetitionCount = repetitions;
    encoder->quality = 90;
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const uint64_t durations[3] = {20, 50, 30};
    bool ok = true;
    for (int f = 0; f < 3 && ok; ++f) {
        // 4 x 4 at 8 bits per channel, with 4:4:4 chroma at full resolution.
        avifImage* image = avifImageCreate(4, 4, 8, AVIF_PIXEL_FORMAT_YUV444);
        uint8_t bgra[4 * 4 * 4];
        // Each colour is split into blue, green, red and alpha bytes for the BGRA order set below.
        // 0xFF0000 becomes 0, 0, 255, 255.
        for (int i = 0; i < 16; ++i) {
            bgra[i * 4] = static_cast<uint8_t>(colours[f]);
            bgra[i * 4 + 1] = static_cast<uint8_t>(colours[f] >> 8);
            bgra[i * 4 + 2] = static_cast<uint8_t>(colours[f] >> 16);
            bgra[i * 4 + 3] = 255;
        }
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.pixels = bgra;
        // 16 bytes per row: four pixels of four bytes.
        rgb.rowBytes = 16;
        // A failed conversion or add clears ok, which ends the loop; the frame image is destroyed
        // either way.
        ok = image && avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
             avifEncoderAddImage(encoder, image, durations[f], AVIF_ADD_IMAGE_FLAG_NONE) == AVIF_RESULT_OK;
        if (image)
            avifImageDestroy(image);
    }
    avifRWData output = AVIF_DATA_EMPTY;
    // The sequence is finished into output only when all three frames went in.
    ok = ok && avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK;
    if (ok) {
        // CREATE_ALWAYS replaces a file left from an earlier run.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The write counts only when every byte of the encoded data was written.
        ok = file != INVALID_HANDLE_VALUE && WriteFile(file, output.data, static_cast<DWORD>(output.size), &written,
                                                       nullptr) && written == output.size;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    // Output and encoder are released on every path before returning.
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return ok;
}

TEST_F(AnimationTest, AnimatedAvifWithRepetitionCountOnePlaysTwice)
{
    const std::wstring folder = test_temp_dir(L"viewer_avif_repeat");
    const std::wstring path = folder + L"repeat1.avif";
    // Repetition count 1: two plays, like the GIF and WebP fixtures.
    ASSERT_TRUE(write_avif_sequence(path, 1));
    ASSERT_EQ(viewer_open_path(path.c_str()), 1);
    ASSERT_NE(g_viewer.avif_animation, nullptr);
    // As with the GIF and WebP, play stops when the animation ends, after five new frames.
    const Played played = play(20);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgb");
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(shown_colour(), 'b');
    // The display is cleared before the folder holding the opened file is removed.
    viewer_clear_display();
    test_remove_tree(folder);
}

}  // namespace
