// The thumbnail browser driven for real under the viewer: command 1021 opens
// it on the viewer's folder, the scan fills the list in name order, the
// workers' thumbnails arrive in each colour mode as their own file's colour
// (crossed items would show another file's colour), search and the date
// switch rebuild the list, a double-click opens the file in the viewer, and
// closing - also in the middle of a scan - leaves no thread behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "tests/support/gui_driver.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_menu.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_pool.h"
#include "viewer/viewer_open.h"
#include "video/video_tools.h"
#include "viewer/viewer_state.h"

namespace {

std::vector<std::wstring> g_opened;

// What the context menu offered, and what the stand-in user picks.
struct MenuSeen {
    std::vector<std::pair<UINT, bool>> items;  // id, enabled
    int selected_when_shown = -1;
    UINT pick = 0;
    HWND list = nullptr;
} g_menu;

UINT record_menu(HMENU menu, POINT)
{
    g_menu.items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != static_cast<UINT>(-1))
            g_menu.items.push_back({id, !(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED)});
    }
    g_menu.selected_when_shown = static_cast<int>(SendMessageW(g_menu.list, LVM_GETSELECTEDCOUNT, 0, 0));
    return g_menu.pick;
}

bool record_sniff(const wchar_t* path)
{
    g_opened.push_back(path);
    return true;
}
bool record_load(const wchar_t* path, uint32_t, int)
{
    g_opened.push_back(path);
    return true;
}
const ViewerImageSource kRecorder = {record_sniff, record_load};

// A solid w x h PNG with the given last-write time (100 ns ticks).
void write_solid_png(const std::wstring& path, COLORREF colour, int width, int height, uint64_t time)
{
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    CLSID encoder;
    ASSERT_TRUE(png_encoder(&encoder));
    ASSERT_EQ(bitmap.Save(path.c_str(), &encoder, nullptr), Gdiplus::Ok);
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME ft = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    SetFileTime(file, nullptr, nullptr, &ft);
    CloseHandle(file);
}

int thread_count()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    if (snapshot != INVALID_HANDLE_VALUE && Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        } while (Thread32Next(snapshot, &entry));
    }
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    return count;
}

struct Shown {
    std::wstring text, path;
    int image;
};

