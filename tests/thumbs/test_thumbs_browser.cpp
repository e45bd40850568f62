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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/settings_portable.h"
#include "core/text_table.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "print/index_sheet.h"
#include "print/print_session.h"
#include "resources/resource_ids.h"
#include "tests/print/print_standin.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "tests/video/fake_mf_player.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbcache_rules.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_menu.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_pool.h"
#include "viewer/viewer_open.h"
#include "video/video_extension.h"
#include "video/video_mf.h"
#include "video/video_positions.h"
#include "video/video_tools.h"
#include "video/video_window.h"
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

// A file with a video's name and no frames in it.
void write_frameless_video(const std::wstring& path)
{
    ASSERT_TRUE(test_write_file(path, "no frames in here"));
}

// Production for the tests that list videos: a video gets no frame at once
// (no tool or child process runs); every other file goes through the real
// production.
HBITMAP frameless_videos(void*, const wchar_t* path, void* worker_context)
{
    return video_has_video_extension(path) ? nullptr : thumbcache_pool_work(nullptr, path, worker_context);
}
const ThumbPoolHooks kFramelessVideos = {frameless_videos, nullptr, nullptr, nullptr, 0, 0};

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
        saved_videos_ = settings_read_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS);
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
        settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, saved_videos_);
        thumbs_set_production_hooks(nullptr);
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
    // F5 as the user presses it in the list (the viewer's loop routes it).
    void press_f5()
    {
        SetForegroundWindow(thumbs_browser_window());
        SetFocus(list());
        PostMessageW(list(), WM_KEYDOWN, VK_F5, 1);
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
    DWORD saved_compact_ = 1, saved_256_ = 1, saved_date_ = 0, saved_videos_ = 1;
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

// The compact and 256-colour modes paint each copy through the drawing
// cache: the list printed into a DIB shows every item's own colour at its
// icon's centre, and each shown copy has its cache entry.
TEST_F(ThumbsBrowser, CompactModesPaintThroughTheDrawingCache)
{
    write_fixture();
    for (DWORD colours256 : {0u, 1u}) {
        SCOPED_TRACE(colours256);
        settings_write_dword(L"ThumbnailCompact", 1);
        settings_write_dword(L"Thumbnail256Colors", colours256);
        HWND browser = open_browser(folder_);
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        RECT client = {};
        GetClientRect(list(), &client);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = client.right;
        bi.bmiHeader.biHeight = -client.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP canvas = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(canvas, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, canvas);
        SendMessageW(list(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        GdiFlush();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            RECT icon = {};
            icon.left = LVIR_ICON;
            ASSERT_TRUE(SendMessageW(list(), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&icon)));
            const int x = (icon.left + icon.right) / 2, y = (icon.top + icon.bottom) / 2;
            ASSERT_TRUE(x >= 0 && y >= 0 && x < client.right && y < client.bottom);
            const uint32_t p = static_cast<uint32_t*>(bits)[y * client.right + x];
            EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), kColours[i]);
        }
        SelectObject(dc, old);
        DeleteObject(canvas);
        DeleteDC(dc);
        int cached = 0;
        for (const ThumbDrawEntry& entry : g_thumbs_browser->draw_cache.entries)
            cached += entry.copy != nullptr;
        EXPECT_EQ(cached, 4);
        DestroyWindow(browser);
        pump(50);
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
    EXPECT_TRUE(german[0] == L"Tags" || german[0] == L"Tags (0)") << german[0].c_str();
    // With a usable catalog the roots show their node counts (another test
    // process may own the catalog of this prefix).
    EXPECT_TRUE(german[1] == L"Virtuelle Alben" || german[1] == L"Virtuelle Alben (0)") << german[1].c_str();
    ASSERT_TRUE(has(german, L"Dokumente"));

    g_ui_english.exchange(1);
    SendMessageW(window_, kUiMsgLanguageSwitched, 0, 0);
    const std::vector<std::wstring> english = roots();
    EXPECT_TRUE(has(english, L"Documents"));
    EXPECT_FALSE(has(english, L"Dokumente"));
    EXPECT_EQ(english[1], german[1] == L"Virtuelle Alben" ? L"Virtual albums" : L"Virtual albums (0)");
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
    press_f5();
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

// A video opened from the browser is the viewer's as much as one it opened
// itself: with the browser and then the viewer closed, the viewer only hides
// while the video plays, and goes once the video window has closed and
// stored its position.
TEST_F(ThumbsBrowser, VideoOpenedFromTheBrowserKeepsTheHiddenViewerUntilItCloses)
{
    constexpr ULONGLONG kSecond = 10000000;
    SettingsOverride settings;
    settings.set(L"VideoPreferFFplay", 0);
    settings.set(L"VideoExternalTools", 0);
    settings.set(L"VideoRememberPosition", 1);
    wchar_t positions[FILE_PATH_CAPACITY];
    ASSERT_TRUE(settings_data_path(positions, L"video_positions.dat"));
    DeleteFileW(positions);
    const std::wstring videos = test_temp_dir(L"browser_video");
    const std::wstring clip = videos + L"clip.mp4";
    ASSERT_TRUE(test_write_file(clip, "not really a video"));
    fake_mf_reset();
    video_mf_override_for_test(fake_mf_entries(), 1);
    struct Cleanup {
        std::wstring positions, videos;
        ~Cleanup()
        {
            video_destroy_window();
            fake_mf_reset();
            video_mf_override_for_test(nullptr, -1);
            DeleteFileW(positions.c_str());
            test_remove_tree(videos);
        }
    } cleanup{positions, videos};

    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    thumbs_open_selected(clip.c_str());
    HWND video = video_window_handle();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(g_fake_mf_log.opened, clip);
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED);
    g_fake_mf_script.duration = 60 * kSecond;
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_SET);
    fake_mf_fire(MFP_EVENT_TYPE_PLAY);
    g_fake_mf_script.position = 20 * kSecond;
    pump(250);

    SendMessageW(browser, WM_CLOSE, 0, 0);
    pump(50);
    ASSERT_FALSE(thumbs_window_exists());
    SendMessageW(window_, WM_CLOSE, 0, 0);
    pump(50);
    ASSERT_TRUE(IsWindow(window_)) << "the viewer went while the video still played";
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_FALSE(quit_seen_);
    EXPECT_EQ(video_window_handle(), video);

    SendMessageW(video, WM_CLOSE, 0, 0);
    pump(100);
    EXPECT_EQ(video_window_handle(), nullptr);
    EXPECT_EQ(g_fake_mf_log.live_players, 0);
    EXPECT_EQ(video_positions_load(clip.c_str()), 20000u);
    EXPECT_FALSE(IsWindow(window_)) << "the last window closed: the viewer goes too";
    EXPECT_TRUE(quit_seen_);
}

