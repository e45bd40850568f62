// The command-state matrix, zoom steps, PDF questions and the joined-PDF
// canvas check.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

// Every id that appears in the menus or on the tool bar.
std::set<int> all_commands()
{
    // A set is used, so an id reached from several menus or from both a menu and the tool bar
    // counts once.
    std::set<int> ids;
    for (const ViewerMenuPopup& popup : g_viewer_menu_popups) {
        for (int i = 0; i < popup.count; ++i) {
            const ViewerMenuItem& item = popup.items[i];
            // An item with a submenu gives only its non-separator children; its own id is skipped
            // by the check below, and separators carry no command.
            for (int j = 0; item.sub && j < item.sub_count; ++j)
                if (!(item.sub[j].flags & VMI_SEPARATOR))
                    ids.insert(item.sub[j].id);
            if (!(item.flags & VMI_SEPARATOR) && !item.sub)
                ids.insert(item.id);
        }
    }
    // Only buttons with an icon index of 0 or more add their command; entries with a negative icon
    // are passed over.
    for (const ViewerToolbarButton& b : g_viewer_toolbar_buttons)
        if (b.icon >= 0)
            ids.insert(b.command);
    return ids;
}

// Keeps only the ids for which viewer_command_state returns 1, so disabled ids (0) and ids the
// rules do not decide (negative) are both left out.
std::set<int> enabled_in(const CommandStateInput& in)
{
    std::set<int> on;
    for (int id : all_commands())
        if (viewer_command_state(&in, id) == 1)
            on.insert(id);
    return on;
}

// With an all-zero input, any id returning 0 or 1 is one the rules decide; a negative result marks
// an id that stays enabled regardless.
std::set<int> managed(void)
{
    CommandStateInput in = {};
    std::set<int> ids;
    for (int id : all_commands())
        if (viewer_command_state(&in, id) >= 0)
            ids.insert(id);
    return ids;
}

// Comparing whole sets makes the test fail both when an id gains a rule and when one loses it.
TEST(CommandRules, StateMatrix)
{
    // The commands the rules manage; every other one stays enabled.
    const std::set<int> expected_managed = {1001, 1002, 1003, 1004, 1005, 1008, 1009, 1016, 1017, 1019, 1023, 1024,
                                            1025, 1026, 1027, 1028, 1029, 1031, 1032, 1033, 1035, 1036, 1038, 1039,
                                            1040, 1041, 1043, 1044, 1045, 1046};
    EXPECT_EQ(managed(), expected_managed);

    // The ids an image alone turns on; each later case starts from this set and adds what its
    // extra flags enable.
    const std::set<int> with_image = {1001, 1002, 1003, 1004, 1019, 1031, 1035, 1036, 1038, 1039, 1040, 1044, 1045,
                                      1046};
    struct Case {
        const char* name;
        CommandStateInput in;
        std::set<int> on;
    };
    // push_back copies each input, so changing pdf.page_index afterwards does not alter cases
    // already stored.
    std::vector<Case> cases;

    cases.push_back({"no image", {}, {}});

    CommandStateInput image = {};
    image.has_image = 1;
    cases.push_back({"image without a file", image, with_image});

    // Three flags are set together, so this case checks the four ids they enable jointly, not
    // which flag enables which.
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

    // With doc_kind 2 the page position decides: the first page adds only 1017, a middle page adds
    // 1016 and 1017, the last adds only 1016.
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

    // Same index and count as a paged case but doc_kind left 0, so neither 1016 nor 1017 turns on.
    CommandStateInput single_page = image;
    single_page.page_index = 0;
    single_page.page_count = 5;  // a page count without a document kind pages nothing
    cases.push_back({"single image", single_page, with_image});

    // 1005 turns on from the undo flag even with no image, while 1043 is checked with an image
    // present.
    CommandStateInput undo = {};
    undo.undo_available = 1;
    cases.push_back({"undo not empty, no image", undo, {1005}});
    CommandStateInput redo = image;
    redo.redo_available = 1;
    std::set<int> redo_on = with_image;
    redo_on.insert(1043);
    cases.push_back({"redo not empty", redo, redo_on});

    // The list holds only the id passed as the last argument, so viewer_clipboard_has_image
    // reports an image and its result feeds paste_available.
    const uint32_t only_image_png[] = {0xC123};
    CommandStateInput clip = {};
    clip.paste_available = viewer_clipboard_has_image(only_image_png, 1, 0xC100, 0xC123);
    clip.clipboard_any = 1;
    // Without an image only 1025 and 1032 follow the clipboard; with one, 1026 to 1029 join them.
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
    // Text formats alone give 0; any one of the five formats below is enough by itself, including
    // both ids passed as arguments.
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
    // The results fit a factor of 5/4 in and 4/5 out, truncated: 3 × 5/4 = 3.75 becomes 3, so
    // zooming in from 3 % never moves.
    EXPECT_EQ(viewer_zoom_in_step(100), 125);
    EXPECT_EQ(viewer_zoom_in_step(3), 3) << "zoom in at 3 % stays at 3 %";
    EXPECT_EQ(viewer_zoom_in_step(1), 1);
    EXPECT_EQ(viewer_zoom_out_step(100), 80);
    // The step functions do not clamp; 0 and 4000 are returned as they are and left to the setter.
    EXPECT_EQ(viewer_zoom_out_step(1), 0) << "clamped to 1 % by the zoom setter";
    EXPECT_EQ(viewer_zoom_in_step(3200), 4000) << "clamped to 3200 % by the zoom setter";
}

