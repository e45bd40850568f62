// Dialog 214 driven through the dialog hook, and the resize command behind
// the wait dialog: its result, its cancellation and its messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "edit/edit_resize.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Text longer than 511 characters is cut off, and the buffer holds the terminating null.
std::wstring item(HWND dialog, int id)
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Setting an edit control's text makes it send EN_CHANGE, so the dialog reacts as it would to
// typing.
void type(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

// A click as the dialog sees it: check boxes toggle, then BN_CLICKED.
void click(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    // Only auto check boxes toggle here. The BN_CLICKED is sent, so the dialog has handled it
    // before click returns.
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        CheckDlgButton(dialog, id, IsDlgButtonChecked(dialog, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void select(HWND dialog, int combo, int index)
{
    // CB_SETCURSEL sends no CBN_SELCHANGE of its own, so the notification is sent by hand.
    SendDlgItemMessageW(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
}

void step(HWND dialog, int spin, int delta)
{
    NMUPDOWN change{};
    change.hdr.hwndFrom = GetDlgItem(dialog, spin);
    change.hdr.idFrom = static_cast<UINT_PTR>(spin);
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    // The dialog gets a UDN_DELTAPOS with the given delta, as the spin control would send it. The
    // field's new value comes from the dialog's own handler.
    SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(spin), reinterpret_cast<LPARAM>(&change));
}

// Posted rather than sent, so the script finishes first and the dialog's message loop then handles
// the button. lParam is 0.
void press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// The wait dialog is told apart by its IDC_WAIT_TEXT child. Every other dialog is taken to be
// dialog 214.
bool is_wait_dialog(HWND dialog) { return GetDlgItem(dialog, IDC_WAIT_TEXT) != nullptr; }

// The test's script: what to do with dialog 214 (and the wait dialog), and
// every message box shown (answered OK).
struct Script {
    // Called for dialog 214. on_dialog calls it without a check, so every script must set it.
    std::function<void(HWND)> on_resize;
    std::function<void(HWND)> on_wait;
    // Each box is recorded as "caption|text".
    std::vector<std::wstring> boxes;
    // Runs after each box is recorded, with the resize dialog, so a script can press Cancel once
    // OK has been refused.
    std::function<void(HWND)> after_box;
    // Set by on_dialog. after_box is skipped while it is still null.
    HWND resize = nullptr;
};

void on_dialog(void* context, HWND dialog)
{
    Script* s = static_cast<Script*>(context);
    if (is_wait_dialog(dialog)) {
        if (s->on_wait)
            s->on_wait(dialog);
        return;
    }
    s->resize = dialog;
    s->on_resize(dialog);
}

int on_box(void* context, const wchar_t* caption, const wchar_t* text, UINT)
{
    Script* s = static_cast<Script*>(context);
    // The box is recorded before after_box runs, so after_box sees the box count including this
    // one.
    s->boxes.push_back(std::wstring(caption) + L"|" + text);
    if (s->after_box && s->resize)
        s->after_box(s->resize);
    return IDOK;
}

// Installs both hooks for one scope. The destructor clears them, so no later test sees this
// script.
struct Hooks {
    explicit Hooks(Script* s)
    {
        ui_modal_set_dialog_hook(on_dialog, s);
        ui_modal_set_hook(on_box, s);
    }
    ~Hooks()
    {
        ui_modal_set_hook(nullptr, nullptr);
        ui_modal_set_dialog_hook(nullptr, nullptr);
    }
};

bool run_dialog(Script* s, uint32_t w, uint32_t h, int batch, ResizeOptions* options)
{
    Hooks hooks(s);
    return edit_resize_dialog(nullptr, GetModuleHandleW(nullptr), w, h, L"Größe ändern", batch, options);
}

ResizeOptions start(uint32_t w, uint32_t h)
{
    ResizeOptions o{};
    o.value1 = w;
    o.value2 = h;
    o.filter = RESIZE_FILTER_LANCZOS3;
    o.keep_aspect = 1;
    o.dpi = 96;
    return o;
}

// 1000 x 500: typing width 400 gives height 400 x 500 / 1000 = 200. Typing height 100 then gives
// width 200, and the typed height becomes the leading side, 1.
TEST(ResizeDialog, KeepsTheAspectWhileTypingWithTheLeadingSide)
{
    Script s;
    std::wstring after_width, after_height, result, current;
    s.on_resize = [&](HWND d) {
        current = item(d, IDC_RESIZE_CURRENT);
        type(d, IDC_RESIZE_VALUE1, L"400");
        after_width = item(d, IDC_RESIZE_VALUE2);
        type(d, IDC_RESIZE_VALUE2, L"100");
        after_height = item(d, IDC_RESIZE_VALUE1);
        result = item(d, IDC_RESIZE_RESULT);
        press(d, IDOK);
    };
    ResizeOptions o = start(1000, 500);
    ASSERT_TRUE(run_dialog(&s, 1000, 500, 0, &o));
    EXPECT_EQ(current, L"Aktuelle Größe: 1000 × 500 Pixel");
    EXPECT_EQ(after_width, L"200");
    EXPECT_EQ(after_height, L"200");
    EXPECT_EQ(result, L"Neue Größe: 200 × 100 Pixel");
    EXPECT_EQ(o.value1, 200);
    EXPECT_EQ(o.value2, 100);
    EXPECT_EQ(o.leading_side, 1);
    EXPECT_TRUE(s.boxes.empty());
}

TEST(ResizeDialog, ResultLineFollowsTheFieldsAndOkRefusesBadOnes)
{
    struct Row {
        int mode;
        const wchar_t* v1;
        const wchar_t* v2;
        const wchar_t* line;
    };
    // Percent 12,5 gives 125 x 62.5, shown as 63. 3200 % reads as valid but makes 32000 x 16000,
    // over 64 MP. 0,5 megapixels of 1000 x 500 is the image itself.
    const Row rows[] = {
        {1, L"12,5", L"12,5", L"Neue Größe: 125 × 63 Pixel"},
        {1, L"0", L"0", L"Bitte gültige Werte eingeben."},
        {1, L"-1", L"-1", L"Bitte gültige Werte eingeben."},
        {1, L"3200.1", L"3200.1", L"Bitte gültige Werte eingeben."},
        {1, L"3200", L"3200", L"Ziel zu groß: maximal 32768 Pixel je Seite und 64 MP."},
        {5, L"64.01", L"", L"Bitte gültige Werte eingeben."},
        {5, L"0,5", L"", L"Neue Größe: 1000 × 500 Pixel"},
        {0, L"abc", L"5", L"Bitte gültige Werte eingeben."},
        {0, L"inf", L"5", L"Bitte gültige Werte eingeben."},
    };
    Script s;
    std::vector<std::wstring> lines;
    std::wstring label1, mode5_label;
    bool height_enabled_in_mode5 = true, aspect_checked_in_mode5 = false;
    s.on_resize = [&](HWND d) {
        for (const Row& r : rows) {
            select(d, IDC_RESIZE_MODE, r.mode);
            if (r.mode == 5) {
                mode5_label = item(d, IDC_RESIZE_LABEL1);
                height_enabled_in_mode5 = IsWindowEnabled(GetDlgItem(d, IDC_RESIZE_VALUE2)) != FALSE;
                aspect_checked_in_mode5 = checked(d, IDC_RESIZE_KEEP_ASPECT);
            }
            // Height first: with keep aspect it sets the width, which is
            // typed next.
            type(d, IDC_RESIZE_VALUE2, r.v2);
            type(d, IDC_RESIZE_VALUE1, r.v1);
            lines.push_back(item(d, IDC_RESIZE_RESULT));
        }
        // The last row does not read: OK shows the message and stays.
        press(d, IDOK);
    };
    s.after_box = [&](HWND d) {
        // Cancels after the first box, which makes run_dialog return false and leaves the options
        // as they were.
        if (s.boxes.size() == 1)
            press(d, IDCANCEL);
    };
    ResizeOptions o = start(1000, 500);
    const ResizeOptions before = o;
    EXPECT_FALSE(run_dialog(&s, 1000, 500, 0, &o));
    ASSERT_EQ(lines.size(), std::size(rows));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], rows[i].line) << i;
    EXPECT_EQ(mode5_label, L"Megapixel");
    EXPECT_FALSE(height_enabled_in_mode5);
    EXPECT_TRUE(aspect_checked_in_mode5);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0], L"Größe ändern|Bitte gültige Zielmaße eingeben. Maximal 32768 Pixel je Seite und "
                          L"insgesamt 64 Millionen Pixel.");
    EXPECT_EQ(o.value1, before.value1) << "Cancel leaves the options alone";
    EXPECT_EQ(o.mode, before.mode);
}

