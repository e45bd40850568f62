// Ctrl+E's command on the real main window, the effects dialog driven
// through the dialog hook: previews show in the viewer's slot, Cancel puts
// back the very same unedited image, OK keeps the preview with one undo
// step and leaves the file alone, a selection limits the effect, "-" at the
// lower end computes nothing, a failed preview keeps OK disabled, a failed
// undo step puts the unedited image back, and a dialog without room beside
// the main window goes scaled into the image area's corner.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <new>
#include <iterator>
#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "edit/edit_undo_stack.h"
#include "edit/effect_dialog.h"
#include "edit/effect_kernels.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

// The undo step's record is the one nothrow allocation of that size on the
// way from OK to the installed result: the test makes it fail on request.
std::atomic<bool> g_fail_undo_entry{false};

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The flag is read and cleared in one step, so each request makes exactly one allocation of
    // sizeof(UndoEntry) fail; the next one of that size succeeds again, and the test can check
    // that the flag was used up.
    if (size == sizeof(UndoEntry) && g_fail_undo_entry.exchange(false))
        return nullptr;
    // Every other request goes through the throwing global operator new. Catching any exception
    // keeps the nothrow rule of returning nullptr instead of throwing.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Reads the whole file as binary. A file that cannot be opened gives an empty vector, so comparing
// the bytes from before and after an edit also catches a file that has vanished.
std::vector<char> bytes_of(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixels come out row by row, so the pixel at (x, y) sits at index y * w + x; the selection test
// indexes original_ that way.
std::vector<uint32_t> pixels_of(Gdiplus::GpImage* image, uint32_t w, uint32_t h)
{
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out.push_back(test_pixel(image, x, y));
    return out;
}

// Solarize of one 0xAARRGGBB pixel: channels below 128 mirrored, alpha kept.
uint32_t solarized(uint32_t argb)
{
    // Alpha is copied as it is. The loop then handles blue, green and red, at shifts 0, 8 and 16.
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (argb >> shift) & 255;
        // Only values below 128 are mirrored; 128 itself stays. For example, 0xFF40C880 becomes
        // 0xFFBFC880: red 0x40 (64) turns into 191, green 0xC8 and blue 0x80 are kept.
        out |= (c < 128 ? 255 - c : c) << shift;
    }
    return out;
}

std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[256] = {};
    // The text is cut to 255 characters plus the terminator. Because the buffer starts zeroed, a
    // missing control reads as an empty string.
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The control's own visibility (the dialog is not shown yet while the hook runs).
bool shown(HWND dialog, int id) { return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

void select_effect(HWND dialog, int effect)
{
    // LB_SETCURSEL sends no notification of its own. The LBN_SELCHANGE below makes the dialog
    // react as it would to a user's choice. The effect value is passed directly as the list index.
    SendDlgItemMessageW(dialog, IDC_EFFECT_LIST, LB_SETCURSEL, static_cast<WPARAM>(effect), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EFFECT_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EFFECT_LIST)));
}

