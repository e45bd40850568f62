// Undo, redo and the clipboard commands on the real main window (in the test
// process, with the real clipboard): snapshots through the real stacks,
// Ctrl+Z / Ctrl+J from the keyboard, and what each paste leaves behind.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;

namespace {

GpImage* solid(uint32_t width, uint32_t height, uint32_t argb)
{
    return test_bitmap_argb(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

class EditUndoTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        // Runs after the base set-up, so the fresh window's undo and redo stacks get the start-up
        // limit before any test touches them.
        viewer_apply_undo_limit();  // as at start-up: UndoSteps, 10 unless set
    }
    void TearDown() override
    {
        // The clipboard is the real system one, so it is emptied here; otherwise an image from one
        // test would still be there for the next, for example the empty-clipboard case, which must
        // find nothing.
        if (OpenClipboard(window_)) {
            EmptyClipboard();
            CloseClipboard();
        }
        ViewerWindowTest::TearDown();
    }

    // Makes image the shown document as a load would.
    void show(GpImage* image, uint32_t width, uint32_t height)
    {
        // g_viewer takes over the image; the image that was shown before is not freed here.
        // Raising the generation is what a load does, so the window sees a new document.
        ASSERT_NE(image, nullptr);
        g_viewer.image = image;
        g_viewer.width = width;
        g_viewer.height = height;
        g_viewer.generation += 1;
    }

    // Puts image on the clipboard as the copy command does, then frees it.
    void clip(GpImage* image)
    {
        ASSERT_NE(image, nullptr);
        // The image is disposed right after the copy, so the later paste can only succeed if the
        // clipboard holds its own data rather than a reference to this image.
        EXPECT_EQ(clip_copy_image(window_, image, nullptr), 1);
        image_dispose(image);
    }

    // Menu item and tool-bar button agree on the command's state.
    static bool enabled(int id)
    {
        // The command is enabled when the MF_GRAYED bit is clear in the menu state and when
        // TB_ISBUTTONENABLED answers nonzero. A mismatch fails with the command id attached.
        const bool menu = !(GetMenuState(g_viewer.menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED);
        const bool button = SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
        EXPECT_EQ(menu, button) << id;
        return menu;
    }

    void command(int id) { SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0); }

    void key(WORD vk, int modifiers)
    {
        ASSERT_TRUE(gui_press_key(window_, vk, modifiers));
        // Pumping gives the message loop time to turn the key press into its accelerator command
        // before the test reads any state.
        pump(200);
    }

    // Reads whatever image is shown at the moment, so after an undo or paste it reads the new
    // document.
    uint32_t shown_pixel(uint32_t x, uint32_t y) { return test_pixel(g_viewer.image, x, y); }

    ModalRecorder messages_;
};

// Trace with limit 3: the start state A (10 wide, TIFF path) and the states at widths 20, 30 and
// 40 are pushed before each edit. The fourth push drops A, so the oldest state left is the 20-wide
// one. It still has the TIFF path, because only the second edit made a new document.
TEST_F(EditUndoTest, SnapshotsKeepLimitOrderAndDocumentFields)
{
    show(solid(10, 10, 0xFFFF0000u), 10, 10);
    wcscpy(g_viewer.path, L"C:\\pics\\a.tif");
    g_viewer.doc_kind = VIEWER_DOC_TIFF;
    g_viewer.page_index = 1;
    g_viewer.page_count = 3;
    g_viewer.load_time_ms = 12.5;
    edit_undo_set_limit(&g_viewer.undo, 3);
    edit_undo_set_limit(&g_viewer.redo, 3);

    // Four edits: the second makes an unsaved new document.
    struct Edit {
        uint32_t width, argb;
        int new_document;
    } edits[] = {{20, 0xFF00FF00u, 0}, {30, 0xFF0000FFu, 1}, {40, 0xFF404040u, 0}, {50, 0xFF808080u, 0}};
    // The fourth argument, new_document, set to 1 on the 30-wide edit clears the path and sets the
    // kind to VIEWER_DOC_IMAGE for that state and every later one. The states before it keep the
    // loaded file's fields.
    for (const Edit& e : edits)
        edit_replace_image(solid(e.width, 10, e.argb), e.width, 10, e.new_document, 0);
    // Three entries remain because the limit drops the oldest snapshot when a fourth is pushed.
    EXPECT_EQ(g_viewer.undo.count, 3u) << "the first state is gone";
    EXPECT_EQ(g_viewer.width, 50u);
    EXPECT_STREQ(g_viewer.path, L"");
    EXPECT_EQ(g_viewer.doc_kind, VIEWER_DOC_IMAGE);

    // Back through the stack: each undo restores the state before an edit.
    struct State {
        uint32_t width, argb;
        const wchar_t* path;
        int32_t kind;
        uint32_t page, pages;
        double load_ms;
        uint32_t undo, redo;
    } back[] = {
        {40, 0xFF404040u, L"", VIEWER_DOC_IMAGE, 0, 0, -1.0, 2, 1},
        {30, 0xFF0000FFu, L"", VIEWER_DOC_IMAGE, 0, 0, -1.0, 1, 2},
        {20, 0xFF00FF00u, L"C:\\pics\\a.tif", VIEWER_DOC_TIFF, 1, 3, 12.5, 0, 3},
        {20, 0xFF00FF00u, L"C:\\pics\\a.tif", VIEWER_DOC_TIFF, 1, 3, 12.5, 0, 3},  // nothing left to undo
    };
    // Each undo moves one state to the redo stack, so redo grows 1, 2, 3 while undo shrinks.
    // Unsaved states carry a load time of -1.0. The fourth undo finds the stack empty and must
    // leave every field as it was.
    for (const State& s : back) {
        SCOPED_TRACE(testing::Message() << "width " << s.width << " undo " << s.undo);
        command(VCMD_UNDO);
        EXPECT_EQ(g_viewer.width, s.width);
        EXPECT_EQ(shown_pixel(s.width - 1, 9), s.argb);
        EXPECT_STREQ(g_viewer.path, s.path);
        EXPECT_EQ(g_viewer.doc_kind, s.kind);
        EXPECT_EQ(g_viewer.page_index, s.page);
        EXPECT_EQ(g_viewer.page_count, s.pages);
        EXPECT_EQ(g_viewer.load_time_ms, s.load_ms);
        EXPECT_EQ(g_viewer.undo.count, s.undo);
        EXPECT_EQ(g_viewer.redo.count, s.redo);
    }
    EXPECT_NE(gui_window_text(window_).find(L"a.tif"), std::wstring::npos) << "the title follows the path";

    // Redo comes back to the unsaved document, with its empty path.
    command(VCMD_REDO);
    // Redo takes the newest redo entry, the 30-wide state, which was the first unsaved one. The
    // window title loses the file name again.
    EXPECT_EQ(g_viewer.width, 30u);
    EXPECT_STREQ(g_viewer.path, L"");
    EXPECT_EQ(gui_window_text(window_).find(L"a.tif"), std::wstring::npos);
    EXPECT_EQ(g_viewer.redo.count, 2u);

    // A new edit empties the redo stack.
    edit_replace_image(solid(60, 10, 0xFFFFFFFFu), 60, 10, 0, 0);
    // Undo held only the 20-wide state after the redo. The new edit pushes the 30-wide state,
    // giving two entries, and the redo stack is cleared.
    EXPECT_EQ(g_viewer.redo.count, 0u);
    EXPECT_EQ(g_viewer.undo.count, 2u);

    // A lower limit trims at once, keeping the newest; 25 is out of range.
    edit_undo_set_limit(&g_viewer.undo, 25);
    // The limit 25 lies outside the accepted range, so the stack's limit becomes 1. Of the 20 and
    // 30 states only the newest, 30, is kept, and that is what the following undo shows.
    EXPECT_EQ(g_viewer.undo.count, 1u);
    command(VCMD_UNDO);
    EXPECT_EQ(g_viewer.width, 30u);
    EXPECT_TRUE(messages_.boxes.empty());
}

// Copy, clear and paste are round-tripped through the real clipboard. Premultiplying would change
// the red channel of the 0x80-alpha pixel, and flattening would make its alpha 0xFF.
TEST_F(EditUndoTest, HalfTransparentPixelSurvivesCopyAndPaste)
{
    std::vector<uint32_t> pixels = {0x80FF0000u, 0xFF00FF00u};  // half-transparent red, opaque green
    show(test_bitmap_argb(2, 1, pixels), 2, 1);
    command(VCMD_COPY);
    command(VCMD_CLEAR_DISPLAY);
    ASSERT_EQ(g_viewer.image, nullptr);
    command(VCMD_PASTE);
    ASSERT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, 2u);
    EXPECT_EQ(shown_pixel(0, 0), 0x80FF0000u) << "straight alpha, not premultiplied or flattened";
    EXPECT_EQ(shown_pixel(1, 0), 0xFF00FF00u);
    EXPECT_TRUE(messages_.boxes.empty());
}

