// Crop, cut, rotate and the automatic corrections on the real main window
// (in the test process, with the real clipboard and settings): what each
// leaves in the document, that each is one undo step, and that none of them
// touches the file the image came from.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_modal.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;
using namespace Gdiplus::DllExports;

namespace {

// Every pixel of image, row by row, as 0xAARRGGBB.
std::vector<uint32_t> pixels_of(GpImage* image)
{
    // Locks the image for reading, copies each pixel in B, G, R, A byte order, then unlocks.
    // Returns an empty vector if the lock fails.
    std::vector<uint32_t> out;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return out;
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = image_view_row(view, y);
        for (uint32_t x = 0; x < view.width; ++x) {
            const uint8_t* p = row + x * 4;
            out.push_back(static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        }
    }
    image_unlock_view(&lock);
    return out;
}

// A w x h image whose every pixel differs (opaque, one half-transparent).
std::vector<uint32_t> distinct(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | (x * 40 + 10) << 16 | (y * 50 + 20) << 8 | (x * 7 + y * 13));
    pixels[1] = 0x80402010u;
    return pixels;
}

std::vector<char> file_bytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Dpi {
    float x, y;
};

Dpi dpi_of(GpImage* image)
{
    // The results of the resolution calls are not checked, so 0 remains if either fails.
    Dpi dpi{0, 0};
    GdipGetImageHorizontalResolution(image, &dpi.x);
    GdipGetImageVerticalResolution(image, &dpi.y);
    return dpi;
}

class EditCommandsTest : public ViewerWindowTest {
protected:
    // Saves the three settings the tests change before applying the undo limit, so TearDown can
    // restore them.
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        for (int i = 0; i < 3; ++i)
            saved_[i] = settings_read_catalog(kSettings[i]);
        viewer_apply_undo_limit();
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            settings_write_catalog(kSettings[i], saved_[i]);
        // Empties the clipboard so cut results do not carry over into later tests.
        if (OpenClipboard(window_)) {
            EmptyClipboard();
            CloseClipboard();
        }
        ViewerWindowTest::TearDown();
    }

    // Shows a new bitmap of the pixels with the resolution dpi_x x dpi_y.
    void show(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, float dpi_x = 96.0f,
              float dpi_y = 96.0f)
    {
        GpImage* image = test_bitmap_argb(width, height, pixels);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(GdipBitmapSetResolution(static_cast<Gdiplus::GpBitmap*>(image), dpi_x, dpi_y), Gdiplus::Ok);
        image_dispose(g_viewer.image);
        g_viewer.image = image;
        g_viewer.width = width;
        g_viewer.height = height;
        g_viewer.generation += 1;
    }

    // Coordinates are left, top, right (exclusive) and bottom (exclusive), and may lie outside the
    // image.
    void select(LONG left, LONG top, LONG right, LONG bottom)
    {
        g_viewer.selection.rect = RECT{left, top, right, bottom};
        g_viewer.selection.active = 1;
    }

    // SendMessageW dispatches synchronously, so the command's effects are visible when it returns.
    void command(int id) { SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0); }

    void key(WORD vk)
    {
        // A real key press, followed by pumping messages so the keyboard command is handled before
        // the test checks.
        ASSERT_TRUE(gui_press_key(window_, vk, 0));
        pump(150);
    }

    // The shown image: size and every pixel.
    struct Shot {
        uint32_t width, height;
        std::vector<uint32_t> pixels;
        bool operator==(const Shot& o) const
        {
            return width == o.width && height == o.height && pixels == o.pixels;
        }
    };
    Shot shot() { return Shot{g_viewer.width, g_viewer.height, pixels_of(g_viewer.image)}; }

    // The settings that tests here overwrite; SetUp saves them and TearDown restores them.
    static constexpr int kSettings[3] = {SETTING_UNDO_STEPS, SETTING_CUT_FILL_COLOR, SETTING_CUT_TRANSPARENT};
    DWORD saved_[3] = {};
    ModalRecorder messages_;
};

