// Tamsel's about dialog opened by the about button of the real Tamsel window:
// filled in Tamsel's language, every control inside at most 890 pixels, a
// language button switching Tamsel's language at once, links only through
// the shell seam, closed by Esc.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "core/ui_shell_link.h"
#include "tamsel/tamsel_about.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_languages.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "tests/tamsel/tamsel_test_support.h"

namespace {

std::wstring text_of(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

struct LanguageSeen {
    std::wstring caption, about, heading, close;
    int checked = -1;  // the one checked language button, -1 none or several
    int language = -1;
};

struct AboutSeen {
    bool shown = false;
    int target = 0;  // the language button the hook clicks
    LanguageSeen before, after;
    int window_width = 0;
    int controls = 0, outside = 0;
    std::vector<std::wstring> opened;
};

LanguageSeen look(HWND dialog)
{
    LanguageSeen seen;
    seen.caption = text_of(dialog);
    seen.about = text_of(GetDlgItem(dialog, TAMSEL_ABOUT_TEXT));
    seen.heading = text_of(GetDlgItem(dialog, TAMSEL_ABOUT_LANGUAGE_HEADING));
    seen.close = text_of(GetDlgItem(dialog, IDOK));
    // The first checked button sets its own index and any further checked one sets -2, so only
    // exactly one checked button leaves a valid index; none leaves -1.
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        if (IsDlgButtonChecked(dialog, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i) == BST_CHECKED)
            seen.checked = seen.checked == -1 ? i : -2;
    }
    // The language is read from Tamsel itself, not from the dialog, so a switch that only
    // re-labelled the controls would still show the old index.
    seen.language = tamsel_language_index();
    return seen;
}

BOOL CALLBACK count_child(HWND child, LPARAM param)
{
    // EnumChildWindows also visits grandchildren, whose parent is not the dialog, so each control
    // is measured against its own parent's client area.
    auto* seen = reinterpret_cast<AboutSeen*>(param);
    const HWND dialog = GetParent(child);
    RECT client, box;
    GetClientRect(dialog, &client);
    GetWindowRect(child, &box);
    // The two corner points become the parent's client coordinates, where the client rectangle
    // starts at (0, 0), so only right and bottom need comparing.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    ++seen->controls;
    if (box.left < 0 || box.top < 0 || box.right > client.right || box.bottom > client.bottom)
        ++seen->outside;
    return TRUE;
}

void click_link(HWND dialog, int id)
{
    // A SysLink's NM_CLICK notification is built by hand and sent to the dialog, so its WM_NOTIFY
    // handler runs as if the link had been clicked; the item fields stay zero.
    NMLINK click = {};
    click.hdr.hwndFrom = GetDlgItem(dialog, id);
    click.hdr.idFrom = static_cast<UINT_PTR>(id);
    click.hdr.code = NM_CLICK;
    SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&click));
}

// Runs through the dialog hook while the dialog is up. In this order it records the texts, clicks
// the target language button, records them again, measures the controls and clicks three links, so
// before and after differ only by the one click.
void on_dialog(void* context, HWND dialog)
{
    auto* seen = static_cast<AboutSeen*>(context);
    seen->shown = true;
    seen->before = look(dialog);
    SendDlgItemMessageW(dialog, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + seen->target, BM_CLICK, 0, 0);
    seen->after = look(dialog);
    RECT window;
    GetWindowRect(dialog, &window);
    seen->window_width = window.right - window.left;
    EnumChildWindows(dialog, count_child, reinterpret_cast<LPARAM>(seen));
    click_link(dialog, TAMSEL_ABOUT_FIRST_LINK);      // libwebp
    click_link(dialog, TAMSEL_ABOUT_FIRST_LINK + 3);  // our PNG optimiser: no address
    click_link(dialog, TAMSEL_ABOUT_MAKER_LINK);
    // Because it is posted rather than sent, the Esc key is handled in the dialog's own message
    // loop after this hook returns.
    PostMessageW(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
}

void on_address(void* context, const wchar_t* address) { static_cast<AboutSeen*>(context)->opened.push_back(address); }

class TamselAbout : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        // Tamsel's texts are loaded and its main window created once for the whole suite; teardown
        // destroys the window and releases Tamsel before shutting GDI+ down.
        tamsel_startup(tamsel_text_slots());
        ASSERT_TRUE(tamsel_open_window(GetModuleHandleW(nullptr), nullptr));
        tamsel_test_pump();
    }
    static void TearDownTestSuite()
    {
        if (g_tamsel_main_window)
            DestroyWindow(g_tamsel_main_window);
        tamsel_test_pump();
        tamsel_release();
        Gdiplus::GdiplusShutdown(gdiplus_);
    }
    static ULONG_PTR gdiplus_;
};

