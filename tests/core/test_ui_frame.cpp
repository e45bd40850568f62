// The custom frame on live windows: the NoSkin switch, dialogs framed by the
// hook, rolling up, maximising into an injected work area, the caption
// buttons, the own drag, borderless mode and what the frame looks like.
#include <windows.h>
#include <propsys.h>
#include <propkey.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "core/settings.h"
#include "core/ui_draw.h"
#include "core/ui_frame.h"
#include "core/ui_window_identity.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

// Window class for the plain test windows. Every test creates its main window from it and then
// hands it to the frame under test.
const wchar_t kClass[] = L"VeliskFrameTestWindow";
int g_close_requests;

// Swallows WM_CLOSE so the window stays alive and each close request only bumps the counter.
// Paints the client grey so captures show the client apart from the frame.
LRESULT CALLBACK test_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        ++g_close_requests;
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Runs before every test. Only the first RegisterClassExW succeeds; later calls fail because the
// class already exists, and the return value is ignored.
void register_test_class()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = test_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
}

// Drains the queue five times with 10 ms pauses, so messages posted while handling earlier ones
// (activation, frame changes, close requests) are handled before the test checks state.
void pump()
{
    MSG msg;
    for (int round = 0; round < 5; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLOSE)
                ++g_close_requests;  // posted by the frame, before dispatch counts it
            else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        Sleep(10);
    }
}

// Writes NoSkin as a DWORD, or deletes the value when `value` is null. Returns the first status
// that is not ERROR_SUCCESS.
LONG set_no_skin(const DWORD* value)
{
    SettingsKey key = nullptr;
    LONG status = settings_create_key(SETTINGS_KEY_TAMSEL, KEY_READ | KEY_WRITE, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = value ? settings_set_value(key, L"NoSkin", REG_DWORD, value, sizeof *value)
                   : RegDeleteValueW(key, L"NoSkin");
    settings_close_key(key);
    return status;
}

// True only when NoSkin exists as a 4-byte REG_DWORD. A missing value or one of any other type
// reads as false.
bool read_no_skin(DWORD* value)
{
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof *value;
    const LONG status = settings_query_value(key, L"NoSkin", &type, value, &size);
    settings_close_key(key);
    // The size check rejects a value that is present but too short, which would leave `*value`
    // partly unwritten.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == 4;
}

RECT window_rect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// Offsets are from the window rectangle's top-left corner, frame included, not from the client
// origin.
POINT to_screen(HWND window, int x, int y)
{
    const RECT rect = window_rect(window);
    return POINT{rect.left + x, rect.top + y};
}

// The casts to short keep negative screen coordinates, on monitors left of or above the primary,
// as signed 16-bit values in the packed LPARAM.
LPARAM screen_lparam(POINT p) { return MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y)); }

// Asks the frame what lies at a window-relative point by sending WM_NCHITTEST with the matching
// screen position.
LRESULT hit_at(HWND window, int x, int y)
{
    return SendMessageW(window, WM_NCHITTEST, 0, screen_lparam(to_screen(window, x, y)));
}

// Fixed monitor and work area handed to the frame in place of the real display. The maximise test
// expects exactly g_work: 1000 by 700 at (100, 50).
RECT g_monitor = {0, 0, 1600, 1200};
RECT g_work = {100, 50, 1100, 750};

// Always succeeds, so the frame never falls back to the real monitor while the getter is
// installed.
BOOL injected_monitor(HWND, RECT* monitor, RECT* work)
{
    *monitor = g_monitor;
    *work = g_work;
    return TRUE;
}

