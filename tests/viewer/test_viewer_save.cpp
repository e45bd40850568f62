// Save and Save as on the real main window: saving over the shown JPEG that
// GDI+ still holds open, and the commands' messages.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_file_dialog.h"
#include "decode/decode_load.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "tests/decode/pdf_standin.h"
#include "tests/decode/decode_win_support.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_load.h"
#include "viewer/viewer_save.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;

namespace {

// Answers the save dialog with the proposed name (or a given one).
struct SaveAnswer {
    std::wstring proposed;
    const wchar_t* choose = nullptr;  // null: keep the proposal
    int shown = 0;
};

BOOL answer_save(void* context, OPENFILENAMEW* dialog, int)
{
    SaveAnswer* answer = static_cast<SaveAnswer*>(context);
    answer->shown++;
    answer->proposed = dialog->lpstrFile;
    if (answer->choose)
        wcscpy(dialog->lpstrFile, answer->choose);
    return TRUE;
}

class ViewerSaveTest : public ViewerWindowTest {
protected:
    std::wstring folder_;
    SaveAnswer answer_;
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        folder_ = test_temp_dir(L"viewer-save");
        ui_file_dialog_set_hook(answer_save, &answer_);
    }
    void TearDown() override
    {
        ui_file_dialog_set_hook(nullptr, nullptr);
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }
};

uint32_t pixel_of_file(const std::wstring& path, uint32_t x, uint32_t y)
{
    GpImage* image = nullptr;
    if (!decode_load_for_output(path.c_str(), nullptr, &image))
        return 0xDEADBEEF;
    const uint32_t pixel = test_pixel(image, x, y);
    image_dispose(image);
    return pixel;
}

}  // namespace

// The file is copied into the temporary folder first, so saving over it never touches the test
// data.
TEST_F(ViewerSaveTest, SaveOverTheShownJpegWritesTheNewPixels)
{
    const std::wstring path = folder_ + L"photo.jpg";
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"decode\\orient-1.jpg").c_str(), path.c_str(), FALSE));
    // Opening through the loader makes this path the shown file, which the Save dialog must then
    // propose unchanged.
    ASSERT_TRUE(decode_sniff_and_open(path.c_str()));
    const uint32_t width = g_viewer.width, height = g_viewer.height;
    // An edit: the whole image blue, one undo step (the undo image still
    // holds the file through GDI+).
    GpImage* blue = test_bitmap_argb(width, height, std::vector<uint32_t>(width * height, 0xFF0000FF));
    // The blue replacement makes a visible difference to check afterwards; the undo count of 1
    // confirms the edit went through the undo path.
    edit_replace_image(blue, width, height, 0, 0);
    ASSERT_EQ(g_viewer.undo.count, 1u);

    ModalRecorder boxes;
    // Even in-place Save passes through the dialog hook once, and the hook keeps the proposal, so
    // the write lands on the shown file itself.
    SendMessageW(window_, WM_COMMAND, VCMD_SAVE, 0);  // Ctrl+S: in place
    EXPECT_EQ(answer_.shown, 1);
    EXPECT_EQ(answer_.proposed, path);
    // On failure the first message is streamed by narrowing each wide character, which reads
    // correctly only for ASCII text.
    EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? "" : std::string(boxes.boxes[0].text.begin(),
                                                                              boxes.boxes[0].text.end()));
    // The centre pixel is compared within 24 per channel because the JPEG re-encode is lossy.
    EXPECT_TRUE(decode_test_near(pixel_of_file(path, width / 2, height / 2), 0xFF0000FF, 24)) << "the new pixels";
}

TEST_F(ViewerSaveTest, SaveAsAnotherFormatBesideIt)
{
    const std::wstring path = folder_ + L"photo.jpg", target = folder_ + L"copy.webp";
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"decode\\orient-1.jpg").c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(decode_sniff_and_open(path.c_str()));
    // The chosen name ends in .webp, and exact equality at (2, 2) below holds only if the written
    // file keeps the pixels unchanged.
    answer_.choose = target.c_str();
    ModalRecorder boxes;
    SendMessageW(window_, WM_COMMAND, VCMD_SAVE_AS, 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(pixel_of_file(target, 2, 2), test_pixel(g_viewer.image, 2, 2)) << "lossless WebP";
}