ULONG_PTR TamselAbout::gdiplus_;

}  // namespace

TEST_F(TamselAbout, ButtonOpensTheDialogInTamselsLanguageAndItsButtonsSwitchIt)
{
    ASSERT_NE(g_tamsel_main_window, nullptr);
    // Each case changes Tamsel's language; KeptLanguage puts it back when the test ends, even
    // after a failed ASSERT.
    KeptLanguage kept;
    const struct {
        int start, target;
    } cases[] = {
        {TAMSEL_LANGUAGE_GERMAN, 8},  // to Japanese
        {8, 1},                       // back to English
    };
    for (const auto& c : cases) {
        tamsel_set_language(c.start);
        // Slot 26 is read before the dialog opens, so it holds the caption in the starting
        // language.
        const std::wstring start_caption = tamsel_text(26);
        AboutSeen seen;
        seen.target = c.target;
        // Both hooks must be in place before the about command is sent, because the dialog opens
        // and closes within that SendMessageW. Clearing them right after keeps other cases and
        // tests from writing into this stack-local AboutSeen.
        ui_modal_set_dialog_hook(on_dialog, &seen);
        ui_set_web_address_hook(on_address, &seen);
        SendMessageW(g_tamsel_main_window, WM_COMMAND, MAKEWPARAM(TAMSEL_ID_ABOUT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(g_tamsel_main_window, TAMSEL_ID_ABOUT)));
        ui_set_web_address_hook(nullptr, nullptr);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        ASSERT_TRUE(seen.shown) << c.start;

        // Opened in the current language by tamsel_about_init.
        EXPECT_EQ(seen.before.caption, start_caption);
        // rfind at position 0 can only match at the start, so this checks that the about text
        // begins with that line.
        EXPECT_EQ(seen.before.about.rfind(L"Tamsel v0.4 build 10", 0), 0u);
        EXPECT_EQ(seen.before.checked, c.start);
        // The clicked button switched Tamsel's language and re-labelled.
        EXPECT_EQ(seen.after.language, c.target);
        EXPECT_EQ(seen.after.checked, c.target);
        EXPECT_EQ(seen.after.caption, tamsel_text(26));
        EXPECT_EQ(seen.after.heading, tamsel_text(24));
        EXPECT_EQ(seen.after.close, tamsel_text(25));
        EXPECT_NE(seen.after.caption, seen.before.caption);
        EXPECT_NE(seen.after.about.find(tamsel_text(22)), std::wstring::npos);
        // 300-302, six links, 34 languages, close, path and maker's link.
        EXPECT_EQ(seen.controls, 3 + 6 + 34 + 1 + 2);
        EXPECT_EQ(seen.outside, 0);
        EXPECT_LE(seen.window_width, 890);
        // Three links were clicked but two addresses are expected, so the link at
        // TAMSEL_ABOUT_FIRST_LINK + 3 must open nothing.
        ASSERT_EQ(seen.opened.size(), 2u);
        EXPECT_EQ(seen.opened[0], L"https://chromium.googlesource.com/webm/libwebp");
        EXPECT_EQ(seen.opened[1], kMakerWebAddress);
    }
}
