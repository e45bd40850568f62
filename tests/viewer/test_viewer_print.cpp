// The viewer's ways into the print dialog, on the real main window with the
// recording stand-in printer: Print hands the shown image and its
// selection; for a PDF the question decides between every page in its own
// size through the page fetcher ("Ja") and the shown page alone ("Nein").
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "image/image_gdiplus.h"
#include "print/print_session.h"
#include "resources/resource_ids.h"
#include "tests/decode/pdf_standin.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/print/print_standin.h"
#include "tests/support/modal_recorder.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;

namespace {

// What the print dialog was opened with, read from its session; then it
// prints (when asked to and it can) or closes.
struct Opened {
    bool print = false;
    int dialogs = 0;
    uint32_t width = 0, height = 0, has_selection = 0, page_count = 0, own_page_sizes = 0;
    int32_t selection[4] = {};
    std::vector<uint32_t> page_sizes;
    std::wstring file_name;
    bool page_callback = false;
    uint32_t probe_x = 0, probe_y = 0, probe = 0;  // the session image's pixel there
    static void hook(void* context, HWND dialog)
    {
        if (!GetDlgItem(dialog, IDC_PRINT_PREVIEW)) return;  // the wait dialogs before it
        auto* o = static_cast<Opened*>(context);
        const PrintSession* s = reinterpret_cast<const PrintSession*>(GetWindowLongPtrW(dialog, DWLP_USER));
        o->dialogs++;
        o->width = s->width;
        o->height = s->height;
        o->has_selection = s->has_selection;
        for (int i = 0; i < 4; ++i) o->selection[i] = s->selection[i];
        o->page_count = s->page_count;
        o->own_page_sizes = s->own_page_sizes;
        if (s->own_page_sizes) o->page_sizes.assign(s->page_sizes, s->page_sizes + 2 * s->page_count);
        o->file_name = s->file_name ? s->file_name : L"";
        o->page_callback = s->page_callback != nullptr;
        o->probe = test_pixel(s->image, o->probe_x, o->probe_y);
        if (o->print && s->printable)
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        else
            EndDialog(dialog, 0);
    }
};

class ViewerPrintTest : public ViewerWindowTest {
protected:
    StandIn printer_;
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        forget_layout();
        printer_.install();
    }
    void TearDown() override
    {
        ui_modal_set_dialog_hook(nullptr, nullptr);
        ViewerWindowTest::TearDown();
        forget_layout();
    }
    // A completed print remembers its layout; each test starts without one.
    static void forget_layout()
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout");
    }
    void print_command(Opened* opened)
    {
        ui_modal_set_dialog_hook(Opened::hook, opened);
        SendMessageW(window_, WM_COMMAND, VCMD_PRINT, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
    }
};

uint32_t pattern(uint32_t x, uint32_t y)
{
    return 0xFF000000u | x << 16 | y << 8 | 0x40u;
}

}  // namespace

// Print opens the dialog on the shown image and hands it the selection
// when one is shown, none otherwise.
TEST_F(ViewerPrintTest, PrintHandsTheShownImageAndItsSelection)
{
    std::vector<uint32_t> pixels(40 * 30);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) pixels[y * 40 + x] = pattern(x, y);
    show_image(1, 1);
    image_dispose(g_viewer.image);
    g_viewer.image = test_bitmap_argb(40, 30, pixels);
    g_viewer.width = 40;
    g_viewer.height = 30;
    wcscpy(g_viewer.path, L"C:\\Bilder\\Urlaub\\a.png");
    for (bool selected : {true, false}) {
        g_viewer.selection.rect = {10, 5, 14, 8};
        g_viewer.selection.active = selected ? 1 : 0;
        Opened opened;
        opened.probe_x = 37;
        opened.probe_y = 21;
        ModalRecorder boxes;
        print_command(&opened);
        EXPECT_TRUE(boxes.boxes.empty()) << selected;
        ASSERT_EQ(opened.dialogs, 1) << selected;
        EXPECT_EQ(opened.width, 40u);
        EXPECT_EQ(opened.height, 30u);
        EXPECT_EQ(opened.probe, pattern(37, 21)) << "the shown image";
        EXPECT_EQ(opened.file_name, L"C:\\Bilder\\Urlaub\\a.png");
        EXPECT_EQ(opened.has_selection, selected ? 1u : 0u);
        if (selected) {
            EXPECT_EQ(std::vector<int32_t>(opened.selection, opened.selection + 4),
                      (std::vector<int32_t>{10, 5, 14, 8}));
        }
        EXPECT_EQ(opened.page_count, 1u);
        EXPECT_FALSE(opened.page_callback);
        EXPECT_EQ(opened.own_page_sizes, 0u);
    }
}

