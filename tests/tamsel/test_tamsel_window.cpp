// Tamsel's compare window in this process under Wine: the controls at their
// places in creation (tab) order, the minimum size, loading from the command
// line, the open dialog and a drop, EXIF orientation, refused input that
// keeps the previous source, the shared zoom and pan, the level each format
// keeps, re-labelling, and captures at fit and 400 %.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/tamsel/tamsel_test_support.h"

namespace {

// Counts the message boxes the modal hook receives and keeps the caption and text of the latest
// one, so a test can check that each refused input produced exactly one box.
struct Boxes {
    int count = 0;
    std::wstring caption, text;
};

// Modal hook installed in SetUp: a null caption or text becomes empty so the comparisons never
// read a null pointer, and IDOK is answered as if the box were dismissed.
int record_box(void* context, const wchar_t* caption, const wchar_t* text, UINT)
{
    Boxes* boxes = static_cast<Boxes*>(context);
    ++boxes->count;
    boxes->caption = caption ? caption : L"";
    boxes->text = text ? text : L"";
    return IDOK;
}

// What the file dialog hook answers with, and what it saw of the dialog the window built: its
// filter and its flags.
struct DialogAnswer {
    std::wstring file;  // empty: cancel
    std::wstring filter;
    DWORD flags = 0;
};

BOOL answer_dialog(void* context, OPENFILENAMEW* dialog, int save)
{
    DialogAnswer* answer = static_cast<DialogAnswer*>(context);
    // Save dialogs are always answered like a cancel.
    if (save)
        return FALSE;
    answer->filter.clear();
    // The filter is a run of zero-terminated strings ended by an empty one; each is appended with
    // a bar, so a description and its pattern read as "Name|*.x|".
    for (const wchar_t* p = dialog->lpstrFilter; p && *p; p += wcslen(p) + 1)
        answer->filter += std::wstring(p) + L"|";
    answer->flags = dialog->Flags;
    // nMaxFile counts the terminator too, so a name of nMaxFile characters or more would not fit;
    // such a name is answered like a cancel, as is an empty one.
    if (answer->file.empty() || answer->file.size() >= dialog->nMaxFile)
        return FALSE;
    wcscpy(dialog->lpstrFile, answer->file.c_str());
    return TRUE;
}

void pump() { tamsel_test_pump(); }

HWND item(int id) { return GetDlgItem(g_tamsel_main_window, id); }

// The child's rectangle in the main window's client coordinates.
RECT child_rect(HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    // Mapping two points converts both corners of the screen rectangle at once.
    MapWindowPoints(nullptr, g_tamsel_main_window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring data(const wchar_t* name) { return test_data_dir() + L"decode\\" + name; }

void command(int id, int code = BN_CLICKED)
{
    // The control's own handle goes in lParam, as with a command sent by a real click.
    SendMessageW(g_tamsel_main_window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(item(id)));
}

// A click on a format radio button: checked, then its command.
void choose(int id)
{
    // Checks id and unchecks every other button in the JPEG to AVIF id range before the command,
    // the state a user click leaves.
    CheckRadioButton(g_tamsel_main_window, TAMSEL_ID_JPEG, TAMSEL_ID_AVIF, id);
    command(id);
}

int slider_pos(int id) { return static_cast<int>(SendMessageW(item(id), TBM_GETPOS, 0, 0)); }

// A WM_DROPFILES handle for one path, as the shell makes it.
HDROP make_drop(const std::wstring& path)
{
    // Room for the header, the path, its terminator and the empty name that ends the list; GHND
    // zero-fills the block, so both closing zeros are already there. A 10-character path needs
    // sizeof(DROPFILES) + 24 bytes.
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (!memory)
        return nullptr;
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the start of the header to the first name.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
    wmemcpy(names, path.c_str(), path.size());
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// ARGB of a pixel of the loaded source.
uint32_t source_pixel(int x, int y)
{
    Gdiplus::ARGB colour = 0;
    // colour stays 0 if the call fails, which near_colour rejects for any of the bright targets
    // used here.
    Gdiplus::DllExports::GdipBitmapGetPixel(g_tamsel.source_image, x, y, &colour);
    return colour;
}

// Compares only blue, green and red (shifts 0, 8 and 16), never alpha, allowing 40 per channel:
// 0xFFF01010 is near 0xFF0000, with differences 15, 16 and 16.
bool near_colour(uint32_t argb, uint32_t rgb)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((argb >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (a - b > 40 || b - a > 40)
            return false;
    }
    return true;
}

// One window is opened for the whole suite and shared by every test, so each test starts from the
// state earlier tests left; several end by choosing AVIF again or resizing back.
class TamselWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        // GDI+ is started before anything decodes or draws and is shut down last in
        // TearDownTestSuite.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        // The bar classes include the trackbars that the sliders are read and set through with
        // TBM_GETPOS and TBM_SETPOS.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        tamsel_startup(tamsel_text_slots());
        // AVIF is marked available before the window is created; the first test then finds the
        // AVIF button checked.
        g_tamsel_avif_available = 1;
        ASSERT_TRUE(tamsel_open_window(GetModuleHandleW(nullptr), nullptr));
        // Lets the messages the new window posted to itself run before the first test.
        pump();
    }
    static void TearDownTestSuite()
    {
        if (g_tamsel_main_window)
            DestroyWindow(g_tamsel_main_window);
        pump();
        // Released only after the window is destroyed and its last messages pumped.
        tamsel_release();
        Gdiplus::GdiplusShutdown(gdiplus_);
    }
    void SetUp() override
    {
        ASSERT_NE(g_tamsel_main_window, nullptr);
        // The fixture object is new for each test, so boxes_ and dialog_ start empty; TearDown
        // removes the hooks before these members are destroyed.
        ui_modal_set_hook(record_box, &boxes_);
        ui_file_dialog_set_hook(answer_dialog, &dialog_);
    }
    void TearDown() override
    {
        ui_modal_set_hook(nullptr, nullptr);
        ui_file_dialog_set_hook(nullptr, nullptr);
    }
    // Sizes the window so that its client area becomes width x height by adding the current frame:
    // with a 1136 x 760 window around a 1120 x 721 client, asking for 900 x 600 sets 916 x 639.
    void resize_client(int width, int height)
    {
        // The frame as the window has it now (the custom frame draws its own
        // and is no standard border).
        RECT window, client;
        GetWindowRect(g_tamsel_main_window, &window);
        GetClientRect(g_tamsel_main_window, &client);
        SetWindowPos(g_tamsel_main_window, HWND_TOP, 0, 0, width + (window.right - window.left) - client.right,
                     height + (window.bottom - window.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
        pump();
    }

    static ULONG_PTR gdiplus_;
    Boxes boxes_;
    DialogAnswer dialog_;
};

ULONG_PTR TamselWindow::gdiplus_;

TEST_F(TamselWindow, ControlsInTabOrderAtTheirPlacesAndDisabledBeforeASource)
{
    // Runs first: nothing is loaded yet.
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_SAVE)));
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_QUALITY)));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_STATUS]), tamsel_slot(8));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_INFO_LEFT]), tamsel_slot(3));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_HINT]), tamsel_slot(7));  // AVIF chosen
    EXPECT_EQ(IsDlgButtonChecked(g_tamsel_main_window, TAMSEL_ID_AVIF), BST_CHECKED);

    // Creation order is the tab order; AVIF follows PNG, the format group
    // lies at the bottom.
    const int want[] = {100, 101, 102, 103, 104, 105, 0,   0,   0,   200, 201, 0,   107, 108, 106, 0,   0,   109,
                        117, 118, 120, 110, 0,   112, 111, 113, 0,   0,   0,   115, 114, 122, 121, 119};
    // A zero is a child with no control id. Walking from GW_CHILD along GW_HWNDNEXT follows
    // z-order, which is creation order while no child is moved; extra children after the listed
    // ones pass the ASSERT_GE.
    std::vector<int> ids;
    for (HWND c = GetWindow(g_tamsel_main_window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ids.push_back(GetDlgCtrlID(c));
    ASSERT_GE(ids.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
        EXPECT_EQ(ids[i], want[i]) << "child " << i;

    // Both sizes are above the 780 x 480 minimum, and every place is compared with the rectangle
    // computed from the client size the window really got.
    for (const SIZE client : {SIZE{1120, 721}, SIZE{900, 600}}) {
        resize_client(client.cx, client.cy);
        RECT actual;
        GetClientRect(g_tamsel_main_window, &actual);
        for (int place = 0; place < TAMSEL_PLACE_COUNT; ++place) {
            const TamselRect want_rect = tamsel_place_rect(place, actual.right, actual.bottom);
            const RECT got = child_rect(g_tamsel_controls[place]);
            EXPECT_EQ(got.left, want_rect.x) << "place " << place;
            EXPECT_EQ(got.top, want_rect.y) << "place " << place;
            EXPECT_EQ(got.right - got.left, want_rect.width) << "place " << place;
            EXPECT_EQ(got.bottom - got.top, want_rect.height) << "place " << place;
        }
        // The two panes share what is left after 36 pixels: 1120 gives 542 per pane, 900 gives
        // 432.
        EXPECT_EQ(g_tamsel.view.pane_width, (actual.right - 36) / 2);
    }

    MINMAXINFO info = {};
    // Sent directly with a zeroed structure, so the values checked are the ones the window writes
    // itself.
    SendMessageW(g_tamsel_main_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 780);
    EXPECT_EQ(info.ptMinTrackSize.y, 480);
}

TEST_F(TamselWindow, LoadsUprightFromCommandLineDialogAndDrop)
{
    resize_client(1120, 721);
    // orient-6.jpg is stored 32 x 16; orientation 6 turns it upright to 16 x 32, red at the top left.
    const std::wstring jpeg = data(L"orient-6.jpg");
    ASSERT_TRUE(tamsel_load_source(jpeg.c_str()));
    EXPECT_EQ(boxes_.count, 0);
    EXPECT_EQ(g_tamsel.view.source_width, 16u);
    EXPECT_EQ(g_tamsel.view.source_height, 32u);
    // Red top left, green top right and blue bottom left of the upright 16 x 32 picture, each
    // sampled away from the quarter borders.
    EXPECT_TRUE(near_colour(source_pixel(2, 2), 0xFF0000)) << std::hex << source_pixel(2, 2);
    EXPECT_TRUE(near_colour(source_pixel(13, 2), 0x00FF00)) << std::hex << source_pixel(13, 2);
    EXPECT_TRUE(near_colour(source_pixel(2, 29), 0x0000FF)) << std::hex << source_pixel(2, 29);
    EXPECT_EQ(gui_window_text(g_tamsel_main_window), L"Tamsel v0.4 build 10 - " + jpeg);
    EXPECT_EQ(std::wstring(tamsel_source_path()), jpeg);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_ZOOM_LABEL]), L"Zoom: 100 %");  // fit never enlarges
    EXPECT_EQ(g_tamsel.view.shown_width, 16);
    EXPECT_TRUE(IsWindowEnabled(item(TAMSEL_ID_QUALITY)));
    const std::wstring info = gui_window_text(g_tamsel_controls[TAMSEL_PLACE_INFO_LEFT]);
    EXPECT_NE(info.find(L"16 x 32 px"), std::wstring::npos) << std::string(info.begin(), info.end());
    // The info text starts with text 3 and carries the upright size.
    EXPECT_EQ(info.find(tamsel_text(3)), 0u);

    // The dialog hook answers with this path, so TAMSEL_ID_OPEN loads it as if the user had picked
    // it.
    dialog_.file = data(L"webp-lossy.webp");
    command(TAMSEL_ID_OPEN);
    EXPECT_EQ(dialog_.filter, L"JPEG / PNG / WebP / AVIF|*.jpg;*.jpeg;*.jpe;*.png;*.webp;*.avif|");
    // Only these three flags are required; any others the window sets go unchecked.
    EXPECT_EQ(dialog_.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR),
              static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR));
    EXPECT_EQ(std::wstring(tamsel_source_path()), dialog_.file);
    // A WebP source keeps no source bytes, unlike the PNG dropped below.
    EXPECT_EQ(g_tamsel.source_bytes, nullptr);

    dialog_.file.clear();  // cancel keeps the source
    command(TAMSEL_ID_OPEN);
    EXPECT_EQ(std::wstring(tamsel_source_path()), data(L"webp-lossy.webp"));

    const std::wstring png = data(L"png8-rgba.png");
    SendMessageW(g_tamsel_main_window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(png)), 0);
    EXPECT_EQ(std::wstring(tamsel_source_path()), png);
    EXPECT_NE(g_tamsel.source_bytes, nullptr);  // a PNG keeps its bytes

    const std::wstring avif = data(L"avif-lossy.avif");
    ASSERT_TRUE(tamsel_load_source(avif.c_str()));
    EXPECT_EQ(g_tamsel.source_bytes, nullptr);
    // Loading the current source again (its own path buffer) keeps the name.
    ASSERT_TRUE(tamsel_load_source(tamsel_source_path()));
    EXPECT_EQ(std::wstring(tamsel_source_path()), avif);
    EXPECT_EQ(gui_window_text(g_tamsel_main_window), L"Tamsel v0.4 build 10 - " + avif);
    EXPECT_EQ(boxes_.count, 0);
}

