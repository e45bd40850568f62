// The drawing panel on the real main window: its controls, the fields that
// fall back, and strokes drawn by real mouse messages through the program's
// own loop step, read back pixel by pixel from the shown image and the undo
// stack.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_table.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "edit/edit_draw.h"
#include "edit/edit_draw_state.h"
#include "edit/edit_paint_panel.h"
#include "edit/edit_text_tool.h"
#include "core/ui_modal.h"
#include "image/image_gdiplus.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;

// A pattern whose every pixel differs from its neighbours.
uint32_t pattern(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 7 % 256) << 16 | (y * 5 % 256) << 8 | 0x40; }

class EditDrawPanelTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        viewer_apply_undo_limit();
        edit_draw_state() = DrawToolState{};
    }
    void TearDown() override
    {
        ViewerWindowTest::TearDown();
        edit_draw_state() = DrawToolState{};
        edit_choose_colour_set_hook(nullptr, nullptr);
    }

    void show(uint32_t width, uint32_t height, bool patterned)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kWhite);
        for (uint32_t y = 0; patterned && y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = pattern(x, y);
        GpImage* image = test_bitmap_argb(width, height, pixels);
        ASSERT_NE(image, nullptr);
        g_viewer.image = image;
        g_viewer.width = width;
        g_viewer.height = height;
        g_viewer.generation += 1;
    }

    void open_panel()
    {
        SendMessageW(window_, WM_COMMAND, VCMD_DRAWING, 0);
        pump();
        ASSERT_NE(g_viewer.drawing_panel, nullptr);
    }

    HWND item(int id) { return GetDlgItem(g_viewer.drawing_panel, id); }

    void choose_tool(int tool)
    {
        SendMessageW(item(5000 + tool), BM_CLICK, 0, 0);
        pump(0);
        ASSERT_EQ(edit_draw_tool(), tool);
    }

    // Client point of the centre of image pixel (x, y).
    POINT at_pixel(int x, int y)
    {
        RECT display;
        viewer_get_image_rect(&display);
        const int64_t dw = display.right - display.left, dh = display.bottom - display.top;
        return POINT{display.left + static_cast<LONG>((dw * (2 * x + 1)) / (2 * g_viewer.width)),
                     display.top + static_cast<LONG>((dh * (2 * y + 1)) / (2 * g_viewer.height))};
    }

    void mouse(UINT message, POINT client, WPARAM keys)
    {
        POINT screen = client;
        ClientToScreen(window_, &screen);
        SetCursorPos(screen.x, screen.y);
        pump(10);
        PostMessageW(window_, message, keys, MAKELPARAM(client.x, client.y));
        pump(0);
    }

    // A left-button drag over image pixels: press at the first, move through
    // the rest, release at the last.
    void stroke(std::initializer_list<POINT> pixels)
    {
        const POINT* p = pixels.begin();
        mouse(WM_LBUTTONDOWN, at_pixel(p->x, p->y), MK_LBUTTON);
        for (++p; p != pixels.end(); ++p)
            mouse(WM_MOUSEMOVE, at_pixel(p->x, p->y), MK_LBUTTON);
        const POINT last = *(pixels.end() - 1);
        mouse(WM_LBUTTONUP, at_pixel(last.x, last.y), 0);
    }

    uint32_t pixel(uint32_t x, uint32_t y) { return test_pixel(g_viewer.image, x, y); }

    // Every pixel of the shown image against expected(x, y).
    template <class F>
    int mismatches(F expected)
    {
        int wrong = 0;
        ImageLock lock;
        PixelView view;
        if (!image_lock_view(g_viewer.image, kImageLockRead, &lock, &view))
            return -1;
        for (uint32_t y = 0; y < view.height; ++y)
            for (uint32_t x = 0; x < view.width; ++x) {
                const uint8_t* p = image_view_row(view, y) + x * 4;
                const uint32_t v = static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
                wrong += v != expected(x, y);
            }
        image_unlock_view(&lock);
        return wrong;
    }

    std::wstring text_of(int id) { return gui_window_text(item(id)); }

    // The up-down whose buddy is edit, or null.
    HWND updown_of(HWND edit)
    {
        for (HWND child = GetWindow(g_viewer.drawing_panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (gui_class_name(child) == UPDOWN_CLASSW &&
                reinterpret_cast<HWND>(SendMessageW(child, UDM_GETBUDDY, 0, 0)) == edit)
                return child;
        return nullptr;
    }
};

TEST_F(EditDrawPanelTest, PanelHasEveryControlAtItsPlaceAndFieldsFallBack)
{
    show(160, 120, false);
    open_panel();
    HWND panel = g_viewer.drawing_panel;
    EXPECT_EQ(gui_class_name(panel), L"Velisk.PaintPanel");
    const int dpi = g_viewer.dpi ? g_viewer.dpi : 96;
    struct Row {
        int id, x, y, w, h;
    } rows[] = {
        {5000, 4, 25, 88, 26},   {5001, 96, 25, 88, 26},   {5008, 4, 141, 88, 26}, {5009, 96, 141, 88, 26},
        {5040, 4, 173, 16, 16},  {5020, 4, 190, 60, 23},   {5022, 4, 218, 132, 19}, {5021, 4, 259, 60, 23},
        {5024, 4, 288, 180, 25}, {5025, 4, 316, 180, 25},  {5026, 4, 394, 115, 24}, {5027, 123, 394, 61, 24},
        {5028, 4, 423, 180, 24},
    };
    for (const Row& r : rows) {
        HWND control = item(r.id);
        ASSERT_NE(control, nullptr) << r.id;
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, MulDiv(r.x, dpi, 96)) << r.id;
        // An up-down takes the right part of its field's room, overlapping
        // the field's sunken edge by up to two pixels.
        if (HWND updown = updown_of(control)) {
            RECT arrows;
            GetWindowRect(updown, &arrows);
            MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&arrows), 2);
            EXPECT_LE(MulDiv(r.w, dpi, 96) - (arrows.right - rect.left), 2) << r.id;
            EXPECT_GE(MulDiv(r.w, dpi, 96) - (arrows.right - rect.left), 0) << r.id;
        } else {
            EXPECT_EQ(rect.right - rect.left, MulDiv(r.w, dpi, 96)) << r.id;
        }
        if (r.id != 5040) {
            EXPECT_EQ(rect.bottom - rect.top, MulDiv(r.h, dpi, 96)) << r.id;
        }
    }
    // Our own pictures on the buttons, tooltips on the tools and three more.
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(ui_panel_image_list(i), nullptr) << i;
    EXPECT_NE(SendMessageW(item(5040), STM_GETICON, 0, 0), 0);
    EXPECT_EQ(IsDlgButtonChecked(panel, 5000), BST_CHECKED);
    EXPECT_EQ(text_of(5001), L"Radierer");
    EXPECT_EQ(text_of(5024), L"Farbe #FF0000");
    EXPECT_EQ(text_of(5025), L"Hintergrund #FFFFFF");
    EXPECT_EQ(text_of(5020), L"3");

    // Enable rule: undo only with something to undo, close always.
    EXPECT_FALSE(IsWindowEnabled(item(5026)));
    EXPECT_TRUE(IsWindowEnabled(item(5027)));
    EXPECT_TRUE(IsWindowEnabled(item(5000)));

    // Fields that lose focus take back invalid input.
    struct Typed {
        int id;
        const wchar_t* text;
        const wchar_t* after;
    } typed[] = {
        {5020, L"0", L"3"}, {5020, L"300", L"3"}, {5020, L"", L"3"}, {5020, L"12", L"12"},
        {5021, L"256", L"0"}, {5021, L"255", L"255"}, {5020, L"201", L"12"},
    };
    for (const Typed& t : typed) {
        SetWindowTextW(item(t.id), t.text);
        SendMessageW(panel, WM_COMMAND, MAKEWPARAM(t.id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(item(t.id)));
        EXPECT_EQ(text_of(t.id), t.after) << t.id << " typed " << t.text;
    }
    EXPECT_EQ(edit_draw_state().stroke_width, 12u);
    EXPECT_EQ(edit_draw_state().tolerance, 255u);

    // The colour chooser: its answer becomes opaque and relabels the button.
    edit_choose_colour_set_hook(
        [](void*, CHOOSECOLORW* dialog) -> BOOL {
            dialog->rgbResult = RGB(0x12, 0x34, 0x56);
            return TRUE;
        },
        nullptr);
    SendMessageW(item(5025), BM_CLICK, 0, 0);
    EXPECT_EQ(edit_draw_state().background, 0xFF123456u);
    EXPECT_EQ(text_of(5025), L"Hintergrund #123456");

    // A language switch re-labels the colour buttons.
    settings_set_language(1);
    pump();
    EXPECT_EQ(text_of(5024), L"Color #FF0000");
    EXPECT_EQ(text_of(5001), L"Eraser");
    settings_set_language(0);
    pump();

    // Closing keeps the values for the next opening.
    SendMessageW(window_, WM_COMMAND, VCMD_DRAWING, 0);
    EXPECT_EQ(g_viewer.drawing_panel, nullptr);
    open_panel();
    EXPECT_EQ(text_of(5020), L"12");
    EXPECT_EQ(text_of(5025), L"Hintergrund #123456");

    // Scrolling a short panel moves its children and stops at the end.
    SetWindowPos(g_viewer.drawing_panel, nullptr, 0, 0, MulDiv(206, dpi, 96), 200, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(g_viewer.drawing_panel, WM_VSCROLL, SB_BOTTOM, 0);
    RECT apply;
    GetWindowRect(item(5028), &apply);
    MapWindowPoints(nullptr, g_viewer.drawing_panel, reinterpret_cast<POINT*>(&apply), 2);
    EXPECT_EQ(apply.top, MulDiv(423, dpi, 96) - (MulDiv(465, dpi, 96) - 200));
    EXPECT_EQ(GetScrollPos(g_viewer.drawing_panel, SB_VERT), MulDiv(465, dpi, 96) - 200);
}

TEST_F(EditDrawPanelTest, EllipseMovesWithoutAnUndoStepAndEnterFixesIt)
{
    show(160, 120, true);
    open_panel();
    choose_tool(5);
    stroke({{10, 10}, {40, 40}, {30, 26}});
    ASSERT_EQ(g_viewer.undo.count, 1u);
    RECT canvas;
    ASSERT_TRUE(edit_draw_canvas_rect(&canvas));
    EXPECT_EQ(canvas.left, 10);
    EXPECT_EQ(canvas.top, 10);
    EXPECT_EQ(canvas.right, 31);
    EXPECT_EQ(canvas.bottom, 27);
    // Left-most point of the outline; the centre keeps the image.
    EXPECT_EQ(pixel(10, 18), kRed);
    EXPECT_EQ(pixel(20, 18), pattern(20, 18));
    // The bigger preview on the way left nothing behind.
    EXPECT_EQ(pixel(40, 25), pattern(40, 25));

    // Drag the element by (+50, +40) from a pixel inside its rectangle.
    stroke({{20, 18}, {45, 30}, {70, 58}});
    EXPECT_EQ(g_viewer.undo.count, 1u);
    ASSERT_TRUE(edit_draw_canvas_rect(&canvas));
    EXPECT_EQ(canvas.left, 60);
    EXPECT_EQ(canvas.top, 50);
    EXPECT_EQ(pixel(10, 18), pattern(10, 18));
    EXPECT_EQ(pixel(60, 58), kRed);

    // Undo returns to the image before the ellipse, redo to the moved one.
    SendMessageW(window_, WM_COMMAND, VCMD_UNDO, 0);
    EXPECT_EQ(mismatches([](uint32_t x, uint32_t y) { return pattern(x, y); }), 0);
    EXPECT_TRUE(IsWindowEnabled(item(5026)) == FALSE);
    SendMessageW(window_, WM_COMMAND, VCMD_REDO, 0);
    EXPECT_EQ(pixel(60, 58), kRed);
    EXPECT_EQ(pixel(10, 18), pattern(10, 18));
    EXPECT_TRUE(IsWindowEnabled(item(5026)));

    // A new ellipse, fixed with Enter: a press inside starts a new stroke.
    stroke({{100, 10}, {120, 30}});
    ASSERT_TRUE(edit_draw_canvas_rect(&canvas));
    const uint32_t steps = g_viewer.undo.count;
    SetFocus(window_);
    PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_FALSE(edit_draw_canvas_rect(&canvas));
    EXPECT_FALSE(g_viewer.fullscreen);
    stroke({{110, 20}, {112, 22}});
    EXPECT_EQ(g_viewer.undo.count, steps + 1);
    EXPECT_EQ(pixel(100, 20), kRed);  // the first one stayed where it was
}

TEST_F(EditDrawPanelTest, EraserRestoresTheOriginalPixelsAfterTwoStrokes)
{
    const std::wstring folder = test_temp_dir(L"draw-panel");
    const std::wstring path = write_png(folder, L"ramp.png", 120, 90);
    HANDLE before_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(before_file, INVALID_HANDLE_VALUE);
    std::vector<char> before(1 << 16);
    DWORD before_size = 0;
    ReadFile(before_file, before.data(), static_cast<DWORD>(before.size()), &before_size, nullptr);
    CloseHandle(before_file);

    viewer_open_path(path.c_str());
    pump();
    ASSERT_NE(g_viewer.image, nullptr);
    std::vector<uint32_t> original;
    for (uint32_t y = 0; y < g_viewer.height; ++y)
        for (uint32_t x = 0; x < g_viewer.width; ++x)
            original.push_back(pixel(x, y));
    const auto unchanged = [&](uint32_t x, uint32_t y) { return original[y * 120 + x]; };

    open_panel();
    stroke({{10, 40}, {60, 40}, {110, 40}});
    edit_draw_state().foreground = 0xFF00FF00u;
    stroke({{60, 5}, {60, 85}});
    EXPECT_EQ(pixel(30, 40), kRed);
    EXPECT_EQ(pixel(60, 20), 0xFF00FF00u);
    EXPECT_EQ(g_viewer.undo.count, 2u);

    choose_tool(1);
    SetWindowTextW(item(5020), L"20");
    stroke({{5, 40}, {115, 40}});
    stroke({{60, 2}, {60, 88}});
    EXPECT_EQ(mismatches(unchanged), 0);
    EXPECT_EQ(g_viewer.undo.count, 4u);

    // Drawing never touches the file.
    HANDLE after_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(after_file, INVALID_HANDLE_VALUE);
    std::vector<char> after(1 << 16);
    DWORD after_size = 0;
    ReadFile(after_file, after.data(), static_cast<DWORD>(after.size()), &after_size, nullptr);
    CloseHandle(after_file);
    EXPECT_EQ(after_size, before_size);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + before_size, after.begin()));
    SendMessageW(window_, WM_COMMAND, VCMD_CLEAR_DISPLAY, 0);
    test_remove_tree(folder);
}