// The colour in the middle of the item's thumbnail, as the browser keeps it.
COLORREF thumbnail_centre(const ThumbBrowser* b, int position, int image)
{
    HDC dc = GetDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    uint32_t pixel = 0xDEADBEEF;
    if (b->colour_mode == THUMBS_COLOUR_NORMAL) {
        // Drawn as the list draws it, into a 200 x 200 DIB section.
        bi.bmiHeader.biWidth = 200;
        bi.bmiHeader.biHeight = -200;
        void* bits = nullptr;
        HBITMAP canvas = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC target = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(target, canvas);
        if (canvas && ImageList_Draw(b->images, image, target, 0, 0, ILD_NORMAL)) {
            GdiFlush();
            pixel = static_cast<uint32_t*>(bits)[100 * 200 + 100];
        }
        SelectObject(target, old);
        DeleteObject(canvas);
        DeleteDC(target);
    } else {
        const ThumbItem* item = &b->session.items[b->session.order[position]];
        if (item->dib) {
            const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(item->dib);
            const uint8_t* rows = item->dib + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
            const int w = h->biWidth, ht = -h->biHeight;
            const size_t stride = ((static_cast<size_t>(w) * h->biBitCount + 31) / 32) * 4;
            const uint8_t* row = rows + stride * static_cast<size_t>(ht / 2);
            if (h->biBitCount == 32) {
                pixel = reinterpret_cast<const uint32_t*>(row)[w / 2];
            } else {
                const RGBQUAD q = reinterpret_cast<const RGBQUAD*>(item->dib + sizeof(BITMAPINFOHEADER))[row[w / 2]];
                pixel = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
            }
        }
    }
    ReleaseDC(nullptr, dc);
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

class ThumbsBrowser : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        viewer_set_image_source(&kRecorder);
        g_opened.clear();
        thumbs_pool_stop(3000);
        baseline_threads_ = thread_count();
        folder_ = test_temp_dir(L"browser");
        saved_compact_ = settings_read_dword(L"ThumbnailCompact", 1);
        saved_256_ = settings_read_dword(L"Thumbnail256Colors", 1);
        saved_date_ = settings_read_dword(L"ThumbnailSortDate", 0);
        settings_write_dword(L"ThumbnailSortDate", 0);
    }
    void TearDown() override
    {
        if (HWND browser = thumbs_browser_window())
            DestroyWindow(browser);
        ViewerWindowTest::TearDown();
        viewer_set_image_source(nullptr);
        settings_write_dword(L"ThumbnailCompact", saved_compact_);
        settings_write_dword(L"Thumbnail256Colors", saved_256_);
        settings_write_dword(L"ThumbnailSortDate", saved_date_);
        thumbs_pool_stop(3000);
        test_remove_tree(folder_);
    }

    HWND open_browser(const std::wstring& viewer_path)
    {
        wcscpy_s(g_viewer.path, viewer_path.c_str());
        SendMessageW(window_, WM_COMMAND, 1021, 0);
        return g_viewer.thumbs_window;
    }
    bool wait_for(const std::function<bool()>& done, DWORD ms = 20000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms)
                return false;
            pump(10);
        }
        return true;
    }
    HWND list() const { return GetDlgItem(thumbs_browser_window(), 0x13EE); }
    std::vector<Shown> shown() const
    {
        std::vector<Shown> out;
        const int count = static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[260] = {};
            LVITEMW it = {};
            it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
            it.iItem = i;
            it.pszText = text;
            it.cchTextMax = 260;
            SendMessageW(list(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
            out.push_back({text, it.lParam ? reinterpret_cast<const wchar_t*>(it.lParam) : L"", it.iImage});
        }
        return out;
    }
    std::wstring title() const
    {
        wchar_t text[512] = {};
        GetWindowTextW(thumbs_browser_window(), text, 512);
        return text;
    }
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> out;
        for (const Shown& s : shown())
            out.push_back(s.text);
        return out;
    }
    bool all_thumbnails_in() const
    {
        const ThumbBrowser* b = g_thumbs_browser;
        return b && !b->session.scanning && b->thumbs_total > 0 && b->thumbs_done == b->thumbs_total;
    }

    // Four solid pictures whose names say their colour; times make the
    // newest-first order b, c, d, a with c and d equal.
    void write_fixture()
    {
        const uint64_t day = 864000000000ull, base = 133000000000000000ull;
        write_solid_png(folder_ + L"a_red.png", RGB(255, 0, 0), 40, 30, base);
        write_solid_png(folder_ + L"b_green.png", RGB(0, 255, 0), 30, 40, base + 3 * day);
        write_solid_png(folder_ + L"c_blue.png", RGB(0, 0, 255), 50, 50, base + day);
        write_solid_png(folder_ + L"d_yellow.png", RGB(255, 255, 0), 20, 60, base + day);
        ASSERT_TRUE(CreateDirectoryW((folder_ + L"sub").c_str(), nullptr));
        write_solid_png(folder_ + L"sub\\e_white.png", RGB(255, 255, 255), 10, 10, base);
    }

    std::wstring folder_;
    int baseline_threads_ = 0;
    DWORD saved_compact_ = 1, saved_256_ = 1, saved_date_ = 0;
};

const std::vector<std::wstring> kNameOrder = {L"a_red.png", L"b_green.png", L"c_blue.png", L"d_yellow.png"};
const COLORREF kColours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};