// With nothing shown, the paste's single undo entry is the empty viewer. Undoing it therefore
// leaves no image, zero width and hidden scroll bars, while redo brings the 300 x 200 paste back.
TEST_F(EditUndoTest, PasteWithoutImageIsAnUnsavedDocumentAndUndoEmptiesTheViewer)
{
    clip(solid(300, 200, 0xFF336699u));
    command(VCMD_PASTE);
    ASSERT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, 300u);
    EXPECT_EQ(g_viewer.height, 200u);
    EXPECT_STREQ(g_viewer.path, L"");
    EXPECT_EQ(g_viewer.doc_kind, VIEWER_DOC_IMAGE);
    EXPECT_EQ(gui_window_text(window_), L"Ungespeichertes Bild - Velisk");
    EXPECT_EQ(g_viewer.undo.count, 1u);
    EXPECT_TRUE(enabled(VCMD_UNDO));
    EXPECT_FALSE(enabled(VCMD_REDO));

    // Ctrl+Z goes through the accelerator path rather than WM_COMMAND. Ctrl+J below is the redo
    // key.
    key('Z', GUI_CTRL);
    EXPECT_FALSE(enabled(VCMD_UNDO));
    EXPECT_TRUE(enabled(VCMD_REDO));
    EXPECT_EQ(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, 0u);
    EXPECT_FALSE(IsWindowVisible(g_viewer.hscroll));
    EXPECT_FALSE(IsWindowVisible(g_viewer.vscroll));
    EXPECT_EQ(g_viewer.redo.count, 1u);
    key('J', GUI_CTRL);
    EXPECT_EQ(g_viewer.width, 300u);
    EXPECT_TRUE(messages_.boxes.empty());
}