void click(HWND dialog, int id)
{
    // SendMessage is synchronous, so whatever the dialog does for the click has finished when this
    // returns.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void move_bar(HWND dialog, int id, int position)
{
    HWND bar = GetDlgItem(dialog, id);
    // TBM_SETPOS only moves the thumb. The WM_HSCROLL with TB_THUMBPOSITION that follows is the
    // notification the dialog reacts to.
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
}

// The dialog hook runs the test's steps on the open dialog, then ends it
// with the given button (after the steps, OK is sent like a click).
struct Script {
    // When steps is empty, the hook just presses end_with.
    std::function<void(HWND)> steps;
    int end_with = IDCANCEL;
    // Counts how many effect dialogs the hook drove. The tests expect 1.
    int dialogs = 0;
    // Set when OK was asked for but was disabled, so the hook had to close the dialog with Cancel
    // instead.
    bool still_open_after_end = false;
};

void drive(void* context, HWND dialog)
{
    Script* s = static_cast<Script*>(context);
    // The hook runs for every modal dialog that opens while it is installed. Only a dialog that
    // has the effect list is driven and counted.
    if (!GetDlgItem(dialog, IDC_EFFECT_LIST))
        return;
    ++s->dialogs;
    if (s->steps)
        s->steps(dialog);
    click(dialog, s->end_with);
    // OK without a valid preview is ignored: the dialog would stay open.
    s->still_open_after_end = IsWindowEnabled(GetDlgItem(dialog, IDOK)) == FALSE && s->end_with == IDOK;
    // A dialog still open would keep the modal loop running, so Cancel ends it.
    if (s->still_open_after_end)
        click(dialog, IDCANCEL);
}

class ViewerEffectsTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        // Each test gets its own folder, and TearDown removes it after the base fixture's
        // teardown.
        folder_ = test_temp_dir(L"viewer_effects");
        file_ = write_png(folder_, L"shown.png", 16, 12);
        // These bytes are taken before any edit, so the tests can prove that OK leaves the file
        // unchanged.
        before_ = bytes_of(file_);
        Gdiplus::GpImage* loaded = nullptr;
        ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(file_.c_str(), &loaded), Gdiplus::Ok);
        g_viewer.image = loaded;
        g_viewer.width = 16;
        g_viewer.height = 12;
        wcscpy(g_viewer.path, file_.c_str());
        // Raising generation marks the newly loaded image as a change, the same counter the effect
        // tests later compare against.
        g_viewer.generation += 1;
        // The 16 by 12 reference pixels that every test compares against.
        original_ = pixels_of(loaded, 16, 12);
    }
    void TearDown() override
    {
        // Frees whatever image is in the slot when the test ends: the restored original, the kept
        // preview or the undo result.
        image_dispose(g_viewer.image);
        g_viewer.image = nullptr;
        g_viewer.path[0] = 0;
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }
    void effects(Script* script)
    {
        // The hook is installed only around the command, so dialogs opened later are not driven.
        // pump then handles anything the command posted.
        ui_modal_set_dialog_hook(drive, script);
        SendMessageW(window_, WM_COMMAND, VCMD_EFFECTS, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        pump();
    }
    std::wstring folder_, file_;
    std::vector<char> before_;
    std::vector<uint32_t> original_;
    ModalRecorder messages_;
};

TEST_F(ViewerEffectsTest, CancelAfterSeveralPreviewsRestoresTheSameImage)
{
    Gdiplus::GpImage* shown = g_viewer.image;
    const uint64_t generation = g_viewer.generation;
    std::vector<uint32_t> previewed;
    Script script;
    script.steps = [&](HWND dialog) {
        // The dialog opens on local tone with strength 55 and shadow 30.
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_STRENGTH_TEXT), L"55");
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_SHADOW_TEXT), L"30");
        select_effect(dialog, EFFECT_NOISE);
        // A second noise preview, at value 200.
        move_bar(dialog, IDC_EFFECT_VALUE, 200);
        select_effect(dialog, EFFECT_SOLARIZE);
        // A preview replaces the pointer in g_viewer.image instead of drawing into the shown
        // image.
        EXPECT_NE(g_viewer.image, shown) << "the preview is in the viewer's slot";
        previewed = pixels_of(g_viewer.image, 16, 12);
    };
    effects(&script);
    EXPECT_EQ(script.dialogs, 1);
    ASSERT_EQ(previewed.size(), original_.size());
    for (size_t i = 0; i < original_.size(); ++i)
        EXPECT_EQ(previewed[i], solarized(original_[i])) << i;
    EXPECT_EQ(g_viewer.image, shown);
    EXPECT_EQ(pixels_of(g_viewer.image, 16, 12), original_);
    EXPECT_EQ(g_viewer.undo.count, 0u);
    // Three previews (noise, noise at 200, solarize) plus the restore make at least four
    // increments. GE allows for more, such as a preview when the dialog opens.
    EXPECT_GE(g_viewer.generation, generation + 4) << "every installed preview and the restore count as changes";
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(ViewerEffectsTest, OkKeepsThePreviewWithOneUndoStepAndLeavesTheFile)
{
    Script script;
    script.end_with = IDOK;
    script.steps = [](HWND dialog) { select_effect(dialog, EFFECT_SOLARIZE); };
    effects(&script);
    ASSERT_EQ(g_viewer.undo.count, 1u);
    const std::vector<uint32_t> result = pixels_of(g_viewer.image, 16, 12);
    for (size_t i = 0; i < original_.size(); ++i)
        ASSERT_EQ(result[i], solarized(original_[i])) << i;
    // OK only changes the image in memory; the file on disk is the same as before.
    EXPECT_EQ(bytes_of(file_), before_) << "the file is untouched until saved";

    // Undo must bring back the original pixels, which proves OK's step stored the unedited image.
    SendMessageW(window_, WM_COMMAND, VCMD_UNDO, 0);
    pump();
    EXPECT_EQ(pixels_of(g_viewer.image, 16, 12), original_);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(ViewerEffectsTest, SelectionLimitsTheEffect)
{
    // Right and bottom are exclusive, as the loop below shows: columns 3 to 8 and rows 2 to 6, 6
    // by 5 = 30 solarized pixels.
    g_viewer.selection.rect = RECT{3, 2, 9, 7};
    g_viewer.selection.active = 1;
    Script script;
    script.end_with = IDOK;
    script.steps = [](HWND dialog) { select_effect(dialog, EFFECT_SOLARIZE); };
    effects(&script);
    ASSERT_EQ(g_viewer.undo.count, 1u);
    const std::vector<uint32_t> result = pixels_of(g_viewer.image, 16, 12);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 3 && x < 9 && y >= 2 && y < 7;
            const uint32_t was = original_[y * 16 + x];
            EXPECT_EQ(result[y * 16 + x], inside ? solarized(was) : was) << x << "," << y;
        }
}