TEST_F(TamselWindow, EveryExifOrientationShowsUpright)
{
    // orient-N.jpg stores the 16 x 32 picture (red, green / blue, yellow
    // quarters) so that orientation N turns it upright.
    for (int n = 1; n <= 8; ++n) {
        const std::wstring path = data((L"orient-" + std::to_wstring(n) + L".jpg").c_str());
        // Adds n to every failure message of this pass.
        SCOPED_TRACE(n);
        ASSERT_TRUE(tamsel_load_source(path.c_str()));
        EXPECT_EQ(g_tamsel.view.source_width, 16u);
        EXPECT_EQ(g_tamsel.view.source_height, 32u);
        EXPECT_TRUE(near_colour(source_pixel(2, 2), 0xFF0000)) << std::hex << source_pixel(2, 2);
        EXPECT_TRUE(near_colour(source_pixel(13, 2), 0x00FF00)) << std::hex << source_pixel(13, 2);
        EXPECT_TRUE(near_colour(source_pixel(2, 29), 0x0000FF)) << std::hex << source_pixel(2, 29);
        EXPECT_TRUE(near_colour(source_pixel(13, 29), 0xFFFF00)) << std::hex << source_pixel(13, 29);
    }
    EXPECT_EQ(boxes_.count, 0);
}