// A captioned dialog owned by `owner`, from a template in memory (no
// controls, so no item alignment to care about).
HWND create_owned_dialog(HWND owner)
{
    // The template is a DLGTEMPLATE followed by three WORD arrays (menu, class, title). With cdit
    // left at 0 and DS_SETFONT unset, nothing follows the title, so 32 WORDs hold it all: 18
    // header bytes plus 2 + 2 + 14 title bytes.
    alignas(4) static WORD words[32];
    // The buffer is static and shared by every call, so it is cleared before each template is
    // built.
    std::memset(words, 0, sizeof words);
    DLGTEMPLATE* head = reinterpret_cast<DLGTEMPLATE*>(words);
    head->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    head->cx = 160;
    head->cy = 80;
    WORD* tail = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(words) + sizeof(DLGTEMPLATE));
    tail[0] = 0;  // no menu
    tail[1] = 0;  // the dialog class
    const wchar_t title[] = L"Dialog";
    std::memcpy(&tail[2], title, sizeof title);
    // The dialog procedure returns FALSE for every message, so the default dialog handling does
    // all the work.
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), head, owner,
                                      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
}

class FrameTest : public testing::Test {
protected:
    // SetUp forces the Windows branch and the injected monitor before any window exists, so the
    // frame sees them from its first message.
    void SetUp() override
    {
        register_test_class();
        g_close_requests = 0;
        ui_frame_force_wine(0);  // the Windows branches; single tests switch to Wine's
        ui_frame_set_monitor_getter(injected_monitor);
    }
    // The window is destroyed and pumped while the overrides are still set. The overrides are then
    // reset, and NoSkin is written as 0 so a test that set it to 1 does not carry over.
    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        pump();
        ui_frame_force_wine(-1);
        ui_frame_set_monitor_getter(nullptr);
        const DWORD zero = 0;
        set_no_skin(&zero);
    }
    HWND create_main(const wchar_t* title = L"Velisk - Test.png")
    {
        window_ = CreateWindowExW(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 200, 150, 480, 320,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        return window_;
    }
    HWND window_ = nullptr;
};

// With NoSkin = 1, ui_skin_init returns null, the main window keeps WS_CAPTION, and dialogs get no
// frame, neither from the hook nor when ui_frame_attach is called directly.
TEST_F(FrameTest, NoSkinOneKeepsTheSystemFrameEverywhere)
{
    const DWORD one = 1;
    ASSERT_EQ(set_no_skin(&one), ERROR_SUCCESS);
    HWND main = create_main();
    ASSERT_TRUE(main);
    ShowWindow(main, SW_SHOW);
    EXPECT_EQ(ui_skin_init(main), nullptr);
    EXPECT_EQ(ui_skin_enabled(), 0);
    EXPECT_EQ(ui_frame_state(main), nullptr);
    EXPECT_NE(GetWindowLongPtrW(main, GWL_STYLE) & WS_CAPTION, 0);
    HWND dialog = create_owned_dialog(main);
    ASSERT_TRUE(dialog);
    SetActiveWindow(dialog);
    // Pumping lets activation messages reach the hook that would frame the dialog, so the null
    // check that follows is meaningful.
    pump();
    EXPECT_EQ(ui_frame_state(dialog), nullptr);
    ui_frame_attach(dialog, 0);  // a direct request is refused as well
    EXPECT_EQ(ui_frame_state(dialog), nullptr);
    DestroyWindow(dialog);
}

TEST_F(FrameTest, MissingNoSkinIsWrittenAsZeroAndDialogsAreFramed)
{
    // Deleting the value tests the missing case. The sentinel 7 then proves that read_no_skin
    // really read a stored 0.
    ASSERT_EQ(set_no_skin(nullptr), ERROR_SUCCESS);
    HWND main = create_main();
    ASSERT_TRUE(main);
    ShowWindow(main, SW_SHOW);
    EXPECT_NE(ui_skin_init(main), nullptr);
    DWORD stored = 7;
    ASSERT_TRUE(read_no_skin(&stored));
    EXPECT_EQ(stored, 0u);
    ASSERT_NE(ui_frame_state(main), nullptr);
    EXPECT_EQ(ui_frame_state(main)->is_main, 1);

    HWND dialog = create_owned_dialog(main);
    ASSERT_TRUE(dialog);
    SetActiveWindow(dialog);
    pump();
    const FrameState* state = ui_frame_state(dialog);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->is_main, 0);
    // The client area starts inside the 3-pixel border and the 21-pixel caption.
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    const RECT rect = window_rect(dialog);
    EXPECT_EQ(origin.x - rect.left, 3);
    EXPECT_EQ(origin.y - rect.top, 21);
    // One caption button on a dialog.
    const int w = rect.right - rect.left;
    // On a dialog only the close button exists. A point 30 pixels from the right edge, where the
    // main window has its minimise button, is plain caption.
    EXPECT_EQ(hit_at(dialog, w - 10, 10), HTCLOSE);
    EXPECT_EQ(hit_at(dialog, w - 30, 10), HTCAPTION);
    DestroyWindow(dialog);
}

