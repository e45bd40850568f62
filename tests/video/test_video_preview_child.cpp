// The preview child and its parent side. The child runs against the scripted
// source reader (tests/video/fake_source_reader.*): in this process through
// video_preview_child_run, and as a real child process, because this test
// program's main answers "--vl-video-preview" first, exactly as Velisk.exe
// does, so video_preview_via_child goes through the real runner and pipe.
// The argument rules are also checked on Velisk.exe itself.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/video/fake_source_reader.h"
#include "video/video_frame_grab.h"
#include "video/video_frame_rules.h"
#include "video/video_mf.h"
#include "video/video_preview_child.h"

namespace {

// Entry table filled by fake_reader_entries and handed to video_mf_override_for_test, so the
// preview code calls the scripted reader. It sits at file scope so the fixtures and child_main
// share one table.
VideoMfEntries g_entries;

// The first pixel of image row `y`, column `x` of a parsed BMP as 0xRRGGBB.
uint32_t bmp_pixel(const VideoBmpView& view, uint32_t x, uint32_t y)
{
    // Rows are `stride` bytes apart and run backwards when stride is negative. y is widened to 64
    // bits before the multiply so the offset keeps its sign. Each pixel takes 4 bytes, so column
    // 98 starts 392 bytes into its row.
    const uint8_t* p = view.first_row + static_cast<int64_t>(y) * view.stride + 4 * x;
    // The bytes are stored blue, green, red, so p[2] becomes the top byte: a pixel stored as 00 00
    // C8 reads as 0xC80000, red.
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Reads one pixel through the flat GDI+ API and drops the alpha byte, so results compare directly
// with bmp_pixel's 0xRRGGBB. The call's status is ignored, so a failed read gives 0.
uint32_t image_pixel(Gdiplus::GpImage* image, int x, int y)
{
    Gdiplus::ARGB colour = 0;
    Gdiplus::DllExports::GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(image), x, y, &colour);
    return colour & 0xFFFFFF;
}

class VideoPreviewChild : public ::testing::Test {
protected:
    // Each test starts with an empty clip file, a default script, an empty log and the fake reader
    // installed. The script and log are globals shared with the reader, so without this reset one
    // test's reads would carry into the next.
    void SetUp() override
    {
        dir_ = test_temp_dir(L"video_preview_child");
        clip_ = dir_ + L"clip.mp4";
        FILE* f = _wfopen(clip_.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
        g_fake_reader_script = FakeReaderScript();
        g_fake_reader_log = FakeReaderLog();
        ASSERT_TRUE(fake_reader_entries(&g_entries));
        video_mf_override_for_test(&g_entries, -1);
    }
    void TearDown() override
    {
        // The override is cleared with nullptr before the leak check, and the temporary directory,
        // clip included, is removed last.
        video_mf_override_for_test(nullptr, -1);
        EXPECT_EQ(g_fake_reader_log.live, 0) << "a reader or buffer was never released";
        test_remove_tree(dir_);
    }
    // Runs the child in this process with `box`; its standard output goes
    // to a file, read back into output_.
    int run(const wchar_t* box)
    {
        // CREATE_ALWAYS truncates the file, so a failing run inside a loop such as BufferLayouts
        // cannot leave the previous case's BMP to be read back.
        const std::wstring out_path = dir_ + L"out.bmp";
        HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(out, INVALID_HANDLE_VALUE);
        // The same four arguments a parent passes to Velisk.exe: program, switch, box size and
        // clip, hence argc 4.
        const wchar_t* argv[] = {L"Velisk.exe", L"--vl-video-preview", box, clip_.c_str()};
        // Only the child run is timed, not the file read, so SlowReadsStopAfterFiveSeconds
        // measures the child's own time limit.
        const ULONGLONG start = GetTickCount64();
        const int code = video_preview_child_run(4, argv, out);
        elapsed_ = GetTickCount64() - start;
        CloseHandle(out);
        // When the child writes nothing, as on exit code 1, output_ ends up empty.
        const std::string bytes = test_read_file(out_path);
        output_.assign(bytes.begin(), bytes.end());
        return code;
    }
    // The output as a BMP of the child's form.
    VideoBmpView parsed(uint32_t box)
    {
        VideoBmpView view{};
        // video_bmp_parse checks the bytes against the given box and fills the view. A positive
        // stride means the first stored row is the top of the image.
        EXPECT_TRUE(video_bmp_parse(output_.data(), output_.size(), box, &view));
        EXPECT_GT(view.stride, 0) << "the child writes top-down rows";
        return view;
    }
    std::wstring dir_, clip_;
    std::vector<uint8_t> output_;
    ULONGLONG elapsed_ = 0;
};

// With box 1 no retry happens: the black first frame is taken after one seek and one read. The 58
// bytes are the 54 bytes of BMP file and info headers plus one 4-byte pixel.
TEST_F(VideoPreviewChild, BoxOneTakesTheFirstFrameWithoutRetry)
{
    g_fake_reader_script.reads = {FAKE_READ_BLACK, FAKE_READ_COLOUR};
    ASSERT_EQ(run(L"1"), 0);
    EXPECT_EQ(output_.size(), 58u);
    parsed(1);
    EXPECT_EQ(g_fake_reader_log.reads, 1);
    EXPECT_EQ(g_fake_reader_log.seeks.size(), 1u);
}

// Times are in 100 ns units. The three seeks fall at 10 %, 50 % and 75 % of 60 s (6 s, 30 s, 45
// s). The first two reads are black, so the third, coloured frame is written. A box of 196 gives
// 196 × 3 / 4 = 147 rows.
TEST_F(VideoPreviewChild, BlackFramesAreRetriedAtTheSeekTimes)
{
    g_fake_reader_script.duration = 600000000;  // 60 s
    g_fake_reader_script.reads = {FAKE_READ_BLACK, FAKE_READ_BLACK, FAKE_READ_COLOUR};
    ASSERT_EQ(run(L"196"), 0);
    const VideoBmpView view = parsed(196);
    EXPECT_EQ(view.width, 196u);
    EXPECT_EQ(view.height, 147u);
    EXPECT_EQ(bmp_pixel(view, 98, 10), 0xC80000u) << "top half red";
    EXPECT_EQ(bmp_pixel(view, 98, 140), 0x0000C8u) << "bottom half blue";
    EXPECT_EQ(g_fake_reader_log.seeks, (std::vector<LONGLONG>{60000000, 300000000, 450000000}));
}

TEST_F(VideoPreviewChild, AllBlackGivesTheLastAttempt)
{
    // A clip of 2 s counts as unknown: 5 s, 15 s, then 0.
    g_fake_reader_script.duration = 20000000;
    // The third read is dark, 0x050505, and still counts as black. As the last attempt, it is kept
    // rather than ending with no frame.
    g_fake_reader_script.reads = {FAKE_READ_BLACK, FAKE_READ_BLACK, FAKE_READ_DARK};
    ASSERT_EQ(run(L"196"), 0);
    EXPECT_EQ(bmp_pixel(parsed(196), 5, 5), 0x050505u);
    EXPECT_EQ(g_fake_reader_log.seeks, (std::vector<LONGLONG>{50000000, 150000000, 0}));
}

TEST_F(VideoPreviewChild, BlackThenFailingReadsGivesTheBlackFallback)
{
    // Reads that yield no frame, fail or reach the end do not stop the search: all four scripted
    // reads happen, and the dark frame from the second read is the one written.
    g_fake_reader_script.reads = {FAKE_READ_NOTHING, FAKE_READ_DARK, FAKE_READ_FAIL, FAKE_READ_END};
    ASSERT_EQ(run(L"196"), 0);
    EXPECT_EQ(bmp_pixel(parsed(196), 5, 5), 0x050505u);
    EXPECT_EQ(g_fake_reader_log.reads, 4);
}

TEST_F(VideoPreviewChild, NothingDecodedExitsWithOne)
{
    // When no read decodes a frame, the child exits with 1 and writes no bytes.
    g_fake_reader_script.reads = {FAKE_READ_FAIL, FAKE_READ_END, FAKE_READ_FAIL};
    EXPECT_EQ(run(L"196"), 1);
    EXPECT_TRUE(output_.empty());
}

TEST_F(VideoPreviewChild, SlowReadsStopAfterFiveSeconds)
{
    // 64 reads that yield nothing, each taking 400 ms. The child stops at its five-second limit,
    // less than 900 ms late, so fewer than 16 reads (6.4 s worth) take place.
    g_fake_reader_script.reads.assign(64, FAKE_READ_NOTHING);
    g_fake_reader_script.read_sleep_ms = 400;
    EXPECT_EQ(run(L"196"), 1);
    EXPECT_GE(elapsed_, 5000u);
    EXPECT_LT(elapsed_, 5900u);
    EXPECT_LT(g_fake_reader_log.reads, 16);
}

TEST_F(VideoPreviewChild, BufferLayouts)
{
    // Each case sets the fake buffer's shape: whether it is 2-D, whether a default stride is
    // reported, the row stride in bytes (negative for bottom-up) and how many bytes the buffer is
    // short. code is the expected exit code.
    struct Case {
        const char* name;
        bool buffer_2d, default_stride;
        int32_t stride;
        uint32_t short_by;
        int code;
    } cases[] = {
        {"2-D, bottom-up", true, false, -256, 0, 0},
        {"2-D, padded rows", true, false, 320, 0, 0},
        {"default stride, top-down", false, true, 256, 0, 0},
        {"default stride, bottom-up", false, true, -256, 0, 0},
        {"no default stride: bottom-up", false, false, -256, 0, 0},
        {"padded rows, last row exactly fits", false, true, 300, 44, 0},
        {"a row short", false, true, 256, 256, 1},
        {"one byte short", false, true, -300, 45, 1},
        {"stride shorter than a row", false, true, 252, 0, 1},
    };
    // A 64-pixel row is 256 bytes. Stride 300 with 44 bytes short drops exactly the padding after
    // the last row and still fits. Stride -300 with 45 short loses one byte of that row, and
    // stride 252 cannot hold a row, so both give exit code 1.
    for (const Case& c : cases) {
        // The fixture resets only in SetUp, so each case clears the script and log itself.
        g_fake_reader_script = FakeReaderScript();
        g_fake_reader_log = FakeReaderLog();
        g_fake_reader_script.reads = {FAKE_READ_COLOUR};
        g_fake_reader_script.buffer_2d = c.buffer_2d;
        g_fake_reader_script.default_stride = c.default_stride;
        g_fake_reader_script.stride = c.stride;
        g_fake_reader_script.short_by = c.short_by;
        ASSERT_EQ(run(L"64"), c.code) << c.name;
        if (c.code == 0) {
            const VideoBmpView view = parsed(64);
            // Whatever the source layout, the output is top-down: row 2 must be red and row 45
            // blue.
            EXPECT_EQ(bmp_pixel(view, 30, 2), 0xC80000u) << c.name << ": top row red";
            EXPECT_EQ(bmp_pixel(view, 30, 45), 0x0000C8u) << c.name << ": bottom row blue";
        }
    }
}

// The parent side: this program started as the child.
class VideoPreviewParent : public VideoPreviewChild {
protected:
    // Creates an empty clip whose name alone steers child_main's script in the child process.
    std::wstring clip(const wchar_t* name)
    {
        const std::wstring path = dir_ + name;
        FILE* f = _wfopen(path.c_str(), L"wb");
        EXPECT_NE(f, nullptr);
        if (f)
            fclose(f);
        return path;
    }
};

// Counts processes whose parent id is this process. If the snapshot fails, Process32FirstW fails
// too and the count is 0.
int count_children()
{
    int children = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        children += entry.th32ParentProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return children;
}

// video_preview_via_child starts this test program as the child, and "colour" in the name makes
// child_main script a coloured frame. The returned image belongs to the caller and is disposed
// here.
TEST_F(VideoPreviewParent, ChildFrameThroughTheRunner)
{
    Gdiplus::GpImage* frame = nullptr;
    ASSERT_TRUE(video_preview_via_child(clip(L"colour.mp4").c_str(), &frame, 196));
    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(frame, &width);
    Gdiplus::DllExports::GdipGetImageHeight(frame, &height);
    EXPECT_EQ(width, 196u);
    EXPECT_EQ(height, 147u);
    EXPECT_EQ(image_pixel(frame, 98, 10), 0xC80000u);
    EXPECT_EQ(image_pixel(frame, 98, 140), 0x0000C8u);
    EXPECT_FALSE(video_frame_is_black(frame));
    Gdiplus::DllExports::GdipDisposeImage(frame);

    // Box 1 goes through the same path and yields an image 1 pixel wide.
    ASSERT_TRUE(video_preview_via_child(clip(L"colour.mp4").c_str(), &frame, 1));
    Gdiplus::DllExports::GdipGetImageWidth(frame, &width);
    EXPECT_EQ(width, 1u);
    Gdiplus::DllExports::GdipDisposeImage(frame);
}

TEST_F(VideoPreviewParent, RefusedAndFailingChildren)
{
    const ULONGLONG start = GetTickCount64();
    // A non-null dummy shows that a failed call sets frame to nullptr.
    Gdiplus::GpImage* frame = reinterpret_cast<Gdiplus::GpImage*>(1);
    EXPECT_FALSE(video_preview_via_child(clip(L"hang.mp4").c_str(), &frame, 196));
    EXPECT_EQ(frame, nullptr);
    // The hanging child sleeps forever in child_main, so the parent gives up after about five
    // seconds. The Sleep gives its termination time to show in the process snapshot.
    const ULONGLONG hung = GetTickCount64() - start;
    EXPECT_GE(hung, 5000u);
    EXPECT_LT(hung, 6500u);
    Sleep(200);
    EXPECT_EQ(count_children(), 0) << "the hanging child was left running";

    // A child ending with an access violation status, a run with the default script, a .txt clip
    // and a bare name with no directory all fail, and frame stays nullptr.
    EXPECT_FALSE(video_preview_via_child(clip(L"crash.mp4").c_str(), &frame, 196));
    EXPECT_FALSE(video_preview_via_child(clip(L"fails.mp4").c_str(), &frame, 196));
    EXPECT_FALSE(video_preview_via_child(clip(L"notes.txt").c_str(), &frame, 196));
    EXPECT_FALSE(video_preview_via_child(L"clip.mp4", &frame, 196));
    EXPECT_EQ(frame, nullptr);
}

// Velisk.exe itself: bad arguments end the child with 1 before any decoding;
// a switch with one letter more is no switch and the viewer starts.
TEST(VideoPreviewExe, ArgumentRules)
{
    // Each case must end with exit code 1: box 0 and 257, a box with a trailing letter, a .txt
    // clip, an extra argument, and a clip that does not exist, since no clip file is written in
    // this directory.
    const std::wstring dir = test_temp_dir(L"video_preview_exe");
    const std::wstring clip = L"\"" + dir + L"clip.mp4\"";
    const std::wstring cases[] = {
        L"--vl-video-preview 0 " + clip,
        L"--vl-video-preview 257 " + clip,
        L"--vl-video-preview 12x " + clip,
        L"--vl-video-preview 196 \"" + dir + L"clip.txt\"",
        L"--vl-video-preview 196 " + clip + L" extra",
        L"--vl-video-preview 196 " + clip,  // no such file
    };
    for (const std::wstring& args : cases) {
        GuiProcess process = {};
        ASSERT_TRUE(gui_start(test_velisk_exe(), args, &process));
        EXPECT_EQ(gui_wait_exit(&process, 20000), 1u) << args.c_str();
        gui_close(&process);
    }
    GuiProcess viewer = {};
    // The switch with an x appended is not the preview switch, so Velisk starts as the viewer,
    // whose window is then closed by message.
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"--vl-video-previewx 196 " + clip, &viewer));
    HWND window = gui_wait_window(viewer, L"VELISK_WINDOW_V01", nullptr, 30000);
    EXPECT_NE(window, nullptr) << "the viewer did not start";
    if (window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        gui_wait_exit(&viewer, 20000);
    }
    gui_close(&viewer);
    test_remove_tree(dir);
}