TEST_F(EditDrawPanelTest, DraggedRectangleLeavesNoTrailsAndFillAndPickerAct)
{
    show(200, 150, false);
    open_panel();
    choose_tool(4);
    SetWindowTextW(item(5020), L"1");
    stroke({{10, 10}, {150, 120}, {90, 80}, {60, 50}});
    // Only the final outline (10,10)..(60,50) is red.
    EXPECT_EQ(mismatches([](uint32_t x, uint32_t y) {
                  const bool edge = (x == 10 || x == 60) && y >= 10 && y <= 50;
                  const bool row = (y == 10 || y == 50) && x >= 10 && x <= 60;
                  return edge || row ? kRed : kWhite;
              }),
              0);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    EXPECT_TRUE(gui_capture_png(window_, test_output_dir() + L"draw-panel-rectangle.png"));

    // Fill inside the rectangle: one step; again with tolerance 0: none.
    SendMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
    choose_tool(6);
    edit_draw_state().foreground = 0xFF0000FFu;
    stroke({{30, 30}});
    EXPECT_EQ(pixel(30, 30), 0xFF0000FFu);
    EXPECT_EQ(pixel(59, 49), 0xFF0000FFu);
    EXPECT_EQ(pixel(61, 49), kWhite);
    const uint32_t steps = g_viewer.undo.count;
    stroke({{30, 30}});
    EXPECT_EQ(g_viewer.undo.count, steps);

    // The picker takes a pixel's colour, opaque, into the panel.
    choose_tool(7);
    stroke({{10, 30}});
    EXPECT_EQ(edit_draw_state().foreground, kRed);
    EXPECT_EQ(text_of(5024), L"Farbe #FF0000");
    EXPECT_EQ(g_viewer.undo.count, steps);
}

