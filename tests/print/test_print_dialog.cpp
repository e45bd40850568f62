// The print dialog on the recording stand-in printers, driven through the
// dialog hook: no printer, refused fields, automatic orientation, a print
// through the dialog, PDF output, the preview's pixels, and sources above
// the job's page limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "image/image_gdiplus.h"
#include "print/print_dialog.h"
#include "print/print_layout_store.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/print/print_standin.h"
#include "tests/support/modal_recorder.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

void command(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void set_field(HWND dialog, int id, const wchar_t* text)
{
    SetDlgItemTextW(dialog, id, text);  // EN_CHANGE refreshes the layout
}

PrintSession* session_of(HWND dialog)
{
    return reinterpret_cast<PrintSession*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Runs the print dialog for `image`; `drive` runs on the dialog's thread
// right after its initialisation and decides how it ends.
struct DialogRun {
    std::function<void(HWND)> drive;
    static void hook(void* context, HWND dialog)
    {
        auto* run = static_cast<DialogRun*>(context);
        if (GetDlgItem(dialog, IDC_PRINT_PREVIEW)) run->drive(dialog);
    }
};

// What the dialog is opened for beyond the image: a selection, or the
// pages of a multi-page source.
struct Source {
    const RECT* selection = nullptr;
    uint32_t page_count = 1;
    PrintPageCallback page_callback = nullptr;
    void* callback_context = nullptr;
    const uint32_t* page_sizes = nullptr;  // own page sizes when set
};

int run_dialog(GpImage* image, const wchar_t* file, std::function<void(HWND)> drive, const Source& source = {})
{
    bool ran = false;
    DialogRun run{[&](HWND dialog) {
        ran = true;
        drive(dialog);
    }};
    ui_modal_set_dialog_hook(DialogRun::hook, &run);
    int result = print_open_dialog(nullptr, GetModuleHandleW(nullptr), image, file, source.selection,
                                   source.page_count, source.page_callback, source.callback_context,
                                   source.page_sizes ? 1 : 0, source.page_sizes);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_TRUE(ran) << "the print dialog did not open";
    return result;
}

GpImage* solid(uint32_t w, uint32_t h, uint32_t argb)
{
    return test_bitmap_argb(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, argb));
}

// A completed job remembers its layout: each test starts and ends without
// one.
void forget_layout()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout");
}

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        forget_layout();
        standin_.install();
    }
    void TearDown() override { forget_layout(); }
    StandIn standin_;
};

}  // namespace

TEST_F(PrintDialog, NoPrinterNoPrinting)
{
    standin_.no_printers = true;
    GpImage* image = solid(30, 20, 0xFF336699);
    ModalRecorder boxes;
    bool checked = false;
    int result = run_dialog(image, L"C:\\a.png", [&](HWND d) {
        EXPECT_EQ(item_text(d, IDC_PRINT_PAPER),
                  ui_tr(L"Kein verfügbarer Drucker. Bitte einen Drucker in Windows einrichten."));
        EXPECT_EQ(item_text(d, IDC_PRINT_STATUS),
                  ui_tr(L"Die Vorschau steht nach Auswahl eines verfügbaren Druckers bereit."));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_PRINT_PROPERTIES)));
        EXPECT_EQ(session_of(d)->printable, 0u);
        command(d, IDOK);  // disabled in the dialog; refused here as well
        EXPECT_EQ(session_of(d)->printing, 0);
        checked = true;
        EndDialog(d, 0);
    });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(standin_.log.empty());
    image_dispose(image);
}

