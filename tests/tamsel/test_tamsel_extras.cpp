// Tamsel's extra controls in this process under Wine: their places, the
// DE|EN toggle, the CPU box setting the process affinity mask, and the RAM
// display - shown and hidden by Shift + about while its thread lives on,
// its strip read back from the screen glyph by glyph in German and English,
// and ended without deadlock when the window closes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <cwchar>
#include <regex>
#include <string>

#include "core/ui_modal.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_extras_rules.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "tests/support/gui_driver.h"
#include "tests/tamsel/tamsel_test_support.h"

namespace {

void pump() { tamsel_test_pump(); }

// The unsigned difference GetTickCount() - start stays correct across the 32-bit tick wrap. The
// check runs after each pump, with a 2 ms sleep between rounds. It returns false on timeout.
template <typename Done>
bool pump_until(Done done, DWORD timeout_ms = 3000)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout_ms) {
        pump();
        if (done())
            return true;
        Sleep(2);
    }
    return false;
}

HWND item(int id) { return GetDlgItem(g_tamsel_main_window, id); }

// GetWindowRect gives screen coordinates. Mapping the RECT as two POINTs turns it into client
// coordinates of the main window, the frame the expected places use.
RECT child_rect(HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, g_tamsel_main_window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The strip is found by its window class. Until the first Shift + about this returns null.
HWND ram_strip() { return FindWindowExW(g_tamsel_main_window, nullptr, L"Tamsel.RamPixels", nullptr); }

// A click on the about button with Shift held, as the keyboard state shows it.
void shift_about()
{
    // Only the thread's keyboard state is changed, and SendMessageW runs the handler
    // synchronously, so the handler sees Shift down with the high bit 0x80 set. The previous Shift
    // byte is restored afterwards so later tests see the original state.
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(g_tamsel_main_window, WM_COMMAND, MAKEWPARAM(TAMSEL_ID_ABOUT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(item(TAMSEL_ID_ABOUT)));
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
}

// Reads the strip back from the screen: each 5-pixel cell is matched against
// the glyphs; a cell of face colour only is a blank, anything else "#".
std::string read_strip(HWND strip)
{
    GuiPixels pixels;
    // A failed capture or a wrong height gives an empty string, which no regex below accepts.
    if (!gui_capture_pixels(strip, &pixels) || pixels.height != TAMSEL_RAM_STRIP_HEIGHT)
        return "";
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    // The text colour is packed as 0xRRGGBB so that it can be compared with the captured pixels
    // directly.
    const uint32_t ink = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    std::string text;
    // Each character takes a 5-pixel cell: 4 glyph columns and 1 gap column. The last cell may be
    // cut short at the strip's edge.
    for (int cell = 0; cell * 5 < pixels.width; ++cell) {
        uint32_t rows[5] = {};
        for (int y = 0; y < 5; ++y) {
            for (int column = 0; column < 4 && cell * 5 + column < pixels.width; ++column) {
                if (pixels.rgb[static_cast<size_t>(y) * pixels.width + cell * 5 + column] == ink)
                    rows[y] |= 8u >> column;
            }
        }
        char found = '#';
        // The space is a candidate because its rows are all 0, so an empty cell reads ' '. A
        // pattern that matches no glyph stays '#'.
        for (const char candidate : std::string(" ,./0123456789:?ABMRi")) {
            bool same = true;
            for (int y = 0; y < 5; ++y)
                same = same && tamsel_ram_glyph_row(candidate, y) == rows[y];
            if (same) {
                found = candidate;
                break;
            }
        }
        text += found;
    }
    return text;
}

struct Boxes {
    int count = 0;
    std::wstring caption, text;
};
// A modal hook that records the box instead of showing it. It answers IDOK as if the user had
// pressed OK, and stores a null caption or text as empty.
int record_box(void* context, const wchar_t* caption, const wchar_t* text, UINT)
{
    Boxes* boxes = static_cast<Boxes*>(context);
    ++boxes->count;
    boxes->caption = caption ? caption : L"";
    boxes->text = text ? text : L"";
    return IDOK;
}

// One main window serves the whole suite. GDI+ and the common controls start first, then
// tamsel_startup with the text slots, and only then is the window opened. The last test destroys
// the window, so TearDownTestSuite destroys it only if it still exists.
class TamselExtras : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        tamsel_startup(tamsel_text_slots());
        g_tamsel_avif_available = 1;
        ASSERT_TRUE(tamsel_open_window(GetModuleHandleW(nullptr), nullptr));
        pump();
    }
    static void TearDownTestSuite()
    {
        if (g_tamsel_main_window)
            DestroyWindow(g_tamsel_main_window);
        pump();
        tamsel_release();
        Gdiplus::GdiplusShutdown(gdiplus_);
    }
    // Once the RAM test has closed the window, any later test stops here instead of using a dead
    // handle.
    void SetUp() override { ASSERT_NE(g_tamsel_main_window, nullptr); }

    static ULONG_PTR gdiplus_;
};