// The selection rectangle's right and bottom edges are exclusive: the probes at 19 lie inside and
// those at 20 outside. The 10 x 10 clip fills it exactly. The paste is one undo step and turns the
// selection off.
TEST_F(EditUndoTest, PasteIntoSelectionChangesOnlyTheSelectionInOneStep)
{
    show(solid(40, 40, 0xFF0000FFu), 40, 40);
    clip(solid(10, 10, 0xFFFF0000u));
    g_viewer.selection.rect = RECT{10, 10, 20, 20};
    g_viewer.selection.active = 1;
    command(VCMD_PASTE);
    EXPECT_EQ(g_viewer.width, 40u);
    EXPECT_EQ(g_viewer.undo.count, 1u);
    EXPECT_EQ(g_viewer.selection.active, 0);
    struct Probe {
        uint32_t x, y, argb;
    } after[] = {{10, 10, 0xFFFF0000u}, {19, 19, 0xFFFF0000u}, {15, 15, 0xFFFF0000u}, {9, 10, 0xFF0000FFu},
                 {20, 19, 0xFF0000FFu}, {15, 20, 0xFF0000FFu}, {0, 0, 0xFF0000FFu}, {39, 39, 0xFF0000FFu}};
    // The probes check the selection's corners and centre, one pixel past each edge, and the
    // image's far corners.
    for (const Probe& p : after)
        EXPECT_EQ(shown_pixel(p.x, p.y), p.argb) << p.x << "," << p.y;

    key('Z', GUI_CTRL);
    EXPECT_EQ(g_viewer.undo.count, 0u);
    for (const Probe& p : after)
        EXPECT_EQ(shown_pixel(p.x, p.y), 0xFF0000FFu) << p.x << "," << p.y;
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(EditUndoTest, PasteBesideAppendsAndFailuresChangeNothing)
{
    show(solid(40, 20, 0xFF0000FFu), 40, 20);
    clip(solid(10, 10, 0xFFFF0000u));
    command(VCMD_APPEND_RIGHT);  // fitted to the shown height: 20 x 20
    // The 10 x 10 clip is scaled to the shown height: 20 x 20 beside 40 x 20 makes 60 x 20. Column
    // 39 is still the original and column 40 is the first pasted one.
    EXPECT_EQ(g_viewer.width, 60u);
    EXPECT_EQ(g_viewer.height, 20u);
    EXPECT_EQ(shown_pixel(39, 0), 0xFF0000FFu);
    EXPECT_EQ(shown_pixel(40, 19), 0xFFFF0000u);
    command(VCMD_APPEND_ABOVE);  // fitted to the new width: 60 x 60
    EXPECT_EQ(g_viewer.height, 80u);
    // The 60 x 20 image is now topped with the clip fitted to width 60, 60 x 60, so the height is
    // 20 + 60 = 80. The pasted red covers rows 0 to 59 and the original blue starts at row 60.
    EXPECT_EQ(shown_pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown_pixel(0, 60), 0xFF0000FFu);
    EXPECT_EQ(g_viewer.undo.count, 2u);

    // 20000 wide beside 20000: past 32768 pixels per side.
    show_image(20000, 10);
    // A 20000-wide clip placed left of a 20000-wide image would be 40000 wide. It is refused with
    // one message naming the side limit, and neither the image nor the undo stack changes.
    clip(solid(20000, 10, 0xFFFF0000u));
    const uint32_t undo_before = g_viewer.undo.count;
    command(VCMD_APPEND_LEFT);
    EXPECT_EQ(g_viewer.width, 20000u);
    EXPECT_EQ(g_viewer.undo.count, undo_before);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_NE(messages_.boxes[0].text.find(L"32768 Pixel"), std::wstring::npos);

    // An empty clipboard: the no-image message, nothing changes.
    ASSERT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    CloseClipboard();
    command(VCMD_PASTE);
    // A paste from the empty clipboard fails without touching the shown 20000-wide image, and adds
    // a second message.
    EXPECT_EQ(g_viewer.width, 20000u);
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_NE(messages_.boxes[1].text.find(L"kein lesbares Bild"), std::wstring::npos);
}

TEST_F(EditUndoTest, ReleaseFileDetachesTheShownFilesSnapshots)
{
    // GDI+ keeps the file of an image it loaded open; the snapshot of the
    // state before the edit holds such an image.
    const std::wstring folder = test_temp_dir(L"edit_undo_release");
    // The PNG is 8 x 4. Its corner pixel is read from the GDI+-loaded image before that image
    // becomes a snapshot, so it can be compared after the file is gone.
    const std::wstring file = write_png(folder, L"shown.png", 8, 4);
    Gdiplus::GpImage* loaded = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(file.c_str(), &loaded), Gdiplus::Ok);
    const uint32_t corner = test_pixel(loaded, 7, 3);
    // The first edit pushes the solid image with path elsewhere.png as entry 0. Then the path is
    // set to the PNG file, and the second edit pushes the loaded image with that path as entry 1.
    show(solid(8, 4, 0xFF112233u), 8, 4);
    wcscpy(g_viewer.path, L"C:\\elsewhere.png");
    edit_replace_image(loaded, 8, 4, 0, 1);
    wcscpy(g_viewer.path, file.c_str());
    edit_replace_image(solid(8, 4, 0xFFFFFFFFu), 8, 4, 0, 0);
    ASSERT_EQ(g_viewer.undo.count, 2u);
    GpImage* other = g_viewer.undo.entries[0]->image;
    ASSERT_EQ(g_viewer.undo.entries[1]->image, loaded);

    // Only the snapshot whose path matches the shown file is swapped for a copy. DeleteFileW can
    // succeed only if no image still holds that file open.
    ASSERT_TRUE(edit_undo_release_file());
    EXPECT_NE(g_viewer.undo.entries[1]->image, loaded) << "a detached copy took its place";
    EXPECT_EQ(g_viewer.undo.entries[0]->image, other) << "another file's snapshot stays";
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    // The undo restores the detached copy, which must carry the same pixels as the loaded file.
    command(VCMD_UNDO);
    EXPECT_EQ(shown_pixel(7, 3), corner);
    EXPECT_TRUE(messages_.boxes.empty());
    test_remove_tree(folder);
}

}  // namespace
