// The main window's mouse: rubber band, moving, edge drags, panning and the
// cursors, driven by real mouse messages through the program's own loop
// step, with the pointer put where each message says it is.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_state.h"

namespace {

// Each helper puts the real pointer where its message claims, so handlers that read the pointer
// position or the capture see the same point as the message.
class ViewerSelectionTest : public ViewerWindowTest {
protected:
    // Client point of image pixel (x, y) at the current view.
    POINT at_pixel(int x, int y)
    {
        RECT display;
        viewer_get_image_rect(&display);
        // The sizes are 64-bit because dw * x overflows 32 bits at high zoom: a 65535-pixel row at
        // 3200% is 2,097,120 screen pixels wide, and multiplying that by x up to 65535 gives about
        // 1.4e11.
        const int64_t dw = display.right - display.left, dh = display.bottom - display.top;
        // The division rounds down, giving the top-left screen point of pixel x; at 100% on a
        // 400-wide image, pixel 300 lands at left + 300.
        return POINT{display.left + static_cast<LONG>(dw * x / g_viewer.width),
                     display.top + static_cast<LONG>(dh * y / g_viewer.height)};
    }

    void mouse(UINT message, POINT client, WPARAM keys = 0)
    {
        POINT screen = client;
        ClientToScreen(window_, &screen);
        // The pointer's own move arrives before the message, not after it.
        SetCursorPos(screen.x, screen.y);
        pump(20);
        PostMessageW(window_, message, keys, MAKELPARAM(client.x, client.y));
        pump(0);
    }

    // One move with the button held, then a release with no keys: the smallest drag the handlers
    // accept.
    void drag(UINT down, UINT up, WPARAM button, POINT from, POINT to)
    {
        mouse(down, from, button);
        mouse(WM_MOUSEMOVE, to, button);
        mouse(up, to, 0);
    }

    // The cursor WM_SETCURSOR chooses with the pointer at a client point.
    HCURSOR cursor_at(POINT client)
    {
        POINT screen = client;
        ClientToScreen(window_, &screen);
        SetCursorPos(screen.x, screen.y);
        // The cursor is cleared first, so GetCursor can only report a cursor the WM_SETCURSOR
        // handler chose, not one left over from earlier.
        SetCursor(nullptr);
        // The main window's own handle with HTCLIENT matches what Windows sends for its client
        // area.
        SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return GetCursor();
    }

    POINT at_centre()
    {
        RECT display;
        viewer_get_image_rect(&display);
        return POINT{(display.left + display.right) / 2, (display.top + display.bottom) / 2};
    }

    bool status_has(const wchar_t* text) { return status_text(0).find(text) != std::wstring::npos; }

    static HCURSOR system_cursor(LPCWSTR id) { return LoadCursorW(nullptr, id); }

    static bool menu_enabled(int id)
    {
        // A menu item counts as enabled when MF_GRAYED is not set in its state.
        return !(GetMenuState(g_viewer.menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED);
    }

    static bool cut_button_enabled()
    {
        // TB_ISBUTTONENABLED returns nonzero when the button with command 1024 is enabled.
        return SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, 1024, 0) != 0;
    }

    static bool selection_is(LONG left, LONG top, LONG right, LONG bottom)
    {
        const RECT& r = g_viewer.selection.rect;
        // Right and bottom are exclusive: (50, 40, 150, 120) is the 100 x 80 selection the status
        // bar reports.
        return g_viewer.selection.active && r.left == left && r.top == top && r.right == right && r.bottom == bottom;
    }