TEST_F(PrintDialog, RefusedFields)
{
    GpImage* image = solid(30, 20, 0xFF336699);
    ModalRecorder boxes;
    run_dialog(image, nullptr, [&](HWND d) {
        EXPECT_NE(item_text(d, IDC_PRINT_PAPER).find(L"50 × 50 dpi"), std::wstring::npos) << item_text(d, IDC_PRINT_PAPER);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        for (const wchar_t* copies : {L"2.5", L"1000", L"0", L"nan"}) {
            set_field(d, IDC_PRINT_COPIES, copies);
            command(d, IDOK);
            EXPECT_EQ(session_of(d)->printing, 0) << copies;
        }
        ASSERT_EQ(boxes.boxes.size(), 4u);
        EXPECT_EQ(boxes.boxes[0].text, ui_tr(L"Bitte eine ganze Kopienanzahl von 1 bis 999 eingeben."));
        EXPECT_EQ(boxes.boxes[0].caption, ui_tr(L"Velisk - Drucken"));

        // A bad margin blocks the unit switch: the unit stays mm.
        set_field(d, IDC_PRINT_MARGIN_LEFT, L"1e400");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_SETCURSEL, 1, 0);
        command(d, IDC_PRINT_UNIT, CBN_SELCHANGE);
        EXPECT_EQ(SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_GETCURSEL, 0, 0), 0);
        ASSERT_EQ(boxes.boxes.size(), 5u);
        EXPECT_EQ(boxes.boxes[4].text, ui_tr(L"Bitte zuerst gültige Maße eingeben."));
        // With a good margin the fields are shown in cm.
        set_field(d, IDC_PRINT_MARGIN_LEFT, L"12,5");
        command(d, IDC_PRINT_UNIT, CBN_SELCHANGE);
        EXPECT_EQ(SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_GETCURSEL, 0, 0), 0);  // the selection was put back
        SendDlgItemMessageW(d, IDC_PRINT_UNIT, CB_SETCURSEL, 1, 0);
        command(d, IDC_PRINT_UNIT, CBN_SELCHANGE);
        EXPECT_EQ(item_text(d, IDC_PRINT_MARGIN_LEFT), L"1.25");
        EXPECT_EQ(session_of(d)->layout.unit, kPrintUnitCm);
        EndDialog(d, 0);
    });
    image_dispose(image);
}

TEST_F(PrintDialog, AutomaticOrientation)
{
    struct Case {
        uint32_t w, h;
        short want;
    } cases[] = {{4000, 3000, DMORIENT_LANDSCAPE}, {3000, 3000, DMORIENT_PORTRAIT}, {3000, 4000, DMORIENT_PORTRAIT}};
    for (const Case& c : cases) {
        GpBitmap* image = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromScan0(static_cast<INT>(c.w), static_cast<INT>(c.h), 0, PixelFormat1bppIndexed,
                                            nullptr, &image),
                  Ok);
        standin_.orientation = DMORIENT_PORTRAIT;
        run_dialog(image, nullptr, [&](HWND d) {
            CheckDlgButton(d, IDC_PRINT_AUTO_ORIENTATION, BST_CHECKED);
            command(d, IDC_PRINT_AUTO_ORIENTATION);
            PrintSession* s = session_of(d);
            ASSERT_TRUE(s->devmode);
            EXPECT_EQ(s->devmode->dmOrientation, c.want) << c.w << "x" << c.h;
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_PRINT_LANDSCAPE) == BST_CHECKED, c.want == DMORIENT_LANDSCAPE);
            // The information context measures the turned paper.
            EXPECT_NEAR(s->geometry.paper_width, c.want == DMORIENT_LANDSCAPE ? 297.2 : 209.8, 0.1);
            EndDialog(d, 0);
        });
        image_dispose(image);
    }
}