// The tree's menu on a folder: load with sub-folders, this folder alone,
// retry failed video previews (the folder alone again), refresh.
TEST_F(ThumbsBrowser, TreeMenuLoadsTheFolderWithOrWithoutSubfolders)
{
    write_fixture();
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    thumbs_set_menu_tracker(record_menu);
    g_menu.list = list();
    HWND tree = GetDlgItem(browser, 0x13ED);
    std::vector<std::wstring> with_sub = kNameOrder;
    with_sub.push_back(L"sub\\e_white.png");
    struct Step {
        UINT pick;
        std::vector<std::wstring> names;
    } steps[] = {{1, with_sub}, {2, kNameOrder}, {1, with_sub}, {6, kNameOrder}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pick);
        g_menu.pick = step.pick;
        SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), static_cast<LPARAM>(-1));
        const std::vector<std::pair<UINT, bool>> offered = {{1, true}, {2, true}, {6, true}, {11, true}};
        EXPECT_EQ(g_menu.items, offered);
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        std::vector<std::wstring> got = names();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, step.names);
    }
    const std::vector<Shown> items = shown();
    EXPECT_EQ(items.size(), 4u);
    thumbs_set_menu_tracker(nullptr);
}

// A video whose preview failed carries a failure marker in the folder's
// cache; "Fehlgeschlagene Video-Vorschauen erneut versuchen" drops it and
// lists the folder again, the video still in it.
TEST_F(ThumbsBrowser, RetryOfFailedVideoPreviewsDropsTheirMarkers)
{
    write_fixture();
    const std::wstring clip = folder_ + L"clip.mp4";
    write_frameless_video(clip);
    const DWORD saved_videos = settings_read_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS);
    settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, 1);
    const std::wstring root = folder_.substr(0, folder_.size() - 1);
    ASSERT_TRUE(thumbcache_write_root(root.c_str(), 1, 1));
    thumbcache_open_for_folder(root.c_str());
    uint64_t write_time = 0, size = 0;
    ASSERT_TRUE(thumbcache_file_stamp(clip.c_str(), &write_time, &size));
    uint8_t marker[THUMBCACHE_FAILURE_LENGTH];
    thumbcache_failure_marker(static_cast<int64_t>(thumbcache_tool_signature()), marker);
    auto marker_count = [] {
        int n = 0;
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        for (size_t i = 0; g_thumbcache_store && i < g_thumbcache_store->entry_count; ++i)
            n += std::string(g_thumbcache_store->entries[i].key) == "clip.mp4" &&
                 g_thumbcache_store->entries[i].data_length == THUMBCACHE_FAILURE_LENGTH;
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        return n;
    };
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const bool planted = g_thumbcache_store && g_thumbcache_writable &&
                         recstore_append(g_thumbcache_store, "clip.mp4", THUMBCACHE_KIND_BASE, write_time, size,
                                         marker, sizeof marker);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    ASSERT_TRUE(planted);
    ASSERT_EQ(marker_count(), 1);

    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    auto clip_listed = [&] {
        const std::vector<std::wstring> n = names();
        return std::find(n.begin(), n.end(), L"clip.mp4") != n.end();
    };
    EXPECT_TRUE(clip_listed());
    EXPECT_EQ(marker_count(), 1) << "the marker stays while nothing asks";

    thumbs_set_menu_tracker(record_menu);
    g_menu.list = list();
    g_menu.pick = 6;
    SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(browser, 0x13ED)),
                 static_cast<LPARAM>(-1));
    thumbs_set_menu_tracker(nullptr);
    EXPECT_EQ(marker_count(), 0);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    EXPECT_TRUE(clip_listed());
    EXPECT_EQ(names().size(), 5u);

    DestroyWindow(browser);
    pump(50);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    wchar_t digits[17];
    if (thumbcache_root_key(root.c_str(), digits))
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
    settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, saved_videos);
}