TEST(CommandRules, PdfQuestionsAndContinuousView)
{
    // Only a document kind of 2 asks a question; with the third argument 0 (single-page view) 1001
    // asks nothing, while with 1 both 1001 and 1038 ask to save.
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

    // Known ids are not one contiguous range: 1046, 1090 and 1210 are accepted, but 1047 and 1098
    // between them are rejected.
    EXPECT_TRUE(viewer_command_is_known(1046));
    EXPECT_TRUE(viewer_command_is_known(1090));
    EXPECT_TRUE(viewer_command_is_known(1210));
    EXPECT_FALSE(viewer_command_is_known(1047));
    EXPECT_FALSE(viewer_command_is_known(1098));
    EXPECT_FALSE(viewer_command_is_known(999));
}

TEST(CommandRules, JoinedPdfMemoryIsFiguredIn64Bits)
{
    // Two pages of 1000 × 1500 and 800 × 1500 with one 16-pixel gap.
    const PdfPageSize two[] = {{1000, 1500}, {800, 1500}};
    // The merged height adds one 16-pixel gap between the two pages: 1500 + 16 + 1500 = 3016.
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pdf_merge_canvas_size(two, 2, &w, &h));
    EXPECT_EQ(h, 3016u);
    // 16 bytes per pixel of the 1000 × 3016 canvas plus 12 bytes per pixel of the 1000 × 1500
    // page.
    EXPECT_EQ(viewer_pdf_join_memory(two, 2, w, h), 16u * 1000 * 3016 + 12u * 1000 * 1500);

    // The largest canvas the merge allows needs about 1 GB: beyond 32 bits.
    const PdfPageSize tall[] = {{8000, 8000}};
    EXPECT_EQ(viewer_pdf_join_memory(tall, 1, 8000, 8000), 16ull * 64000000 + 12ull * 64000000);

    // Pages as large as a collection may report (a million pixels a side).
    const PdfPageSize huge[] = {{1000000, 1000000}};
    // The 12-byte term uses the reported page size, not the canvas size passed in, so the 10^12
    // pixels must not be cut down to 32767 × 1953.
    EXPECT_EQ(viewer_pdf_join_memory(huge, 1, 32767, 1953), 16ull * 32767 * 1953 + 12ull * 1000000000000ull);
    const PdfPageSize wrap[] = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    // When the products overflow 64 bits the result is UINT64_MAX rather than a wrapped small
    // value.
    EXPECT_EQ(viewer_pdf_join_memory(wrap, 1, 0xFFFFFFFFu, 0xFFFFFFFFu), UINT64_MAX) << "saturates";
}

}  // namespace