namespace {

class ViewerPdfPrintTest : public ViewerPrintTest {
protected:
    StandinConfig config_;
    std::wstring pdf_;
    void SetUp() override
    {
        ViewerPrintTest::SetUp();
        pdf_ = standin_write_file(L"velisk-print.pdf");
        standin_install(&config_);
    }
    void TearDown() override
    {
        standin_remove();
        DeleteFileW(pdf_.c_str());
        ViewerPrintTest::TearDown();
        EXPECT_EQ(standin_live_objects(), 0);
    }
};

// How many pixels of a printed page lie within 8 of the colour.
size_t pixels_near(const std::vector<uint32_t>& page, uint32_t argb)
{
    size_t n = 0;
    for (uint32_t p : page) {
        n += standin_colour_close(p, argb) ? 1 : 0;
    }
    return n;
}

}  // namespace

// Print of a PDF asks first. "Ja": the dialog gets page 1's image, every
// page's size and the page fetcher, and prints each page on its own sheet
// in its own colour. "Nein": the shown page alone, like any image.
TEST_F(ViewerPdfPrintTest, QuestionChoosesEveryPageOrTheShownOne)
{
    config_.pages = {{120, 80}, {100, 60}, {90, 140}};
    show_image(10, 10, VIEWER_DOC_PDF, 0, 3);
    wcscpy(g_viewer.path, pdf_.c_str());
    g_viewer.pdf_dpi = 96;

    Opened all;
    all.print = true;
    {
        ModalRecorder boxes(IDYES);
        print_command(&all);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, L"Alle PDF-Seiten drucken?\nJa: gesamtes Dokument. Nein: aktuelle Seite.");
    }
    ASSERT_EQ(all.dialogs, 1);
    EXPECT_EQ(all.width, 120u);
    EXPECT_EQ(all.height, 80u);
    EXPECT_EQ(all.probe, standin_page_colour(0));
    EXPECT_EQ(all.file_name, pdf_);
    EXPECT_EQ(all.has_selection, 0u);
    EXPECT_EQ(all.page_count, 3u);
    EXPECT_TRUE(all.page_callback);
    EXPECT_EQ(all.own_page_sizes, 1u);
    EXPECT_EQ(all.page_sizes, (std::vector<uint32_t>{120, 80, 100, 60, 90, 140}));
    ASSERT_EQ(printer_.pages.size(), 3u);
    for (size_t sheet = 0; sheet < 3; ++sheet)
        for (uint32_t page = 0; page < 3; ++page) {
            size_t n = pixels_near(printer_.pages[sheet], standin_page_colour(page));
            if (page == sheet)
                EXPECT_GT(n, 1000u) << "page " << page << " on sheet " << sheet;
            else
                EXPECT_EQ(n, 0u) << "page " << page << " on sheet " << sheet;
        }

    Opened shown;
    {
        ModalRecorder boxes(IDNO);
        print_command(&shown);
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    ASSERT_EQ(shown.dialogs, 1);
    EXPECT_EQ(shown.width, 10u);
    EXPECT_EQ(shown.height, 10u);
    EXPECT_EQ(shown.page_count, 1u);
    EXPECT_FALSE(shown.page_callback);
    EXPECT_EQ(shown.own_page_sizes, 0u);
}