void cancel_dialog(void*, HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

// A thumbnail setting changed while the browser is open: after the viewer's
// settings dialog (ended here with Cancel, the test wrote the settings) the
// browser takes the colour mode and lists its folder again, every file with
// its own colour in that mode and the video shown or hidden as now set.
// Settings that did not change leave the list alone.
TEST_F(ThumbsBrowser, ChangedThumbnailSettingsRefreshTheOpenBrowser)
{
    const auto settings_command = [&] {
        ui_modal_set_dialog_hook(cancel_dialog, nullptr);
        SendMessageW(window_, WM_COMMAND, 1090, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
    };
    write_fixture();
    write_frameless_video(folder_ + L"clip.mp4");
    thumbs_set_production_hooks(&kFramelessVideos);
    settings_write_dword(L"ThumbnailCompact", 0);
    settings_write_dword(L"Thumbnail256Colors", 0);
    settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, 0);
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    ASSERT_EQ(names(), kNameOrder);
    const int32_t generation = g_thumbs_browser->session.generation;
    settings_command();
    pump(100);
    EXPECT_EQ(g_thumbs_browser->session.generation, generation) << "nothing changed, nothing listed again";

    std::vector<std::wstring> with_clip = kNameOrder;
    with_clip.push_back(L"clip.mp4");  // without a preview: last
    struct Step {
        DWORD compact, colours256, videos;
        int32_t mode;
        const std::vector<std::wstring>* names;
    } steps[] = {{1, 0, 0, THUMBS_COLOUR_COMPACT, &kNameOrder},
                 {1, 1, 1, THUMBS_COLOUR_256, &with_clip},
                 {0, 0, 1, THUMBS_COLOUR_NORMAL, &with_clip},
                 {0, 0, 0, THUMBS_COLOUR_NORMAL, &kNameOrder}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << step.mode << ", videos " << step.videos);
        settings_write_dword(L"ThumbnailCompact", step.compact);
        settings_write_dword(L"Thumbnail256Colors", step.colours256);
        settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, step.videos);
        settings_command();
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in() && names() == *step.names; }, 10000))
            << names().size() << " shown";
        const ThumbBrowser* b = g_thumbs_browser;
        EXPECT_EQ(b->colour_mode, step.mode);
        const std::vector<Shown> items = shown();
        for (size_t i = 0; i < kNameOrder.size(); ++i) {
            SCOPED_TRACE(items[i].text);
            const ThumbItem* item = &b->session.items[b->session.order[i]];
            if (step.mode == THUMBS_COLOUR_NORMAL) {
                EXPECT_GT(items[i].image, 0) << "the placeholder was replaced";
            } else {
                ASSERT_NE(item->dib, nullptr);
                const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(item->dib);
                EXPECT_EQ(header->biBitCount, step.mode == THUMBS_COLOUR_256 ? 8 : 32);
            }
            EXPECT_EQ(thumbnail_centre(b, static_cast<int>(i), items[i].image), kColours[i]);
        }
    }
}

// Videos enter the list view once their preview state is known, at most 8
// per placement. In a folder of 40 videos whose states arrive almost at
// once (a warm folder), the placement goes on after the last thumbnail came
// in until every video is shown - with the workers' drain timer and with the
// UI thread's own production - and then the timer ends.
TEST_F(ThumbsBrowser, EveryVideoIsPlacedAfterTheLastThumbnailCameIn)
{
    write_solid_png(folder_ + L"a_red.png", RGB(255, 0, 0), 40, 30, 133000000000000000ull);
    std::vector<std::wstring> expected = {L"a_red.png"};
    for (int i = 0; i < 40; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"v%02d.mp4", i);
        write_frameless_video(folder_ + name);
        expected.push_back(name);
    }
    settings_write_dword(L"ThumbnailCompact", 0);
    settings_write_dword(L"Thumbnail256Colors", 0);
    settings_write_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS, 1);
    thumbs_set_production_hooks(&kFramelessVideos);
    for (const bool workers : {true, false}) {
        SCOPED_TRACE(workers ? "workers" : "UI thread");
        thumbs_pool_stop(3000);
        HWND browser = open_browser(folder_);
        ASSERT_NE(browser, nullptr);
        if (!workers)
            thumbs_pool_stop(3000);  // before the scan ends: the batch goes to the UI thread
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        EXPECT_EQ(thumbs_pool_started(), workers);
        EXPECT_TRUE(wait_for([&] { return names().size() == expected.size(); }, 5000)) << names().size() << " shown";
        EXPECT_EQ(names(), expected);
        pump(200);
        EXPECT_FALSE(KillTimer(browser, workers ? THUMBS_TIMER_DRAIN : THUMBS_TIMER_FALLBACK))
            << "the timer ends once nothing waits";
        DestroyWindow(browser);
        pump(50);
    }
}