TEST_F(FrameTest, CaptionButtonsActOnlyWhenReleasedOnThemselves)
{
    // Hit points sit every 20 pixels from the right edge: close at w-10, minimise at w-30, and the
    // button reporting code 21 at w-50.
    HWND main = create_main();
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    pump();
    const int w = window_rect(main).right - window_rect(main).left;
    EXPECT_EQ(hit_at(main, w - 10, 10), HTCLOSE);
    EXPECT_EQ(hit_at(main, w - 30, 10), HTMINBUTTON);
    EXPECT_EQ(hit_at(main, w - 50, 10), 21);
    EXPECT_EQ(hit_at(main, 0, 100), HTLEFT);

    // First pass: press on close, move away, release. No WM_CLOSE may follow.
    const POINT close = to_screen(main, w - 10, 10);
    SetCursorPos(close.x, close.y);
    SendMessageW(main, WM_NCLBUTTONDOWN, HTCLOSE, screen_lparam(close));
    const POINT away = to_screen(main, 100, 100);
    SetCursorPos(away.x, away.y);
    SendMessageW(main, WM_LBUTTONUP, 0, 0);
    pump();
    EXPECT_EQ(g_close_requests, 0);

    // Second pass: press and release on the button. Exactly one WM_CLOSE is posted, and pump
    // counts it.
    SetCursorPos(close.x, close.y);
    SendMessageW(main, WM_NCLBUTTONDOWN, HTCLOSE, screen_lparam(close));
    SendMessageW(main, WM_LBUTTONUP, 0, 0);
    pump();
    EXPECT_EQ(g_close_requests, 1);

    // Always on top switches the topmost state without moving the window.
    const RECT before = window_rect(main);
    const POINT on_top = to_screen(main, w - 50, 10);
    SetCursorPos(on_top.x, on_top.y);
    // The same code 21 reported by the hit test at w-50 is sent as the pressed area.
    SendMessageW(main, WM_NCLBUTTONDOWN, 21, screen_lparam(on_top));
    SendMessageW(main, WM_LBUTTONUP, 0, 0);
    EXPECT_NE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    const RECT after = window_rect(main);
    EXPECT_TRUE(EqualRect(&before, &after));
}

// A right press on the caption toggles rolled-up (state->collapsed). The window keeps its left and
// right edges and shrinks to 23 pixels.
TEST_F(FrameTest, RolledUpWindowIs23PixelsHighAndMaximisingExpandsIt)
{
    HWND main = create_main();
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    pump();
    FrameState* state = ui_frame_state(main);
    ASSERT_NE(state, nullptr);
    const RECT before = window_rect(main);
    const POINT caption = to_screen(main, 100, 10);
    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(caption));
    RECT rolled = window_rect(main);
    EXPECT_EQ(state->collapsed, 1);
    EXPECT_EQ(rolled.bottom - rolled.top, 23);
    EXPECT_EQ(rolled.left, before.left);
    EXPECT_EQ(rolled.right, before.right);
    // It cannot be sized vertically.
    SetWindowPos(main, nullptr, 0, 0, 480, 400, SWP_NOMOVE | SWP_NOZORDER);
    rolled = window_rect(main);
    EXPECT_EQ(rolled.bottom - rolled.top, 23);
    // Row 22 is the last of the 23 rows, and it reports client, not a bottom sizing edge.
    EXPECT_EQ(hit_at(main, 100, 22), HTCLIENT);
    EXPECT_EQ(hit_at(main, 0, 10), HTCAPTION);  // no sizing edge while rolled up

    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(to_screen(main, 100, 10)));
    EXPECT_EQ(state->collapsed, 0);
    EXPECT_EQ(window_rect(main).bottom - window_rect(main).top, before.bottom - before.top);

    // Maximising a rolled-up window expands it first, then fills the work area.
    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(to_screen(main, 100, 10)));
    ASSERT_EQ(state->collapsed, 1);
    // SC_MAXIMIZE on a rolled-up window clears collapsed and lands on the injected work area, not
    // on the real screen.
    SendMessageW(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    pump();
    EXPECT_EQ(state->collapsed, 0);
    const RECT maximised = window_rect(main);
    EXPECT_EQ(maximised.left, g_work.left);
    EXPECT_EQ(maximised.top, g_work.top);
    EXPECT_EQ(maximised.right, g_work.right);
    EXPECT_EQ(maximised.bottom, g_work.bottom);
    EXPECT_EQ(hit_at(main, 0, 100), HTCLIENT);  // no sizing while maximised
}