// "Drucken" runs the job on its thread; the dialog closes with 1 when it
// completed. Two copies of one page.
TEST_F(PrintDialog, PrintsThroughTheDialog)
{
    GpImage* image = solid(30, 20, 0xFF0000FF);
    int result = run_dialog(image, L"C:\\Bilder\\b.png", [&](HWND d) {
        set_field(d, IDC_PRINT_COPIES, L"2");
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(standin_.pages.size(), 2u);
    EXPECT_NE(std::find(standin_.log.begin(), standin_.log.end(), "EndDoc"), standin_.log.end());
    EXPECT_TRUE(standin_.output.empty());
    image_dispose(image);
}

// A printer with the PDF driver asks for the output file; its name goes to
// StartDoc. A cancelled save dialog starts nothing.
TEST_F(PrintDialog, PdfOutputAsksForTheFile)
{
    struct Answer {
        BOOL ok;
        std::wstring proposed;
    } answer{FALSE, L""};
    ui_file_dialog_set_hook(
        [](void* context, OPENFILENAMEW* ofn, int save) -> BOOL {
            auto* a = static_cast<Answer*>(context);
            a->proposed = ofn->lpstrFile;
            EXPECT_EQ(save, 1);
            if (a->ok) wcscpy_s(ofn->lpstrFile, ofn->nMaxFile, L"Z:\\tmp\\out\\print.pdf");
            return a->ok;
        },
        &answer);
    GpImage* image = solid(30, 20, 0xFF00FF00);
    for (BOOL ok : {FALSE, TRUE}) {
        answer.ok = ok;
        standin_.log.clear();
        int result = run_dialog(image, L"C:\\Bilder\\Urlaub.2024.jpg", [&](HWND d) {
            LRESULT pdf = SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(L"Stand-in PDF"));
            SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_SETCURSEL, static_cast<WPARAM>(pdf), 0);
            command(d, IDC_PRINT_PRINTER, CBN_SELCHANGE);
            EXPECT_EQ(session_of(d)->pdf_output, 1u);
            command(d, IDOK);
            if (!ok) {
                EXPECT_EQ(session_of(d)->printing, 0);
                EndDialog(d, 0);
            }
        });
        EXPECT_EQ(answer.proposed, L"Urlaub.2024.pdf");
        EXPECT_EQ(result, ok ? 1 : 0);
        EXPECT_EQ(standin_.output, ok ? L"Z:\\tmp\\out\\print.pdf" : L"");
    }
    ui_file_dialog_set_hook(nullptr, nullptr);
    image_dispose(image);
}

// The preview: the grey background, the white paper with its shadow, the
// image in its colour where the layout puts it, "Keine Seitenvorschau"
// when nothing can be laid out. With VELISK_PRINT_SHOW set the dialog stays
// up that many seconds for a screenshot.
TEST_F(PrintDialog, PreviewPixels)
{
    GpImage* image = solid(60, 40, 0xFFC02040);
    run_dialog(image, L"C:\\Bilder\\c.png", [&](HWND d) {
        PrintSession* s = session_of(d);
        ASSERT_EQ(s->printable, 1u);
        RECT r = {0, 0, 300, 400};
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 300, -400, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, dib);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_STATIC;
        item.hwndItem = GetDlgItem(d, IDC_PRINT_PREVIEW);
        item.hDC = dc;
        item.rcItem = r;
        print_preview_paint(s, &item);
        GdiFlush();
        auto pixel = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 300 + x] & 0xFFFFFF; };
        EXPECT_EQ(pixel(2, 2), 0xE4E8EDu);  // RGB(228, 232, 237)
        // Scale and place as the preview does: the image in its colour at
        // the centre of its rectangle, white paper below it.
        double e = std::fmin((400 - 30.0) / s->geometry.paper_height, (300 - 36.0) / s->geometry.paper_width);
        double ox = (300 - s->geometry.paper_width * e) / 2, oy = (400 - s->geometry.paper_height * e) / 2;
        const PagePlacement& p = s->placement;
        int cx = static_cast<int>(ox + (p.image_left + p.image_width / 2) * e);
        int cy = static_cast<int>(oy + (p.image_top + p.image_height / 2) * e);
        EXPECT_EQ(pixel(cx, cy), 0xC02040u);
        EXPECT_EQ(pixel(cx, static_cast<int>(oy + (p.image_top + p.image_height + 20) * e)), 0xFFFFFFu);
        // Nothing printable: the grey field only.
        s->printable = 0;
        print_preview_paint(s, &item);
        GdiFlush();
        EXPECT_EQ(pixel(cx, static_cast<int>(oy + (p.image_top + p.image_height + 20) * e)), 0xE4E8EDu);
        s->printable = 1;
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
        const char* show = std::getenv("VELISK_PRINT_SHOW");
        if (show) {
            SetDlgItemTextW(d, IDC_PRINT_HEADER, L"$F – $D");
            std::thread([d, seconds = atoi(show)] {
                Sleep(seconds * 1000);
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }).detach();
        } else {
            EndDialog(d, 0);
        }
    });
    image_dispose(image);
}

