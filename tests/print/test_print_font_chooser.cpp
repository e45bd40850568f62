// "Schrift..." in the print dialog, with the font chooser answered through its
// test hook: what the chooser is opened with (the layout's font at the
// caption size in screen pixels, the size limits), what its answers do to the
// layout and the font line (sizes clamped to 4..72 pt, a cancel changes
// nothing), and that bad fields keep it closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "image/image_gdiplus.h"
#include "print/print_dialog.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/print/print_standin.h"
#include "tests/support/modal_recorder.h"

using Gdiplus::GpImage;

namespace {

std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// Sends the same WM_COMMAND a button click would send, synchronously, so the dialog has handled
// the command by the time this returns.
void click(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Copies at most 32 entries, stopping at the first zero, and widens each one to wchar_t so it
// compares with the dialog's wide strings.
std::wstring face_of(const PrintLogFont& font)
{
    std::wstring face;
    for (size_t i = 0; i < 32 && font.face_name[i]; ++i) face += static_cast<wchar_t>(font.face_name[i]);
    return face;
}

// What the chooser was opened with, and how it answers.
struct Chooser {
    int calls = 0;
    // Holds a copy of the structure the chooser was opened with; its lpLogFont still points at the
    // caller's font, so seen_font keeps the opening font before hook overwrites it.
    CHOOSEFONTW seen{};
    LOGFONTW seen_font{};
    BOOL answer = TRUE;
    const wchar_t* face = L"";
    LONG weight = 400;
    INT point_size = 90;  // tenths of a point

    // Records how it was opened before answering; returning FALSE leaves the caller's font and
    // size untouched, which is how a cancel is played; otherwise it writes the face, weight and
    // size (tenths of a point) into the caller's structures.
    static BOOL hook(void* context, CHOOSEFONTW* choose)
    {
        auto* c = static_cast<Chooser*>(context);
        ++c->calls;
        c->seen = *choose;
        c->seen_font = *choose->lpLogFont;
        if (!c->answer) return FALSE;
        wcscpy_s(choose->lpLogFont->lfFaceName, c->face);
        choose->lpLogFont->lfWeight = c->weight;
        choose->iPointSize = c->point_size;
        return TRUE;
    }
};

struct DialogRun {
    std::function<void(HWND)> drive;
    // Runs for every modal dialog; only a dialog with IDC_PRINT_PREVIEW is driven, so other
    // dialogs pass through unchanged.
    static void hook(void* context, HWND dialog)
    {
        auto* run = static_cast<DialogRun*>(context);
        if (GetDlgItem(dialog, IDC_PRINT_PREVIEW)) run->drive(dialog);
    }
};

}  // namespace

TEST(PrintFontChooser, AnswersReachTheLayoutAndTheFontLine)
{
    // Clears the saved layout so the dialog starts from the default Segoe UI at 9 pt and weight
    // 400 that the first row expects.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout");
    StandIn standin;
    standin.install();
    Chooser chooser;
    print_set_font_chooser_hook(Chooser::hook, &chooser);
    ModalRecorder boxes;
    bool ran = false;
    DialogRun run{[&](HWND d) {
        ran = true;
        PrintSession* s = reinterpret_cast<PrintSession*>(GetWindowLongPtrW(d, DWLP_USER));
        ASSERT_TRUE(s);
        HDC screen = GetDC(d);
        // The chooser's opening font height is derived from this: -MulDiv(tenths, dpi, 720), so 90
        // tenths at 96 dpi gives an lfHeight of -12.
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(d, screen);

        struct Row {
            const char* what;
            BOOL answer;
            const wchar_t* face;
            LONG weight;
            INT point_size;
            int opened_with_size;  // the caption size (tenths) the chooser must be opened with
            const wchar_t* opened_with_face;
            int caption_size;      // afterwards
            const wchar_t* line;
        } rows[] = {
            {"cancelled", FALSE, L"", 400, 0, 90, L"Segoe UI", 90, L"Segoe UI, 9.0 pt"},
            {"14 pt bold", TRUE, L"Liberation Serif", 700, 140, 90, L"Segoe UI", 140, L"Liberation Serif, 14.0 pt"},
            {"100 pt, clamped", TRUE, L"Liberation Sans", 400, 1000, 140, L"Liberation Serif", 720,
             L"Liberation Sans, 72.0 pt"},
            {"1 pt, clamped", TRUE, L"Liberation Mono", 400, 10, 720, L"Liberation Sans", 40,
             L"Liberation Mono, 4.0 pt"},
            {"cancelled again", FALSE, L"", 400, 0, 40, L"Liberation Mono", 40, L"Liberation Mono, 4.0 pt"},
        };
        int calls = 0;
        // Tracks the expected weight, because a cancelled row keeps the weight from the previous
        // answer.
        LONG weight = 400;  // the default layout's
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            chooser.answer = row.answer;
            chooser.face = row.face;
            chooser.weight = row.weight;
            chooser.point_size = row.point_size;
            click(d, IDC_PRINT_FONT);
            ASSERT_EQ(chooser.calls, ++calls);
            EXPECT_EQ(chooser.seen.hwndOwner, d);
            // Only these four flags are checked through the mask; other flags may also be set.
            EXPECT_EQ(chooser.seen.Flags & (CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS | CF_LIMITSIZE),
                      static_cast<DWORD>(CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_NOVERTFONTS | CF_LIMITSIZE));
            EXPECT_EQ(chooser.seen.nSizeMin, 4);
            EXPECT_EQ(chooser.seen.nSizeMax, 72);
            EXPECT_EQ(chooser.seen_font.lfHeight, -MulDiv(row.opened_with_size, dpi, 720));
            EXPECT_EQ(std::wstring(chooser.seen_font.lfFaceName), row.opened_with_face);
            // Sizes are clamped to 4..72 pt, so 1000 tenths becomes 720 and 10 tenths becomes 40.
            EXPECT_EQ(s->layout.caption_size, row.caption_size);
            EXPECT_EQ(item_text(d, IDC_PRINT_FONT_LINE), row.line);
            // The layout's face must match the text of the font line before its comma.
            EXPECT_EQ(face_of(s->layout.font), std::wstring(row.line).substr(0, std::wstring(row.line).find(L',')));
            if (row.answer) weight = row.weight;
            EXPECT_EQ(s->layout.font.weight, weight);
        }
        EXPECT_TRUE(boxes.boxes.empty());

        // A field that does not read keeps the chooser closed and says why;
        // the layout keeps its font.
        SetDlgItemTextW(d, IDC_PRINT_MARGIN_LEFT, L"1e400");
        click(d, IDC_PRINT_FONT);
        // The count is unchanged, which shows the chooser was never opened.
        EXPECT_EQ(chooser.calls, calls);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, ui_tr(L"Bitte zuerst gültige Maße eingeben."));
        // The size stays at the 40 tenths left by the last row.
        EXPECT_EQ(s->layout.caption_size, 40);
        // Ending with 0 is what print_open_dialog is expected to return below.
        EndDialog(d, 0);
    }};
    ui_modal_set_dialog_hook(DialogRun::hook, &run);
    GpImage* image = test_bitmap_argb(30, 20, std::vector<uint32_t>(600, 0xFF336699));
    EXPECT_EQ(print_open_dialog(nullptr, GetModuleHandleW(nullptr), image, L"C:\\a.png", nullptr, 1, nullptr, nullptr,
                                0, nullptr),
              0);
    // Hooks are cleared so later tests get the real dialogs and chooser.
    ui_modal_set_dialog_hook(nullptr, nullptr);
    print_set_font_chooser_hook(nullptr, nullptr);
    image_dispose(image);
    EXPECT_TRUE(ran) << "the print dialog did not open";
    // Removes the layout this run saved, so its 4 pt font does not carry over into other tests.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout");
}