TEST_F(TamselWindow, BadInputShowsTheLoadMessageAndKeepsTheSource)
{
    const std::wstring good = data(L"orient-1.jpg");
    ASSERT_TRUE(tamsel_load_source(good.c_str()));
    const std::wstring title = gui_window_text(g_tamsel_main_window);
    // Segments of 11 characters are added until the path is at least 300 long, beyond MAX_PATH of
    // 260.
    std::wstring long_path = test_data_dir();
    while (long_path.size() < 300)
        long_path += L"abcdefghij\\";
    long_path += L"x.png";
    const std::wstring folder = test_data_dir() + L"decode";
    const std::wstring bad[] = {
        folder,                          // a folder
        data(L"not-an-image.jpg"),       // neither PNG, AVIF, WebP nor a GDI+ JPEG/PNG
        data(L"png-truncated.png"),      // a damaged PNG stops the chain
        data(L"webp-anim3.webp"),        // only still WebP
        data(L"png-10000x10000.png"),    // over 64 megapixels
        data(L"jpeg-60000-fill-padded.jpg"),     // 60000 x 60000 behind fill bytes
        data(L"jpeg-60000-comment-padded.jpg"),  // and behind empty comments
        data(L"pattern.gif"),            // GDI+ reads it, but it is no JPEG or PNG
        data(L"does-not-exist.jpg"),
        long_path,                       // never cut to another name
    };
    int expected = 0;
    for (const std::wstring& path : bad) {
        // Each refused input adds exactly one box with the text of slot 17 and the title as
        // caption, and leaves the source path and its 16-pixel width as they were.
        EXPECT_FALSE(tamsel_load_source(path.c_str())) << std::string(path.begin(), path.end());
        EXPECT_EQ(boxes_.count, ++expected);
        EXPECT_EQ(boxes_.text, tamsel_slot(17));
        EXPECT_EQ(boxes_.caption, TAMSEL_TITLE);
        EXPECT_EQ(std::wstring(tamsel_source_path()), good);
        EXPECT_EQ(g_tamsel.view.source_width, 16u);
    }
    // The folder and the long path, dropped instead of loaded, are refused the same way.
    for (const std::wstring& path : {folder, long_path}) {
        SendMessageW(g_tamsel_main_window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(path)), 0);
        EXPECT_EQ(boxes_.count, ++expected);
        EXPECT_EQ(std::wstring(tamsel_source_path()), good);
    }
    // The title still names the good source after all twelve refusals.
    EXPECT_EQ(gui_window_text(g_tamsel_main_window), title);
    ASSERT_NE(g_tamsel.source_bitmap, nullptr);
}