TEST_F(ViewerSaveTest, NothingShownNothingAsked)
{
    // Called directly with nothing shown, it returns before the save dialog, so the hook's counter
    // stays 0.
    encode_save_shown_image(0);
    EXPECT_EQ(answer_.shown, 0);
}

TEST_F(ViewerSaveTest, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    show_image(8, 8);
    // A folder of that name: the move onto it fails.
    const std::wstring target = folder_ + L"taken.png";
    // A directory already sitting at the target path makes the final write fail.
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    answer_.choose = target.c_str();
    ModalRecorder boxes;
    SendMessageW(window_, WM_COMMAND, VCMD_SAVE_AS, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"Das Bild konnte nicht gespeichert werden. Die bisherige Datei bleibt erhalten.");
    // MB_ICONMASK strips the button and default bits, so only the icon part of the message-box
    // type is compared.
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

namespace {

// A shown PDF document of the stand-in's pages.
class WholePdfSaveTest : public ViewerSaveTest {
protected:
    StandinConfig config_;
    std::wstring pdf_;
    void SetUp() override
    {
        ViewerSaveTest::SetUp();
        pdf_ = standin_write_file(L"velisk-save.pdf");
        standin_install(&config_);
    }
    void TearDown() override
    {
        standin_remove();
        DeleteFileW(pdf_.c_str());
        ViewerSaveTest::TearDown();
        EXPECT_EQ(standin_live_objects(), 0);
    }
    void show_pdf(uint32_t pages)
    {
        show_image(10, 10, VIEWER_DOC_PDF, 0, pages);
        wcscpy(g_viewer.path, pdf_.c_str());
        g_viewer.pdf_dpi = 96;
    }
};

}  // namespace

TEST_F(WholePdfSaveTest, AllPagesStackedIntoOneImage)
{
    // 120 x 80 and 100 x 60 at 96 dpi: 120 wide, 80 + 16 + 60 high.
    config_.pages = {{120, 80}, {100, 60}};
    show_pdf(2);
    const std::wstring target = folder_ + L"all.png";
    answer_.choose = target.c_str();
    ModalRecorder boxes;
    viewer_save_whole_pdf(window_, 0);
    EXPECT_TRUE(boxes.boxes.empty());
    GpImage* image = nullptr;
    ASSERT_TRUE(decode_load_for_output(target.c_str(), nullptr, &image));
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &w);
    Gdiplus::DllExports::GdipGetImageHeight(image, &h);
    EXPECT_EQ(w, 120u);
    // The height is 80 + 16 + 60 = 156, the two pages with a 16-pixel gap between them.
    EXPECT_EQ(h, 156u);
    // Alpha is masked off so only RGB is compared; (60, 40) is the middle of page 1, and (60, 126)
    // lies 30 rows into page 2, which starts at row 80 + 16 = 96.
    EXPECT_EQ(test_pixel(image, 60, 40) & 0xFFFFFF, standin_page_colour(0) & 0xFFFFFF);
    EXPECT_EQ(test_pixel(image, 60, 96 + 30) & 0xFFFFFF, standin_page_colour(1) & 0xFFFFFF);
    image_dispose(image);
}

TEST_F(WholePdfSaveTest, TooLargeForOneImageSaysSoAndAsksNothing)
{
    // Two pages of 20000 pixels each: the stack passes 32767.
    config_.pages = {{100, 20000}, {100, 20000}};
    // The stack would be 20000 + 16 + 20000 = 40016 rows, past the 32767 limit.
    show_pdf(2);
    ModalRecorder boxes;
    viewer_save_whole_pdf(window_, 0);
    // The size is refused before the save dialog opens, so no answer was ever asked for.
    EXPECT_EQ(answer_.shown, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L"Velisk");
    EXPECT_NE(boxes.boxes[0].text.find(L"Das Gesamtbild ist"), std::wstring::npos);
}