// More than 2048 items replace the list view by the grid; 2048 stay in the
// list view. Both list every file.
TEST_F(ThumbsBrowser, MoreThan2048ItemsSwitchToTheGrid)
{
    write_solid_png(folder_ + L"seed.png", RGB(10, 20, 30), 4, 4, 133000000000000000ull);
    int made = 1;
    for (const int count : {2048, 2049}) {
        SCOPED_TRACE(count);
        for (; made < count; ++made) {
            wchar_t name[32];
            swprintf(name, 32, L"f%05d.png", made);
            ASSERT_TRUE(CopyFileW((folder_ + L"seed.png").c_str(), (folder_ + name).c_str(), TRUE));
        }
        HWND browser = open_browser(folder_);
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(wait_for([&] {
            const ThumbBrowser* b = g_thumbs_browser;
            return b && !b->session.scanning && !b->inserting &&
                   SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0) == count;
        }, 60000));
        wchar_t cls[64] = {};
        GetClassNameW(g_thumbs_browser->list, cls, 64);
        EXPECT_STREQ(cls, count > 2048 ? L"Velisk.ThumbnailGrid" : L"SysListView32");
        EXPECT_EQ(GetDlgItem(browser, 0x13EE), g_thumbs_browser->list);
        DestroyWindow(browser);
        pump(50);
    }
}