TEST_F(TamselWindow, SharedZoomAndClampedPan)
{
    resize_client(1120, 721);
    ASSERT_TRUE(tamsel_load_source(data(L"orient-6.jpg").c_str()));
    // Zooming in from fit leaves fit mode and steps 100 to 125.
    command(TAMSEL_ID_ZOOM_IN);
    EXPECT_EQ(g_tamsel.view.fit, 0);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_ZOOM_LABEL]), L"Zoom: 125 %");
    // One wheel notch up steps 125 to 157; the next notch down, sent to the right pane, comes back
    // to 125.
    SendMessageW(g_tamsel_main_window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(g_tamsel.view.zoom, 157u);
    // The wheel over a pane goes to the main window; delta 0 does nothing.
    SendMessageW(g_tamsel_controls[TAMSEL_PLACE_PANE_RIGHT], WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(g_tamsel.view.zoom, 125u);
    SendMessageW(g_tamsel_main_window, WM_MOUSEWHEEL, 0, 0);
    EXPECT_EQ(g_tamsel.view.zoom, 125u);
    // Zooms out of range are clamped: 0 becomes 1 % and 5000 becomes 1600; zooming in from 1 gives
    // 2.
    tamsel_set_zoom(0);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_ZOOM_LABEL]), L"Zoom: 1 %");
    command(TAMSEL_ID_ZOOM_IN);
    EXPECT_EQ(g_tamsel.view.zoom, 2u);
    tamsel_set_zoom(5000);
    EXPECT_EQ(g_tamsel.view.zoom, 1600u);
    command(TAMSEL_ID_ACTUAL_SIZE);
    EXPECT_EQ(g_tamsel.view.zoom, 100u);

    // 16 x 32 at 1600 %: 256 x 512 in a pane 463 high, so only y pans: a drag
    // in the left pane moves both, never beyond half the overhang (25).
    tamsel_set_zoom(1600);
    // The drag asks for -10 in x and +10 in y; x stays 0 because 256 is narrower than the 542-wide
    // pane. Moving on to y 400 asks for +300, which stops at 25, the overhang being 512 - 463 =
    // 49.
    HWND left = g_tamsel_controls[TAMSEL_PLACE_PANE_LEFT];
    SendMessageW(left, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    SendMessageW(left, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 110));
    EXPECT_EQ(g_tamsel.view.pan_x, 0);
    EXPECT_EQ(g_tamsel.view.pan_y, 10);
    SendMessageW(left, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 400));
    EXPECT_EQ(g_tamsel.view.pan_y, 25);
    SendMessageW(left, WM_LBUTTONUP, 0, MAKELPARAM(90, 400));
    SendMessageW(left, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(g_tamsel.view.pan_y, 25);  // the drag ended
    // Zooming out keeps the pan within the new limit: 16 x 32 at 1280 % is
    // 204 x 409, which fits the pane, so no pan is left.
    command(TAMSEL_ID_ZOOM_OUT);
    EXPECT_EQ(g_tamsel.view.zoom, 1280u);
    EXPECT_EQ(g_tamsel.view.pan_y, 0);
    // Fit shows the picture at its own 32 rows again, with no pan left.
    command(TAMSEL_ID_FIT);
    EXPECT_EQ(g_tamsel.view.fit, 1);
    EXPECT_EQ(g_tamsel.view.pan_y, 0);
    EXPECT_EQ(g_tamsel.view.shown_height, 32);
    resize_client(1120, 721);
}

