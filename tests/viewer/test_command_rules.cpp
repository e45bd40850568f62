// The command-state matrix, zoom steps, PDF questions and the joined-PDF
// canvas check.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

// Every id that appears in the menus or on the tool bar.
std::set<int> all_commands()
{
    std::set<int> ids;
    for (const ViewerMenuPopup& popup : g_viewer_menu_popups) {
        for (int i = 0; i < popup.count; ++i) {
            const ViewerMenuItem& item = popup.items[i];
            for (int j = 0; item.sub && j < item.sub_count; ++j)
                if (!(item.sub[j].flags & VMI_SEPARATOR))
                    ids.insert(item.sub[j].id);
            if (!(item.flags & VMI_SEPARATOR) && !item.sub)
                ids.insert(item.id);
        }
    }
    for (const ViewerToolbarButton& b : g_viewer_toolbar_buttons)
        if (b.icon >= 0)
            ids.insert(b.command);
    return ids;
}

std::set<int> enabled_in(const CommandStateInput& in)
{
    std::set<int> on;
    for (int id : all_commands())
        if (viewer_command_state(&in, id) == 1)
            on.insert(id);
    return on;
}

std::set<int> managed(void)
{
    CommandStateInput in = {};
    std::set<int> ids;
    for (int id : all_commands())
        if (viewer_command_state(&in, id) >= 0)
            ids.insert(id);
    return ids;
}

TEST(CommandRules, StateMatrix)
{
    // The commands the rules manage; every other one stays enabled.
    const std::set<int> expected_managed = {1001, 1002, 1003, 1004, 1005, 1008, 1009, 1016, 1017, 1019, 1023, 1024,
                                            1025, 1026, 1027, 1028, 1029, 1031, 1032, 1033, 1035, 1036, 1038, 1039,
                                            1040, 1041, 1043, 1044, 1045, 1046};
    EXPECT_EQ(managed(), expected_managed);

    const std::set<int> with_image = {1001, 1002, 1003, 1004, 1019, 1031, 1035, 1036, 1038, 1039, 1040, 1044, 1045,
                                      1046};
    struct Case {
        const char* name;
        CommandStateInput in;
        std::set<int> on;
    };
    std::vector<Case> cases;

    cases.push_back({"no image", {}, {}});

    CommandStateInput image = {};
    image.has_image = 1;
    cases.push_back({"image without a file", image, with_image});

    CommandStateInput file = image;
    file.file_exists = 1;
    file.has_path = 1;
    file.gimp_found = 1;
    std::set<int> file_on = with_image;
    file_on.insert({1009, 1033, 1023, 1041});
    cases.push_back({"image from an existing file, GIMP found", file, file_on});

    CommandStateInput selection = image;
    selection.has_selection = 1;
    std::set<int> selection_on = with_image;
    selection_on.insert({1008, 1024});
    cases.push_back({"image with a selection", selection, selection_on});

    CommandStateInput pdf = image;
    pdf.doc_kind = 2;
    pdf.page_index = 0;
    pdf.page_count = 3;
    std::set<int> pdf_first = with_image;
    pdf_first.insert(1017);
    cases.push_back({"first of three PDF pages", pdf, pdf_first});
    pdf.page_index = 1;
    std::set<int> pdf_middle = with_image;
    pdf_middle.insert({1016, 1017});
    cases.push_back({"middle PDF page", pdf, pdf_middle});
    pdf.page_index = 2;
    std::set<int> pdf_last = with_image;
    pdf_last.insert(1016);
    cases.push_back({"last PDF page", pdf, pdf_last});

    CommandStateInput single_page = image;
    single_page.page_index = 0;
    single_page.page_count = 5;  // a page count without a document kind pages nothing
    cases.push_back({"single image", single_page, with_image});

    CommandStateInput undo = {};
    undo.undo_available = 1;
    cases.push_back({"undo not empty, no image", undo, {1005}});
    CommandStateInput redo = image;
    redo.redo_available = 1;
    std::set<int> redo_on = with_image;
    redo_on.insert(1043);
    cases.push_back({"redo not empty", redo, redo_on});

    const uint32_t only_image_png[] = {0xC123};
    CommandStateInput clip = {};
    clip.paste_available = viewer_clipboard_has_image(only_image_png, 1, 0xC100, 0xC123);
    clip.clipboard_any = 1;
    cases.push_back({"clipboard holds only image/png, no image", clip, {1025, 1032}});
    clip.has_image = 1;
    std::set<int> clip_on = with_image;
    clip_on.insert({1025, 1026, 1027, 1028, 1029, 1032});
    cases.push_back({"clipboard holds only image/png, image shown", clip, clip_on});

    CommandStateInput panel = {};
    panel.panel_open = 1;
    cases.push_back({"drawing panel open without an image", panel, {1035}});

    for (const Case& c : cases)
        EXPECT_EQ(enabled_in(c.in), c.on) << c.name;
}