// For a compact-menu window the frame sizes through its own drag. state->grab holds the pressed
// edge until the button comes up.
TEST_F(FrameTest, OwnDragStopsAtTheMinimumWidth)
{
    HWND main = create_main();
    SetPropW(main, L"Velisk.CompactMenu", main);  // a compact-menu window sizes through the frame's own drag
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    pump();
    FrameState* state = ui_frame_state(main);
    ASSERT_NE(state, nullptr);
    const RECT before = window_rect(main);
    const POINT edge = to_screen(main, 1, 100);
    SetCursorPos(edge.x, edge.y);
    SendMessageW(main, WM_NCLBUTTONDOWN, HTLEFT, screen_lparam(edge));
    EXPECT_EQ(state->grab, HTLEFT);
    // Moving 1000 pixels right from the left edge of a 480-wide window would push the left edge
    // past the right one. The drag must stop at the minimum width and keep right, top and bottom
    // fixed.
    SetCursorPos(edge.x + 1000, edge.y + 50);
    SendMessageW(main, WM_MOUSEMOVE, 0, 0);
    SendMessageW(main, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(state->grab, 0);
    // The system minimum track sizes are filled in first, and the window may raise them. The
    // expected width is the larger of 80 and whatever the window reports.
    MINMAXINFO info = {};
    info.ptMinTrackSize.x = GetSystemMetrics(SM_CXMINTRACK);
    info.ptMinTrackSize.y = GetSystemMetrics(SM_CYMINTRACK);
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const RECT after = window_rect(main);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.right - after.left, std::max(80L, static_cast<LONG>(info.ptMinTrackSize.x)));
    RemovePropW(main, L"Velisk.CompactMenu");
}