TEST_F(TamselWindow, AvifKeepsItsLevelAndControlsFollowTheFormat)
{
    ASSERT_TRUE(tamsel_load_source(data(L"orient-1.jpg").c_str()));
    // AVIF starts at level 2 and WebP at 6; three steps down leave WebP at 3, which the value
    // label shows.
    EXPECT_EQ(slider_pos(TAMSEL_ID_LEVEL), 2);
    choose(TAMSEL_ID_WEBP);
    EXPECT_EQ(slider_pos(TAMSEL_ID_LEVEL), 6);
    command(TAMSEL_ID_LEVEL_MINUS);
    command(TAMSEL_ID_LEVEL_MINUS);
    command(TAMSEL_ID_LEVEL_MINUS);
    EXPECT_EQ(g_tamsel.levels.level, 3);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_LEVEL_VALUE]), L"3");
    // PNG shows level 3 and has no quality; choosing AVIF again finds its own 2, not the 3 WebP
    // was left at.
    choose(TAMSEL_ID_PNG);
    EXPECT_EQ(slider_pos(TAMSEL_ID_LEVEL), 3);
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_QUALITY)));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_HINT]), tamsel_slot(30));
    choose(TAMSEL_ID_AVIF);
    EXPECT_EQ(slider_pos(TAMSEL_ID_LEVEL), 2);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_LEVEL_VALUE]), L"2");
    // JPEG has no level and no lossless, only quality.
    choose(TAMSEL_ID_JPEG);
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_LEVEL)));
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_LOSSLESS)));
    EXPECT_TRUE(IsWindowEnabled(item(TAMSEL_ID_QUALITY)));

    // Quality: the buttons stay within 1..100 and show the value.
    SendMessageW(item(TAMSEL_ID_QUALITY), TBM_SETPOS, TRUE, 100);
    SendMessageW(g_tamsel_main_window, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(item(TAMSEL_ID_QUALITY)));
    // Plus at 100 stays at 100; minus then gives 99.
    command(TAMSEL_ID_QUALITY_PLUS);
    EXPECT_EQ(g_tamsel.quality, 100);
    command(TAMSEL_ID_QUALITY_MINUS);
    EXPECT_EQ(g_tamsel.quality, 99);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_QUALITY_VALUE]), L"99");

    // Lossless with WebP disables the quality.
    choose(TAMSEL_ID_WEBP);
    // The box is checked first and the command sent after, the order a click produces.
    CheckDlgButton(g_tamsel_main_window, TAMSEL_ID_LOSSLESS, BST_CHECKED);
    command(TAMSEL_ID_LOSSLESS);
    EXPECT_EQ(g_tamsel.lossless, 1);
    EXPECT_FALSE(IsWindowEnabled(item(TAMSEL_ID_QUALITY)));
    // Lossless is turned off and AVIF chosen again so later tests find the format the first test
    // saw.
    CheckDlgButton(g_tamsel_main_window, TAMSEL_ID_LOSSLESS, BST_UNCHECKED);
    command(TAMSEL_ID_LOSSLESS);
    choose(TAMSEL_ID_AVIF);
}