// The stored layout: another type or size, or invalid values, give the
// defaults; a version-1 record loses its centring; a saved layout returns.
TEST_F(PrintDialog, StoredLayout)
{
    PrintLayout defaults, read;
    print_layout_defaults(&defaults);
    PrintLayout centred = defaults;
    centred.centre_horizontally = centred.centre_vertically = 1;
    centred.size_mode = kPrintModeScaled;
    centred.scale = 42;
    uint8_t bytes[kPrintLayoutBytes];
    print_layout_to_bytes(centred, bytes);
    uint8_t version1[kPrintLayoutBytes];
    std::memcpy(version1, bytes, sizeof bytes);
    version1[0] = 1;
    uint8_t bad_margin[kPrintLayoutBytes];
    PrintLayout wide = centred;
    wide.margin_left = 5000.0001;
    print_layout_to_bytes(wide, bad_margin);
    DWORD dword = 7;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        bool stored;
        int32_t centring;
    } cases[] = {
        {"a DWORD", REG_DWORD, &dword, 4, false, 0},
        {"one byte short", REG_BINARY, bytes, kPrintLayoutBytes - 1, false, 0},
        {"margin 5000.0001", REG_BINARY, bad_margin, kPrintLayoutBytes, false, 0},
        {"version 1", REG_BINARY, version1, kPrintLayoutBytes, true, 0},
        {"version 2", REG_BINARY, bytes, kPrintLayoutBytes, true, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Marnoth\\Velisk\\Print", L"Layout", c.type, c.data,
                                  c.size),
                  ERROR_SUCCESS);
        print_layout_load(&read);
        EXPECT_EQ(read.scale, c.stored ? 42.0 : 100.0) << c.name;
        EXPECT_EQ(read.centre_horizontally, c.centring) << c.name;
        EXPECT_EQ(read.version, 2) << c.name;
    }
    centred.scale = 12.5;
    ASSERT_TRUE(print_layout_save(centred));
    print_layout_load(&read);
    EXPECT_EQ(read.scale, 12.5);
    EXPECT_EQ(0, std::memcmp(&read, &centred, sizeof read));
}