ULONG_PTR TamselExtras::gdiplus_;

TEST_F(TamselExtras, ControlsAtTheirPlacesAndTheLanguageToggle)
{
    // Both outer sizes are checked. The expected places come from the client size that results,
    // not from the outer size.
    for (const SIZE size : {SIZE{1104, 721}, SIZE{800, 500}}) {
        SetWindowPos(g_tamsel_main_window, HWND_TOP, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        pump();
        RECT client;
        GetClientRect(g_tamsel_main_window, &client);
        const int w = client.right, h = client.bottom;
        struct Place {
            int id, x, y, width, height;
        };
        // The radio width follows the client width minus 656, but never goes below 58.
        const int radio_width = w - 656 > 58 ? w - 656 : 58;
        const Place places[] = {
            {TAMSEL_ID_FORMAT_GROUP, 540, h - 168, w - 552, 86},
            {TAMSEL_ID_JPEG, 550, h - 152, radio_width, 16},
            {TAMSEL_ID_WEBP, 550, h - 135, radio_width, 16},
            {TAMSEL_ID_PNG, 550, h - 118, radio_width, 16},
            {TAMSEL_ID_AVIF, 550, h - 101, radio_width, 16},
            {TAMSEL_ID_CPU_LABEL, w - 98, h - 150, 78, 18},
            {TAMSEL_ID_CPU_BOX, w - 98, h - 129, 78, -1},  // a closed list keeps its own height
            {TAMSEL_ID_LANGUAGE_TOGGLE, w - 24, 3, 20, 5},
            {TAMSEL_ID_ABOUT, w - 100, h - 33, 88, 25},
        };
        for (const Place& p : places) {
            SCOPED_TRACE(p.id);
            ASSERT_NE(item(p.id), nullptr);
            const RECT r = child_rect(item(p.id));
            EXPECT_EQ(r.left, p.x);
            EXPECT_EQ(r.top, p.y);
            EXPECT_EQ(r.right - r.left, p.width);
            // A height of -1 marks the combo box, whose closed height is not checked.
            if (p.height >= 0) {
                EXPECT_EQ(r.bottom - r.top, p.height);
            }
        }
    }
    EXPECT_EQ(gui_window_text(item(TAMSEL_ID_FORMAT_GROUP)), tamsel_text(31));
    EXPECT_EQ(gui_window_text(item(TAMSEL_ID_ABOUT)), tamsel_text(26));
    // The list holds one more entry than there are CPUs. Entry 0 is the Auto choice, which is
    // selected at the start.
    EXPECT_EQ(SendMessageW(item(TAMSEL_ID_CPU_BOX), CB_GETCOUNT, 0, 0), tamsel_cpu_count() + 1);
    EXPECT_EQ(SendMessageW(item(TAMSEL_ID_CPU_BOX), CB_GETCURSEL, 0, 0), 0);

    // A click inside the 20 x 5 toggle switches German <-> English; from any
    // other language it goes to German.
    KeptLanguage kept;
    HWND toggle = item(TAMSEL_ID_LANGUAGE_TOGGLE);
    struct Step {
        int from, to;
    };
    const Step steps[] = {{TAMSEL_LANGUAGE_GERMAN, TAMSEL_LANGUAGE_ENGLISH},
                          {TAMSEL_LANGUAGE_ENGLISH, TAMSEL_LANGUAGE_GERMAN},
                          {6, TAMSEL_LANGUAGE_GERMAN}};
    for (const Step& s : steps) {
        tamsel_set_language(s.from);
        // The press and the release both go straight to the toggle at (4, 2), inside its 20 x 5
        // area. The switch needs both.
        SendMessageW(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
        SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(4, 2));
        EXPECT_EQ(tamsel_language_index(), s.to) << s.from;
        // Pumping lets the relabelling run, so the group caption follows the new language.
        pump();
        EXPECT_EQ(gui_window_text(item(TAMSEL_ID_FORMAT_GROUP)), tamsel_text(31));
    }
    // Released outside the toggle: nothing.
    SendMessageW(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
    // Released at x = 30, outside the 20-pixel toggle, so the German left by the last step stays.
    SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(30, 2));
    EXPECT_EQ(tamsel_language_index(), TAMSEL_LANGUAGE_GERMAN);
}

// Each choice must set the process mask to the lowest N processors of the start mask, or to the
// whole start mask for Auto.
TEST_F(TamselExtras, CpuBoxChoiceSetsTheAffinityMask)
{
    const uint64_t start = tamsel_cpu_mask();
    const int count = tamsel_cpu_count();
    struct Row {
        int selection;
        uint32_t choice;
        uint64_t mask;
    };
    // The lowest one and the lowest two processors of the start mask, then Auto.
    uint64_t lowest = start & (~start + 1);
    uint64_t lowest_two = lowest | ((start & ~lowest) & (~(start & ~lowest) + 1));
    // On a single CPU the second row falls back to the first choice, so no selection past the list
    // is used.
    const Row rows[] = {{1, 1, lowest}, {count >= 2 ? 2 : 1, count >= 2 ? 2u : 1u, count >= 2 ? lowest_two : lowest},
                        {0, 0, start}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.selection);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the test sends the WM_COMMAND the window would
        // get from a real choice.
        SendMessageW(item(TAMSEL_ID_CPU_BOX), CB_SETCURSEL, r.selection, 0);
        SendMessageW(g_tamsel_main_window, WM_COMMAND, MAKEWPARAM(TAMSEL_ID_CPU_BOX, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(item(TAMSEL_ID_CPU_BOX)));
        DWORD_PTR process = 0, system = 0;
        ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
        EXPECT_EQ(static_cast<uint64_t>(process), r.mask);
        EXPECT_EQ(g_tamsel_cpu_choice, r.choice);
    }
    // Other notifications from the CPU box are not handled, so the handler returns 0.
    EXPECT_EQ(tamsel_on_extra_command(MAKEWPARAM(TAMSEL_ID_CPU_BOX, CBN_DROPDOWN)), 0);
}

// Runs last: it closes the window.
TEST_F(TamselExtras, RamStripShowsHidesSpeaksTheSeparatorAndEndsWithTheWindow)
{
    Boxes boxes;
    // The hook is set only around the failure message, so no other box is recorded.
    ui_modal_set_hook(record_box, &boxes);
    SendMessageW(g_tamsel_main_window, WM_COMMAND, TAMSEL_ID_RAM_FAILED, 0);
    ui_modal_set_hook(nullptr, nullptr);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, L"RAM display could not be started.");
    EXPECT_EQ(boxes.caption, L"Tamsel");

    KeptLanguage kept;
    tamsel_set_language(TAMSEL_LANGUAGE_GERMAN);
    SetWindowPos(g_tamsel_main_window, HWND_TOP, 0, 0, 1104, 721, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    // Until the first Shift + about, no strip window exists.
    EXPECT_EQ(ram_strip(), nullptr);

    shift_about();
    // The strip is shown from the display's thread, so the test polls until the window exists and
    // is visible.
    ASSERT_TRUE(pump_until([] { return ram_strip() && IsWindowVisible(ram_strip()); }));
    EXPECT_TRUE(tamsel_ram_display_alive());
    HWND strip = ram_strip();
    RECT client;
    GetClientRect(g_tamsel_main_window, &client);
    const RECT r = child_rect(strip);
    // The strip sits at x 12, 7 pixels above the client's bottom, and is 5 pixels tall. Each
    // character takes 5 pixels and the trailing gap is dropped, so the width plus 1 is a multiple
    // of 5.
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, client.bottom - 7);
    EXPECT_EQ(r.bottom - r.top, 5);
    EXPECT_EQ((r.right - r.left + 1) % 5, 0);
    // The predicate is always false, so this is a plain 100 ms pumped wait that lets the first
    // reading be drawn.
    pump_until([] { return false; }, 100);
    const std::regex german("RAM: [0-9]+,[0-9] / [0-9]+,[0-9] MiB");
    std::string text = read_strip(strip);
    EXPECT_TRUE(std::regex_match(text, german)) << text;
    // Width equals 5 x characters - 1; a 20-character line is 99 pixels.
    EXPECT_EQ(static_cast<int>(text.size()) * 5 - 1, r.right - r.left);

    // English writes a point from the next wake on (a resize wakes it).
    tamsel_set_language(TAMSEL_LANGUAGE_ENGLISH);
    // The resize both wakes the thread and moves the strip. The predicate therefore also waits for
    // the strip's top to follow the new client bottom.
    SetWindowPos(g_tamsel_main_window, HWND_TOP, 0, 0, 1100, 700, SWP_NOMOVE | SWP_NOZORDER);
    pump();
    GetClientRect(g_tamsel_main_window, &client);
    const std::regex english("RAM: [0-9]+\\.[0-9] / [0-9]+\\.[0-9] MiB");
    EXPECT_TRUE(pump_until([&] {
        text = read_strip(strip);
        return std::regex_match(text, english) && child_rect(strip).top == client.bottom - 7;
    })) << text;

    // A second Shift + about hides the strip; the thread stays.
    shift_about();
    // Hiding keeps the same window and leaves the thread running.
    EXPECT_TRUE(pump_until([&] { return !IsWindowVisible(strip); }));
    EXPECT_TRUE(tamsel_ram_display_alive());
    EXPECT_EQ(ram_strip(), strip);
    shift_about();
    EXPECT_TRUE(pump_until([&] { return IsWindowVisible(strip) != FALSE; }));

    // Closing the window ends the thread without waiting on it forever.
    const DWORD start = GetTickCount();
    DestroyWindow(g_tamsel_main_window);
    const DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 2000u);
    EXPECT_FALSE(tamsel_ram_display_alive());
    EXPECT_FALSE(tamsel_ram_display_visible());
    EXPECT_FALSE(IsWindow(strip));
    pump();
}

}  // namespace