// Under the forced Wine branch the window becomes WS_POPUP without WS_CAPTION. A caption drag
// moves it by the cursor delta, (40, 30) here, without resizing it.
TEST_F(FrameTest, WineBranchMovesTheWindowByItsCaption)
{
    ui_frame_force_wine(1);
    HWND main = create_main();
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    pump();
    FrameState* state = ui_frame_state(main);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->wine, 1);
    EXPECT_NE(GetWindowLongPtrW(main, GWL_STYLE) & WS_POPUP, 0);
    EXPECT_EQ(GetWindowLongPtrW(main, GWL_STYLE) & WS_CAPTION, 0);
    const RECT before = window_rect(main);
    const POINT grab = to_screen(main, 100, 10);
    SetCursorPos(grab.x, grab.y);
    SendMessageW(main, WM_NCLBUTTONDOWN, HTCAPTION, screen_lparam(grab));
    SetCursorPos(grab.x + 40, grab.y + 30);
    SendMessageW(main, WM_MOUSEMOVE, 0, 0);
    SendMessageW(main, WM_LBUTTONUP, 0, 0);
    const RECT after = window_rect(main);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(FrameTest, WindowWithAMenuBarKeepsItAndRollsUpWithoutIt)
{
    // A window created with a real menu bar. The frame keeps the system's menu strip between its
    // own caption and the client.
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, L"Datei");
    window_ = CreateWindowExW(0, kClass, L"Tamsel", WS_OVERLAPPEDWINDOW, 200, 150, 480, 320, nullptr, menu,
                              GetModuleHandleW(nullptr), nullptr);
    HWND main = window_;
    ASSERT_TRUE(main);
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    pump();
    FrameState* state = ui_frame_state(main);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->has_menu_bar, 1);
    EXPECT_EQ(GetWindowLongPtrW(main, GWL_STYLE) & WS_THICKFRAME, 0);
    const int caption = ui_frame_caption_height(main, state);
    EXPECT_GE(caption, 21);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    const int client_top = origin.y - window_rect(main).top;
    // The strip lies between the caption height and the client top, so its middle row must
    // hit-test as HTMENU.
    ASSERT_GT(client_top, caption);  // the system's menu strip lies in between
    EXPECT_EQ(hit_at(main, 100, (caption + client_top) / 2), HTMENU);
    EXPECT_EQ(hit_at(main, 100, 10), HTCAPTION);
    SetForegroundWindow(main);
    RedrawWindow(main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    gui_capture_png(main, test_output_dir() + L"frame_menu_bar.png");

    const RECT before = window_rect(main);
    // Rolling up detaches the menu, since GetMenu returns null, and brings the window to 23
    // pixels. Unrolling puts back the same menu handle and the old height.
    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(to_screen(main, 100, 10)));
    EXPECT_EQ(GetMenu(main), nullptr);
    EXPECT_EQ(window_rect(main).bottom - window_rect(main).top, 23);
    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(to_screen(main, 100, 10)));
    EXPECT_EQ(GetMenu(main), menu);
    EXPECT_EQ(window_rect(main).bottom - window_rect(main).top, before.bottom - before.top);
    // Rolled up when destroyed: the menu kept aside is released with the frame.
    SendMessageW(main, WM_NCRBUTTONDOWN, HTCAPTION, screen_lparam(to_screen(main, 100, 10)));
    // Destroyed while rolled up, so the menu is still detached. IsMenu being false shows the frame
    // destroyed it.
    DestroyWindow(main);
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(FrameTest, BorderlessWindowIsAllClient)
{
    HWND main = create_main();
    ShowWindow(main, SW_SHOW);
    ui_skin_init(main);
    // Borderless: the client covers the whole window, and the point where the close button would
    // be reports HTCLIENT.
    ui_frame_set_borderless(main, 1);
    RECT client = {};
    GetClientRect(main, &client);
    const RECT rect = window_rect(main);
    EXPECT_EQ(client.right, rect.right - rect.left);
    EXPECT_EQ(client.bottom, rect.bottom - rect.top);
    EXPECT_EQ(hit_at(main, rect.right - rect.left - 10, 10), HTCLIENT);
    ui_frame_set_borderless(main, 0);
    GetClientRect(main, &client);
    // Back to framed, the client loses 6 pixels in width (3-pixel border each side) and 24 in
    // height (21-pixel caption plus 3-pixel bottom border). For the 480 by 320 window that gives
    // 474 by 296.
    EXPECT_EQ(client.right, rect.right - rect.left - 6);
    EXPECT_EQ(client.bottom, rect.bottom - rect.top - 24);
    // Prefilled with 1s, so the empty result shows ui_frame_insets wrote the rectangle.
    RECT insets = {1, 1, 1, 1};
    ui_frame_insets(main, &insets);
    EXPECT_TRUE(IsRectEmpty(&insets));
}

// Samples the screen, not a capture, so the window has to be in front and unobscured at that
// point.
long caption_pixel(HWND window, int x, int y)
{
    const POINT p = to_screen(window, x, y);
    return gui_screen_pixel(p.x, p.y);
}

// The window with `title`, captured once its frame has painted it.
bool capture_with_title(HWND window, const wchar_t* title, GuiPixels* out)
{
    // The first pump lets the title change settle. The forced frame redraw and second pump make
    // sure the caption shows the new title before the capture.
    SetWindowTextW(window, title);
    pump();
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    return gui_capture_pixels(window, out);
}

