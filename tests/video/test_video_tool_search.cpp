// The folder search for ffmpeg.exe and ffplay.exe: depth limit, the hit
// cap, links, and a closing dialog with messages still queued.
#include <gtest/gtest.h>
#include <windows.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "video/video_tool_search.h"

namespace {

// Headers enough for the program-file test (the search never runs a hit).
void write_program(const std::wstring& path, bool library)
{
    std::vector<uint8_t> f(256, 0);
    f[0] = 'M';
    f[1] = 'Z';
    f[60] = 128;
    std::memcpy(&f[128], "PE\0\0", 4);
    f[132] = 0x64;
    f[133] = 0x86;
    f[150] = 0x22;
    f[151] = library ? 0x20 : 0x00;
    f[152] = 0x0B;
    f[153] = 0x02;
    FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    fwrite(f.data(), 1, f.size(), out);
    fclose(out);
}

struct Collected {
    std::vector<std::wstring> hits;
    int done = 0;
};

Collected collect(HWND window, DWORD timeout_ms)
{
    Collected c;
    const DWORD start = GetTickCount();
    while (!c.done && GetTickCount() - start < timeout_ms) {
        MSG msg;
        while (PeekMessageW(&msg, window, kVideoMsgSearchHit, kVideoMsgSearchProgress, PM_REMOVE)) {
            if (msg.message == kVideoMsgSearchHit)
                c.hits.push_back(reinterpret_cast<wchar_t*>(msg.lParam));
            if (msg.message == kVideoMsgSearchDone)
                c.done = 1;
            free(reinterpret_cast<void*>(msg.lParam));
        }
        Sleep(5);
    }
    return c;
}

class VideoToolSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        root_ = test_temp_dir(L"video_search");
        root_.pop_back();  // no trailing backslash
    }
    void TearDown() override { DestroyWindow(window_); }
    HWND window_ = nullptr;
    std::wstring root_;
};

TEST_F(VideoToolSearch, DepthNamesProgramsAndLinks)
{
    write_program(root_ + L"\\FFPLAY.EXE", false);
    write_program(root_ + L"\\ffprobe.exe", false);
    std::wstring folder = root_;
    for (int level = 1; level <= 50; ++level) {
        folder += L"\\d";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        if (level == 3) {
            write_program(folder + L"\\ffmpeg.exe", true);  // a library with a program's name
            FILE* text = _wfopen((folder + L"\\ffplay.exe").c_str(), L"wb");
            fputs("MZ not really", text);
            fclose(text);
        }
        if (level == 48 || level == 49)
            write_program(folder + L"\\ffmpeg.exe", false);
    }
    // A link back to the root: followed, it would never end.
    const bool linked =
        CreateSymbolicLinkW((root_ + L"\\loop").c_str(), root_.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
    std::printf("link back to the root: %s\n", linked ? "made" : "not supported here");
    ToolSearchJob* job = video_tool_search_start(window_, root_.c_str());
    ASSERT_NE(job, nullptr);
    const Collected c = collect(window_, 30000);
    EXPECT_TRUE(c.done);
    std::wstring level48 = root_;
    for (int level = 1; level <= 48; ++level)
        level48 += L"\\d";
    ASSERT_EQ(c.hits.size(), 2u) << (linked ? "with" : "without") << " a link";
    EXPECT_EQ(c.hits[0].size() < c.hits[1].size() ? c.hits[0] : c.hits[1], root_ + L"\\FFPLAY.EXE");
    EXPECT_EQ(c.hits[0].size() < c.hits[1].size() ? c.hits[1] : c.hits[0], level48 + L"\\ffmpeg.exe");
    video_tool_search_close(job);
    EXPECT_EQ(video_tool_search_start(window_, L"relative\\folder"), nullptr);
}

TEST_F(VideoToolSearch, AtMost512HitsArePostedAndClosingFreesQueuedPaths)
{
    for (int i = 0; i < 513; ++i) {
        const std::wstring folder = root_ + L"\\f" + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        write_program(folder + L"\\ffmpeg.exe", false);
    }
    ToolSearchJob* job = video_tool_search_start(window_, root_.c_str());
    ASSERT_NE(job, nullptr);
    const Collected c = collect(window_, 60000);
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.hits.size(), 512u);
    video_tool_search_close(job);

    // Closing while hits wait in the queue takes them out (and frees them).
    job = video_tool_search_start(window_, root_.c_str());
    ASSERT_NE(job, nullptr);
    Sleep(1500);
    video_tool_search_close(job);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window_, kVideoMsgSearchHit, kVideoMsgSearchProgress, PM_NOREMOVE));
}

// Bytes in use on the C library's heap (malloc, _wcsdup), or SIZE_MAX when
// the heap cannot be walked.
size_t crt_heap_used()
{
    _HEAPINFO info = {};
    size_t used = 0;
    int status;
    while ((status = _heapwalk(&info)) == _HEAPOK)
        if (info._useflag == _USEDENTRY)
            used += info._size;
    return status == _HEAPEND ? used : SIZE_MAX;
}

// Five searches that each queued all 512 hits and their end, closed without
// taking a message: every queued path and every job goes back to the heap.
TEST_F(VideoToolSearch, ClosingWithQueuedHitsFreesEveryPath)
{
    for (int i = 0; i < 513; ++i) {
        const std::wstring folder = root_ + L"\\f" + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        write_program(folder + L"\\ffmpeg.exe", false);
    }
    auto search_and_close = [this] {
        ToolSearchJob* job = video_tool_search_start(window_, root_.c_str());
        ASSERT_NE(job, nullptr);
        MSG msg;
        const DWORD start = GetTickCount();
        while (!PeekMessageW(&msg, window_, kVideoMsgSearchDone, kVideoMsgSearchDone, PM_NOREMOVE) &&
               GetTickCount() - start < 60000)
            Sleep(10);
        Sleep(100);  // the thread drops its reference after posting the end
        video_tool_search_close(job);
        EXPECT_FALSE(PeekMessageW(&msg, window_, kVideoMsgSearchHit, kVideoMsgSearchProgress, PM_NOREMOVE));
    };
    search_and_close();  // the first run's one-time allocations
    const size_t before = crt_heap_used();
    if (before == SIZE_MAX)
        GTEST_SKIP() << "the C library's heap cannot be walked here";
    for (int run = 0; run < 5; ++run)
        search_and_close();
    const size_t after = crt_heap_used();
    const size_t queued = 5 * 512 * (root_.size() + 20) * sizeof(wchar_t);
    std::printf("heap in use: %zu bytes before, %zu after 5 searches that queued about %zu bytes of paths\n", before,
                after, queued);
    EXPECT_LT(after, before + queued / 20) << "queued paths were not freed";
}

}  // namespace