// A start folder that is gone: the tree follows the path as far as it
// exists and shows that folder. A drive that does not exist selects nothing
// and starts no scan: the browser must not stay "reading" with its commands
// grey.
TEST_F(ThumbsBrowser, UnreachableStartFolder)
{
    write_fixture();
    const std::wstring existing = folder_.substr(0, folder_.size() - 1);
    struct Case {
        std::wstring viewer_path;
        std::wstring selected;  // the tree's selection
        std::vector<std::wstring> names;
    } cases[] = {{folder_ + L"gone\\deeper\\x.png", existing, kNameOrder}, {L"Q:\\nowhere\\x.png", L"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.viewer_path.begin(), c.viewer_path.end()));
        ModalRecorder boxes;
        HWND browser = open_browser(c.viewer_path);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(wait_for([&] { return !g_thumbs_browser->session.scanning; }, 10000));
        if (!c.names.empty())
            EXPECT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        else
            EXPECT_EQ(title().rfind(L"Velisk Thumbnails (0 Dateien)", 0), 0u);
        EXPECT_EQ(names(), c.names);
        HWND tree = GetDlgItem(browser, 0x13ED);
        HTREEITEM caret = TreeView_GetSelection(tree);
        std::wstring selected;
        if (caret) {
            TVITEMW it = {};
            it.mask = TVIF_PARAM;
            it.hItem = caret;
            TreeView_GetItem(tree, &it);
            if (it.lParam)
                selected = reinterpret_cast<const wchar_t*>(it.lParam);
        }
        EXPECT_EQ(_wcsicmp(selected.c_str(), c.selected.c_str()), 0)
            << std::string(selected.begin(), selected.end());
        EXPECT_TRUE(boxes.boxes.empty());
        DestroyWindow(browser);
        pump(50);
        EXPECT_FALSE(thumbs_window_exists());
    }
}

// Xvfb sends no WM_DEVICECHANGE: the handler is called. It answers TRUE and
// writes the title again from the state (drive names asked afresh).
TEST_F(ThumbsBrowser, DeviceChangeWritesTheTitleAgain)
{
    write_fixture();
    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    SetWindowTextW(browser, L"stale");
    EXPECT_EQ(SendMessageW(browser, WM_DEVICECHANGE, 0x8000 /* DBT_DEVICEARRIVAL */, 0), TRUE);
    EXPECT_EQ(title().rfind(L"Velisk Thumbnails (4 Dateien)", 0), 0u);
}

// The output commands' dialogs as the hook meets them: the options dialog
// gets its settings and "Weiter...", the wait dialog is only named, the
// print dialog reports its pages and prints.
struct OutputRun {
    std::vector<std::wstring> captions;
    const wchar_t* columns = nullptr;
    const wchar_t* rows = nullptr;
    uint32_t print_pages = 0;
    static void hook(void* context, HWND dialog)
    {
        auto* run = static_cast<OutputRun*>(context);
        wchar_t caption[128] = {};
        GetWindowTextW(dialog, caption, 128);
        run->captions.push_back(caption);
        if (GetDlgItem(dialog, IDC_INDEX_COLUMNS)) {
            if (run->columns) {
                SetDlgItemTextW(dialog, IDC_INDEX_COLUMNS, run->columns);
                SetDlgItemTextW(dialog, IDC_INDEX_ROWS, run->rows);
            }
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else if (GetDlgItem(dialog, IDC_PRINT_PREVIEW)) {
            run->print_pages = reinterpret_cast<PrintSession*>(GetWindowLongPtrW(dialog, DWLP_USER))->page_count;
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }
};

// The save dialog's answers, one per showing; what it proposed each time.
struct SaveAnswers {
    std::vector<std::wstring> answers, proposed;
    static BOOL hook(void* context, OPENFILENAMEW* ofn, int save)
    {
        auto* a = static_cast<SaveAnswers*>(context);
        a->proposed.push_back(std::wstring(ofn->lpstrFile) + L"|" + ofn->lpstrFilter + L"|" + ofn->lpstrDefExt);
        if (!save || a->proposed.size() > a->answers.size())
            return FALSE;
        wcscpy_s(ofn->lpstrFile, ofn->nMaxFile, a->answers[a->proposed.size() - 1].c_str());
        return TRUE;
    }
};

// How many pixels of the printed page lie within 8 of the colour.
size_t pixels_near(const std::vector<uint32_t>& page, COLORREF colour)
{
    size_t n = 0;
    for (uint32_t p : page) {
        const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                  b = static_cast<int>(p & 0xFF);
        n += std::abs(r - GetRValue(colour)) <= 8 && std::abs(g - GetGValue(colour)) <= 8 &&
             std::abs(b - GetBValue(colour)) <= 8;
    }
    return n;
}

class ThumbsBrowserOutput : public ThumbsBrowser {
protected:
    void SetUp() override
    {
        ThumbsBrowser::SetUp();
        // The export's temporary files go to a folder of the test's own.
        temp_ = folder_ + L"tmp\\";
        ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
        DWORD length = GetEnvironmentVariableW(L"TMP", old_tmp_, MAX_PATH);
        had_tmp_ = length > 0 && length < MAX_PATH;
        SetEnvironmentVariableW(L"TMP", temp_.c_str());
        forget_print_layout();
        // Wine's GDI+ has neither Segoe UI nor a generic sans-serif family.
        print_index_set_caption_family(L"Liberation Sans");
        write_fixture();
        ASSERT_NE(open_browser(folder_), nullptr);
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        thumbs_set_menu_tracker(record_menu);
        g_menu.list = list();
        LVITEMW all = {};
        all.stateMask = LVIS_SELECTED;
        all.state = LVIS_SELECTED;
        SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
    }
    void TearDown() override
    {
        ui_modal_set_dialog_hook(nullptr, nullptr);
        ui_file_dialog_set_hook(nullptr, nullptr);
        thumbs_set_menu_tracker(nullptr);
        print_index_set_caption_family(nullptr);
        forget_print_layout();
        SetEnvironmentVariableW(L"TMP", had_tmp_ ? old_tmp_ : nullptr);
        ThumbsBrowser::TearDown();
    }
    // A completed print remembers its layout; the print tests start without one.
    static void forget_print_layout()
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout");
    }
    void run_command(UINT command, OutputRun* run)
    {
        ui_modal_set_dialog_hook(OutputRun::hook, run);
        g_menu.pick = command;
        SendMessageW(thumbs_browser_window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list()),
                     static_cast<LPARAM>(-1));
        pump(50);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        // The command ends with a rebuild of the list that keeps the selection.
        EXPECT_TRUE(wait_for([&] {
            return !g_thumbs_browser->inserting && SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0) == 4;
        }, 5000));
    }
    bool temp_empty() const
    {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((temp_ + L"*.tmp").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return true;
        FindClose(find);
        return false;
    }
    std::wstring temp_;
    wchar_t old_tmp_[MAX_PATH] = {};
    bool had_tmp_ = false;
};

// "Index-Print": one column and two rows put the four pictures on two
// sheets; the print dialog pages through both and prints them, each sheet
// with its own two files' colours.
TEST_F(ThumbsBrowserOutput, IndexPrintOpensThePrintDialogWithEverySheet)
{
    StandIn standin;
    standin.install();
    ModalRecorder boxes;
    OutputRun run;
    run.columns = L"1";
    run.rows = L"2";
    run_command(2, &run);
    ASSERT_GE(run.captions.size(), 3u);
    EXPECT_EQ(run.captions[0], L"Index-Print");
    EXPECT_EQ(run.captions[1], L"Indexseite vorbereiten");
    EXPECT_EQ(run.print_pages, 2u);
    EXPECT_TRUE(boxes.boxes.empty()) << std::string(boxes.boxes[0].text.begin(), boxes.boxes[0].text.end());
    ASSERT_EQ(standin.pages.size(), 2u);
    const COLORREF first[2] = {kColours[0], kColours[1]}, second[2] = {kColours[2], kColours[3]};
    for (COLORREF colour : first) {
        EXPECT_GT(pixels_near(standin.pages[0], colour), 500u) << std::hex << colour;
        EXPECT_EQ(pixels_near(standin.pages[1], colour), 0u) << std::hex << colour;
    }
    for (COLORREF colour : second) {
        EXPECT_GT(pixels_near(standin.pages[1], colour), 500u) << std::hex << colour;
        EXPECT_EQ(pixels_near(standin.pages[0], colour), 0u) << std::hex << colour;
    }
    EXPECT_TRUE(IsWindowEnabled(window_)) << "the viewer is enabled again";
}

// "Mehrseitige PDF" and "Mehrseitige TIFF": the save dialog proposes its
// name, refuses an existing file with the message and asks again; the file
// holds one page per selected image, and the message says so.
TEST_F(ThumbsBrowserOutput, MultiPageExportAsksForANewFileAndReportsThePages)
{
    struct Case {
        UINT command;
        const wchar_t* proposal;
        const wchar_t* target;
        const wchar_t* caption;
        const wchar_t* done;
    } cases[] = {
        {3, L"Bilder.pdf|PDF-Datei (*.pdf)|pdf", L"out.pdf", L"Mehrseitige PDF erstellen",
         L"4 Bilder wurden als 4-seitige PDF-Datei gespeichert."},
        {4, L"Bilder.tif|Mehrseitige TIFF (*.tif)|tif", L"out.tif", L"Mehrseitige TIFF erstellen",
         L"4 Bilder wurden als 4-seitige TIFF-Datei gespeichert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::wstring existing = folder_ + L"b_green.png", target = folder_ + c.target;
        SaveAnswers answers;
        answers.answers = {existing, target};
        ui_file_dialog_set_hook(SaveAnswers::hook, &answers);
        ModalRecorder boxes;
        OutputRun run;
        run_command(c.command, &run);
        ui_file_dialog_set_hook(nullptr, nullptr);
        ASSERT_EQ(answers.proposed.size(), 2u);
        EXPECT_EQ(answers.proposed[0], c.proposal);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].text, L"Die Zieldatei existiert bereits. Bitte einen neuen Namen wählen; vorhandene "
                                       L"Dateien werden nicht überschrieben.");
        EXPECT_EQ(boxes.boxes[1].caption, c.caption);
        EXPECT_EQ(boxes.boxes[1].text, c.done);
        ASSERT_GE(run.captions.size(), 2u);
        EXPECT_EQ(run.captions[1], L"Mehrseitige Datei erstellen");
        EXPECT_TRUE(temp_empty());
        // Read back: GDI+ counts the pages of the TIFF; the PDF's page tree
        // names four kids.
        if (c.command == 4) {
            Gdiplus::Image tiff(target.c_str());
            ASSERT_EQ(tiff.GetLastStatus(), Gdiplus::Ok);
            EXPECT_EQ(tiff.GetFrameCount(&Gdiplus::FrameDimensionPage), 4u);
        } else {
            const std::string text = test_read_file(target).substr(0, 4095);
            EXPECT_EQ(text.rfind("%PDF-1.4", 0), 0u);
            EXPECT_NE(text.find("/Type /Pages /Count 4 "), std::string::npos);
        }
    }
}