TEST(ResizeDialog, StepsPresetsAndExclusiveChecks)
{
    Script s;
    std::wstring mp_down, mp_up, half, twice, standard_w, standard_h, dpi_up;
    int mode_after_standard = -1;
    bool shrink_after = true, enlarge_after = false;
    s.on_resize = [&](HWND d) {
        select(d, IDC_RESIZE_MODE, 5);
        type(d, IDC_RESIZE_VALUE1, L"0.05");
        // 0.05 stepped down clamps to 0.01, and one step up adds 0.1 to give 0.11.
        step(d, IDC_RESIZE_SPIN1, -1);
        mp_down = item(d, IDC_RESIZE_VALUE1);
        step(d, IDC_RESIZE_SPIN1, 1);
        mp_up = item(d, IDC_RESIZE_VALUE1);
        click(d, IDC_RESIZE_HALF);
        half = item(d, IDC_RESIZE_VALUE1) + L"/" + item(d, IDC_RESIZE_VALUE2);
        click(d, IDC_RESIZE_DOUBLE);
        twice = item(d, IDC_RESIZE_VALUE1) + L"/" + item(d, IDC_RESIZE_VALUE2);
        // Standard size 5 switches the mode to 4 and fills 1920 x 1080.
        select(d, IDC_RESIZE_STANDARD, 5);
        mode_after_standard = static_cast<int>(SendDlgItemMessageW(d, IDC_RESIZE_MODE, CB_GETCURSEL, 0, 0));
        standard_w = item(d, IDC_RESIZE_VALUE1);
        standard_h = item(d, IDC_RESIZE_VALUE2);
        click(d, IDC_RESIZE_SET_DPI);
        type(d, IDC_RESIZE_DPI, L"9600");
        // 9600 is the dpi ceiling, so stepping up leaves it unchanged.
        step(d, IDC_RESIZE_SPIN_DPI, 1);
        dpi_up = item(d, IDC_RESIZE_DPI);
        click(d, IDC_RESIZE_SHRINK_ONLY);
        // Checking enlarge-only unchecks shrink-only, so both are never on together.
        click(d, IDC_RESIZE_ENLARGE_ONLY);
        shrink_after = checked(d, IDC_RESIZE_SHRINK_ONLY);
        enlarge_after = checked(d, IDC_RESIZE_ENLARGE_ONLY);
        press(d, IDOK);
    };
    ResizeOptions o = start(1000, 500);
    ASSERT_TRUE(run_dialog(&s, 1000, 500, 0, &o));
    EXPECT_EQ(mp_down, L"0.01");
    EXPECT_EQ(mp_up, L"0.11");
    EXPECT_EQ(half, L"50/50");
    EXPECT_EQ(twice, L"200/200");
    EXPECT_EQ(mode_after_standard, 4);
    EXPECT_EQ(standard_w, L"1920");
    EXPECT_EQ(standard_h, L"1080");
    EXPECT_EQ(dpi_up, L"9600");
    EXPECT_FALSE(shrink_after);
    EXPECT_TRUE(enlarge_after);
    EXPECT_EQ(o.mode, 4);
    EXPECT_EQ(o.value1, 1920);
    EXPECT_EQ(o.set_dpi, 1);
    EXPECT_EQ(o.dpi, 9600u);
    EXPECT_EQ(o.enlarge_only, 1);
    EXPECT_EQ(o.shrink_only, 0);
}