// Pixels of `area` (window coordinates) other than `background`, or, with
// `other`, other than the same pixel of `other`.
int pixels_off(const GuiPixels& capture, const RECT& area, uint32_t background, const GuiPixels* other = nullptr)
{
    // Rows and columns beyond the capture are skipped. Where `other` is too small for an index,
    // the background is used instead.
    int count = 0;
    for (int y = area.top; y < area.bottom && y < capture.height; ++y) {
        for (int x = area.left; x < area.right && x < capture.width; ++x) {
            const size_t at = static_cast<size_t>(y) * capture.width + x;
            const uint32_t base = other && at < other->rgb.size() ? other->rgb[at] : background;
            count += capture.rgb[at] != base;
        }
    }
    return count;
}

TEST_F(FrameTest, LooksLikeTheFrameInBothSchemes)
{
    HWND main = create_main(L"Velisk - Bild 1.png");
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
    ui_skin_init(main);
    pump();
    UpdateWindow(main);
    RedrawWindow(main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    const int w = window_rect(main).right - window_rect(main).left;
    gui_capture_png(main, test_output_dir() + L"frame_main.png");
    EXPECT_EQ(caption_pixel(main, 200, 4), 0x8080FF);   // caption bar
    EXPECT_EQ(caption_pixel(main, 200, 20), 0x000000);  // its bottom line
    EXPECT_EQ(caption_pixel(main, 0, 100), 0x000000);   // outline
    EXPECT_EQ(caption_pixel(main, 1, 100), 0x5555AA);   // bevel
    EXPECT_EQ(caption_pixel(main, 2, 100), 0x2A2A55);
    EXPECT_EQ(caption_pixel(main, w - 20, 10), 0x000000);  // button separators
    EXPECT_EQ(caption_pixel(main, w - 40, 10), 0x000000);
    EXPECT_EQ(caption_pixel(main, w - 60, 10), 0x000000);

    // A double click on the caption switches the frame to its other scheme, and the colours
    // sampled after it change accordingly.
    SendMessageW(main, WM_NCLBUTTONDBLCLK, HTCAPTION, screen_lparam(to_screen(main, 10, 10)));
    RedrawWindow(main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    gui_capture_png(main, test_output_dir() + L"frame_main_alternate.png");
    EXPECT_EQ(caption_pixel(main, 200, 4), 0xFCC800);
    EXPECT_EQ(caption_pixel(main, 0, 100), 0xFCFC30);

    // A title outside the pixel font is drawn with the caption font instead.
    // The title area (from x 36 to the buttons, the bar's rows) shows only
    // the bar without a title, and text with either font. Both titles lead
    // with "Velisk - Bild ", which in one font would give the same pixels.
    const wchar_t covered[] = L"Velisk - Bild 1.png";
    const wchar_t outside[] = L"Velisk - Bild (1), caf\u00e9.png";
    ASSERT_TRUE(ui_pixel_font_covers_text(covered, wcslen(covered)));
    ASSERT_FALSE(ui_pixel_font_covers_text(outside, wcslen(outside)));
    GuiPixels none, pixel_font, caption_font;
    ASSERT_TRUE(capture_with_title(main, L"", &none));
    ASSERT_TRUE(capture_with_title(main, covered, &pixel_font));
    ASSERT_TRUE(capture_with_title(main, outside, &caption_font));
    gui_capture_png(main, test_output_dir() + L"frame_main_font_title.png");
    // The title area runs from x 36 to w-64, which stops short of the first button separator at
    // w-60. `lead` covers the first 40 pixels of the shared "Velisk - Bild " prefix.
    const RECT title_area = {36, 3, w - 64, 20}, lead = {36, 3, 36 + 40, 20};
    EXPECT_EQ(pixels_off(none, title_area, 0xFCC800), 0) << "no title: the bar alone";
    EXPECT_GT(pixels_off(pixel_font, title_area, 0xFCC800), 60) << "pixel font";
    EXPECT_GT(pixels_off(caption_font, title_area, 0xFCC800), 60) << "caption font";
    // Comparing the caption-font capture against the pixel-font one over the same prefix shows
    // that a different font was used, not just different text.
    EXPECT_GT(pixels_off(caption_font, lead, 0, &pixel_font), 20) << "the same lead drawn in another font";
}

// The application identity through an injected property store (Wine's
// SHGetPropertyStoreForWindow is a stub).
struct FakeStore : IPropertyStore {
    // Starts at 1 for the owner on the stack. AddRef and Release only count and never delete, so
    // the test can check that the count returns to 1.
    LONG refs = 1;
    std::wstring app_id;
    int commits = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IPropertyStore) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    // Records only a string app id under the AppUserModel key and accepts every other property
    // silently.
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        if (IsEqualPropertyKey(key, PKEY_AppUserModel_ID) && value.vt == VT_LPWSTR)
            app_id = value.pwszVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        ++commits;
        return S_OK;
    }
};
FakeStore* g_fake_store;