namespace {

// "Auf Seite strecken" without smoothing: the source rectangle fills the
// content area, each of its pixels a block of whole printer pixels.
void stretch_unsmoothed(HWND d)
{
    SendDlgItemMessageW(d, IDC_PRINT_MODE, CB_SETCURSEL, kPrintModeStretch, 0);
    command(d, IDC_PRINT_MODE, CBN_SELCHANGE);
    CheckDlgButton(d, IDC_PRINT_HIGH_QUALITY, BST_UNCHECKED);
    command(d, IDC_PRINT_HIGH_QUALITY);
}

// Starts the job when the page can be printed, else closes the dialog.
void print_or_close(HWND d)
{
    if (session_of(d)->printable)
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    else
        EndDialog(d, 0);
}

// Prints the image (only its selection when one is given) stretched over
// the content area; the one printed page, cut into columns x rows cells,
// holds want(column, row) at each cell's centre.
void expect_stretched_print(StandIn& standin, GpImage* image, const RECT* selection, int columns, int rows,
                            const std::function<uint32_t(int, int)>& want, const char* name)
{
    standin.pages.clear();
    ModalRecorder boxes;
    PagePlacement placement{};
    Source source;
    source.selection = selection;
    int result = run_dialog(
        image, L"C:\\Bilder\\p.png",
        [&](HWND d) {
            if (selection) {
                CheckDlgButton(d, IDC_PRINT_SELECTION, BST_CHECKED);
                command(d, IDC_PRINT_SELECTION);
                EXPECT_EQ(session_of(d)->print_selection, 1u) << name;
            }
            stretch_unsmoothed(d);
            EXPECT_EQ(session_of(d)->printable, 1u) << name;
            placement = session_of(d)->placement;
            print_or_close(d);
        },
        source);
    EXPECT_TRUE(boxes.boxes.empty()) << name << ": " << (boxes.boxes.empty() ? std::string()
                                                         : std::string(boxes.boxes[0].text.begin(),
                                                                       boxes.boxes[0].text.end()));
    EXPECT_EQ(result, 1) << name;
    ASSERT_EQ(standin.pages.size(), 1u) << name;
    DeviceRect r = standin.device(placement.content_left, placement.content_top, placement.content_width,
                                  placement.content_height);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            int x = r.left + (2 * column + 1) * (r.right - r.left) / (2 * columns);
            int y = r.top + (2 * row + 1) * (r.bottom - r.top) / (2 * rows);
            EXPECT_EQ(standin.page_pixel(0, x, y), want(column, row))
                << name << ": cell " << column << ", " << row << std::hex << " of 0x" << want(column, row);
        }
}

// 8001 x 8001 pixels (64,016,001, above the job's 64 megapixels) at one bit
// each, 8 MB: palette entry 0 where `bits` are clear, entry 1 where they are
// set. The bitmap reads `bits` (kLargeStride bytes a row), which must outlive it.
constexpr int kLargeSide = 8001, kLargeStride = (kLargeSide + 31) / 32 * 4;

GpImage* large_two_colour(std::vector<uint8_t>& bits, ARGB clear, ARGB set)
{
    GpBitmap* large = nullptr;
    if (GdipCreateBitmapFromScan0(kLargeSide, kLargeSide, kLargeStride, PixelFormat1bppIndexed, bits.data(),
                                  &large) != Ok)
        return nullptr;
    struct {
        UINT flags, count;
        ARGB entries[2];
    } palette = {0, 2, {clear, set}};  // a ColorPalette of two entries
    if (GdipSetImagePalette(large, reinterpret_cast<ColorPalette*>(&palette)) != Ok) {
        image_dispose(large);
        return nullptr;
    }
    return large;
}

}  // namespace

// The dialog takes whatever the viewer shows (up to 65,535 pixels a side
// and 512 megapixels); only the printed source rectangle has to stay within
// the job's 64 megapixels. A panorama 33,000 pixels wide prints whole, and
// a selection of an image above 64 megapixels prints its own pixels.
TEST_F(PrintDialog, PrintsWhatTheViewerShows)
{
    {
        const uint32_t w = 33000;
        std::vector<uint32_t> pixels(2 * w);
        for (uint32_t x = 0; x < w; ++x) {
            pixels[x] = x < w / 2 ? 0xFFC02040u : 0xFF2040C0u;
            pixels[w + x] = x < w / 2 ? 0xFF20C040u : 0xFFE0E020u;
        }
        GpImage* panorama = test_bitmap_argb(w, 2, pixels);
        ASSERT_NE(panorama, nullptr);
        const uint32_t quadrants[2][2] = {{0xC02040, 0x2040C0}, {0x20C040, 0xE0E020}};
        expect_stretched_print(
            standin_, panorama, nullptr, 2, 2, [&](int column, int row) { return quadrants[row][column]; },
            "33000 x 2, whole");
        image_dispose(panorama);
    }
    {
        // Palette entry 1 everywhere except the left half of the 16 x 8
        // selection.
        std::vector<uint8_t> bits(static_cast<size_t>(kLargeStride) * kLargeSide, 0xFF);
        for (int y = 4000; y < 4008; ++y) bits[static_cast<size_t>(y) * kLargeStride + 4000 / 8] = 0x00;
        const RECT selection = {4000, 4000, 4016, 4008};
        GpImage* large = large_two_colour(bits, 0xFFC02040, 0xFF2040C0);
        ASSERT_NE(large, nullptr);
        expect_stretched_print(
            standin_, large, &selection, 2, 1, [](int column, int) { return column == 0 ? 0xC02040u : 0x2040C0u; },
            "16 x 8 of 8001 x 8001");
        image_dispose(large);
    }
}

