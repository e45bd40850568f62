// The viewer's about dialog, opened by command 1007 on the real main window
// and read back through the dialog hook.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_path.h"
#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_shell_link.h"
#include "resources/resource_ids.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_about.h"
#include "viewer/viewer_about_rules.h"
#include "viewer/viewer_commands_rules.h"

namespace {

std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

std::wstring window_text(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// What the hook saw of the dialog while it was open.
struct AboutSeen {
    bool shown = false;
    std::wstring caption, version, path, close, sizes, subtitle, note;
    RECT client = {}, path_box = {}, link_box = {};
    std::vector<std::wstring> opened;  // addresses handed to the shell seam
    UINT end_key = VK_ESCAPE;
};

RECT box_in_client(HWND dialog, int id)
{
    RECT box = {};
    const HWND item = GetDlgItem(dialog, id);
    if (item) {
        GetWindowRect(item, &box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    }
    return box;
}

void on_dialog(void* context, HWND dialog)
{
    auto* seen = static_cast<AboutSeen*>(context);
    seen->shown = true;
    seen->caption = window_text(dialog);
    seen->version = item_text(dialog, IDC_ABOUT_VERSION);
    seen->path = item_text(dialog, IDC_ABOUT_PATH);
    seen->close = item_text(dialog, IDOK);
    seen->sizes = item_text(dialog, IDC_ABOUT_SIZES);
    seen->subtitle = item_text(dialog, IDC_ABOUT_SUBTITLE);
    seen->note = item_text(dialog, IDC_ABOUT_NOTE);
    GetClientRect(dialog, &seen->client);
    seen->path_box = box_in_client(dialog, IDC_ABOUT_PATH);
    seen->link_box = box_in_client(dialog, IDC_ABOUT_LINK);
    // A click on the link, as the link control reports it.
    NMLINK click = {};
    click.hdr.hwndFrom = GetDlgItem(dialog, IDC_ABOUT_LINK);
    click.hdr.idFrom = IDC_ABOUT_LINK;
    click.hdr.code = NM_CLICK;
    SendMessageW(dialog, WM_NOTIFY, IDC_ABOUT_LINK, reinterpret_cast<LPARAM>(&click));
    // The modal loop takes the key as a user's key press on the dialog.
    PostMessageW(GetDlgItem(dialog, IDOK), WM_KEYDOWN, seen->end_key, 0);
    if (seen->end_key == VK_RETURN)
        PostMessageW(GetDlgItem(dialog, IDOK), WM_KEYUP, seen->end_key, 0);
}

void on_address(void* context, const wchar_t* address)
{
    static_cast<AboutSeen*>(context)->opened.push_back(address);
}

void run_about(HWND window, AboutSeen* seen)
{
    ui_modal_set_dialog_hook(on_dialog, seen);
    ui_set_web_address_hook(on_address, seen);
    SendMessageW(window, WM_COMMAND, VCMD_ABOUT, 0);
    ui_set_web_address_hook(nullptr, nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
}

std::wstring own_path()
{
    std::vector<wchar_t> path(FILE_PATH_CAPACITY);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), FILE_PATH_CAPACITY);
    return std::wstring(path.data(), length);
}

int64_t own_size()
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(own_path().c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

TEST_F(ViewerWindowTest, AboutCommandShowsTheProductInBothLanguagesAndClosesByKey)
{
    const int english_before = g_ui_english.load();
    const struct {
        int english;
        UINT key;
        const wchar_t* caption;
        const wchar_t* close;
        const wchar_t* subtitle;
    } cases[] = {
        {0, VK_ESCAPE, L"Über Velisk", L"Schließen",
         L"Velisk – Bildbetrachter mit Tamsel für den Web-Export. Entwickelt von Marnoth."},
        {1, VK_RETURN, L"About Velisk", L"Close", L"Velisk – image viewer with Tamsel for web export. Made by Marnoth."},
    };
    const std::wstring expected_sizes = std::to_wstring(about_own_size_kib(own_size())) + L" KiB";
    for (const auto& c : cases) {
        g_ui_english.store(c.english);
        AboutSeen seen;
        seen.end_key = c.key;
        run_about(window_, &seen);
        ASSERT_TRUE(seen.shown) << c.english;
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.version, L"Velisk 0.2 build 16");
        EXPECT_EQ(seen.close, c.close);
        EXPECT_EQ(seen.subtitle, c.subtitle);
        EXPECT_EQ(seen.path, own_path());
        EXPECT_EQ(seen.sizes, expected_sizes);
        EXPECT_NE(seen.note.find(L"VLHEIC_1.23.7.dll"), std::wstring::npos);
        // The click went to the seam with the maker's fixed address only.
        ASSERT_EQ(seen.opened.size(), 1u);
        EXPECT_EQ(seen.opened[0], kMakerWebAddress);
        // Bottom line: the path from x 3, the link 3 pixels from the right,
        // both 12 high along the bottom, side by side.
        EXPECT_EQ(seen.path_box.left, 3);
        EXPECT_EQ(seen.link_box.right, seen.client.right - 3);
        EXPECT_EQ(seen.path_box.bottom - seen.path_box.top, 12);
        EXPECT_EQ(seen.link_box.bottom - seen.link_box.top, 12);
        EXPECT_LE(seen.path_box.bottom, seen.client.bottom);
        EXPECT_GT(seen.path_box.top, seen.client.bottom - 20);
        EXPECT_LE(seen.path_box.right, seen.link_box.left);
        EXPECT_LE(seen.link_box.right - seen.link_box.left, seen.client.right / 2);
        EXPECT_EQ(IsWindowEnabled(window_), TRUE);  // the dialog ended
    }
    g_ui_english.store(english_before);
}

namespace {

// The overview as the dialog draws it into a 239 x 90 bitmap (top-down
// 32-bit pixels, 0x00RRGGBB).
std::vector<uint32_t> draw_overview(HWND dialog)
{
    const int width = 239, height = 90;
    std::vector<uint32_t> pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap && bits) {
        const HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_STATIC;
        item.CtlID = IDC_ABOUT_SIZES;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = GetDlgItem(dialog, IDC_ABOUT_SIZES);
        item.hDC = dc;
        item.rcItem = {0, 0, width, height};
        SendMessageW(dialog, WM_DRAWITEM, IDC_ABOUT_SIZES, reinterpret_cast<LPARAM>(&item));
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(p[i] & 0xFFFFFF);
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return pixels;
}

struct OverviewSeen {
    std::vector<uint32_t> german, english;
};

void draw_in_both_languages(void* context, HWND dialog)
{
    auto* seen = static_cast<OverviewSeen*>(context);
    g_ui_english.store(0);
    seen->german = draw_overview(dialog);
    // The language switched while the dialog is open: the next paint
    // follows it.
    g_ui_english.store(1);
    seen->english = draw_overview(dialog);
    EndDialog(dialog, IDCANCEL);
}

}  // namespace

TEST_F(ViewerWindowTest, AboutOverviewIsDrawnLikeATerminalAndFollowsTheLanguage)
{
    const int english_before = g_ui_english.load();
    OverviewSeen seen;
    ui_modal_set_dialog_hook(draw_in_both_languages, &seen);
    SendMessageW(window_, WM_COMMAND, VCMD_ABOUT, 0);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    g_ui_english.store(english_before);
    const int width = 239;
    ASSERT_EQ(seen.german.size(), 239u * 90u);
    ASSERT_EQ(seen.english.size(), seen.german.size());
    // 90 pixels high: margin 5, line height 11; the rule lies at
    // 5 + 11 + 5 = 21 from x 5 to 233, in its own colour, on the background.
    const uint32_t back = 0x0E110F, rule = 0x1A713E;  // 0xRRGGBB
    for (const auto* pixels : {&seen.german, &seen.english}) {
        EXPECT_EQ((*pixels)[0], back);
        EXPECT_EQ((*pixels)[89 * width + 238], back);
        EXPECT_EQ((*pixels)[21 * width + 5], rule);
        EXPECT_EQ((*pixels)[21 * width + 233], rule);
        EXPECT_EQ((*pixels)[21 * width + 4], back);
        EXPECT_EQ((*pixels)[20 * width + 100], back);
        EXPECT_EQ((*pixels)[22 * width + 100], back);
        // Text in the terminal green in the title and in the rows: the small
        // font is smoothed, so ink is any pixel off the background, and the
        // most strongly inked one is green.
        bool title_ink = false, row_ink = false;
        uint32_t strongest = back;
        int strongest_green = 0;
        const auto look = [&](int y0, int y1, bool* ink) {
            for (int y = y0; y < y1; ++y)
                for (int x = 5; x < 234; ++x) {
                    const uint32_t pixel = (*pixels)[y * width + x];
                    if (pixel == back)
                        continue;
                    *ink = true;
                    if (static_cast<int>((pixel >> 8) & 0xFF) > strongest_green) {
                        strongest_green = static_cast<int>((pixel >> 8) & 0xFF);
                        strongest = pixel;
                    }
                }
        };
        look(5, 16, &title_ink);
        look(27, 82, &row_ink);
        EXPECT_GT((strongest >> 8) & 0xFF, (strongest >> 16) & 0xFF);
        EXPECT_GT((strongest >> 8) & 0xFF, strongest & 0xFF);
        EXPECT_GT(strongest_green, 0x80);
        EXPECT_TRUE(title_ink);
        EXPECT_TRUE(row_ink);
    }
    // Title and labels change with the language.
    EXPECT_NE(seen.german, seen.english);
}