// Goes through QueryInterface, so each store pointer handed to the code under test carries its own
// reference, as a real getter's would.
HRESULT fake_getter(HWND, REFIID iid, void** out) { return g_fake_store->QueryInterface(iid, out); }

TEST_F(FrameTest, WindowIdentityThroughThePropertyStore)
{
    HWND main = create_main();
    FakeStore store;
    g_fake_store = &store;
    ui_set_window_store_getter(fake_getter);
    // Passing 1 sets the video id and 0 the other one. Each call commits once, which gives two
    // commits, and releases every reference it took.
    ui_set_window_identity(main, 1);
    EXPECT_EQ(store.app_id, L"Marnoth.Velisk.Video");
    ui_set_window_identity(main, 0);
    EXPECT_EQ(store.app_id, L"Marnoth.Velisk.Tamsel");
    EXPECT_EQ(store.commits, 2);
    EXPECT_EQ(store.refs, 1);  // every reference handed out came back
    ui_set_window_store_getter(nullptr);
    // The system's store: Wine answers with a stub; either answer is fine.
    ui_set_window_identity(main, 1);
    // Cleared last, once the fake store is no longer installed as the getter.
    g_fake_store = nullptr;
}

}  // namespace

namespace {

// The viewer itself: framed at start, on the computed rectangle, and left
// alone with NoSkin = 1.
TEST(FrameViewer, ViewerStartsFramedOnItsComputedRectangle)
{
    // These tests run the real viewer process and have no fixture, so each writes NoSkin itself
    // before starting it.
    const DWORD zero = 0;
    ASSERT_EQ(set_no_skin(&zero), ERROR_SUCCESS);
    GuiProcess process = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"", &process));
    // Waits up to 15 seconds for the viewer's window class. The sleep that follows gives the frame
    // time to settle its position and style.
    HWND window = gui_wait_window(process, L"VELISK_WINDOW_V01", nullptr, 15000);
    ASSERT_TRUE(window);
    Sleep(500);
    const RECT rect = window_rect(window);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 780);  // 96 dpi on Xvfb, the work area is the screen
    EXPECT_EQ(rect.bottom - rect.top, 500);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
    POINT origin = {0, 0};
    // ClientToScreen works on the other process's window, and the same 3-pixel border and 21-pixel
    // caption apply as for framed dialogs.
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x - rect.left, 3);
    EXPECT_EQ(origin.y - rect.top, 21);
    SetForegroundWindow(window);
    Sleep(300);
    gui_capture_png(window, test_output_dir() + L"frame_viewer.png");
    EXPECT_EQ(gui_screen_pixel(rect.left + 200, rect.top + 4), 0x8080FF);
    // Closes through the message queue and expects exit code 0 within 10 seconds.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
}

TEST(FrameViewer, NoSkinOneLeavesTheViewerWithTheSystemFrame)
{
    const DWORD one = 1;
    ASSERT_EQ(set_no_skin(&one), ERROR_SUCCESS);
    GuiProcess process = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"", &process));
    HWND window = gui_wait_window(process, L"VELISK_WINDOW_V01", nullptr, 15000);
    ASSERT_TRUE(window);
    Sleep(300);
    // With NoSkin = 1 both caption bits stay set, so the system frame is left in place.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
    // Reset by hand, since no TearDown runs for these tests.
    const DWORD zero = 0;
    set_no_skin(&zero);
}

}  // namespace