TEST(CommandRules, PasteFormats)
{
    const uint32_t none[] = {1, 13};  // CF_TEXT, CF_UNICODETEXT
    EXPECT_EQ(viewer_clipboard_has_image(none, 2, 0xC100, 0xC101), 0);
    for (uint32_t format : {17u, 8u, 2u, 0xC100u, 0xC101u}) {
        const uint32_t one[] = {format};
        EXPECT_EQ(viewer_clipboard_has_image(one, 1, 0xC100, 0xC101), 1) << format;
    }
    // An unregistered format id (0) matches nothing.
    const uint32_t zero[] = {0};
    EXPECT_EQ(viewer_clipboard_has_image(zero, 1, 0, 0), 0);
}

TEST(CommandRules, ZoomStepsTruncate)
{
    EXPECT_EQ(viewer_zoom_in_step(100), 125);
    EXPECT_EQ(viewer_zoom_in_step(3), 3) << "zoom in at 3 % stays at 3 %";
    EXPECT_EQ(viewer_zoom_in_step(1), 1);
    EXPECT_EQ(viewer_zoom_out_step(100), 80);
    EXPECT_EQ(viewer_zoom_out_step(1), 0) << "clamped to 1 % by the zoom setter";
    EXPECT_EQ(viewer_zoom_in_step(3200), 4000) << "clamped to 3200 % by the zoom setter";
}

TEST(CommandRules, PdfQuestionsAndContinuousView)
{
    EXPECT_EQ(viewer_command_pdf_question(1002, 2, 0), VIEWER_PDF_ASK_PRINT);
    EXPECT_EQ(viewer_command_pdf_question(1002, 3, 0), VIEWER_PDF_ASK_NONE);
    EXPECT_EQ(viewer_command_pdf_question(1001, 2, 0), VIEWER_PDF_ASK_NONE) << "single-page view asks nothing";
    EXPECT_EQ(viewer_command_pdf_question(1001, 2, 1), VIEWER_PDF_ASK_SAVE);
    EXPECT_EQ(viewer_command_pdf_question(1038, 2, 1), VIEWER_PDF_ASK_SAVE);
    EXPECT_EQ(viewer_command_pdf_question(1004, 2, 1), VIEWER_PDF_ASK_NONE);

    EXPECT_TRUE(viewer_command_leaves_pdf_view(1091));
    EXPECT_TRUE(viewer_command_leaves_pdf_view(1035));
    EXPECT_FALSE(viewer_command_leaves_pdf_view(1013)) << "stepping files closes the document anyway";
    EXPECT_FALSE(viewer_command_leaves_pdf_view(1010));

    EXPECT_TRUE(viewer_command_is_known(1046));
    EXPECT_TRUE(viewer_command_is_known(1090));
    EXPECT_TRUE(viewer_command_is_known(1210));
    EXPECT_FALSE(viewer_command_is_known(1047));
    EXPECT_FALSE(viewer_command_is_known(1098));
    EXPECT_FALSE(viewer_command_is_known(999));
}

TEST(CommandRules, JoinedPdfCanvasIsSummedIn64Bits)
{
    // Two pages of 1000 × 1500 with one 16-pixel gap.
    const uint32_t w2[] = {1000, 800}, h2[] = {1500, 1500};
    PdfJoinCanvas c = viewer_pdf_join_canvas(w2, h2, 2);
    EXPECT_EQ(c.width, 1000u);
    EXPECT_EQ(c.height, 3016u);
    EXPECT_EQ(c.pixels, 3016000u);
    EXPECT_EQ(c.memory_needed, 16u * 3016000u + 12u * 1500000u);
    EXPECT_TRUE(c.fits);

    // 40 pages stacked above 32767 rows do not fit.
    std::vector<uint32_t> w40(40, 800), h40(40, 820);
    c = viewer_pdf_join_canvas(w40.data(), h40.data(), 40);
    EXPECT_EQ(c.height, 40u * 820 + 39u * 16);
    EXPECT_FALSE(c.fits);

    // Heights whose 32-bit sum wraps to a small number: 2 × 2^31 + gap.
    const uint32_t wide[] = {100, 100}, tall[] = {0x80000000u, 0x80000000u};
    c = viewer_pdf_join_canvas(wide, tall, 2);
    EXPECT_EQ(c.height, 0x100000000ull + 16);
    EXPECT_FALSE(c.fits);

    // Products that would wrap even 64 bits saturate and are refused.
    std::vector<uint32_t> huge_w(4, 0xFFFFFFFFu), huge_h(4, 0xFFFFFFFFu);
    c = viewer_pdf_join_canvas(huge_w.data(), huge_h.data(), 4);
    EXPECT_EQ(c.memory_needed, UINT64_MAX);
    EXPECT_FALSE(c.fits);

    // The pixel limit: 8000 × 8001 is above 64,000,000 although both sides fit.
    const uint32_t w1[] = {8000}, h1[] = {8001};
    c = viewer_pdf_join_canvas(w1, h1, 1);
    EXPECT_FALSE(c.fits);
    const uint32_t h1ok[] = {8000};
    EXPECT_TRUE(viewer_pdf_join_canvas(w1, h1ok, 1).fits);
}

}  // namespace