TEST_F(ViewerEffectsTest, OnePixelSelectionPreviewsAndInnerPixelEffectsLeaveIt)
{
    // A 1 by 1 region still counts as a successful preview, so OK records an undo step even though
    // sharpen leaves that pixel as it was.
    g_viewer.selection.rect = RECT{5, 5, 6, 6};
    g_viewer.selection.active = 1;
    Script script;
    script.end_with = IDOK;
    script.steps = [](HWND dialog) { select_effect(dialog, EFFECT_SHARPEN); };
    effects(&script);
    EXPECT_EQ(g_viewer.undo.count, 1u) << "the preview succeeded and OK took it";
    EXPECT_EQ(pixels_of(g_viewer.image, 16, 12), original_);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(ViewerEffectsTest, StepsStayInRangeAndEffectsResetToTheirDefaults)
{
    Script script;
    script.steps = [](HWND dialog) {
        EXPECT_TRUE(shown(dialog, IDC_EFFECT_LT_STRENGTH));
        // "-" is hidden for local tone and shown for effects that have one value slider.
        EXPECT_FALSE(shown(dialog, IDC_EFFECT_MINUS));
        select_effect(dialog, EFFECT_PIXELIZE);
        EXPECT_TRUE(shown(dialog, IDC_EFFECT_MINUS));
        EXPECT_FALSE(shown(dialog, IDC_EFFECT_LT_SHADOW));
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Wert: 9");
        // 2 is the lower end here: the following "-" neither computes a preview nor changes the
        // value.
        move_bar(dialog, IDC_EFFECT_VALUE, 2);
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Wert: 2");
        const uint64_t at_two = g_viewer.generation;
        click(dialog, IDC_EFFECT_MINUS);
        EXPECT_EQ(g_viewer.generation, at_two) << "'-' at the lower end computes nothing";
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Wert: 2");
        // "+" raises the value to 3, computes a new preview and moves the trackbar thumb with it.
        click(dialog, IDC_EFFECT_PLUS);
        EXPECT_GT(g_viewer.generation, at_two);
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Wert: 3");
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_EFFECT_VALUE, TBM_GETPOS, 0, 0), 3);

        select_effect(dialog, EFFECT_RELIEF);
        // Relief has no slider, so "-" and the value trackbar are disabled.
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Kein Regler");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EFFECT_MINUS)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EFFECT_VALUE)));
        select_effect(dialog, EFFECT_PIXELIZE);
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_VALUE_TEXT), L"Wert: 9") << "selecting resets to the default";

        select_effect(dialog, EFFECT_LOCAL_TONE);
        EXPECT_FALSE(shown(dialog, IDC_EFFECT_VALUE));
        EXPECT_TRUE(shown(dialog, IDC_EFFECT_LT_STRENGTH));
        // The shadows preset sets shadow to 85 and protect to 50. Moving the natural bar
        // afterwards must leave the preset's values alone.
        click(dialog, IDC_EFFECT_PRESET_SHADOWS);
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_SHADOW_TEXT), L"85");
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_PROTECT_TEXT), L"50");
        move_bar(dialog, IDC_EFFECT_LT_NATURAL, 12);
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_NATURAL_TEXT), L"12");
        EXPECT_EQ(item_text(dialog, IDC_EFFECT_LT_SHADOW_TEXT), L"85");
    };
    effects(&script);
    EXPECT_EQ(script.dialogs, 1);
    // The dialog ended with Cancel, so nothing changed and no undo step was added.
    EXPECT_EQ(pixels_of(g_viewer.image, 16, 12), original_);
    EXPECT_EQ(g_viewer.undo.count, 0u);
}