// A file that no longer decodes stops the export: the message names it, no
// target and no temporary file are left. A cancelled save dialog does nothing.
TEST_F(ThumbsBrowserOutput, BrokenFileStopsTheExportWithItsPath)
{
    const std::wstring broken = folder_ + L"c_blue.png";
    ASSERT_TRUE(test_write_file(broken, "not a picture at all"));
    const std::wstring target = folder_ + L"out.pdf";
    SaveAnswers answers;
    answers.answers = {target};
    ui_file_dialog_set_hook(SaveAnswers::hook, &answers);
    ModalRecorder boxes;
    OutputRun run;
    run_command(3, &run);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L"Mehrseitige PDF erstellen");
    EXPECT_EQ(boxes.boxes[0].text, L"Die Ausgabe konnte nicht erstellt werden. Es wurde keine unvollständige "
                                   L"Zieldatei veröffentlicht.\r\n\r\nBitte Zugriff, Speicherplatz und Bilddatei "
                                   L"prüfen:\r\n" +
                                       broken);
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(temp_empty());

    // The save dialog cancelled: neither the work nor a message.
    answers.answers.clear();
    answers.proposed.clear();
    OutputRun cancelled;
    run_command(4, &cancelled);
    ui_file_dialog_set_hook(nullptr, nullptr);
    EXPECT_EQ(answers.proposed.size(), 1u);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(cancelled.captions, std::vector<std::wstring>{L"Mehrseitige TIFF erstellen"});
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