TEST_F(TamselWindow, RelabelSetsTheTextsAgain)
{
    ASSERT_TRUE(tamsel_load_source(data(L"orient-1.jpg").c_str()));
    // The info text holds details of the loaded source, and relabelling must leave them as they
    // were.
    const std::wstring info = gui_window_text(g_tamsel_controls[TAMSEL_PLACE_INFO_LEFT]);
    // Each control is set to "?" first, so only the relabel message can bring its text back.
    for (int place : {TAMSEL_PLACE_OPEN, TAMSEL_PLACE_SAVE, TAMSEL_PLACE_FIT, TAMSEL_PLACE_QUALITY_LABEL,
                      TAMSEL_PLACE_LEVEL_LABEL, TAMSEL_PLACE_LOSSLESS, TAMSEL_PLACE_INFO_LEFT, TAMSEL_PLACE_STATUS})
        SetWindowTextW(g_tamsel_controls[place], L"?");
    SetDlgItemTextW(g_tamsel_main_window, TAMSEL_ID_PNG, L"?");
    SendMessageW(g_tamsel_main_window, TAMSEL_MSG_RELABEL, 0, 0);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_OPEN]), tamsel_slot(0));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_SAVE]), tamsel_slot(1));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_FIT]), tamsel_slot(2));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_QUALITY_LABEL]), tamsel_slot(5));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_LEVEL_LABEL]), tamsel_slot(6));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_LOSSLESS]), tamsel_slot(21));
    EXPECT_EQ(gui_window_text(item(TAMSEL_ID_PNG)), tamsel_slot(22));
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_INFO_LEFT]), info);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_STATUS]), tamsel_slot(9));  // no result yet
}