// "Drucken" with a source rectangle above the job's 64 megapixels says so,
// in the interface's language, instead of starting a job that would fail
// at "Bild vorbereiten"; with the PDF printer before asking for a file. The
// dialog stays open: where a selection within the limit exists, it prints
// next.
TEST_F(PrintDialog, SourceAboveTheJobLimitIsRefusedBeforeTheJob)
{
    std::vector<uint8_t> bits(static_cast<size_t>(kLargeStride) * kLargeSide, 0xFF);
    GpImage* large = large_two_colour(bits, 0xFFC02040, 0xFF2040C0);
    ASSERT_NE(large, nullptr);
    struct Case {
        const char* name;
        int english;
        RECT selection;
        bool print_selection;  // "Nur Auswahl drucken" on when Print is pressed
        const wchar_t* printer;
        const wchar_t* want;
    } cases[] = {
        {"whole 8001 x 8001, German", 0, {4000, 4000, 4016, 4008}, false, L"Stand-in",
         L"Das Bild ist mit 8001 × 8001 Pixeln zu groß zum Drucken (höchstens 64 Millionen Pixel). Eine Auswahl "
         L"innerhalb dieser Grenze lässt sich drucken."},
        {"selection 8001 x 8000, English, PDF", 1, {0, 0, 8001, 8000}, true, L"Stand-in PDF",
         L"The selection is too large to print at 8001 × 8000 pixels (at most 64 million pixels). A smaller "
         L"selection within this limit can be printed."},
    };
    // A file asked for is refused and the print dialog closed.
    int files_asked = 0;
    ui_file_dialog_set_hook(
        [](void* context, OPENFILENAMEW* ofn, int) -> BOOL {
            ++*static_cast<int*>(context);
            PostMessageW(ofn->hwndOwner, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return FALSE;
        },
        &files_asked);
    // Each box is answered; then the dialog prints its small selection or
    // is cancelled.
    struct Boxes {
        HWND dialog = nullptr;
        bool print_small_selection = false;
        std::vector<std::wstring> texts, captions;
        static int answer(void* context, const wchar_t* caption, const wchar_t* text, UINT)
        {
            auto* b = static_cast<Boxes*>(context);
            b->texts.push_back(text);
            b->captions.push_back(caption);
            if (b->print_small_selection) {
                b->print_small_selection = false;
                CheckDlgButton(b->dialog, IDC_PRINT_SELECTION, BST_CHECKED);
                PostMessageW(b->dialog, WM_COMMAND, MAKEWPARAM(IDC_PRINT_SELECTION, BN_CLICKED), 0);
                PostMessageW(b->dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else {
                PostMessageW(b->dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            return IDOK;
        }
    };
    const int english_before = g_ui_english.load();
    for (const Case& c : cases) {
        g_ui_english.store(c.english);
        standin_.log.clear();
        standin_.pages.clear();
        Boxes boxes;
        boxes.print_small_selection = !c.print_selection;
        ui_modal_set_hook(Boxes::answer, &boxes);
        Source source;
        source.selection = &c.selection;
        int result = run_dialog(
            large, L"C:\\Bilder\\gross.png",
            [&](HWND d) {
                boxes.dialog = d;
                LRESULT printer = SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_FINDSTRINGEXACT,
                                                      static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.printer));
                SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_SETCURSEL, static_cast<WPARAM>(printer), 0);
                command(d, IDC_PRINT_PRINTER, CBN_SELCHANGE);
                if (c.print_selection) {
                    CheckDlgButton(d, IDC_PRINT_SELECTION, BST_CHECKED);
                    command(d, IDC_PRINT_SELECTION);
                }
                EXPECT_EQ(session_of(d)->printable, 1u) << c.name;
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            },
            source);
        ui_modal_set_hook(nullptr, nullptr);
        EXPECT_EQ(boxes.texts, std::vector<std::wstring>{c.want}) << c.name;
        EXPECT_EQ(boxes.captions, std::vector<std::wstring>{c.english ? L"Velisk - Print" : L"Velisk - Drucken"})
            << c.name;
        // The refused press started no job; only the small selection's did.
        const size_t jobs = c.print_selection ? 0 : 1;
        EXPECT_EQ(static_cast<size_t>(std::count(standin_.log.begin(), standin_.log.end(), "CreateDC")), jobs)
            << c.name;
        EXPECT_EQ(standin_.pages.size(), jobs) << c.name;
        EXPECT_EQ(result, static_cast<int>(jobs)) << c.name;
    }
    EXPECT_EQ(files_asked, 0);
    ui_file_dialog_set_hook(nullptr, nullptr);
    g_ui_english.store(english_before);
    image_dispose(large);
}

// "Nur Auswahl drucken" prints exactly the selected pixels: each of the
// 4 x 3 selected pixels of a 40 x 30 image, all different, fills its share
// of the page, in order.
TEST_F(PrintDialog, SelectionPrintsExactlyTheSelectedPixels)
{
    auto colour = [](uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y << 8 | 0x40u; };
    std::vector<uint32_t> pixels(40 * 30);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) pixels[y * 40 + x] = colour(x, y);
    GpImage* image = test_bitmap_argb(40, 30, pixels);
    const RECT selection = {10, 5, 14, 8};
    expect_stretched_print(
        standin_, image, &selection, 4, 3,
        [&](int column, int row) { return colour(10 + column, 5 + row) & 0xFFFFFF; }, "4 x 3 of 40 x 30");
    image_dispose(image);
}

namespace {

// A multi-page source for the dialog: page 0 is the image handed to it,
// the callback renders the others in their own sizes and colours, and page
// `fail` cannot be rendered.
struct Pages {
    std::vector<uint32_t> sizes;  // width, height per page
    std::vector<uint32_t> colours;
    uint32_t fail = 0;            // 0: none
    std::vector<uint32_t> asked;
    static int render(void* context, uint32_t page, const CancelFlag*, GpImage** out)
    {
        auto* p = static_cast<Pages*>(context);
        p->asked.push_back(page);
        if (page == p->fail || page >= p->colours.size()) return 0;
        *out = solid(p->sizes[2 * page], p->sizes[2 * page + 1], p->colours[page]);
        return *out ? 1 : 0;
    }
    GpImage* first() const { return solid(sizes[0], sizes[1], colours[0]); }
    Source source()
    {
        Source s;
        s.page_count = static_cast<uint32_t>(colours.size());
        s.page_callback = render;
        s.callback_context = this;
        s.page_sizes = sizes.data();
        return s;
    }
};

// Bounding box of a printed page's pixels within 8 of the colour in every
// channel; empty (right <= left) when there are none.
RECT colour_box(const StandIn& standin, size_t page, uint32_t rgb)
{
    const DeviceCaps c = standin.measured();
    RECT box = {c.printable_width, c.printable_height, 0, 0};
    for (int y = 0; y < c.printable_height; ++y)
        for (int x = 0; x < c.printable_width; ++x) {
            if (standin_colour_close(standin.page_pixel(page, x, y), rgb)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    return box;
}

}  // namespace

// Pages of their own sizes (all pages of a PDF): three pages give three
// sheets in "Auf Seite einpassen", the callback renders pages 1 and 2, and
// each page keeps its own proportions on its sheet.
TEST_F(PrintDialog, PagesOfTheirOwnSizesEachOnItsSheet)
{
    Pages pages;
    pages.sizes = {300, 200, 200, 300, 400, 100};
    pages.colours = {0xFFC02040, 0xFF20C040, 0xFF2040C0};
    GpImage* image = pages.first();
    ModalRecorder boxes;
    int result = run_dialog(image, L"C:\\Bilder\\doc.pdf", print_or_close, pages.source());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(pages.asked, (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(standin_.pages.size(), 3u);
    for (size_t sheet = 0; sheet < 3; ++sheet)
        for (size_t page = 0; page < 3; ++page) {
            RECT box = colour_box(standin_, sheet, pages.colours[page] & 0xFFFFFF);
            if (page != sheet) {
                EXPECT_LE(box.right, box.left) << "page " << page << " on sheet " << sheet;
                continue;
            }
            ASSERT_GT(box.right - box.left, 20) << "page " << page;
            double printed = double(box.right - box.left) / (box.bottom - box.top);
            double own = double(pages.sizes[2 * page]) / pages.sizes[2 * page + 1];
            EXPECT_NEAR(printed / own, 1.0, 0.03) << "page " << page << ": " << box.right - box.left << " x "
                                                  << box.bottom - box.top;
        }
    image_dispose(image);
}

// A page that cannot be rendered fails the job at "Seite übertragen" with
// error 13 and says so; the sheet it shares with the pages before it is
// never finished, and the document is aborted: no sheet with a page
// missing comes out.
TEST_F(PrintDialog, FailingPageFailsTheJob)
{
    Pages pages;
    pages.sizes = {100, 100, 100, 100, 100, 100};
    pages.colours = {0xFFC02040, 0xFF20C040, 0xFF2040C0};
    pages.fail = 1;
    GpImage* image = pages.first();
    // The error box closes the dialog, which stays open after a failed job.
    struct Boxes {
        HWND dialog = nullptr;
        std::vector<std::wstring> texts;
        static int answer(void* context, const wchar_t*, const wchar_t* text, UINT)
        {
            auto* b = static_cast<Boxes*>(context);
            b->texts.push_back(text);
            PostMessageW(b->dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return IDOK;
        }
    } boxes;
    ui_modal_set_hook(Boxes::answer, &boxes);
    int result = run_dialog(
        image, L"C:\\Bilder\\doc.pdf",
        [&](HWND d) {
            boxes.dialog = d;
            // Original size by dpi: the three 100-pixel pages share one sheet.
            SendDlgItemMessageW(d, IDC_PRINT_MODE, CB_SETCURSEL, kPrintModeOriginal, 0);
            command(d, IDC_PRINT_MODE, CBN_SELCHANGE);
            EXPECT_EQ(session_of(d)->sheet_count, 1u);
            print_or_close(d);
        },
        pages.source());
    ui_modal_set_hook(nullptr, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pages.asked, (std::vector<uint32_t>{1}));
    wchar_t want[512];
    ui_snformat_tr(want, 512,
                   L"Der Druckauftrag konnte nicht abgeschlossen werden.\r\nSchritt: %s\r\nWindows-Fehler: %lu",
                   print_step_name(kPrintStepSendPage), 13ul);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], want);
    EXPECT_TRUE(standin_.pages.empty()) << "a sheet was finished";
    const auto& log = standin_.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "AbortDoc"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "EndPage"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "EndDoc"), log.end());
    image_dispose(image);
}