namespace {

// The child of `root` whose text is `text`, or null.
HTREEITEM tree_child(HWND tree, HTREEITEM root, const std::wstring& text)
{
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                   reinterpret_cast<LPARAM>(root)));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        wchar_t buffer[300] = {};
        TVITEMW it = {};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buffer;
        it.cchTextMax = 300;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        if (text == buffer)
            return item;
    }
    return nullptr;
}

std::wstring item_text(HWND tree, HTREEITEM item)
{
    wchar_t buffer[300] = {};
    TVITEMW it = {};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = 300;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buffer;
}

}  // namespace

// A catalog of its own (a portable setup in a temporary folder) over the
// fixture's pictures: the tags "Warm" (red, yellow) and "Rot" (red) and the
// album "Ferien" (green, blue).
class ThumbsBrowserCatalog : public ThumbsBrowser {
protected:
    void SetUp() override
    {
        ThumbsBrowser::SetUp();
        write_fixture();
        data_ = test_temp_dir(L"browser_catalog");
        ASSERT_TRUE(test_write_file(data_ + L"Velisk.ini", ""));
        PortableState state = {};
        settings_portable_decide((data_ + L"Velisk.exe").c_str(), &state);
        ASSERT_EQ(state.portable, 1);
        settings_portable_use_for_test(&state);
        catalog_shutdown();
        settings_write_dword(L"ThumbnailCompact", 0);
        ASSERT_EQ(catalog_open(), 1);
        AcquireSRWLockExclusive(&g_catalog_lock);
        warm_ = catalog_find_tag(&g_catalog, L"Warm", CATALOG_KIND_TAG, true);
        trip_ = catalog_find_tag(&g_catalog, L"Ferien", CATALOG_KIND_ALBUM, true);
        red_ = catalog_find_tag(&g_catalog, L"Rot", CATALOG_KIND_TAG, true);
        const auto add = [&](const wchar_t* name, int32_t tag) {
            wchar_t stored[FILE_PATH_CAPACITY];
            ASSERT_TRUE(settings_path_to_stored(stored, (folder_ + name).c_str()));
            ASSERT_TRUE(catalog_set_tag(&g_catalog, catalog_find_entry(&g_catalog, stored, true), tag, true));
        };
        add(L"a_red.png", warm_);
        add(L"d_yellow.png", warm_);
        add(L"a_red.png", red_);
        add(L"b_green.png", trip_);
        add(L"c_blue.png", trip_);
        const int saved = catalog_save();
        ReleaseSRWLockExclusive(&g_catalog_lock);
        ASSERT_EQ(saved, 1);
    }
    void TearDown() override
    {
        if (HWND browser = thumbs_browser_window())
            DestroyWindow(browser);
        pump(50);
        catalog_shutdown();
        settings_portable_use_for_test(nullptr);
        test_remove_tree(data_);
        ThumbsBrowser::TearDown();
    }

    // The browser on the fixture's folder, every thumbnail in and the
    // catalog's nodes listed.
    void open_with_nodes()
    {
        ASSERT_NE(open_browser(folder_), nullptr);
        ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
        ThumbBrowser* b = g_thumbs_browser;
        ASSERT_TRUE(wait_for([&] {
            warm_node_ = tree_child(b->tree, b->tags_node, L"Warm");
            trip_node_ = tree_child(b->tree, b->albums_node, L"Ferien");
            red_node_ = tree_child(b->tree, b->tags_node, L"Rot");
            return warm_node_ && trip_node_ && red_node_;
        }, 5000));
    }

    std::wstring data_;
    int32_t warm_ = -1, trip_ = -1, red_ = -1;
    HTREEITEM warm_node_ = nullptr, trip_node_ = nullptr, red_node_ = nullptr;
};