TEST_F(ThumbsBrowser, ScanListsTheFolderAndEachItemGetsItsOwnThumbnailInEveryColourMode)
{
    write_fixture();
    struct Mode {
        DWORD compact, colours256;
        int32_t expected;
    };
    const Mode modes[] = {{0, 0, THUMBS_COLOUR_NORMAL}, {1, 0, THUMBS_COLOUR_COMPACT}, {1, 1, THUMBS_COLOUR_256}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.expected);
        settings_write_dword(L"ThumbnailCompact", mode.compact);
        settings_write_dword(L"Thumbnail256Colors", mode.colours256);
        HWND browser = open_browser(folder_ + L"a_red.png");
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(thumbs_browser_window(), browser);
        ASSERT_EQ(g_thumbs_browser->colour_mode, mode.expected);
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); })) << "title: " << std::string(title().begin(), title().end());
        // The folder alone, not its sub-folder, in name order.
        EXPECT_EQ(names(), kNameOrder);
        EXPECT_EQ(title().rfind(L"Velisk Thumbnails (4 Dateien)", 0), 0u);
        const std::vector<Shown> items = shown();
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(items[i].text);
            EXPECT_EQ(items[i].path, folder_ + kNameOrder[i]);
            if (mode.expected == THUMBS_COLOUR_NORMAL) {
                EXPECT_GT(items[i].image, 0) << "the placeholder was replaced";
            }
            EXPECT_EQ(thumbnail_centre(g_thumbs_browser, static_cast<int>(i), items[i].image), kColours[i]);
        }
        // A second command only activates the open browser.
        EXPECT_EQ(open_browser(folder_ + L"b_green.png"), browser);
        DestroyWindow(browser);
        pump(50);
        EXPECT_EQ(g_viewer.thumbs_window, nullptr) << "0x81FF reached the viewer";
        EXPECT_FALSE(thumbs_window_exists());
    }
}

TEST_F(ThumbsBrowser, SearchDateSortAndDoubleClickOpenInTheViewer)
{
    write_fixture();
    settings_write_dword(L"ThumbnailCompact", 0);
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    ASSERT_EQ(names(), kNameOrder);

    HWND search = GetDlgItem(browser, 0x13F1);
    ASSERT_TRUE(IsWindowEnabled(search));
    SetWindowTextW(search, L"LOW");  // yellow; case ignored
    SendMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"d_yellow.png"}; }, 3000));
    EXPECT_EQ(title().rfind(L"Velisk Thumbnails (1 Treffer / 4 Dateien)", 0), 0u);
    SetWindowTextW(search, L"");
    ASSERT_TRUE(wait_for([&] { return names() == kNameOrder; }, 3000)) << "an empty field shows all again";

    SendMessageW(GetDlgItem(browser, 0x13F0), BM_CLICK, 0, 0);
    const std::vector<std::wstring> newest_first = {L"b_green.png", L"c_blue.png", L"d_yellow.png", L"a_red.png"};
    ASSERT_TRUE(wait_for([&] { return names() == newest_first; }, 3000)) << "equal times stay in name order";
    EXPECT_EQ(settings_read_dword(L"ThumbnailSortDate", 0), 1u);
    // The thumbnails moved with their items.
    const std::vector<Shown> items = shown();
    EXPECT_EQ(thumbnail_centre(g_thumbs_browser, 0, items[0].image), RGB(0, 255, 0));
    EXPECT_EQ(thumbnail_centre(g_thumbs_browser, 3, items[3].image), RGB(255, 0, 0));

    // A double-click on the third item opens c_blue.png in the viewer.
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    RECT box = {};
    box.left = LVIR_ICON;
    ASSERT_TRUE(SendMessageW(list(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&box)));
    const LPARAM point = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    SendMessageW(list(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(list(), WM_LBUTTONUP, 0, point);
    SendMessageW(list(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    SendMessageW(list(), WM_LBUTTONUP, 0, point);
    pump(50);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], folder_ + L"c_blue.png");
}

TEST_F(ThumbsBrowser, ListMenuSelectsTheClickedItemAndGreysWithoutSelection)
{
    write_fixture();
    settings_write_dword(L"ThumbnailCompact", 0);
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    thumbs_set_menu_tracker(record_menu);
    g_menu.list = list();
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));

    // A right-click on the unselected third item: it alone is selected when
    // the menu opens; "Alle auswählen" then selects all four.
    RECT box = {};
    box.left = LVIR_ICON;
    ASSERT_TRUE(SendMessageW(list(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&box)));
    POINT at = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ClientToScreen(list(), &at);
    g_menu.pick = 5;
    SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list()), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(g_menu.selected_when_shown, 1);
    const std::vector<std::pair<UINT, bool>> offered = {{8, true},  {9, true}, {7, true},  {1, true}, {2, true},
                                                        {3, true},  {4, true}, {5, true}, {11, true}};
    EXPECT_EQ(g_menu.items, offered);
    EXPECT_EQ(SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0), 4);

    // From the keyboard with nothing selected the selection commands are grey.
    state.state = 0;
    SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    g_menu.pick = 0;
    SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list()), static_cast<LPARAM>(-1));
    const std::vector<std::pair<UINT, bool>> greyed = {{8, false}, {9, false}, {7, false}, {1, false}, {2, false},
                                                       {3, false}, {4, false}, {5, true},  {11, true}};
    EXPECT_EQ(g_menu.items, greyed);
    thumbs_set_menu_tracker(nullptr);
}

