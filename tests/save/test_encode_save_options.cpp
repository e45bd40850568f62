// Dialog 211: caption and controls by format, the quality field following
// the lossless box, a quality outside 1..100 keeping the dialog open, and
// OK or Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "resources/resource_ids.h"
#include "save/save_options_dialog.h"

namespace {

// Scripts one dialog run: typed answers are used up one per OK press. The other fields record the
// dialog's state as the hook first sees it, plus each message box shown.
struct Drive {
    std::vector<std::wstring> typed;  // typed before each OK
    size_t next = 0;
    int click_lossless = 0;           // clicks on the box before the first OK
    bool cancel_instead = false;
    HWND dialog = nullptr;
    std::wstring caption, preset;
    bool lossless_visible = false, lossless_checked = false, quality_enabled_at_start = false;
    bool quality_enabled_after_clicks = false;
    std::vector<std::wstring> boxes;

    // Each OK takes the next typed text, so a script needs one entry for every OK it provokes.
    void press_ok()
    {
        SetDlgItemTextW(dialog, IDC_SAVE_OPTIONS_QUALITY, typed[next++].c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
};

// Records the caption, the preset quality and the lossless box before any click. It then clicks
// the box click_lossless times, records the quality field again, and either cancels or presses OK.
void on_dialog(void* context, HWND dialog)
{
    Drive* d = static_cast<Drive*>(context);
    d->dialog = dialog;
    wchar_t text[128] = {};
    GetWindowTextW(dialog, text, 128);
    d->caption = text;
    GetDlgItemTextW(dialog, IDC_SAVE_OPTIONS_QUALITY, text, 128);
    d->preset = text;
    HWND box = GetDlgItem(dialog, IDC_SAVE_OPTIONS_LOSSLESS);
    // Visibility is checked both ways because the hook may run before the dialog is shown. At that
    // point IsWindowVisible is false even for a control that has WS_VISIBLE.
    d->lossless_visible = IsWindowVisible(box) || (GetWindowLongW(box, GWL_STYLE) & WS_VISIBLE);
    d->lossless_checked = IsDlgButtonChecked(dialog, IDC_SAVE_OPTIONS_LOSSLESS) == BST_CHECKED;
    d->quality_enabled_at_start = IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY));
    for (int i = 0; i < d->click_lossless; ++i)
        SendMessageW(box, BM_CLICK, 0, 0);
    d->quality_enabled_after_clicks = IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY));
    if (d->cancel_instead)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
        d->press_ok();
}

// Records each box as "caption|text". While typed entries remain, it presses OK again with the
// next one, so each rejected quality costs exactly one box and one retry.
int on_box(void* context, const wchar_t* caption, const wchar_t* text, UINT)
{
    Drive* d = static_cast<Drive*>(context);
    d->boxes.push_back(std::wstring(caption) + L"|" + text);
    if (d->next < d->typed.size())
        d->press_ok();
    return IDOK;
}

// Installs both hooks, runs the dialog, then removes them, so no other test sees them.
bool run(Drive* d, SaveOptions* options)
{
    ui_modal_set_dialog_hook(on_dialog, d);
    ui_modal_set_hook(on_box, d);
    const bool ok = encode_save_options_dialog(nullptr, GetModuleHandleW(nullptr), options);
    ui_modal_set_hook(nullptr, nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    return ok;
}

}  // namespace

// The initializer order is quality, lossless, kind. 0, 101 and x are each refused with a box, and
// " 75 " with spaces is taken as 75. Lossless comes out 0 even though the options came in with 1.
TEST(SaveOptionsDialog, HeicIsLossyWithAQualityOfOneToHundred)
{
    Drive d;
    d.typed = {L"0", L"101", L"x", L" 75 "};
    SaveOptions options = {80, 1, ENCODE_KIND_HEIC};
    EXPECT_TRUE(run(&d, &options));
    EXPECT_EQ(d.caption, L"HEIC speichern – verlustbehaftet");
    EXPECT_EQ(d.preset, L"80");
    EXPECT_FALSE(d.lossless_visible) << "HEIC hides the lossless box";
    EXPECT_FALSE(d.lossless_checked);
    EXPECT_TRUE(d.quality_enabled_at_start);
    ASSERT_EQ(d.boxes.size(), 3u);
    EXPECT_EQ(d.boxes[0], L"Speichern|Die Qualität muss zwischen 1 und 100 liegen.");
    EXPECT_EQ(options.quality, 75);
    EXPECT_EQ(options.lossless, 0);
}

// Each click toggles lossless. The quality field is enabled only while lossless is off. The typed
// 60 is stored as the quality even when the dialog ends lossless.
TEST(SaveOptionsDialog, LosslessBoxSwitchesTheQualityField)
{
    const struct {
        int32_t kind;
        int32_t lossless;
        int clicks;
        const wchar_t* caption;
        bool enabled_at_start, enabled_after, lossless_after;
    } cases[] = {
        {ENCODE_KIND_AVIF, 1, 0, L"AVIF speichern", false, false, true},
        {ENCODE_KIND_AVIF, 1, 1, L"AVIF speichern", false, true, false},
        {ENCODE_KIND_WEBP, 0, 1, L"WebP speichern", true, false, true},
        {ENCODE_KIND_WEBP, 0, 2, L"WebP speichern", true, true, false},
    };
    for (const auto& c : cases) {
        Drive d;
        d.typed = {L"60"};
        d.click_lossless = c.clicks;
        SaveOptions options = {100, c.lossless, c.kind};
        EXPECT_TRUE(run(&d, &options));
        EXPECT_EQ(d.caption, c.caption);
        EXPECT_TRUE(d.lossless_visible);
        EXPECT_EQ(d.quality_enabled_at_start, c.enabled_at_start);
        EXPECT_EQ(d.quality_enabled_after_clicks, c.enabled_after);
        EXPECT_EQ(options.lossless, c.lossless_after ? 1 : 0);
        EXPECT_EQ(options.quality, 60);
    }
}

// Cancel returns false with no validation box and leaves the options as they came in.
TEST(SaveOptionsDialog, CancelKeepsTheOptions)
{
    Drive d;
    d.cancel_instead = true;
    SaveOptions options = {80, 0, ENCODE_KIND_HEIC};
    EXPECT_FALSE(run(&d, &options));
    EXPECT_EQ(options.quality, 80);
    EXPECT_TRUE(d.boxes.empty());
}