TEST_F(TamselWindow, LanguageSwitchRelabelsThroughItsMessage)
{
    KeptLanguage kept;
    ASSERT_TRUE(tamsel_load_source(data(L"orient-1.jpg").c_str()));
    // PNG is chosen so the hint shows PNG's level text in both languages.
    choose(TAMSEL_ID_PNG);
    struct Row {
        int language;
        const wchar_t *open, *fit, *status;
    };
    const Row rows[] = {
        {TAMSEL_LANGUAGE_GERMAN, L"\u00D6ffnen\u2026", L"Einpassen", L"Vorschau wird berechnet\u2026"},
        {TAMSEL_LANGUAGE_ENGLISH, L"Open\u2026", L"Fit", L"Calculating preview\u2026"},
    };
    for (const Row& r : rows) {
        tamsel_set_language(r.language);
        // The pump runs the posted re-label message before the texts are read.
        pump();  // the switch posts its re-label message
        EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_OPEN]), r.open);
        EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_FIT]), r.fit);
        EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_STATUS]), r.status);
        EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_HINT]), tamsel_slot(30));  // PNG's level text
        EXPECT_EQ(gui_window_text(item(TAMSEL_ID_PNG)), tamsel_slot(22));
        // rfind from position 0 checks that the info text still starts with text 3.
        EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_INFO_LEFT]).rfind(tamsel_text(3), 0), 0u);
    }
    choose(TAMSEL_ID_AVIF);
}

