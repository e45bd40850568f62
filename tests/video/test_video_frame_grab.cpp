// Frames through the external tools, against the scripted fake tool
// (tests/video/fake_tool.cpp) copied as ffmpeg.exe and ffprobe.exe, and the
// scaling of frames into GDI+ bitmaps.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbcache_source.h"
#include "thumbs/thumbs_pool.h"
#include "video/video_frame_grab.h"
#include "video/video_tools.h"

namespace {

using namespace Gdiplus::DllExports;

// The doubled backslashes put a literal backslash-n into the script text, while the single \n ends
// the script line. Each entry therefore stays on one line of the script.
const char kVersion[] = "version=ffmpeg version n5.1 Copyright\\nlibavcodec 59\\nlibavformat 59\\n\n";
const char kProbeVersion[] = "version=ffprobe version n5.1 Copyright\\nlibavcodec 59\\nlibavformat 59\\n\n";

// Returns "WxH" for comparing sizes. If a GDI+ query fails, that side stays 0.
std::string size_of(Gdiplus::GpImage* image)
{
    UINT width = 0, height = 0;
    GdipGetImageWidth(image, &width);
    GdipGetImageHeight(image, &height);
    return std::to_string(width) + "x" + std::to_string(height);
}

TEST(VideoFrameBitmap, ScalesIntoTheBoxKeepingRowOrder)
{
    struct Case {
        uint32_t width, height, box;
        bool bottom_up;
        const char* size;
    } cases[] = {
        {1920, 1080, 196, false, "196x110"}, {1080, 1920, 196, true, "110x196"}, {10, 4000, 196, false, "1x196"},
        {20, 10, 196, true, "196x98"},       {640, 480, 1, false, "1x1"},
    };
    for (const Case& c : cases) {
        // Top half red, bottom half blue, in image order.
        const int32_t row = static_cast<int32_t>(4 * c.width);
        std::vector<uint8_t> pixels(static_cast<size_t>(row) * c.height, 0);
        for (uint32_t y = 0; y < c.height; ++y) {
            // In a bottom-up frame, image row y is stored at memory row height - 1 - y. Byte 2 of
            // a BGRA pixel is red and byte 0 is blue, so the top half is red 200 (0xC8) and the
            // bottom half is blue.
            uint8_t* line = &pixels[static_cast<size_t>(c.bottom_up ? c.height - 1 - y : y) * row];
            for (uint32_t x = 0; x < c.width; ++x)
                line[4 * x + (y < c.height / 2 ? 2 : 0)] = 200;
        }
        // The function is given the image's top row in every case. For bottom-up data that is the
        // last row in memory, walked with a negative stride.
        const uint8_t* first = c.bottom_up ? &pixels[static_cast<size_t>(c.height - 1) * row] : pixels.data();
        Gdiplus::GpImage* image = nullptr;
        ASSERT_TRUE(video_frame_to_bitmap(first, c.bottom_up ? -row : row, c.width, c.height, c.box, &image))
            << c.size;
        EXPECT_EQ(size_of(image), c.size);
        UINT height = 0;
        GdipGetImageHeight(image, &height);
        // The colour checks are skipped for the 1 x 1 case, where the top and bottom pixels are
        // the same pixel.
        if (height > 8) {
            EXPECT_EQ(test_pixel(image, 0, 0) & 0xFFFFFF, 0xC80000u) << c.size << " top";
            EXPECT_EQ(test_pixel(image, 0, height - 1) & 0xFFFFFF, 0x0000C8u) << c.size << " bottom";
        }
        GdipDisposeImage(image);
    }
    // The output starts as a non-null value, so the check below proves the function clears it on
    // failure. The 12-byte stride is shorter than the 16 bytes that 4 pixels need.
    Gdiplus::GpImage* image = reinterpret_cast<Gdiplus::GpImage*>(1);
    uint8_t small[16] = {};
    EXPECT_FALSE(video_frame_to_bitmap(small, 12, 4, 1, 196, &image));
    EXPECT_EQ(image, nullptr);
}

TEST(VideoFrameBitmap, FfmpegBmpAndBlackTest)
{
    const std::vector<uint8_t> bmp = test_data_read("video/ffmpeg_frame.bmp");
    Gdiplus::GpImage* image = nullptr;
    ASSERT_TRUE(video_bmp_to_image(bmp.data(), bmp.size(), 196, &image));
    EXPECT_EQ(size_of(image), "196x147");
    EXPECT_FALSE(video_frame_is_black(image));
    GdipDisposeImage(image);
    // A file one byte short is refused, and the output pointer left from the successful call is
    // reset to null.
    EXPECT_FALSE(video_bmp_to_image(bmp.data(), bmp.size() - 1, 196, &image));
    EXPECT_EQ(image, nullptr);

    // Grey 6 counts as black and grey 7 does not, the same threshold that the rules test checks on
    // raw pixels.
    for (uint32_t grey : {6u, 7u}) {
        Gdiplus::GpImage* frame = test_bitmap_argb(40, 30, std::vector<uint32_t>(1200, 0xFF000000u | grey * 0x010101u));
        EXPECT_EQ(video_frame_is_black(frame), grey == 6) << grey;
        GdipDisposeImage(frame);
    }
    EXPECT_FALSE(video_frame_is_black(nullptr));
}

class VideoFfmpegGrab : public ::testing::Test {
protected:
    // Both names are copies of the fake tool, but only the ffmpeg path is stored in the settings.
    // The test without ffprobe shows that ffprobe is looked for beside it.
    void SetUp() override
    {
        dir_ = test_temp_dir(L"video_frame_grab");
        for (const wchar_t* name : {L"ffmpeg", L"ffprobe"})
            ASSERT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), (dir_ + name + L".exe").c_str(), FALSE));
        settings_.set(L"VideoExternalTools", 1);
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", (dir_ + L"ffmpeg.exe").c_str()), 0);
        video_tool_cache_clear();
        clip_ = dir_ + L"clip.mp4";
        // By default ffprobe reports 60 s. The attempts table rewrites this script for each case.
        script(L"ffprobe", std::string(kProbeVersion) + "duration=60.000000\\n\n");
    }
    void TearDown() override
    {
        settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", L"");
        video_tool_cache_clear();
        // The whole temp folder is removed, so scripts and logs do not carry over into the next
        // test.
        test_remove_tree(dir_);
    }
    void script(const wchar_t* tool, const std::string& text)
    {
        FILE* f = _wfopen((dir_ + tool + L".script").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // The -ss values of ffmpeg's grabs, in order.
    std::vector<std::string> seeks()
    {
        std::vector<std::string> found;
        const std::string log = test_read_file(dir_ + L"ffmpeg.log");
        // Takes each value after "-ss " up to the next space, in log order, giving one entry per
        // ffmpeg attempt.
        for (size_t at = log.find("-ss "); at != std::string::npos; at = log.find("-ss ", at + 1))
            found.push_back(log.substr(at + 4, log.find(' ', at + 4) - at - 4));
        return found;
    }
    // Grabs; the frame's first pixel (0xRRGGBB) or -1 when none came.
    long grab()
    {
        Gdiplus::GpImage* frame = nullptr;
        const ULONGLONG start = GetTickCount64();
        const bool ok = video_ffmpeg_grab_frame(clip_.c_str(), &frame);
        elapsed_ = GetTickCount64() - start;
        // Success and a returned frame must always go together. The centre pixel (98, 70) of the
        // 196 x 147 frame is what the cases compare.
        EXPECT_EQ(ok, frame != nullptr);
        if (!frame)
            return -1;
        EXPECT_EQ(size_of(frame), "196x147");
        const long pixel = static_cast<long>(test_pixel(frame, 98, 70) & 0xFFFFFF);
        GdipDisposeImage(frame);
        return pixel;
    }
    SettingsOverride settings_;
    std::wstring dir_, clip_;
    ULONGLONG elapsed_ = 0;
};

TEST_F(VideoFfmpegGrab, AttemptsTable)
{
    struct Case {
        const char* name;
        const char* duration;
        const char* frames;  // script lines
        long pixel;
        std::vector<std::string> seeks;
    } cases[] = {
        {"black, black, colour", "60.000000", "at_6.000=black\nat_30.000=black\nat_45.000=colour\n", 0xC80000,
         {"6.000", "30.000", "45.000"}},
        {"colour at once", "3600.5", "frame=colour\n", 0xC80000, {"120.000"}},
        {"attempt 0 fails", "60.000000", "at_6.000=fail\nframe=colour\n", 0xC80000, {"6.000", "30.000"}},
        {"all black: the last", "60.000000", "at_6.000=black\nat_30.000=black\nat_45.000=dark\n", 0x050505,
         {"6.000", "30.000", "45.000"}},
        {"black, then failures", "60.000000", "at_6.000=dark\nframe=fail\n", 0x050505,
         {"6.000", "30.000", "45.000"}},
        {"unknown duration", "N/A", "frame=fail\nat_0.000=colour\n", 0xC80000, {"5.000", "15.000", "0.000"}},
        {"duration -1", "-1", "frame=colour\n", 0xC80000, {"5.000"}},
        {"nothing", "12.000000", "frame=fail\n", -1, {"1.200", "6.000", "9.000"}},
    };
    for (const Case& c : cases) {
        // Each case starts with no log, so `seeks()` sees only that case's attempts.
        DeleteFileW((dir_ + L"ffmpeg.log").c_str());
        script(L"ffprobe", std::string(kProbeVersion) + "duration=" + c.duration + "\\n\n");
        script(L"ffmpeg", std::string(kVersion) + c.frames);
        EXPECT_EQ(grab(), c.pixel) << c.name;
        EXPECT_EQ(seeks(), c.seeks) << c.name;
    }
}

TEST_F(VideoFfmpegGrab, WithoutFfprobeTheDurationIsUnknown)
{
    DeleteFileW((dir_ + L"ffprobe.exe").c_str());
    script(L"ffmpeg", std::string(kVersion) + "frame=colour\n");
    // Without ffprobe the duration is unknown, so the first attempt is at 5 s and succeeds there.
    EXPECT_EQ(grab(), 0xC80000);
    EXPECT_EQ(seeks(), std::vector<std::string>{"5.000"});
}

TEST_F(VideoFfmpegGrab, SleepingToolStopsAtEightSeconds)
{
    script(L"ffmpeg", std::string(kVersion) + "frame=sleep\n");
    // The hanging tool is ended after about 8 s. Only one -ss in the log shows that no second
    // attempt followed the timeout.
    EXPECT_EQ(grab(), -1);
    EXPECT_GE(elapsed_, 7900u);
    EXPECT_LT(elapsed_, 9500u);
    EXPECT_EQ(seeks().size(), 1u);
}

TEST_F(VideoFfmpegGrab, RefusedWithoutToolsOrAbsolutePath)
{
    script(L"ffmpeg", std::string(kVersion) + "frame=colour\n");
    // A relative path is refused before any tool runs. The cache is cleared after turning tools
    // off, because the tool lookup is cached.
    Gdiplus::GpImage* frame = reinterpret_cast<Gdiplus::GpImage*>(1);
    EXPECT_FALSE(video_ffmpeg_grab_frame(L"clip.mp4", &frame));
    EXPECT_EQ(frame, nullptr);
    settings_.set(L"VideoExternalTools", 0);
    video_tool_cache_clear();
    EXPECT_FALSE(video_ffmpeg_grab_frame(clip_.c_str(), &frame));
    EXPECT_EQ(frame, nullptr);
}

// The real programs, built for the tests by scripts/test-tools.sh (which
// scripts/test.sh runs and names in VELISK_TEST_FFMPEG), on clips made by
// Debian's ffmpeg: the exact command lines against real decoders.
TEST_F(VideoFfmpegGrab, RealToolsOnFixtures)
{
    // The real tools overwrite the fake copies in the temp folder, and the cache is cleared so
    // they are the ones found.
    const std::wstring tools = test_env_dir(L"VELISK_TEST_FFMPEG");
    if (tools.empty())
        GTEST_SKIP() << "VELISK_TEST_FFMPEG not set (scripts/test.sh builds the tools)";
    for (const wchar_t* name : {L"ffmpeg.exe", L"ffprobe.exe"})
        ASSERT_TRUE(CopyFileW((tools + name).c_str(), (dir_ + name).c_str(), FALSE));
    video_tool_cache_clear();
    struct Case {
        const wchar_t* clip;
        bool ok, black;
    } cases[] = {
        {L"clip-h264.mp4", true, false},  // 320 x 240, 12 s
        {L"black-h264.mp4", true, true},  // every attempt black: the last one
        {L"audio-only.mp4", false, false},
        {L"broken.mp4", false, false},    // cut after 3000 bytes
    };
    for (const Case& c : cases) {
        DeleteFileW((dir_ + L"ffmpeg.log").c_str());
        const std::wstring path = test_data_dir() + L"video\\" + c.clip;
        Gdiplus::GpImage* frame = nullptr;
        EXPECT_EQ(video_ffmpeg_grab_frame(path.c_str(), &frame), c.ok) << c.clip;
        if (frame) {
            EXPECT_EQ(size_of(frame), "196x147");
            EXPECT_EQ(video_frame_is_black(frame), c.black) << c.clip;
            GdipDisposeImage(frame);
        }
    }
}

// A thumbnail worker whose batch is superseded while ffmpeg hangs: the runner
// ends the tool at once, the child is not tried, and the outcome is
// "cancelled", which the thumbnail producer never records as a failure.
struct SupersedeProbe {
    // `entered` and `left` are manual-reset events that the worker sets around the grab. `first`
    // is the only path the worker handles. `result` and `elapsed` hold the outcome of
    // `thumbcache_load_video_frame`.
    HANDLE entered, left;
    std::wstring first;
    int result = -1;
    ULONGLONG elapsed = 0;
};
// The work hook reaches the probe through this pointer. It is set before the pool starts and
// cleared only after the pool has stopped.
SupersedeProbe* g_supersede = nullptr;

HBITMAP supersede_work(void*, const wchar_t* path, void*)
{
    // Any other path, such as the second batch's entry, returns at once without touching the probe
    // or its events.
    if (g_supersede->first != path)
        return nullptr;
    SetEvent(g_supersede->entered);
    const ULONGLONG start = GetTickCount64();
    Gdiplus::GpImage* frame = nullptr;
    g_supersede->result = thumbcache_load_video_frame(path, &frame);
    g_supersede->elapsed = GetTickCount64() - start;
    if (frame)
        GdipDisposeImage(frame);
    SetEvent(g_supersede->left);
    return nullptr;
}

TEST_F(VideoFfmpegGrab, SupersededJobStopsWithoutAFailure)
{
    script(L"ffmpeg", std::string(kVersion) + "frame=sleep\n");
    SupersedeProbe probe;
    probe.entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    probe.left = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    probe.first = clip_;
    g_supersede = &probe;
    ThumbPoolHooks hooks = {};
    hooks.work = supersede_work;
    hooks.processor_count = 1;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    const wchar_t* first[] = {clip_.c_str()};
    const wchar_t* second[] = {L"other"};
    ASSERT_TRUE(thumbs_pool_make_current(nullptr, 1, first, 1, 0));
    // Once the worker has entered, the loop below waits up to about 10 s for ffmpeg's first -ss in
    // the log. The extra 200 ms leaves the tool sleeping in that attempt.
    ASSERT_EQ(WaitForSingleObject(probe.entered, 10000), WAIT_OBJECT_0);
    // ffprobe done, ffmpeg hanging in its first attempt.
    for (int i = 0; i < 500 && seeks().empty(); ++i)
        Sleep(20);
    Sleep(200);
    // Batch 2 replaces batch 1 while the tool still has about 8 s to go. Leaving within 4 s shows
    // that the runner ended it rather than waiting.
    ASSERT_TRUE(thumbs_pool_make_current(nullptr, 2, second, 1, 0));
    EXPECT_EQ(WaitForSingleObject(probe.left, 4000), WAIT_OBJECT_0);
    EXPECT_TRUE(thumbs_pool_stop(10000));
    g_supersede = nullptr;
    EXPECT_EQ(probe.result, VIDEO_FRAME_CANCELLED);
    EXPECT_LT(probe.elapsed, 4000u);
    EXPECT_EQ(seeks().size(), 1u) << "no further attempt after the batch was superseded";
    CloseHandle(probe.entered);
    CloseHandle(probe.left);
}

}  // namespace
