// Dialog 212: a value outside 36..1200 keeps the dialog open with a
// message; a valid value ends it with that value; Cancel ends it with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "decode/pdf_pages.h"
#include "resources/resource_ids.h"

namespace {

// Scripts the modal dialog: each OK takes the next value from typed, preset keeps what the edit
// box held when the dialog opened, and boxes gathers every message box as caption|text.
struct Drive {
    std::vector<std::wstring> typed;  // what to type before each OK
    size_t next = 0;
    bool cancel_instead = false;
    HWND dialog = nullptr;
    std::wstring preset;
    std::vector<std::wstring> boxes;

    void press_ok()
    {
        // typed must still hold a value at next; the click is posted, so the dialog handles it
        // from its own message loop after the hook has returned.
        SetDlgItemTextW(dialog, IDC_PDF_DPI_EDIT, typed[next++].c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
};

void on_dialog(void* context, HWND dialog)
{
    Drive* d = static_cast<Drive*>(context);
    d->dialog = dialog;
    wchar_t text[32] = {};
    // Read before anything is typed, so it shows the value the dialog was opened with.
    GetDlgItemTextW(dialog, IDC_PDF_DPI_EDIT, text, 32);
    d->preset = text;
    if (d->cancel_instead)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else
        d->press_ok();
}

int on_box(void* context, const wchar_t* caption, const wchar_t* text, UINT type)
{
    Drive* d = static_cast<Drive*>(context);
    d->boxes.push_back(std::wstring(caption) + L"|" + text);
    EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    // After each refusal the next value is typed if one remains; with four values of which only
    // the last is valid, three boxes appear.
    if (d->next < d->typed.size())
        d->press_ok();
    return IDOK;
}

uint32_t run(Drive* d, uint32_t current)
{
    ui_modal_set_dialog_hook(on_dialog, d);
    ui_modal_set_hook(on_box, d);
    const uint32_t result = pdf_dpi_dialog_run(nullptr, GetModuleHandleW(nullptr), current);
    // Clearing both hooks keeps later dialogs and boxes away from a Drive that has gone out of
    // scope.
    ui_modal_set_hook(nullptr, nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    return result;
}

TEST(PdfDpiDialog, RejectsOutOfRangeThenAcceptsAValue)
{
    Drive d;
    // 35 is below the range, the empty text holds no number and 1201 is above it; each gives a box
    // before 300 is taken.
    d.typed = {L"35", L"", L"1201", L"300"};
    EXPECT_EQ(run(&d, 150), 300u);
    EXPECT_EQ(d.preset, L"150");
    ASSERT_EQ(d.boxes.size(), 3u);
    for (const std::wstring& box : d.boxes)
        EXPECT_NE(box.find(L"36 und 1200"), std::wstring::npos) << "German is the default language";
    EXPECT_EQ(d.boxes[0].substr(0, d.boxes[0].find(L'|')), L"PDF-Auflösung");

    Drive edges;
    edges.typed = {L"1200"};
    // 36 as the preset and 1200 as the answer are both taken without a box, so the range includes
    // both ends.
    EXPECT_EQ(run(&edges, 36), 1200u);
    EXPECT_EQ(edges.preset, L"36");
    EXPECT_TRUE(edges.boxes.empty());
}

TEST(PdfDpiDialog, CancelAnswersZero)
{
    Drive d;
    d.cancel_instead = true;
    EXPECT_EQ(run(&d, 600), 0u);
    EXPECT_TRUE(d.boxes.empty());
}

}  // namespace