// What the dialog hook saw: each dialog's caption and the row count of its
// file list, the dialog ended at once.
struct SeenDialog {
    std::wstring caption;
    LRESULT rows;
};

void end_and_record(void* context, HWND dialog)
{
    wchar_t caption[128] = {};
    GetWindowTextW(dialog, caption, 128);
    const int list_id = wcscmp(caption, L"Batch-Umbenennung") == 0 ? IDC_BRN_LIST : IDC_BCV_LIST;
    static_cast<std::vector<SeenDialog>*>(context)->push_back(
        {caption, SendDlgItemMessageW(dialog, list_id, LVM_GETITEMCOUNT, 0, 0)});
    EndDialog(dialog, IDCANCEL);
}

TEST_F(ThumbsBrowser, ListMenuBatchCommandsOpenTheirDialogsWithTheSelection)
{
    write_fixture();
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    thumbs_set_menu_tracker(record_menu);
    g_menu.list = list();
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    SendMessageW(list(), LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&state));
    std::vector<SeenDialog> seen;
    ui_modal_set_dialog_hook(end_and_record, &seen);
    for (UINT command : {7u, 1u}) {
        g_menu.pick = command;
        SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list()), static_cast<LPARAM>(-1));
        pump(50);
    }
    ui_modal_set_dialog_hook(nullptr, nullptr);
    thumbs_set_menu_tracker(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, L"Batch-Umbenennung");
    EXPECT_EQ(seen[0].rows, 2);
    EXPECT_EQ(seen[1].caption, L"Batch-/Stapel-Konvertierung");
    EXPECT_EQ(seen[1].rows, 2);
    EXPECT_TRUE(IsWindowEnabled(browser));
}

TEST_F(ThumbsBrowser, LanguageSwitchRelabelsTheTreeTheSearchCueAndTheTitle)
{
    write_fixture();
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    auto roots = [&] {
        std::vector<std::wstring> out;
        HWND tree = GetDlgItem(browser, 0x13ED);
        for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
            wchar_t text[64] = {};
            TVITEMW it = {};
            it.mask = TVIF_TEXT;
            it.hItem = item;
            it.pszText = text;
            it.cchTextMax = 64;
            TreeView_GetItem(tree, &it);
            out.push_back(text);
        }
        return out;
    };
    auto has = [](const std::vector<std::wstring>& list, const wchar_t* text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    const std::vector<std::wstring> german = roots();
    ASSERT_GE(german.size(), 3u);
    EXPECT_EQ(german[0], L"Tags");
    EXPECT_EQ(german[1], L"Virtuelle Alben");
    ASSERT_TRUE(has(german, L"Dokumente"));

    g_ui_english.exchange(1);
    SendMessageW(window_, kUiMsgLanguageSwitched, 0, 0);
    const std::vector<std::wstring> english = roots();
    EXPECT_TRUE(has(english, L"Documents"));
    EXPECT_FALSE(has(english, L"Dokumente"));
    wchar_t cue[64] = {};
    SendMessageW(GetDlgItem(browser, 0x13F1), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64);
    EXPECT_STREQ(cue, L"Search");
    EXPECT_EQ(title().rfind(L"Velisk Thumbnails (4 files)", 0), 0u);
    g_ui_english.exchange(0);
}

TEST_F(ThumbsBrowser, F5InTheBrowserThroughTheViewersLoopListsTheFolderAgain)
{
    write_fixture();
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    write_solid_png(folder_ + L"aa_black.png", RGB(0, 0, 0), 10, 10, 133000000000000000ull);
    pump(100);
    ASSERT_EQ(names(), kNameOrder) << "nothing watches the folder";
    SetForegroundWindow(browser);
    SetFocus(list());
    PostMessageW(list(), WM_KEYDOWN, VK_F5, 1);
    std::vector<std::wstring> expected = kNameOrder;
    expected.insert(expected.begin(), L"aa_black.png");
    EXPECT_TRUE(wait_for([&] { return all_thumbnails_in() && names() == expected; }, 10000));
}