    void open_picture(int width, int height)
    {
        const std::wstring folder = test_temp_dir(L"viewer_selection");
        // Asserting 100% and no fit keeps one screen pixel per image pixel, which the edge offsets
        // of 3 and 4 screen pixels below rely on.
        ASSERT_TRUE(viewer_open_path(write_png(folder, L"ramp.png", width, height).c_str()));
        pump(100);
        ASSERT_EQ(g_viewer.width, static_cast<uint32_t>(width));
        ASSERT_EQ(g_viewer.zoom_percent, 100);
        ASSERT_EQ(g_viewer.fit_mode, 0);
    }
};

TEST_F(ViewerSelectionTest, RubberBandMoveEdgesAndEsc)
{
    open_picture(400, 300);

    // A click without movement leaves no selection.
    mouse(WM_LBUTTONDOWN, at_pixel(300, 250), MK_LBUTTON);
    EXPECT_EQ(g_viewer.selection.selecting, 1);
    EXPECT_EQ(GetCapture(), window_);
    mouse(WM_LBUTTONUP, at_pixel(300, 250));
    EXPECT_EQ(g_viewer.selection.active, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(menu_enabled(1008));

    // Rubber band, drawn from the bottom right up to the top left.
    mouse(WM_LBUTTONDOWN, at_pixel(150, 120), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, at_pixel(50, 40), MK_LBUTTON);
    EXPECT_EQ(GetCursor(), system_cursor(IDC_CROSS));
    EXPECT_TRUE(selection_is(50, 40, 150, 120));
    EXPECT_EQ(g_viewer.selection.selecting, 1);
    mouse(WM_LBUTTONUP, at_pixel(50, 40));
    EXPECT_EQ(g_viewer.selection.selecting, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(selection_is(50, 40, 150, 120));
    EXPECT_TRUE(status_has(L"400 x 300 Pixel   Auswahl: 100 x 80 Pixel"));
    EXPECT_TRUE(menu_enabled(1008));
    EXPECT_TRUE(menu_enabled(1024));
    EXPECT_TRUE(cut_button_enabled());

    gui_capture_png(window_, test_output_dir() + L"viewer_selection.png");

    // Cursors: inside, beside, on an edge, 4 pixels outside a corner.
    EXPECT_EQ(cursor_at(at_pixel(100, 80)), system_cursor(IDC_SIZEALL));
    EXPECT_EQ(cursor_at(at_pixel(300, 250)), system_cursor(IDC_CROSS));
    const POINT top_left = at_pixel(50, 40);
    EXPECT_EQ(cursor_at(POINT{top_left.x, top_left.y + 30}), system_cursor(IDC_SIZEWE));
    const POINT bottom_right = at_pixel(150, 120);
    // Four screen pixels beyond the corner still count as grabbing it.
    EXPECT_EQ(cursor_at(POINT{bottom_right.x + 4, bottom_right.y + 4}), system_cursor(IDC_SIZENWSE));
    const POINT top_right = {bottom_right.x + 4, top_left.y - 4};
    EXPECT_EQ(cursor_at(top_right), system_cursor(IDC_SIZENESW));
    // FALSE means the message goes on to default handling, so the tool bar picks its own cursor.
    EXPECT_EQ(SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_viewer.tool_bar),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              FALSE)
        << "a child's client area is left to the child";

    // Moving with the right button; against the right border it keeps its size.
    mouse(WM_RBUTTONDOWN, at_pixel(100, 80), MK_RBUTTON);
    EXPECT_EQ(g_viewer.selection.moving, 1);
    EXPECT_EQ(GetCapture(), window_);
    mouse(WM_MOUSEMOVE, at_pixel(130, 100), MK_RBUTTON);
    EXPECT_EQ(GetCursor(), system_cursor(IDC_SIZEALL));
    EXPECT_TRUE(selection_is(80, 60, 180, 140));
    // Moving to x = 399 would push the right edge past 400, so it is clamped at 400 and the width
    // stays 100, leaving the left edge at 300.
    mouse(WM_MOUSEMOVE, at_pixel(399, 100), MK_RBUTTON);
    EXPECT_TRUE(selection_is(300, 60, 400, 140));
    mouse(WM_RBUTTONUP, at_pixel(399, 100));
    EXPECT_EQ(g_viewer.selection.moving, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(status_has(L"400 x 300 Pixel   Auswahl: 100 x 80 Pixel"));

    // The left edge, grabbed 3 pixels outside, dragged out by 100.
    POINT left_edge = at_pixel(300, 100);
    left_edge.x -= 3;
    mouse(WM_LBUTTONDOWN, left_edge, MK_LBUTTON);
    EXPECT_EQ(g_viewer.selection.edge_flags, 1);
    EXPECT_EQ(GetCursor(), system_cursor(IDC_SIZEWE));
    mouse(WM_MOUSEMOVE, at_pixel(200, 110), MK_LBUTTON);
    EXPECT_TRUE(selection_is(200, 60, 400, 140));
    mouse(WM_LBUTTONUP, at_pixel(200, 110));
    EXPECT_EQ(g_viewer.selection.edge_flags, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(status_has(L"Auswahl: 200 x 80 Pixel"));

    // The bottom-right corner, 4 pixels outside it, dragged past the top left:
    // the edges swap.
    POINT corner = at_pixel(400, 140);
    corner.x += 4;
    corner.y += 4;
    drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, corner, at_pixel(100, 20));
    EXPECT_TRUE(selection_is(100, 20, 200, 60));

    // Dragging the left edge exactly onto the right one leaves one pixel.
    drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, at_pixel(100, 40), at_pixel(200, 40));
    EXPECT_TRUE(selection_is(200, 20, 201, 60));

    // A press beside the image clears the selection.
    RECT area, display;
    viewer_get_image_area(&area);
    viewer_get_image_rect(&display);
    // A gap of more than 10 pixels left of the image ensures the press at area.left + 2 lands
    // beside it.
    ASSERT_GT(display.left - area.left, 10);
    mouse(WM_LBUTTONDOWN, POINT{area.left + 2, area.top + 2}, MK_LBUTTON);
    mouse(WM_LBUTTONUP, POINT{area.left + 2, area.top + 2});
    EXPECT_EQ(g_viewer.selection.active, 0);
    EXPECT_FALSE(menu_enabled(1008));

    // Ctrl+A selects the whole image; Esc clears it.
    ASSERT_TRUE(gui_press_key(window_, 'A', GUI_CTRL));
    pump(200);
    EXPECT_TRUE(selection_is(0, 0, 400, 300));
    EXPECT_TRUE(menu_enabled(1008));
    EXPECT_TRUE(status_has(L"Auswahl: 400 x 300 Pixel"));
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump(0);
    EXPECT_EQ(g_viewer.selection.active, 0);
    EXPECT_FALSE(menu_enabled(1008));
    EXPECT_FALSE(menu_enabled(1024));
    EXPECT_FALSE(cut_button_enabled());
    EXPECT_FALSE(status_has(L"Auswahl"));
}

TEST_F(ViewerSelectionTest, LosingTheCaptureEndsTheDrag)
{
    open_picture(200, 150);
    mouse(WM_LBUTTONDOWN, at_pixel(20, 20), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, at_pixel(80, 60), MK_LBUTTON);
    ASSERT_EQ(GetCapture(), window_);
    // WM_CANCELMODE takes the capture away mid-drag; the band keeps its size so far, and later
    // moves no longer change it.
    SendMessageW(window_, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(g_viewer.selection.selecting, 0);
    EXPECT_TRUE(selection_is(20, 20, 80, 60)) << "the band drawn so far stays";
    mouse(WM_MOUSEMOVE, at_pixel(150, 100), MK_LBUTTON);
    EXPECT_TRUE(selection_is(20, 20, 80, 60));

    // A stale capture is let go at the next release.
    mouse(WM_LBUTTONDOWN, at_pixel(10, 10), MK_LBUTTON);
    mouse(WM_MOUSEMOVE, at_pixel(40, 40), MK_LBUTTON);
    ASSERT_TRUE(selection_is(10, 10, 40, 40));
    // Esc during a band ends the selecting state while the capture stays held; the release
    // afterwards must let go of it.
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump(0);
    EXPECT_EQ(g_viewer.selection.selecting, 0);
    mouse(WM_LBUTTONUP, at_pixel(10, 10));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewerSelectionTest, RightButtonPansOnlyWhenScrolled)
{
    // 3000 x 2400 at 100% without fit needs both scroll bars, and the scroll position starts at
    // (100, 100).
    show_image(3000, 2400);
    viewer_set_zoom(100, 0);
    pump(50);
    ASSERT_TRUE(IsWindowVisible(g_viewer.hscroll));
    ASSERT_TRUE(IsWindowVisible(g_viewer.vscroll));
    viewer_set_scroll_pos(100, 100);
    RECT area;
    viewer_get_image_area(&area);
    const POINT from = {area.left + 200, area.top + 150};
    mouse(WM_RBUTTONDOWN, from, MK_RBUTTON);
    EXPECT_EQ(g_viewer.panning, 1);
    // The content follows the pointer: moving 50 left and 30 down gives scroll_x 100 + 50 = 150
    // and scroll_y 100 - 30 = 70.
    mouse(WM_MOUSEMOVE, POINT{from.x - 50, from.y + 30}, MK_RBUTTON);
    EXPECT_EQ(GetCursor(), system_cursor(IDC_SIZEALL));
    EXPECT_EQ(g_viewer.scroll_x, 150);
    EXPECT_EQ(g_viewer.scroll_y, 70);
    mouse(WM_RBUTTONUP, POINT{from.x - 50, from.y + 30});
    EXPECT_EQ(g_viewer.panning, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Fitted, without scroll bars, the right button does nothing.
    viewer_set_zoom(100, 1);
    pump(50);
    ASSERT_FALSE(IsWindowVisible(g_viewer.hscroll));
    mouse(WM_RBUTTONDOWN, at_centre(), MK_RBUTTON);
    EXPECT_EQ(g_viewer.panning, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    mouse(WM_RBUTTONUP, at_centre());
}

TEST_F(ViewerSelectionTest, EdgeDragAt3200PercentOnAWideImage)
{
    show_image(65535, 1);
    g_viewer.fit_mode = 0;
    g_viewer.zoom_percent = 3200;
    viewer_layout_scrollbars();
    // INT_MAX asks for the far right; the assertion below confirms the view ended up at the right
    // end.
    viewer_set_scroll_pos(INT_MAX, 0);
    viewer_select_all();
    RECT area, display;
    viewer_get_image_area(&area);
    viewer_get_image_rect(&display);
    ASSERT_EQ(display.right, area.right) << "scrolled to the right end";
    const POINT edge = {display.right - 2, display.top + 16};
    // Two screen pixels inside the right edge hits it, and the result is 2 (the left edge reported
    // 1 earlier).
    EXPECT_EQ(viewer_hit_test_selection_edge(edge), 2);
    // A drag of 62 screen pixels at 32 per image pixel moves the right edge two pixels left, from
    // 65535 to 65533.
    drag(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, edge, POINT{display.right - 64, display.top + 16});
    EXPECT_TRUE(selection_is(0, 0, 65533, 1)) << "two pixels of 32 screen pixels each";
}

}  // namespace