// A tag and an album of the catalog appear under their roots; selecting
// one lists exactly its files as a virtual folder, "Album aktualisieren"
// drops a file deleted meanwhile, and the search finds files by tag name.
TEST_F(ThumbsBrowserCatalog, TagAndAlbumNodesOpenVirtualFoldersAndRefresh)
{
    open_with_nodes();
    ASSERT_FALSE(HasFatalFailure());
    HWND browser = thumbs_browser_window();
    ThumbBrowser* b = g_thumbs_browser;
    const int32_t warm = warm_, red = red_;
    HTREEITEM warm_node = warm_node_, trip_node = trip_node_, red_node = red_node_;
    EXPECT_EQ(item_text(b->tree, b->tags_node), L"Tags (2)");
    EXPECT_EQ(item_text(b->tree, b->albums_node), L"Virtuelle Alben (1)");

    // The tag's node: its files only, as a virtual folder named after it.
    SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(warm_node));
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"a_red.png", L"d_yellow.png"}; }));
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    wchar_t label[64] = {};
    GetWindowTextW(b->path_label, label, 64);
    EXPECT_EQ(std::wstring(label), L"Warm");
    EXPECT_EQ(b->folder_mode, 0);
    EXPECT_EQ(b->album_id, warm);
    EXPECT_EQ(title().rfind(L"Velisk Thumbnails (2 Dateien)", 0), 0u);
    EXPECT_EQ(thumbnail_centre(b, 1, shown()[1].image), RGB(255, 255, 0));

    // A tag whose files the view already holds: only the shown tag changes,
    // the view keeps its items.
    SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(red_node));
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"a_red.png"}; }));
    EXPECT_EQ(b->session.item_count, 2);
    EXPECT_EQ(b->album_id, red);
    GetWindowTextW(b->path_label, label, 64);
    EXPECT_EQ(std::wstring(label), L"Rot");

    // The album; then one of its files goes and the album is refreshed.
    SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(trip_node));
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"b_green.png", L"c_blue.png"}; }));
    ASSERT_TRUE(wait_for([&] { return !b->session.scanning; }));
    ASSERT_TRUE(DeleteFileW((folder_ + L"c_blue.png").c_str()));
    thumbs_set_menu_tracker(record_menu);
    g_menu.pick = 10;
    SendMessageW(browser, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(b->tree), static_cast<LPARAM>(-1));
    EXPECT_EQ(g_menu.items.front().first, 10u) << "Album aktualisieren is offered on the node";
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"b_green.png"}; }));
    thumbs_set_menu_tracker(nullptr);

    // Back in the folder: the search finds files by their tag's name.
    thumbs_start_search(b, folder_.c_str(), 0);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    ASSERT_TRUE(wait_for([&] { return !catalog_scan_running(); }));
    SetWindowTextW(GetDlgItem(browser, 0x13F1), L"WARM");
    SendMessageW(GetDlgItem(browser, 0x13F1), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"a_red.png", L"d_yellow.png"}; }, 3000));
}

// Closing the browser forgets its tree's catalog nodes: a browser opened
// again - whose tree items may lie where the old ones did - lists every tag
// and album again.
TEST_F(ThumbsBrowserCatalog, ReopenedBrowserListsTheCatalogNodesAgain)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        open_with_nodes();
        ASSERT_FALSE(HasFatalFailure());
        const ThumbBrowser* b = g_thumbs_browser;
        EXPECT_EQ(item_text(b->tree, b->tags_node), L"Tags (2)");
        EXPECT_EQ(item_text(b->tree, b->albums_node), L"Virtuelle Alben (1)");
        DestroyWindow(thumbs_browser_window());
        pump(50);
    }
}

// F5 and the refresh that other commands call: an album is opened again (a
// file deleted meanwhile goes, one back again returns), and a folder shown
// with a search through tag names is listed again with its search kept.
TEST_F(ThumbsBrowserCatalog, RefreshOpensTheAlbumAgainAndKeepsTheFoldersSearch)
{
    open_with_nodes();
    ASSERT_FALSE(HasFatalFailure());
    HWND browser = thumbs_browser_window();
    ThumbBrowser* b = g_thumbs_browser;
    const std::vector<std::wstring> album = {L"b_green.png", L"c_blue.png"};
    SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(trip_node_));
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in() && names() == album; }));

    ASSERT_TRUE(DeleteFileW((folder_ + L"c_blue.png").c_str()));
    press_f5();
    EXPECT_TRUE(wait_for([&] { return names() == std::vector<std::wstring>{L"b_green.png"}; }, 10000))
        << names().size() << " shown";
    write_solid_png(folder_ + L"c_blue.png", RGB(0, 0, 255), 50, 50, 133000000000000000ull);
    thumbs_refresh();
    EXPECT_TRUE(wait_for([&] { return all_thumbnails_in() && names() == album; }, 10000));
    EXPECT_EQ(b->folder_mode, 0);
    EXPECT_EQ(b->album_id, trip_);

    thumbs_start_search(b, folder_.c_str(), 0);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in() && !catalog_scan_running(); }));
    SetWindowTextW(GetDlgItem(browser, 0x13F1), L"WARM");
    SendMessageW(GetDlgItem(browser, 0x13F1), WM_KEYDOWN, VK_RETURN, 0);
    const std::vector<std::wstring> warm = {L"a_red.png", L"d_yellow.png"};
    ASSERT_TRUE(wait_for([&] { return names() == warm; }, 3000));
    write_solid_png(folder_ + L"aa_black.png", RGB(0, 0, 0), 10, 10, 133000000000000000ull);
    press_f5();
    EXPECT_TRUE(wait_for([&] {
        return all_thumbnails_in() && b->session.item_count == 5 && !catalog_scan_running() && names() == warm;
    }, 10000)) << names().size() << " shown of " << b->session.item_count;
    EXPECT_EQ(b->folder_mode, 1);
    EXPECT_EQ(title().rfind(L"Velisk Thumbnails (2 Treffer / 5 Dateien)", 0), 0u);
}