TEST_F(ThumbsBrowser, ClosingDuringAScanLeavesNoThreadBehind)
{
    // Enough files that the scan, the hand-over and the workers are still
    // busy when the window goes.
    for (int i = 0; i < 400; ++i)
        write_solid_png(folder_ + L"f" + std::to_wstring(i) + L".png", RGB(i & 255, 0, 0), 8, 8, 133000000000000000ull);
    settings_write_dword(L"ThumbnailCompact", 0);
    for (DWORD after_ms : {0u, 150u, 600u}) {
        SCOPED_TRACE(after_ms);
        HWND browser = open_browser(folder_);
        ASSERT_NE(browser, nullptr);
        pump(after_ms);
        DestroyWindow(browser);
        pump(50);
        EXPECT_FALSE(thumbs_window_exists());
        EXPECT_EQ(g_viewer.thumbs_window, nullptr);
    }
    EXPECT_TRUE(thumbs_pool_stop(5000)) << "no worker hangs on a dropped batch";
    EXPECT_TRUE(wait_for([&] { return thread_count() <= baseline_threads_; }, 5000))
        << thread_count() << " threads, " << baseline_threads_ << " before";
}

// Videos through the real ffmpeg.exe and ffprobe.exe built for the tests
// (scripts/test-tools.sh), on clips made by Debian's ffmpeg: frames arrive
// as thumbnails (black stays black), an audio-only and a broken file go to
// the group of videos without a preview.
TEST_F(ThumbsBrowser, VideoFramesThroughFfmpegAndVideosWithoutPreview)
{
    const std::wstring tools = test_env_dir(L"VELISK_TEST_FFMPEG");
    if (tools.empty())
        GTEST_SKIP() << "VELISK_TEST_FFMPEG not set (scripts/test.sh builds the tools)";
    SettingsOverride settings;
    settings.set(L"VideoExternalTools", 1);
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", (tools + L"ffmpeg.exe").c_str()), 0);
    video_tool_cache_clear();
    settings_write_dword(L"ThumbnailCompact", 0);
    settings_write_dword(L"Thumbnail256Colors", 0);
    write_solid_png(folder_ + L"a_red.png", RGB(255, 0, 0), 40, 30, 133000000000000000ull);
    const wchar_t* const clips[] = {L"audio-only.mp4", L"black-h264.mp4", L"broken.mp4", L"clip-h264.mp4"};
    for (const wchar_t* clip : clips)
        ASSERT_TRUE(CopyFileW((test_data_dir() + L"video\\" + clip).c_str(), (folder_ + clip).c_str(), FALSE));

    HWND browser = open_browser(folder_ + L"a_red.png");
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }, 60000));
    pump(300);
    EXPECT_TRUE(gui_capture_png(browser, test_output_dir() + L"browser-videos.png"));
    const ThumbBrowser* b = g_thumbs_browser;
    const std::vector<Shown> items = shown();
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::wstring& name = items[i].text;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const ThumbItem* item = nullptr;
        for (int32_t k = 0; k < b->session.item_count; ++k)
            if (items[i].path == b->session.items[k].path)
                item = &b->session.items[k];
        ASSERT_NE(item, nullptr);
        const bool failed = name == L"audio-only.mp4" || name == L"broken.mp4";
        if (name == L"a_red.png")
            continue;
        // The failed state puts the item in the group of videos without a
        // preview (Wine's list view keeps no groups to read back).
        EXPECT_EQ(item->preview_state, failed ? -1 : 1);
        if (!failed) {
            const COLORREF centre = thumbnail_centre(b, static_cast<int>(i), items[i].image);
            const int brightness = GetRValue(centre) + GetGValue(centre) + GetBValue(centre);
            if (name == L"black-h264.mp4")
                EXPECT_LE(brightness, 3 * 20);
            else
                EXPECT_GT(brightness, 3 * 20);
        }
    }
    DestroyWindow(browser);
    pump(50);
    settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", L"");
    video_tool_cache_clear();
}

}  // namespace