TEST(ResizeDialog, BatchModeNeedsNoTargetCheck)
{
    Script s;
    std::wstring current, values, line;
    s.on_resize = [&](HWND d) {
        current = item(d, IDC_RESIZE_CURRENT);
        select(d, IDC_RESIZE_MODE, 0);
        values = item(d, IDC_RESIZE_VALUE1) + L"/" + item(d, IDC_RESIZE_VALUE2);
        line = item(d, IDC_RESIZE_RESULT);
        // No image could become 32768 x 32768, but in batch mode that is
        // decided per image.
        click(d, IDC_RESIZE_KEEP_ASPECT);
        type(d, IDC_RESIZE_VALUE1, L"32768");
        type(d, IDC_RESIZE_VALUE2, L"32768");
        press(d, IDOK);
    };
    ResizeOptions o = start(0, 0);
    o.value1 = o.value2 = 640;
    ASSERT_TRUE(run_dialog(&s, 4000, 3000, 1, &o));
    EXPECT_EQ(current, L"Größenoptionen für alle Dateien");
    // In batch mode the image's own 4000 x 3000 is not put in the fields.
    EXPECT_EQ(values, L"1280/1280");
    EXPECT_EQ(line, L"Wird für jedes Bild einzeln berechnet.\r\nProportional bei Breite/Höhe: in den Rahmen einpassen.");
    EXPECT_TRUE(s.boxes.empty());
    EXPECT_EQ(o.value1, 32768);
    EXPECT_EQ(o.leading_side, -1);
    EXPECT_EQ(o.keep_aspect, 0);
}

TEST(ResizeDialog, ImagesBeyondTheCommonLimitGetNoTarget)
{
    // The viewer shows up to 65535 pixels per side; nothing can be resized
    // from there, and OK says so.
    Script s;
    std::wstring line;
    s.on_resize = [&](HWND d) {
        select(d, IDC_RESIZE_MODE, 2);
        line = item(d, IDC_RESIZE_RESULT);
        press(d, IDOK);
    };
    s.after_box = [&](HWND d) { press(d, IDCANCEL); };
    ResizeOptions o = start(40000, 1000);
    // 40000 passes the 32768 side limit in every mode, so OK is refused once and the script
    // cancels.
    EXPECT_FALSE(run_dialog(&s, 40000, 1000, 0, &o));
    EXPECT_EQ(line, L"Ziel zu groß: maximal 32768 Pixel je Seite und 64 MP.");
    EXPECT_EQ(s.boxes.size(), 1u);
}