TEST_F(EditCommandsTest, RotatingRoundTheClockGivesBackTheSamePixels)
{
    show(5, 3, distinct(5, 3), 72.0f, 150.0f);
    const Shot original = shot();
    // Four quarter turns to the right restore the image. Each turn is its own undo step, so four
    // in total.
    for (int i = 0; i < 4; ++i)
        key('R');
    EXPECT_TRUE(shot() == original);
    EXPECT_EQ(g_viewer.undo.count, 4u);
    key('L');
    EXPECT_EQ(g_viewer.width, 3u);
    key('R');
    EXPECT_TRUE(shot() == original);
    const Dpi dpi = dpi_of(g_viewer.image);
    EXPECT_FLOAT_EQ(dpi.x, 72.0f);
    // The resolution comes back unswapped after an even number of turns.
    EXPECT_FLOAT_EQ(dpi.y, 150.0f);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(EditCommandsTest, RotationTurnsPixelsAndSwapsTheResolution)
{
    // a b c        right:  d a     left:  c f
    // d e f                e b            b e
    //                      f c            a d
    const uint32_t a = 0xFF0000FFu, b = 0xFF00FF00u, c = 0x80FF0000u, d = 0xFF112233u, e = 0xFF445566u,
                   f = 0x00000000u;
    struct Case {
        int command;
        std::vector<uint32_t> expected;
    } cases[] = {{VCMD_ROTATE_RIGHT, {d, a, e, b, f, c}}, {VCMD_ROTATE_LEFT, {c, f, b, e, a, d}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.command);
        show(3, 2, {a, b, c, d, e, f}, 300.0f, 72.0f);
        // The document path must survive the rotation unchanged.
        wcscpy(g_viewer.path, L"C:\\pics\\asym.png");
        command(t.command);
        ASSERT_EQ(g_viewer.width, 2u);
        ASSERT_EQ(g_viewer.height, 3u);
        EXPECT_EQ(pixels_of(g_viewer.image), t.expected);
        const Dpi dpi = dpi_of(g_viewer.image);
        EXPECT_FLOAT_EQ(dpi.x, 72.0f);
        // The 300 x 72 resolution swaps to 72 x 300 together with the sides.
        EXPECT_FLOAT_EQ(dpi.y, 300.0f);
        EXPECT_STREQ(g_viewer.path, L"C:\\pics\\asym.png") << "the same document";
        // Undo restores both the pixels and the original resolution.
        command(VCMD_UNDO);
        EXPECT_EQ(pixels_of(g_viewer.image), (std::vector<uint32_t>{a, b, c, d, e, f}));
        EXPECT_FLOAT_EQ(dpi_of(g_viewer.image).x, 300.0f);
    }
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(EditCommandsTest, CropKeepsTheSelectedPixelsAndTheResolution)
{
    const std::vector<uint32_t> source = distinct(6, 4);
    show(6, 4, source, 200.0f, 100.0f);
    // Without a selection crop adds no undo step.
    command(VCMD_CROP);  // no selection: nothing
    EXPECT_EQ(g_viewer.undo.count, 0u);

    // Right and bottom are exclusive: columns 1..3 and rows 1..2, so 3 x 2 pixels.
    select(1, 1, 4, 3);
    command(VCMD_CROP);
    ASSERT_EQ(g_viewer.width, 3u);
    ASSERT_EQ(g_viewer.height, 2u);
    std::vector<uint32_t> expected;
    for (uint32_t y = 1; y < 3; ++y)
        for (uint32_t x = 1; x < 4; ++x)
            expected.push_back(source[y * 6 + x]);
    EXPECT_EQ(pixels_of(g_viewer.image), expected);
    const Dpi dpi = dpi_of(g_viewer.image);
    EXPECT_FLOAT_EQ(dpi.x, 200.0f);
    EXPECT_FLOAT_EQ(dpi.y, 100.0f);
    EXPECT_EQ(g_viewer.selection.active, 0);
    EXPECT_EQ(g_viewer.undo.count, 1u);

    // A selection reaching past the image is refused with the message.
    select(2, 0, 5, 2);
    command(VCMD_CROP);
    EXPECT_EQ(g_viewer.width, 3u);
    EXPECT_EQ(g_viewer.undo.count, 1u);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Der markierte Bereich konnte nicht freigestellt werden.");
    EXPECT_EQ(messages_.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

    command(VCMD_UNDO);
    EXPECT_EQ(pixels_of(g_viewer.image), source);
}

TEST_F(EditCommandsTest, CutFillsTheSelectionAndPutsItOnTheClipboard)
{
    const std::vector<uint32_t> source = distinct(6, 4);
    struct Case {
        DWORD transparent, colorref;
        uint32_t fill;
    } cases[] = {{1, 0x0000FF, 0x00000000u}, {0, 0x0000FF, 0xFFFF0000u}, {0, 0x12345678, 0xFF785634u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        settings_write_catalog(SETTING_CUT_TRANSPARENT, c.transparent);
        settings_write_catalog(SETTING_CUT_FILL_COLOR, c.colorref);
        show(6, 4, source, 150.0f, 150.0f);
        select(2, 1, 5, 4);
        command(VCMD_CUT);
        ASSERT_EQ(g_viewer.width, 6u);
        const std::vector<uint32_t> after = pixels_of(g_viewer.image);
        ASSERT_EQ(after.size(), source.size());
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                // The selection 2,1,5,4 covers columns 2..4 and rows 1..3.
                const bool inside = x >= 2 && x < 5 && y >= 1;
                EXPECT_EQ(after[y * 6 + x], inside ? c.fill : source[y * 6 + x]) << x << "," << y;
            }
        EXPECT_FLOAT_EQ(dpi_of(g_viewer.image).x, 150.0f);

        GpImage* clip = nullptr;
        ASSERT_TRUE(clip_read_image(window_, &clip));
        std::vector<uint32_t> expected;
        for (uint32_t y = 1; y < 4; ++y)
            for (uint32_t x = 2; x < 5; ++x)
                expected.push_back(source[y * 6 + x]);
        // The clipboard receives the original pixels of the area, not the fill.
        EXPECT_EQ(pixels_of(clip), expected);
        image_dispose(clip);

        command(VCMD_UNDO);
        EXPECT_EQ(pixels_of(g_viewer.image), source);
        // Clears both stacks so each case starts with no undo history.
        edit_undo_clear(&g_viewer.undo);
        edit_undo_clear(&g_viewer.redo);
    }
    EXPECT_TRUE(messages_.boxes.empty());

    // A cut that cannot fill says so and leaves the clipboard alone.
    show(6, 4, source);
    // Columns 4..8 exceed the 6-wide image, so the cut fails without touching the clipboard.
    select(4, 0, 9, 2);
    command(VCMD_CUT);
    EXPECT_EQ(g_viewer.undo.count, 0u);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Der markierte Bereich konnte nicht ausgeschnitten werden.");
    GpImage* clip = nullptr;
    ASSERT_TRUE(clip_read_image(window_, &clip));
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(image_get_size_checked(clip, &width, &height));
    EXPECT_EQ(width, 3u) << "still the area of the last cut";
    image_dispose(clip);
}

TEST_F(EditCommandsTest, AutomaticCorrectionWorksOnTheClampedSelectionInOneStep)
{
    // 40 x 10: a grey ramp of 50..200 over the first 20 columns, a fully
    // transparent block after it.
    std::vector<uint32_t> source;
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            // Levels 50 + (x mod 20) x 150 / 19 run from 50 to 200 across each 20-column block.
            // Columns 20..39 repeat them with alpha 0.
            const uint32_t level = 50 + (x % 20) * 150 / 19;
            source.push_back((x < 20 ? 0xFF000000u : 0u) | level << 16 | level << 8 | level);
        }
    show(40, 10, source);

    // Partly outside: clamped to columns 0..19.
    select(-30, -4, 20, 50);
    command(VCMD_AUTO_CONTRAST);
    ASSERT_EQ(g_viewer.undo.count, 1u);
    std::vector<uint32_t> after = pixels_of(g_viewer.image);
    EXPECT_EQ(after[0], 0xFF000000u);
    EXPECT_EQ(after[19], 0xFFFFFFFFu);
    EXPECT_EQ(after[9 * 40 + 19], 0xFFFFFFFFu);
    EXPECT_EQ(after[20], source[20]) << "outside the selection";
    EXPECT_EQ(g_viewer.selection.active, 0);

    // Fully transparent: the same pixels, and still one undo step.
    const std::vector<uint32_t> before = after;
    // Each command records an undo step even though no pixel changes, taking the count from 1 to
    // 4.
    for (int id : {VCMD_AUTO_LUCKY, VCMD_AUTO_CONTRAST, VCMD_AUTO_COLOR}) {
        select(20, 0, 40, 10);
        command(id);
        EXPECT_EQ(pixels_of(g_viewer.image), before) << id;
    }
    EXPECT_EQ(g_viewer.undo.count, 4u);

    // Wholly outside: the message, nothing changes.
    select(40, 0, 60, 10);
    command(VCMD_AUTO_COLOR);
    EXPECT_EQ(g_viewer.undo.count, 4u);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text,
              L"Die automatische Korrektur konnte nicht angewendet werden. Das Bild bleibt unverändert.");

    for (int i = 0; i < 4; ++i)
        command(VCMD_UNDO);
    EXPECT_EQ(pixels_of(g_viewer.image), source);
}

TEST_F(EditCommandsTest, ImagesBeyondTheCommonLimitAreRefusedOrCroppedIntoIt)
{
    // The viewer shows up to 65535 pixels per side; what the edits build
    // stays within 32768.
    show_image(40000, 2);
    // A quarter turn would create a side of 40000, beyond the 32768 limit.
    command(VCMD_ROTATE_RIGHT);  // fails silently
    EXPECT_EQ(g_viewer.width, 40000u);
    EXPECT_TRUE(messages_.boxes.empty());

    // Both commands refuse the oversized image with a message and add no undo step.
    command(VCMD_AUTO_CONTRAST);
    select(0, 0, 10, 2);
    command(VCMD_CUT);
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_EQ(messages_.boxes[0].text,
              L"Die automatische Korrektur konnte nicht angewendet werden. Das Bild bleibt unverändert.");
    EXPECT_EQ(messages_.boxes[1].text, L"Der markierte Bereich konnte nicht ausgeschnitten werden.");
    EXPECT_EQ(g_viewer.undo.count, 0u);

    select(39990, 0, 40000, 2);
    // The cropped result is 10 x 2 and within the limit, so cropping the large image is allowed.
    command(VCMD_CROP);
    EXPECT_EQ(g_viewer.width, 10u);
    EXPECT_EQ(g_viewer.height, 2u);
    EXPECT_EQ(g_viewer.undo.count, 1u);
    select(0, 0, 10, 2);
    command(VCMD_UNDO);
    // A 32769-wide crop result exceeds the limit and is refused.
    select(0, 0, 32769, 2);
    command(VCMD_CROP);
    EXPECT_EQ(g_viewer.width, 40000u);
    ASSERT_EQ(messages_.boxes.size(), 3u);
    EXPECT_EQ(messages_.boxes[2].text, L"Der markierte Bereich konnte nicht freigestellt werden.");
}

TEST_F(EditCommandsTest, EditsLeaveTheFileAloneAndUndoLeadsBackExactly)
{
    const std::wstring folder = test_temp_dir(L"edit_commands_file");
    const std::wstring file = write_png(folder, L"photo.png", 24, 16);
    const std::vector<char> on_disk = file_bytes(file);
    ASSERT_FALSE(on_disk.empty());
    ASSERT_EQ(viewer_open_path(file.c_str()), 1);
    pump();
    const Shot original = shot();
    ASSERT_EQ(original.pixels.size(), 24u * 16u);

    // Crop gives 18 x 12, the right turn 12 x 18; cut and lucky keep that size. Four steps so far.
    select(2, 3, 20, 15);
    command(VCMD_CROP);
    key('R');
    select(1, 1, 5, 5);
    command(VCMD_CUT);
    command(VCMD_AUTO_LUCKY);
    EXPECT_EQ(g_viewer.width, 12u);
    EXPECT_EQ(g_viewer.height, 18u);
    // Resize: "Halb" in the dialog, then OK.
    ui_modal_set_dialog_hook(
        [](void*, HWND dialog) {
            if (GetDlgItem(dialog, IDC_RESIZE_HALF)) {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RESIZE_HALF, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_RESIZE_HALF)));
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
        },
        nullptr);
    command(VCMD_RESIZE);
    // Removes the hook so later modal dialogs are not driven by it.
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_EQ(g_viewer.width, 6u);
    EXPECT_EQ(g_viewer.height, 9u);
    EXPECT_EQ(g_viewer.undo.count, 5u);
    EXPECT_STREQ(g_viewer.path, file.c_str());
    // None of the edits may write to the file on disk.
    EXPECT_EQ(file_bytes(file), on_disk);

    for (int i = 0; i < 5; ++i)
        command(VCMD_UNDO);
    EXPECT_TRUE(shot() == original);
    EXPECT_EQ(file_bytes(file), on_disk);
    EXPECT_TRUE(messages_.boxes.empty());

    // With one undo step only, the file still holds the original.
    settings_write_catalog(SETTING_UNDO_STEPS, 1);
    // Applies the new limit of one step to the undo history.
    viewer_apply_undo_limit();
    key('L');
    command(VCMD_AUTO_CONTRAST);
    EXPECT_EQ(g_viewer.undo.count, 1u);
    command(VCMD_UNDO);
    command(VCMD_UNDO);
    // Only the contrast step is kept, so the left turn of 24 x 16 into 16 x 24 cannot be undone.
    EXPECT_EQ(g_viewer.width, 16u) << "the rotation is no longer undoable";
    // Reopening reloads the unchanged file and brings back the original pixels.
    command(VCMD_REOPEN);
    EXPECT_TRUE(shot() == original);
    EXPECT_TRUE(messages_.boxes.empty());

    viewer_close_image();
    test_remove_tree(folder);
}

}  // namespace