// This program as the preview child: the clip's file name picks the script.
int child_main()
{
    // Returns -1 unless this process was started as "<exe> --vl-video-preview <box> <clip>", which
    // lets main run the tests. Otherwise its value becomes the process exit code.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4 || wcscmp(argv[1], L"--vl-video-preview") != 0)
        return -1;
    // The path is copied before LocalFree releases the argument array.
    const std::wstring path = argv[3];
    LocalFree(argv);
    // A hang clip never returns, so the parent has to time out and end this process.
    if (path.find(L"hang") != std::wstring::npos)
        Sleep(INFINITE);
    // Ends as an access violation ends a process, without Wine's crash
    // report, which would fail this test program's run.
    if (path.find(L"crash") != std::wstring::npos)
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_ACCESS_VIOLATION));
    // Only "colour" clips get a scripted read; other names keep the default script.
    if (path.find(L"colour") != std::wstring::npos)
        g_fake_reader_script.reads = {FAKE_READ_COLOUR};
    if (!fake_reader_entries(&g_entries))
        return 1;
    // The same install as the fixture's SetUp, followed by the real child entry point, which takes
    // no arguments.
    video_mf_override_for_test(&g_entries, -1);
    return video_preview_child_main();
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before GDI+ or gtest start, so a child process initialises neither and exits with
    // the child's code.
    const int child = child_main();
    if (child != -1)
        return child;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    // GDI+ is needed for the parent tests' images and stays up for the whole test run.
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Gdiplus::GdiplusShutdown(token);
    return result;
}