// A 1600 x 1000 PNG made by GDI+'s encoder: a colour ramp with a dark grid,
// so a capture shows where the picture sits and how it is scaled.
bool write_ramp_png(const std::wstring& path)
{
    const int width = 1600, height = 1000;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool grid = x % 100 < 3 || y % 100 < 3;
            pixels[static_cast<size_t>(y) * width + x] =
                grid ? 0xFF202020u : 0xFF000000u | (x * 255 / width) << 16 | (y * 255 / height) << 8 | 0x80u;
        }
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    CLSID png = {};
    // The bitmap is made over the vector's own memory with a stride of 4 bytes per pixel, and is
    // disposed before the vector goes out of scope.
    if (!png_encoder(&png) ||
        Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                       reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Gdiplus::Ok)
        return false;
    const bool ok = Gdiplus::DllExports::GdipSaveImageToFile(bitmap, path.c_str(), &png, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return ok;
}

uint32_t pane_pixel(const GuiPixels& pixels, int x, int y)
{
    // Row-major lookup into the capture, compared below with plain 0xRRGGBB values.
    return pixels.rgb[static_cast<size_t>(y) * pixels.width + static_cast<size_t>(x)];
}

TEST_F(TamselWindow, CapturesAtFitAnd400Percent)
{
    const std::wstring folder = test_temp_dir(L"tamsel-window");
    const std::wstring ramp = folder + L"ramp.png";
    ASSERT_TRUE(write_ramp_png(ramp));
    resize_client(1120, 721);
    SetForegroundWindow(g_tamsel_main_window);
    ASSERT_TRUE(tamsel_load_source(ramp.c_str()));
    RedrawWindow(g_tamsel_main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    EXPECT_TRUE(gui_capture_png(g_tamsel_main_window, test_output_dir() + L"tamsel-compare-fit.png"));
    // Fit: 542 x 338 in the 542 x 463 pane, centred; grey above and below.
    const TamselView& v = g_tamsel.view;
    EXPECT_EQ(v.shown_width, 542);
    EXPECT_EQ(v.shown_height, 338);
    EXPECT_EQ(gui_window_text(g_tamsel_controls[TAMSEL_PLACE_ZOOM_LABEL]), L"Zoom: 33 %");
    GuiPixels pixels;
    ASSERT_TRUE(gui_capture_pixels(g_tamsel_controls[TAMSEL_PLACE_PANE_LEFT], &pixels));
    ASSERT_EQ(pixels.width, 542);
    // Two rows above the picture and one row below it are background grey, while the middle row is
    // picture.
    EXPECT_EQ(pane_pixel(pixels, 271, v.shown_y - 2), 0x484848u);
    EXPECT_EQ(pane_pixel(pixels, 271, v.shown_y + v.shown_height + 1), 0x484848u);
    EXPECT_NE(pane_pixel(pixels, 271, v.shown_y + v.shown_height / 2), 0x484848u);

    g_tamsel.view.fit = 0;
    tamsel_set_zoom(400);
    RedrawWindow(g_tamsel_main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    EXPECT_TRUE(gui_capture_png(g_tamsel_main_window, test_output_dir() + L"tamsel-compare-400.png"));
    // 400 %: the picture covers the whole pane; grid lines are 12 pixels wide.
    ASSERT_TRUE(gui_capture_pixels(g_tamsel_controls[TAMSEL_PLACE_PANE_LEFT], &pixels));
    // Scans row 5 for the longest run of grid colour: 3 source pixels at 4 screen pixels each make
    // 12.
    int dark_run = 0, longest = 0;
    for (int x = 0; x < pixels.width; ++x) {
        dark_run = pane_pixel(pixels, x, 5) == 0x202020u ? dark_run + 1 : 0;
        longest = dark_run > longest ? dark_run : longest;
    }
    EXPECT_EQ(longest, 12);
    // Both corners being picture shows that no background is left at 400 %.
    EXPECT_NE(pane_pixel(pixels, 0, 0), 0x484848u);
    EXPECT_NE(pane_pixel(pixels, pixels.width - 1, pixels.height - 1), 0x484848u);
    // The source is released before its folder and file are removed.
    tamsel_release_source();
    test_remove_tree(folder);
}

}  // namespace