GpImage* blank(uint32_t w, uint32_t h, float dpi)
{
    GpBitmap* bitmap = nullptr;
    // A null scan0 lets GDI+ allocate the pixels. The result of setting the resolution is not
    // checked.
    if (GdipCreateBitmapFromScan0(static_cast<INT>(w), static_cast<INT>(h), 0, PixelFormat32bppARGB, nullptr,
                                  &bitmap) != Ok)
        return nullptr;
    GdipBitmapSetResolution(bitmap, dpi, dpi);
    return bitmap;
}

TEST(ResizeCommand, HalvesWithItsOwnResolution)
{
    std::vector<uint32_t> pixels(64 * 32);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    GpImage* image = test_bitmap_argb(64, 32, pixels);
    ASSERT_NE(image, nullptr);
    // The dialog shows the horizontal resolution rounded to 300, while the output keeps 299.6 x
    // 150 exactly.
    ASSERT_EQ(GdipBitmapSetResolution(static_cast<GpBitmap*>(image), 299.6f, 150.0f), Ok);
    Script s;
    std::wstring dpi, title;
    s.on_resize = [&](HWND d) {
        dpi = item(d, IDC_RESIZE_DPI);
        wchar_t text[64] = {};
        GetWindowTextW(d, text, 64);
        title = text;
        click(d, IDC_RESIZE_HALF);
        press(d, IDOK);
    };
    GpImage* out = nullptr;
    uint32_t w = 0, h = 0;
    {
        Hooks hooks(&s);
        ASSERT_TRUE(edit_resize_image(nullptr, GetModuleHandleW(nullptr), image, 64, 32, &out, &w, &h));
    }
    EXPECT_EQ(dpi, L"300");
    EXPECT_EQ(title, L"Größe ändern");
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    REAL x = 0, y = 0;
    GdipGetImageHorizontalResolution(out, &x);
    GdipGetImageVerticalResolution(out, &y);
    EXPECT_NEAR(x, 299.6, 0.01);
    EXPECT_NEAR(y, 150.0, 0.01);
    EXPECT_TRUE(s.boxes.empty());
    // The output is a new image: the source's pixels are unchanged.
    EXPECT_EQ(test_pixel(image, 5, 5), pixels[5 * 64 + 5]) << "the source stays";
    image_dispose(out);
    image_dispose(image);
}

TEST(ResizeCommand, StartDpiFallsBackTo96)
{
    // Both resolutions fall back to 96. The script cancels, which gives false, no output and no
    // box.
    for (float resolution : {20000.0f, 0.5f}) {
        GpImage* image = blank(8, 8, resolution);
        ASSERT_NE(image, nullptr);
        Script s;
        std::wstring dpi;
        s.on_resize = [&](HWND d) {
            dpi = item(d, IDC_RESIZE_DPI);
            press(d, IDCANCEL);
        };
        GpImage* out = nullptr;
        uint32_t w = 0, h = 0;
        {
            Hooks hooks(&s);
            EXPECT_FALSE(edit_resize_image(nullptr, GetModuleHandleW(nullptr), image, 8, 8, &out, &w, &h));
        }
        EXPECT_EQ(dpi, L"96") << resolution;
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(s.boxes.empty());
        image_dispose(image);
    }
}

TEST(ResizeCommand, CancelInTheWaitDialogEndsSilently)
{
    GpImage* image = blank(4000, 3000, 96.0f);
    ASSERT_NE(image, nullptr);
    Script s;
    bool waited = false;
    s.on_resize = [&](HWND d) {
        // A linear resize of 4000 x 3000 shows the wait dialog, and cancelling there returns false
        // with no box. The source keeps its size.
        click(d, IDC_RESIZE_LINEAR);
        type(d, IDC_RESIZE_VALUE1, L"3900");
        press(d, IDOK);
    };
    s.on_wait = [&](HWND d) {
        waited = true;
        press(d, IDCANCEL);
    };
    GpImage* out = nullptr;
    uint32_t w = 0, h = 0;
    {
        Hooks hooks(&s);
        EXPECT_FALSE(edit_resize_image(nullptr, GetModuleHandleW(nullptr), image, 4000, 3000, &out, &w, &h));
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(s.boxes.empty()) << "a cancelled resize shows nothing";
    uint32_t sw = 0, sh = 0;
    ASSERT_TRUE(image_get_size_checked(image, &sw, &sh));
    EXPECT_EQ(sw, 4000u);
    EXPECT_EQ(sh, 3000u);
    image_dispose(image);
}

}  // namespace
