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

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_portable.h"
#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_menu.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_pool.h"
#include "viewer/viewer_open.h"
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

bool png_encoder(CLSID* out)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (!size || Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            *out = codecs[i].Clsid;
            return true;
        }
    return false;
}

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

// A tag and an album of the catalog appear under their roots; selecting
// one lists exactly its files as a virtual folder, "Album aktualisieren"
// drops a file deleted meanwhile, and the search finds files by tag name.
TEST_F(ThumbsBrowser, TagAndAlbumNodesOpenVirtualFoldersAndRefresh)
{
    write_fixture();
    // A catalog of its own: a portable setup in a temporary folder.
    const std::wstring data = test_temp_dir(L"browser_catalog");
    FILE* ini = _wfopen((data + L"Velisk.ini").c_str(), L"wb");
    ASSERT_NE(ini, nullptr);
    fclose(ini);
    PortableState state = {};
    settings_portable_decide((data + L"Velisk.exe").c_str(), &state);
    ASSERT_EQ(state.portable, 1);
    settings_portable_use_for_test(&state);
    catalog_shutdown();
    settings_write_dword(L"ThumbnailCompact", 0);
    ASSERT_EQ(catalog_open(), 1);
    AcquireSRWLockExclusive(&g_catalog_lock);
    const int32_t warm = catalog_find_tag(&g_catalog, L"Warm", CATALOG_KIND_TAG, true);
    const int32_t trip = catalog_find_tag(&g_catalog, L"Ferien", CATALOG_KIND_ALBUM, true);
    const int32_t red = catalog_find_tag(&g_catalog, L"Rot", CATALOG_KIND_TAG, true);
    const auto add = [&](const wchar_t* name, int32_t tag) {
        wchar_t stored[FILE_PATH_CAPACITY];
        ASSERT_TRUE(settings_path_to_stored(stored, (folder_ + name).c_str()));
        ASSERT_TRUE(catalog_set_tag(&g_catalog, catalog_find_entry(&g_catalog, stored, true), tag, true));
    };
    add(L"a_red.png", warm);
    add(L"d_yellow.png", warm);
    add(L"a_red.png", red);
    add(L"b_green.png", trip);
    add(L"c_blue.png", trip);
    ASSERT_EQ(catalog_save(), 1);
    ReleaseSRWLockExclusive(&g_catalog_lock);

    HWND browser = open_browser(folder_);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(wait_for([&] { return all_thumbnails_in(); }));
    ThumbBrowser* b = g_thumbs_browser;
    HTREEITEM warm_node = nullptr, trip_node = nullptr, red_node = nullptr;
    ASSERT_TRUE(wait_for([&] {
        warm_node = tree_child(b->tree, b->tags_node, L"Warm");
        trip_node = tree_child(b->tree, b->albums_node, L"Ferien");
        red_node = tree_child(b->tree, b->tags_node, L"Rot");
        return warm_node && trip_node && red_node;
    }, 5000));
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

    DestroyWindow(browser);
    pump(50);
    catalog_shutdown();
    settings_portable_use_for_test(nullptr);
    test_remove_tree(data);
}