TEST_F(ViewerEffectsTest, FailedPreviewKeepsOkDisabledAndTheImage)
{
    // A region outside the image cannot be computed: every preview fails.
    Gdiplus::GpImage* shown = g_viewer.image;
    // The region lies beyond the 16 by 12 image, so every preview computation fails.
    const RECT outside{20, 20, 30, 30};
    RECT area{0, 0, 400, 300};
    Gdiplus::GpImage* unedited = nullptr;
    uint32_t w = 0, h = 0;
    Script script;
    script.end_with = IDOK;
    script.steps = [](HWND dialog) { select_effect(dialog, EFFECT_SOLARIZE); };
    ui_modal_set_dialog_hook(drive, &script);
    // Calls the dialog directly, bypassing the viewer command, so the test can pass a region
    // outside the image and a placement area.
    const bool accepted = effect_dialog_open(window_, g_viewer.instance, &g_viewer.image, 16, 12, &unedited, &w, &h,
                                             &outside, &area);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(script.still_open_after_end) << "OK is disabled and ignored";
    // Without acceptance, no unedited image is handed back.
    EXPECT_EQ(unedited, nullptr);
    EXPECT_EQ(g_viewer.image, shown);
    // One error box for the preview when the dialog opens and one after the selection changes.
    ASSERT_EQ(messages_.boxes.size(), 2u) << "the first preview and the one after the selection change";
    EXPECT_NE(messages_.boxes[0].text.find(L"Vorschau konnte nicht berechnet werden"), std::wstring::npos);
}

TEST_F(ViewerEffectsTest, BesideNoRoomGoesScaledIntoTheImageAreaCorner)
{
    // The main window fills the work area: no room beside it, so the dialog
    // goes into the image area's corner, 8 pixels in, shrunk to fit and its
    // controls scaled with it.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The main window covers the whole work area, so there is no room beside it for the dialog.
    SetWindowPos(window_, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    // A 300 by 200 image area near the work area's top left corner.
    const RECT area{work.left + 100, work.top + 100, work.left + 400, work.top + 300};
    RECT placed{}, list{}, client{};
    int list_width_unscaled = 0;
    Script script;
    script.steps = [&](HWND dialog) {
        GetWindowRect(dialog, &placed);
        GetClientRect(dialog, &client);
        GetWindowRect(GetDlgItem(dialog, IDC_EFFECT_LIST), &list);
        // The list box's rectangle in dialog units, mapped to pixels, gives its size without
        // scaling.
        RECT units{8, 18, 8 + 124, 18 + 208};  // the list box in dialog units
        MapDialogRect(dialog, &units);
        list_width_unscaled = units.right - units.left;
    };
    Gdiplus::GpImage* unedited = nullptr;
    uint32_t w = 0, h = 0;
    ui_modal_set_dialog_hook(drive, &script);
    EXPECT_FALSE(effect_dialog_open(window_, g_viewer.instance, &g_viewer.image, 16, 12, &unedited, &w, &h, nullptr,
                                    &area));
    ui_modal_set_dialog_hook(nullptr, nullptr);
    // Right and bottom edges sit exactly 8 pixels inside the area. Left and top may sit further in
    // once the dialog has shrunk.
    EXPECT_EQ(placed.right, area.right - 8);
    EXPECT_EQ(placed.bottom, area.bottom - 8);
    EXPECT_GE(placed.left, area.left + 8);
    EXPECT_GE(placed.top, area.top + 8);
    EXPECT_LT(list.right - list.left, list_width_unscaled) << "the controls shrink with the dialog";
    EXPECT_GT(list.right - list.left, 0);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(ViewerEffectsTest, FailedUndoStepPutsTheUneditedImageBack)
{
    Gdiplus::GpImage* shown = g_viewer.image;
    const uint64_t generation = g_viewer.generation;
    Script script;
    script.end_with = IDOK;
    script.steps = [](HWND dialog) {
        select_effect(dialog, EFFECT_SOLARIZE);
        // The flag is set after the preview succeeds, so only the allocation of OK's undo step
        // fails.
        g_fail_undo_entry = true;
    };
    effects(&script);
    // The flag was cleared, so the failing allocation really happened.
    EXPECT_FALSE(g_fail_undo_entry) << "the undo step was asked for";
    EXPECT_EQ(g_viewer.image, shown);
    EXPECT_EQ(pixels_of(g_viewer.image, 16, 12), original_);
    EXPECT_EQ(g_viewer.undo.count, 0u);
    // Putting the unedited image back counts as a change as well.
    EXPECT_GT(g_viewer.generation, generation);
    ASSERT_EQ(messages_.boxes.size(), 1u) << "the out-of-memory box of the undo step";
    EXPECT_NE(messages_.boxes[0].text.find(L"Rückgängig"), std::wstring::npos);
}

}  // namespace
