// The UI-thread side of a scan under a real window: timer 2 and the finish
// message take the result once, timer 6 takes it 128 entries per tick, a
// message of an older generation is ignored, and a new folder started while
// a 10,000-file scan is listed or being taken shows only its own files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "thumbs/thumbs_scan_session.h"

namespace {

// Records what reached the list, the size of each take, and how many finish messages came and how
// many of them were stale.
struct Browser {
    ThumbScanSession session = {};
    std::vector<std::wstring> list;  // what the list control got, in order
    std::vector<int32_t> take_sizes;
    int stale_messages = 0;
    int messages = 0;
};
// The window procedure reaches the test's Browser only through this pointer.
Browser* g_b = nullptr;

void no_cache(const wchar_t*) {}
void no_prune(const wchar_t*, const wchar_t* const*, size_t, int) {}
// Replaces the cache callbacks, so the scans here never choose or prune a thumbnail cache.
void quiet_job(FolderScanJob* job, void*)
{
    job->choose_cache = no_cache;
    job->prune_cache = no_prune;
}

uint32_t clock_ms(void*) { return GetTickCount(); }
bool video(void*, const wchar_t* path) { return wcsstr(path, L".mp4") != nullptr; }
int32_t append(void* c, const ThumbItem* item, int32_t)
{
    Browser* b = static_cast<Browser*>(c);
    b->list.push_back(item->display_name);
    return static_cast<int32_t>(b->list.size()) - 1;
}

// The poll timer takes the current generation. The finish message carries its scan's generation in
// wParam and passes it on, so the session can tell a stale message. Each take timer records the
// slice size, or -1 once the take is done.
LRESULT CALLBACK browser_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    Browser* b = g_b;
    if (b && m == WM_TIMER && wp == THUMBS_TIMER_SCAN_POLL) {
        thumbs_session_poll(&b->session, b->session.generation);
        return 0;
    }
    if (b && m == THUMBS_MSG_SCAN_DONE) {
        ++b->messages;
        if (static_cast<int32_t>(wp) != b->session.generation)
            ++b->stale_messages;
        thumbs_session_poll(&b->session, static_cast<int32_t>(wp));
        return 0;
    }
    if (b && m == WM_TIMER && wp == THUMBS_TIMER_SCAN_TAKE) {
        ThumbTakeHooks hooks = {b, clock_ms, nullptr, video, append};
        ThumbFilter all = {1, -1, nullptr, nullptr, nullptr, nullptr};
        const int32_t before = b->session.hand_over.consumed;
        const bool done = thumbs_session_take_tick(&b->session, &hooks, &all);
        b->take_sizes.push_back(done ? -1 : b->session.hand_over.consumed - before);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

void make_file(const std::wstring& path)
{
    // CREATE_NEW leaves a file that already exists untouched.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
}

class ScanSession : public ::testing::Test {
protected:
    // Built once for the suite, since creating 10,000 files is slow.
    static std::wstring big;  // 10,000 files in 20 sub-folders
    Browser b;
    HWND window = nullptr;
    std::wstring root;

    static void SetUpTestSuite()
    {
        big = test_temp_dir(L"session-big");
        for (int d = 0; d < 20; ++d) {
            const std::wstring folder = big + L"d" + std::to_wstring(d) + L"\\";
            CreateDirectoryW(folder.c_str(), nullptr);
            for (int i = 0; i < 500; ++i)
                make_file(folder + L"big" + std::to_wstring(d * 500 + i) + L".jpg");
        }
    }
    static void TearDownTestSuite() { test_remove_tree(big); }
    void SetUp() override
    {
        g_b = &b;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = browser_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SessionBrowser";
        RegisterClassW(&wc);
        window = CreateWindowW(L"SessionBrowser", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // The session posts its timers and messages to this window; prepare_job runs on each new
        // job.
        b.session.window = window;
        b.session.prepare_job = quiet_job;
        root = test_temp_dir(L"session");
    }
    void TearDown() override
    {
        // Stops any scan and frees the items before the window goes.
        thumbs_session_cancel(&b.session);
        thumbs_reset_item_model(&b.session);
        DestroyWindow(window);
        test_remove_tree(root);
        g_b = nullptr;
    }
    void start(const std::wstring& folder, int subfolders)
    {
        b.list.clear();  // the browser empties its list with the item model
        b.take_sizes.clear();
        ASSERT_EQ(thumbs_session_start(&b.session, folder.c_str(), subfolders, 0), THUMBS_SCAN_STARTED);
        EXPECT_EQ(b.session.scanning, 1);
    }
    // Pumps until pred holds or the time-out passes.
    template <typename Pred> bool pump_until(Pred pred, DWORD timeout_ms = 60000)
    {
        // Returns false after the time-out. It dispatches one message at a time and sleeps 1 ms
        // when none is waiting.
        const DWORD t0 = GetTickCount();
        MSG msg;
        while (!pred()) {
            if (GetTickCount() - t0 > timeout_ms)
                return false;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            else
                Sleep(1);
        }
        return true;
    }
};
std::wstring ScanSession::big;

TEST_F(ScanSession, TakesTheResultOnceIn128EntrySlices)
{
    for (int i = 0; i < 300; ++i)
        make_file(root + L"p" + std::to_wstring(1000 + i) + L".png");
    make_file(root + L"clip.mp4");
    make_file(root + L"readme.txt");
    start(root, 0);
    // readme.txt is not supported, so 301 items. The name order puts "clip.mp4" first, since 'c' <
    // 'p'.
    ASSERT_TRUE(pump_until([&] { return b.session.scanning == 0; }));
    EXPECT_EQ(b.session.item_count, 301);
    EXPECT_EQ(b.session.shown, 300);  // at most 2048 files: the video waits for its preview
    ASSERT_EQ(b.list.size(), 300u);
    EXPECT_EQ(b.list.front(), L"p1000.png");
    EXPECT_EQ(b.list.back(), L"p1299.png");
    EXPECT_EQ(b.session.hand_over.error, 0);
    EXPECT_EQ(b.session.items[0].display_name, std::wstring(L"clip.mp4"));
    EXPECT_EQ(b.session.items[0].video, 1);
    ASSERT_FALSE(b.take_sizes.empty());
    // 301 entries need at least 128 + 128 + 45, so three or more ticks, each at most 128, and the
    // last one records -1.
    for (int32_t n : b.take_sizes)
        EXPECT_LE(n, 128);
    EXPECT_GE(b.take_sizes.size(), 3u);
    EXPECT_EQ(b.take_sizes.back(), -1);
    // Timer 2 and the message both came; only one of them took the result.
    pump_until([] { return false; }, 300);
    // After 300 ms more, an unchanged item count shows the result was not taken twice.
    EXPECT_LE(b.messages, 1);
    EXPECT_EQ(b.session.item_count, 301);

    // An empty folder finishes at once.
    CreateDirectoryW((root + L"empty").c_str(), nullptr);
    start(root + L"empty", 0);
    ASSERT_TRUE(pump_until([&] { return b.session.scanning == 0; }));
    EXPECT_EQ(b.session.item_count, 0);
    EXPECT_TRUE(b.list.empty());
}

TEST_F(ScanSession, ANewFolderDuringALargeScanShowsOnlyItsOwnFiles)
{
    for (int i = 0; i < 5; ++i)
        make_file(root + L"small" + std::to_wstring(i) + L".jpg");
    // Superseded while listing, and while its result is being taken.
    for (int moment = 0; moment < 2; ++moment) {
        start(big, 1);
        if (moment == 1) {
            ASSERT_TRUE(pump_until([&] { return b.session.consuming && b.session.hand_over.consumed > 0; }));
        }
        const int32_t old_generation = b.session.generation;
        start(root, 0);
        EXPECT_NE(b.session.generation, old_generation);
        ASSERT_TRUE(pump_until([&] { return b.session.scanning == 0; }));
        // Pumps 300 ms more; nothing from the old generation may add items.
        pump_until([] { return false; }, 300);  // a late message of the old scan would arrive now
        EXPECT_EQ(b.session.item_count, 5) << "moment " << moment;
        ASSERT_EQ(b.list.size(), 5u) << "moment " << moment;
        for (const std::wstring& name : b.list)
            EXPECT_EQ(name.rfind(L"small", 0), 0u) << name;
        // The session's items, not just the list, hold only the small folder.
        for (int32_t i = 0; i < b.session.item_count; ++i)
            EXPECT_EQ(std::wstring(b.session.items[i].display_name).rfind(L"small", 0), 0u);
    }
}

}  // namespace
