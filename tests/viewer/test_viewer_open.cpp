/*
 * Tests opening, reopening, page and file stepping, closing and rename handling of the viewer
 * against a recording image source rather than real decoders. stand_in_load logs each request in
 * g_loads and commits a blank image whose width is 10 plus the page index, so a test can tell from
 * g_viewer which page was committed and from g_loads which loads were asked for. Every ViewerOpen
 * test resets the viewer before and after and installs kStandIn as the image source. The rename
 * tests also put GDI+ images straight into g_viewer to check releasing a shown file and following
 * its new name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_gdiplus.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// A stand-in image source: records every load, builds a blank image whose
// width tells the page (10 + page) and commits it with the path exactly as
// it was handed in, as the loader does.
struct Load {
    std::wstring path;
    uint32_t index;
    int mode;
};
std::vector<Load> g_loads;
// Page count committed for every kind but a single image; SetUp sets it back to 3.
uint32_t g_page_count = 3;

bool stand_in_load(const wchar_t* path, uint32_t index, int mode)
{
    // Logged before the image is made, so a failed load is recorded too.
    g_loads.push_back({path, index, mode});
    GpImage* image = nullptr;
    if (!image_create_argb32(10 + index, 20, &image))
        return false;
    ViewerCommit commit = {};
    // The pointer as handed in, which may be g_viewer.path itself;
    // CommitOfTheShownPathItselfKeepsIt relies on this.
    commit.path = path;
    commit.kind = mode;
    commit.page = index;
    // A single image always has one page; other kinds report g_page_count.
    commit.page_count = mode == VIEWER_DOC_IMAGE ? 1 : g_page_count;
    commit.image = image;
    commit.width = 10 + index;
    commit.height = 20;
    viewer_commit_image(commit);
    return true;
}

// Treats every path as a single image at page 0.
bool stand_in_sniff(const wchar_t* path) { return stand_in_load(path, 0, VIEWER_DOC_IMAGE); }

const ViewerImageSource kStandIn = {stand_in_sniff, stand_in_load};

// Creates or empties a file so listings and existence checks find it; a failed ASSERT here only
// leaves the helper, not the test.
void touch(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

class ViewerOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset on both sides so no g_viewer state passes from one test to the next.
        test_reset_viewer();
        viewer_set_image_source(&kStandIn);
        g_loads.clear();
        g_page_count = 3;
        folder_ = test_temp_dir(L"viewer_open");
    }
    void TearDown() override
    {
        test_reset_viewer();
        test_remove_tree(folder_);
    }
    std::wstring folder_;
};

TEST_F(ViewerOpen, OpenCommitsTheImageUnderItsFullPath)
{
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // A relative name opened from the temp folder as current directory shows the stored path is
    // made absolute; the old directory is restored before the checks.
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    // Set beforehand so the check below shows opening clears it.
    g_viewer.pdf_view_declined = 1;
    const uint64_t generation = g_viewer.generation;
    EXPECT_EQ(viewer_open_path(L"picture.png"), 1);
    SetCurrentDirectoryW(previous);

    EXPECT_STREQ(g_viewer.path, (folder_ + L"picture.png").c_str());
    ASSERT_NE(g_viewer.image, nullptr);
    // Width 10 means page 0 was committed.
    EXPECT_EQ(g_viewer.width, 10u);
    EXPECT_EQ(g_viewer.height, 20u);
    EXPECT_EQ(g_viewer.doc_kind, VIEWER_DOC_IMAGE);
    EXPECT_EQ(g_viewer.page_count, 1u);
    EXPECT_GT(g_viewer.generation, generation) << "the previous document was closed";
    EXPECT_EQ(g_viewer.loaded_generation, g_viewer.generation) << "unchanged since loading";
    EXPECT_EQ(g_viewer.pdf_view_declined, 0);
    EXPECT_EQ(g_viewer.load_time_pending, 0) << "no counter frequency, no measurement";
}

TEST_F(ViewerOpen, CommitOfTheShownPathItselfKeepsIt)
{
    const std::wstring path = folder_ + L"pages.tif";
    ASSERT_TRUE(stand_in_load(path.c_str(), 0, VIEWER_DOC_TIFF));
    // What reopen, page steps and leaving the continuous view hand in: the
    // live path buffer, which closing the old document empties.
    ASSERT_TRUE(stand_in_load(g_viewer.path, 2, VIEWER_DOC_TIFF));
    // The path survives although the buffer handed in is the one closing empties.
    EXPECT_STREQ(g_viewer.path, path.c_str());
    EXPECT_EQ(g_viewer.page_index, 2u);
}

TEST_F(ViewerOpen, ReopenLoadsTheSameFileAndPage)
{
    const std::wstring path = folder_ + L"scan.tif";
    // Reopen needs the file on disk, as the deletion below shows.
    touch(path);
    ASSERT_TRUE(stand_in_load(path.c_str(), 1, VIEWER_DOC_TIFF));
    g_loads.clear();
    EXPECT_EQ(viewer_reopen(), 1);
    ASSERT_EQ(g_loads.size(), 1u);
    EXPECT_EQ(g_loads[0].path, path);
    EXPECT_EQ(g_loads[0].index, 1u);
    EXPECT_EQ(g_loads[0].mode, VIEWER_DOC_TIFF);
    EXPECT_STREQ(g_viewer.path, path.c_str());
    EXPECT_EQ(g_viewer.page_index, 1u);

    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(viewer_reopen(), 0) << "a deleted file is not reopened";
    EXPECT_EQ(g_loads.size(), 1u);
    EXPECT_STREQ(g_viewer.path, path.c_str()) << "the shown image stays";
}

TEST_F(ViewerOpen, PageStepsStayInsideTheDocument)
{
    const std::wstring path = folder_ + L"scan.tif";
    ASSERT_TRUE(stand_in_load(path.c_str(), 0, VIEWER_DOC_TIFF));
    struct Step {
        int direction;
        uint32_t page;  // shown afterwards
        bool loads;
    } steps[] = {{-1, 0, false}, {+1, 1, true}, {+1, 2, true}, {+1, 2, false}, {-1, 1, true}};
    for (const Step& s : steps) {
        g_loads.clear();
        viewer_step_page(s.direction);
        EXPECT_EQ(g_viewer.page_index, s.page) << s.direction;
        EXPECT_EQ(g_viewer.width, 10 + s.page);
        ASSERT_EQ(g_loads.size(), s.loads ? 1u : 0u);
        if (s.loads) {
            EXPECT_EQ(g_loads[0].path, path);
            EXPECT_EQ(g_loads[0].mode, VIEWER_DOC_TIFF);
        }
        EXPECT_STREQ(g_viewer.path, path.c_str());
    }
    // Reloaded as a single image, so page_count is 1.
    ASSERT_TRUE(stand_in_load(path.c_str(), 0, VIEWER_DOC_IMAGE));
    g_loads.clear();
    viewer_step_page(+1);
    EXPECT_TRUE(g_loads.empty()) << "a single image has no pages";
}

TEST_F(ViewerOpen, StepFileOpensTheNeighbourAndWraps)
{
    // From a.png, +1 reaches b.png and the next +1 wraps to a.png, so notes.txt is left out of the
    // cycle.
    for (const wchar_t* name : {L"a.png", L"b.png", L"notes.txt"})
        touch(folder_ + name);
    ASSERT_TRUE(stand_in_load((folder_ + L"a.png").c_str(), 0, VIEWER_DOC_IMAGE));
    viewer_step_file(+1);
    EXPECT_STREQ(g_viewer.path, (folder_ + L"b.png").c_str());
    viewer_step_file(+1);
    EXPECT_STREQ(g_viewer.path, (folder_ + L"a.png").c_str()) << "wraps to the first";
    viewer_step_file(-1);
    EXPECT_STREQ(g_viewer.path, (folder_ + L"b.png").c_str()) << "wraps to the last";

    // b.png is shown now; with a.png gone it is the only listed file, so stepping loads nothing.
    ASSERT_TRUE(DeleteFileW((folder_ + L"a.png").c_str()));
    g_loads.clear();
    viewer_step_file(+1);
    EXPECT_TRUE(g_loads.empty()) << "the only file is the shown one";
}

TEST_F(ViewerOpen, CloseDropsTheDocumentButKeepsTheView)
{
    ASSERT_TRUE(stand_in_load((folder_ + L"a.png").c_str(), 0, VIEWER_DOC_IMAGE));
    g_viewer.zoom_percent = 37;
    g_viewer.selection.active = 1;
    g_viewer.selection.rect = {1, 1, 5, 5};
    g_viewer.pdf_reload_pending = 1;
    const uint64_t generation = g_viewer.generation;
    viewer_close_image();
    EXPECT_EQ(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, 0u);
    EXPECT_EQ(g_viewer.height, 0u);
    EXPECT_EQ(g_viewer.path[0], 0);
    EXPECT_EQ(g_viewer.page_count, 0u);
    // One close raises the generation by exactly one.
    EXPECT_EQ(g_viewer.generation, generation + 1);
    EXPECT_EQ(g_viewer.selection.active, 0);
    EXPECT_EQ(g_viewer.pdf_reload_pending, 0) << "nothing left to restart after a rename";
    EXPECT_EQ(g_viewer.load_time_ms, -1.0);
    EXPECT_EQ(g_viewer.zoom_percent, 37);
}

TEST(RenamePath, FollowsItsFileExactFirstThenIgnoringCase)
{
    // Both "A.jpg" and "a.jpg" are listed, so an exact match has to be preferred over an earlier
    // one that only ignores case.
    const wchar_t* olds[] = {L"C:\\p\\A.jpg", L"C:\\p\\a.jpg", L"C:\\p\\b.jpg"};
    const wchar_t* news[] = {L"C:\\p\\A1.jpg", L"C:\\p\\a1.jpg", L"C:\\p\\b1.jpg"};
    struct Case {
        const wchar_t* before;
        const wchar_t* after;
        int replaced;
    } cases[] = {
        {L"C:\\p\\a.jpg", L"C:\\p\\a1.jpg", 1},  // exact match, although A.jpg comes first
        {L"C:\\p\\A.jpg", L"C:\\p\\A1.jpg", 1},
        {L"c:\\P\\B.JPG", L"C:\\p\\b1.jpg", 1},  // only a match ignoring case
        {L"C:\\p\\c.jpg", L"C:\\p\\c.jpg", 0},
        {L"", L"", 0},
    };
    for (const Case& c : cases) {
        // A buffer of full capacity gives a replacement room, as the function writes into the text
        // in place.
        std::vector<wchar_t> text(FILE_PATH_CAPACITY, 0);
        wcscpy(text.data(), c.before);
        EXPECT_EQ(viewer_rename_path_if_listed(text.data(), olds, news, 3), c.replaced);
        EXPECT_STREQ(text.data(), c.after);
    }
}

// The same fixture under its own name for the rename tests.
class RenameHooks : public ViewerOpen {};

// Saves a small PNG through GDI+ and loads it back from the file, as GDI+
// decoded images are held: on the file.
GpImage* file_backed_image(const std::wstring& path)
{
    GpImage* image = test_pattern_bitmap(8, 8, PixelFormat32bppARGB, [](int, int) { return 0xFF204060u; });
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    // True only when the image was made and saved as PNG; the source image is disposed in both
    // cases.
    const bool saved = image && GdipSaveImageToFile(image, path.c_str(), &png, nullptr) == Ok;
    image_dispose(image);
    GpImage* loaded = nullptr;
    if (!saved || GdipLoadImageFromFile(path.c_str(), &loaded) != Ok)
        return nullptr;
    // The loaded image keeps its file open, and the caller owns it.
    return loaded;
}

TEST_F(RenameHooks, ShownFileIsReleasedAndFollowsTheRename)
{
    const std::wstring path = folder_ + L"shown.png", renamed = folder_ + L"renamed.png";
    GpImage* image = file_backed_image(path);
    ASSERT_TRUE(image);
    // Put straight into g_viewer, without a commit, so the shown image is the one holding the
    // file.
    g_viewer.image = image;
    g_viewer.width = 8;
    g_viewer.height = 8;
    wcscpy(g_viewer.path, path.c_str());
    const wchar_t* olds[] = {path.c_str()};
    const wchar_t* news[] = {renamed.c_str()};
    // 1 means the shown image was swapped for a copy; only after that can MoveFileW rename the
    // file.
    EXPECT_EQ(viewer_release_paths(olds, 1), 1);
    EXPECT_NE(g_viewer.image, image) << "a detached copy took its place";
    ASSERT_TRUE(MoveFileW(path.c_str(), renamed.c_str()));
    viewer_apply_renamed_paths(olds, news, 1);
    EXPECT_STREQ(g_viewer.path, renamed.c_str());
    EXPECT_EQ(g_viewer.width, 8u);
}

TEST_F(RenameHooks, FailedReleaseDoesNotLeaveTheContinuousViewSuspended)
{
    // An image the detaching cannot copy (wider than 32768 pixels), shown as
    // a page of a continuous PDF view.
    GpBitmap* wide = nullptr;
    // A 40000 × 1 bitmap with no scan data passed, so GDI+ allocates its own pixels.
    ASSERT_EQ(GdipCreateBitmapFromScan0(40000, 1, 0, PixelFormat32bppARGB, nullptr, &wide), Ok);
    g_viewer.image = wide;
    g_viewer.width = 40000;
    g_viewer.height = 1;
    g_viewer.doc_kind = VIEWER_DOC_PDF;
    g_viewer.page_count = 4;
    g_viewer.pdf_view_active = 1;
    wcscpy(g_viewer.path, L"C:\\docs\\report.pdf");
    // The path differs from the shown one only in case and still counts as the shown file.
    const wchar_t* paths[] = {L"c:\\docs\\REPORT.pdf"};
    EXPECT_EQ(viewer_release_paths(paths, 1), 0);
    EXPECT_EQ(g_viewer.image, wide) << "the shown image is unchanged";
    EXPECT_EQ(g_viewer.pdf_reload_pending, 0) << "no rename follows, so nothing may wait for one";
}

TEST_F(RenameHooks, SuspendedViewRestartsOnlyForAPdf)
{
    ASSERT_TRUE(stand_in_load((folder_ + L"a.png").c_str(), 0, VIEWER_DOC_IMAGE));
    // Pending on an image document: applying the rename must clear it without starting a
    // continuous view.
    g_viewer.pdf_reload_pending = 1;
    wcscpy(g_viewer.capture_path, (folder_ + L"capture.png").c_str());
    // CAPTURE.png differs in case from the stored capture path, which is still matched and
    // replaced.
    const std::wstring old_capture = folder_ + L"CAPTURE.png", new_capture = folder_ + L"shot.png";
    const wchar_t* olds[] = {old_capture.c_str()};
    const wchar_t* news[] = {new_capture.c_str()};
    viewer_apply_renamed_paths(olds, news, 1);
    EXPECT_EQ(g_viewer.pdf_reload_pending, 0);
    EXPECT_EQ(g_viewer.pdf_view_active, 0) << "an image file has no continuous view";
    EXPECT_STREQ(g_viewer.capture_path, new_capture.c_str());
    EXPECT_STREQ(g_viewer.path, (folder_ + L"a.png").c_str()) << "not listed: unchanged";
}

}  // namespace