// What the text dialog is told to do, step by step, from the dialog hook
// and from the message-box hook while the dialog's modal loop runs.
struct TextScript {
    TextScript(const wchar_t* text_, const wchar_t* x, const wchar_t* x_fixed, bool font)
        : text(text_), offset_x(x), offset_x_fixed(x_fixed), press_font(font)
    {
    }
    const wchar_t* text;
    const wchar_t* offset_x;        // typed before OK
    const wchar_t* offset_x_fixed;  // typed after the warning
    bool press_font;
    std::vector<std::wstring> boxes;
    std::wstring seen_text, seen_offset_x, seen_font_line;
    HWND dialog = nullptr;
};

TextScript* g_script = nullptr;

int answer_box(void*, const wchar_t* caption, const wchar_t* text, UINT)
{
    g_script->boxes.push_back(std::wstring(caption) + L"|" + text);
    if (g_script->offset_x_fixed) {
        SetDlgItemTextW(g_script->dialog, 3906, g_script->offset_x_fixed);
        PostMessageW(g_script->dialog, WM_COMMAND, IDOK, 0);
    }
    return IDOK;
}

void drive_text_dialog(void*, HWND dialog)
{
    TextScript& t = *g_script;
    t.dialog = dialog;
    t.seen_text = gui_dialog_item_text(dialog, 3900);
    t.seen_offset_x = gui_dialog_item_text(dialog, 3906);
    t.seen_font_line = gui_dialog_item_text(dialog, 3902);
    if (!t.text) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetDlgItemTextW(dialog, 3900, t.text);
    if (t.offset_x)
        SetDlgItemTextW(dialog, 3906, t.offset_x);
    if (t.press_font)
        PostMessageW(dialog, WM_COMMAND, 3901, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(EditDrawPanelTest, TextToolChecksItsFieldsDrawsOneStepAndRemembers)
{
    show(400, 300, false);
    open_panel();
    choose_tool(8);
    edit_text_tool_reset_settings();
    ui_modal_set_hook(answer_box, nullptr);
    ui_modal_set_dialog_hook(drive_text_dialog, nullptr);
    edit_choose_font_set_hook(
        [](void*, CHOOSEFONTW* dialog) -> BOOL {
            dialog->lpLogFont->lfHeight = -30;
            wcscpy_s(dialog->lpLogFont->lfFaceName, LF_FACESIZE, L"DejaVu Sans");
            dialog->rgbColors = RGB(0, 128, 0);
            return TRUE;
        },
        nullptr);

    // An empty text is Cancel: nothing drawn, no message.
    TextScript empty{L"", nullptr, nullptr, false};
    g_script = &empty;
    stroke({{100, 100}});
    EXPECT_EQ(g_viewer.undo.count, 0u);
    EXPECT_TRUE(empty.boxes.empty());
    EXPECT_EQ(empty.seen_offset_x, L"2");
    EXPECT_EQ(empty.seen_font_line, L"Segoe UI, 24 Pixel");

    // An offset out of range keeps the dialog open with the message; the
    // corrected text is drawn as one movable step around the click.
    TextScript hello{L"Hallo", L"150", L"5", true};
    g_script = &hello;
    stroke({{100, 100}});
    ASSERT_EQ(hello.boxes.size(), 1u);
    EXPECT_EQ(hello.boxes[0], L"Schattentext|Der X-Versatz muss zwischen −100 und 100 Pixel liegen.");
    EXPECT_EQ(g_viewer.undo.count, 1u);
    RECT canvas;
    ASSERT_TRUE(edit_draw_canvas_rect(&canvas));
    // Margin: |5| + |2| + 2 x 4 + 30 + 8 = 53.
    EXPECT_EQ(canvas.left, 100 - 53);
    EXPECT_EQ(canvas.top, 100 - 53);
    int green = 0;
    for (uint32_t y = 100; y < 140; ++y)
        for (uint32_t x = 100; x < 180; ++x)
            green += pixel(x, y) == 0xFF008000u;
    EXPECT_GT(green, 20);
    EXPECT_EQ(edit_draw_state().foreground, 0xFF008000u);
    EXPECT_EQ(text_of(5024), L"Farbe #008000");
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    EXPECT_TRUE(gui_capture_png(window_, test_output_dir() + L"draw-panel-text.png"));

    // The next use starts with the values of the last text.
    TextScript again{nullptr, nullptr, nullptr, false};
    g_script = &again;
    stroke({{300, 200}});
    EXPECT_EQ(again.seen_text, L"Hallo");
    EXPECT_EQ(again.seen_offset_x, L"5");
    EXPECT_EQ(again.seen_font_line, L"DejaVu Sans, 30 Pixel");
    EXPECT_EQ(g_viewer.undo.count, 1u);

    ui_modal_set_dialog_hook(nullptr, nullptr);
    ui_modal_set_hook(nullptr, nullptr);
    edit_choose_font_set_hook(nullptr, nullptr);
    g_script = nullptr;
}

TEST_F(EditDrawPanelTest, StrokePreviewIsOnScreenWhileTheMouseMoves)
{
    // Larger than the window: fit zoom scales it down, and each move
    // repaints only what it drew.
    show(2400, 1800, false);
    open_panel();
    SetWindowTextW(item(5020), L"40");
    const POINT from = at_pixel(200, 900), to = at_pixel(2200, 900);
    mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    for (int i = 1; i <= 8; ++i)
        mouse(WM_MOUSEMOVE, POINT{from.x + (to.x - from.x) * i / 8, from.y}, MK_LBUTTON);
    UpdateWindow(window_);
    ASSERT_TRUE(edit_draw_stroke_running());
    GuiPixels screen;
    ASSERT_TRUE(gui_capture_pixels(window_, &screen));
    POINT origin = {0, 0};
    ClientToScreen(window_, &origin);
    RECT frame;
    GetWindowRect(window_, &frame);
    const auto at = [&](POINT client) {
        const int x = client.x + origin.x - frame.left, y = client.y + origin.y - frame.top;
        return screen.rgb[static_cast<size_t>(y) * screen.width + x] & 0xFFFFFF;
    };
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(at(POINT{from.x + (to.x - from.x) * i / 8, from.y}), 0xFF0000u) << i;
    EXPECT_EQ(at(at_pixel(1200, 300)), 0xFFFFFFu);
    EXPECT_EQ(at(at_pixel(1200, 1500)), 0xFFFFFFu);
    mouse(WM_LBUTTONUP, to, 0);
    EXPECT_EQ(pixel(1200, 900), kRed);
}

TEST_F(EditDrawPanelTest, EraserToTransparentOrBackgroundAndTheErasedPlaceMoves)
{
    show(160, 120, true);
    open_panel();
    edit_draw_state().background = 0xFF123456u;
    struct Case {
        int mode;
        int32_t y;
        uint32_t erased;
    } cases[] = {{1, 30, 0x00000000u}, {2, 80, 0xFF123456u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        choose_tool(1);
        SendMessageW(item(5029), CB_SETCURSEL, static_cast<WPARAM>(c.mode), 0);
        stroke({{20, c.y}, {60, c.y}});
        EXPECT_EQ(pixel(40, c.y), c.erased);
        EXPECT_EQ(pixel(40, c.y + 10), pattern(40, c.y + 10));

        // With another tool the erased place can be dragged: what was under
        // it comes back, and the new place is erased the same way.
        choose_tool(0);
        RECT canvas;
        ASSERT_TRUE(edit_draw_canvas_rect(&canvas));
        const uint32_t steps = g_viewer.undo.count;
        stroke({{40, c.y}, {50, c.y + 15}, {60, c.y + 20}});
        EXPECT_EQ(g_viewer.undo.count, steps);
        EXPECT_EQ(pixel(30, c.y), pattern(30, c.y));
        EXPECT_EQ(pixel(50, c.y + 20), c.erased);
        SendMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(edit_draw_canvas_rect(&canvas));
    }
}

}  // namespace
