// The print dialog and job on the system's own printer calls: with no
// printer, and with a PostScript printer this test installs in the test
// prefix (Wine's PostScript driver, a PPD of its own, the port mapped to a
// file), whose output Ghostscript renders.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "image/image_gdiplus.h"
#include "print/print_dialog.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;

namespace {

const wchar_t kPrinter[] = L"Velisk Test PostScript";
const wchar_t kDriver[] = L"Velisk Test PS Driver";
// Registry values under this key map a port name to a Unix file, so a printer on that port writes
// into the file.
const wchar_t kSpoolerKey[] = L"Software\\Wine\\Printing\\Spooler";

// A4 with 4-mm (11.34-pt) edges at 300 dpi.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"VELISK.PPD\"\n"
    "*Manufacturer: \"Velisk\"\n"
    "*Product: \"(Velisk Test)\"\n"
    "*ModelName: \"Velisk Test PS\"\n"
    "*ShortNickName: \"Velisk Test PS\"\n"
    "*NickName: \"Velisk Test PS\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*TTRasterizer: Type42\n"
    "*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"11.34 11.34 583.66 830.66\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(001.004)\" Standard ROM\n";

// Converts a Windows path to a Unix path with the wine_get_unix_file_name export, looked up at run
// time. Without it, or if it fails, the result is empty.
std::string unix_path(const std::wstring& path)
{
    typedef char*(CDECL * ToUnix)(const wchar_t*);
    ToUnix to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = to_unix ? to_unix(path.c_str()) : nullptr;
    if (!name) return "";
    std::string out = name;
    // The export's buffer comes from the process heap and is freed there after being copied.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_text(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    return text;
}

// Runs a shell command (Wine starts Unix programs but gives no handle: the
// shell leaves its exit status in a file).
int run_unix(const std::wstring& folder, const std::string& command)
{
    std::wstring done = folder + L"status.txt";
    // Removing an old status file keeps the poll below from seeing an earlier run's result.
    DeleteFileW(done.c_str());
    std::string d = unix_path(done);
    // The exit code goes to a .part file and is then renamed, so the status file only ever appears
    // complete and the poll cannot read half a number.
    std::string line = "/bin/sh -c \"(" + command + ") > /dev/null 2>&1; echo $? > '" + d + ".part'; mv '" + d +
                       ".part' '" + d + "'\"";
    std::wstring wide(line.begin(), line.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    // Polls every 100 ms for up to 600 rounds, about 60 seconds.
    for (int i = 0; i < 600 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    std::string code = read_text(done);
    // -1 stands for a process that could not start or a status that never came.
    return code.empty() ? -1 : atoi(code.c_str());
}

struct Ppm {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A binary PPM; Ghostscript writes a comment line after "P6".
bool read_ppm(const std::wstring& path, Ppm* out)
{
    std::string bytes = read_text(path);
    size_t at = 0;
    unsigned values[3] = {};
    // Skips whitespace and '#' comment lines up to their newline, then returns the next run of
    // non-space bytes. It gives false at the end of the bytes.
    auto next_token = [&](std::string* token) {
        for (;;) {
            while (at < bytes.size() && isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        size_t start = at;
        while (at < bytes.size() && !isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        *token = bytes.substr(start, at - start);
        return !token->empty();
    };
    std::string token;
    if (!next_token(&token) || token != "P6") return false;
    // Width, height and maximum value, in that order.
    for (unsigned& v : values) {
        if (!next_token(&token)) return false;
        v = static_cast<unsigned>(atoi(token.c_str()));
    }
    ++at;  // the one blank before the pixels
    size_t size = size_t(values[0]) * values[1] * 3;
    // Only a maximum of 255 (one byte per sample) is accepted, and the bytes must hold at least
    // width * height * 3 pixels.
    if (values[2] != 255 || bytes.size() < at + size) return false;
    out->width = values[0];
    out->height = values[1];
    out->rgb.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return true;
}

int run_dialog(GpImage* image, const wchar_t* file, std::function<void(HWND)> drive)
{
    // Lives on this stack frame; the hook is removed before return, so the hook never sees a dead
    // context.
    struct Run {
        std::function<void(HWND)> drive;
        bool ran = false;
    } run{std::move(drive)};
    ui_modal_set_dialog_hook(
        [](void* context, HWND dialog) {
            auto* r = static_cast<Run*>(context);
            // Only the dialog with a preview control is driven; any other modal dialog opened
            // through the hook is left alone.
            if (!GetDlgItem(dialog, IDC_PRINT_PREVIEW)) return;
            r->ran = true;
            r->drive(dialog);
        },
        &run);
    int result = print_open_dialog(nullptr, GetModuleHandleW(nullptr), image, file, nullptr, 1, nullptr, nullptr, 0,
                                   nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    // Fails the test if the print dialog never appeared, since `drive` would then have checked
    // nothing.
    EXPECT_TRUE(run.ran);
    return result;
}

std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

}  // namespace

// A fresh prefix has no printer: the paper line says so and nothing prints.
TEST(PrintRealPrinter, NoPrinter)
{
    wchar_t name[512];
    DWORD size = 512;
    DWORD needed = 0, returned = 0;
    // The size query alone reports in `needed` whether any local or connected printer exists.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned);
    if (GetDefaultPrinterW(name, &size) || needed > 0) GTEST_SKIP() << "this prefix has printers";
    GpImage* image = test_bitmap_argb(8, 8, std::vector<uint32_t>(64, 0xFF000000));
    run_dialog(image, nullptr, [](HWND d) {
        EXPECT_EQ(item_text(d, IDC_PRINT_PAPER),
                  ui_tr(L"Kein verfügbarer Drucker. Bitte einen Drucker in Windows einrichten."));
        // With no printer the OK button is disabled, so nothing can be printed.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        EndDialog(d, 0);
    });
    image_dispose(image);
}

// A PostScript printer on a file port: the dialog measures A4 at 300 dpi
// with the PPD's edges, the job's PostScript renders (Ghostscript) with the
// image within a device pixel of its place.
TEST(PrintRealPrinter, PostScriptOnAFilePort)
{
    // Whatever happens, the prefix loses the printer, its driver and the
    // port mapping again.
    struct Cleanup {
        std::wstring folder;
        // Runs on every exit, including an ASSERT's early return, so the printer, driver, port
        // mapping and folder never outlive the test.
        ~Cleanup()
        {
            HANDLE handle = nullptr;
            if (OpenPrinterW(const_cast<wchar_t*>(kPrinter), &handle, nullptr)) {
                DeletePrinter(handle);
                ClosePrinter(handle);
            }
            DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(kDriver));
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:");
            test_remove_tree(folder);
        }
    } cleanup{test_temp_dir(L"print_real")};
    const std::wstring& folder = cleanup.folder;
    std::wstring ps = folder + L"out.ps";
    wchar_t driver_dir[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driver_dir), sizeof driver_dir,
                                           &needed));
    std::wstring ppd_dir = std::wstring(driver_dir) + L"\\3";
    // The PPD goes into subfolder 3 of the driver directory, matching the driver's cVersion of 3.
    CreateDirectoryW(ppd_dir.c_str(), nullptr);
    std::wstring ppd = ppd_dir + L"\\velisk-test.ppd";
    FILE* file = _wfopen(ppd.c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs(kPpd, file);
    fclose(file);

    std::string unix_ps = unix_path(ps);
    std::wstring unix_ps_wide(unix_ps.begin(), unix_ps.end());
    // The port's output goes to out.ps. The size passed is in bytes and includes the terminator.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:", REG_SZ, unix_ps_wide.c_str(),
                              static_cast<DWORD>((unix_ps_wide.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);

    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = const_cast<wchar_t*>(kDriver);
    // The driver is Wine's PostScript driver reading the PPD above, so the job produces
    // PostScript.
    info.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    info.pDataFile = const_cast<wchar_t*>(L"velisk-test.ppd");
    info.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES))
        << GetLastError();
    PRINTER_INFO_2W printer = {};
    printer.pPrinterName = const_cast<wchar_t*>(kPrinter);
    printer.pPortName = const_cast<wchar_t*>(L"LPT1:");
    printer.pDriverName = const_cast<wchar_t*>(kDriver);
    printer.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    printer.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    ASSERT_TRUE(added) << GetLastError();
    ClosePrinter(added);

    // 60 x 40 pixels: a red left half, a blue right half.
    std::vector<uint32_t> pixels(60 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) pixels[y * 60 + x] = x < 30 ? 0xFFFF0000 : 0xFF0000FF;
    GpImage* image = test_bitmap_argb(60, 40, pixels);
    PagePlacement placement{};
    PageGeometry geometry{};
    // The first half of the image is red and the second blue, so colour shows which edge a probe
    // is near.
    int result = run_dialog(image, L"C:\\Bilder\\a.png", [&](HWND d) {
        LRESULT index = SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(kPrinter));
        ASSERT_NE(index, CB_ERR);
        SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL sends no notification, so the selection change is sent by hand for the
        // dialog to measure the new printer.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PRINT_PRINTER, CBN_SELCHANGE), 0);
        PrintSession* s = reinterpret_cast<PrintSession*>(GetWindowLongPtrW(d, DWLP_USER));
        EXPECT_NE(item_text(d, IDC_PRINT_PAPER).find(L"300 × 300 dpi"), std::wstring::npos)
            << std::string(item_text(d, IDC_PRINT_PAPER).begin(), item_text(d, IDC_PRINT_PAPER).end());
        // The PPD's 11.34-pt edge is 4 mm, which at 300 dpi is 47 whole pixels = 3.979 mm.
        EXPECT_NEAR(s->geometry.edge_left, 47 * 25.4 / 300, 0.01);
        SetDlgItemTextW(d, IDC_PRINT_HEADER, L"$F WWW");
        // Copied now because the session belongs to the dialog, which is gone once the dialog
        // returns.
        placement = s->placement;
        geometry = s->geometry;
        // Posted, not sent, so the click is handled after this callback returns.
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, 1);
    image_dispose(image);

    std::string text = read_text(ps);
    ASSERT_NE(text.find("%!PS"), std::string::npos);
    // Ghostscript renders the whole page at 300 dpi, -dSAFER keeping it from touching other files.
    // A 0 status means it ran and succeeded.
    ASSERT_EQ(run_unix(folder, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r300 -sOutputFile='" +
                                   unix_path(folder + L"page.ppm") + "' '" + unix_ps + "'"),
              0);
    Ppm page;
    ASSERT_TRUE(read_ppm(folder + L"page.ppm", &page));
    // The image's rectangle on the paper in 300-dpi pixels.
    double s = 300 / 25.4;
    // Millimetres are rounded to the nearest pixel, matching how print_mm_to_device rounds.
    int left = static_cast<int>(placement.image_left * s + 0.5), top = static_cast<int>(placement.image_top * s + 0.5);
    int right = static_cast<int>((placement.image_left + placement.image_width) * s + 0.5);
    int bottom = static_cast<int>((placement.image_top + placement.image_height) * s + 0.5);
    auto at = [&](int x, int y) {
        const uint8_t* p = &page.rgb[(static_cast<size_t>(y) * page.width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(left + 20, (top + bottom) / 2), 0xFF0000u);
    EXPECT_EQ(at(right - 20, (top + bottom) / 2), 0x0000FFu);
    // Within a device pixel of its place: white two pixels outside, colour
    // two pixels inside each edge.
    EXPECT_EQ(at(left + 2, (top + bottom) / 2), 0xFF0000u);
    EXPECT_EQ(at(right - 3, (top + bottom) / 2), 0x0000FFu);
    EXPECT_EQ(at((left + right) / 4, bottom + 2), 0xFFFFFFu);
    EXPECT_EQ(at((left + right) / 4, top + 2), 0xFF0000u);
    EXPECT_EQ(at(left - 2, (top + bottom) / 2), 0xFFFFFFu);
    // The right edge is exclusive, so one pixel past it is already outside.
    EXPECT_EQ(at(right + 1, (top + bottom) / 2), 0xFFFFFFu);
    EXPECT_EQ(at((left + right) / 4, top - 2), 0xFFFFFFu);
    // The header "a.png WWW" in its band above the content.
    int dark = 0;
    // The header band runs from the top margin down to the image top.
    int band_top = static_cast<int>(geometry.margin_top * s), band_bottom = top;
    ASSERT_GT(geometry.header_band, 0);
    for (int y = band_top; y < band_bottom; ++y)
        for (int x = left; x < right; ++x)
            if ((at(x, y) & 0xFF) < 100) ++dark;
    EXPECT_GT(dark, 200);
}

// A printer whose driver carries the PDF printer's name asks for the output
// file when printing starts and writes there, not to its port.
TEST(PrintRealPrinter, PdfDriverWritesWhereTheSaveDialogSaid)
{
    const wchar_t printer_name[] = L"Velisk Test PDF";
    // The driver carries the PDF printer's name, which is what makes the dialog set pdf_output.
    const wchar_t driver_name[] = L"Microsoft Print To PDF";
    struct Cleanup {
        std::wstring folder;
        const wchar_t* printer;
        const wchar_t* driver;
        ~Cleanup()
        {
            HANDLE handle = nullptr;
            if (OpenPrinterW(const_cast<wchar_t*>(printer), &handle, nullptr)) {
                DeletePrinter(handle);
                ClosePrinter(handle);
            }
            DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(driver));
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:");
            ui_file_dialog_set_hook(nullptr, nullptr);
            test_remove_tree(folder);
        }
    } cleanup{test_temp_dir(L"print_real_pdf"), printer_name, driver_name};
    const std::wstring& folder = cleanup.folder;
    wchar_t driver_dir[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driver_dir), sizeof driver_dir,
                                           &needed));
    std::wstring ppd_dir = std::wstring(driver_dir) + L"\\3";
    CreateDirectoryW(ppd_dir.c_str(), nullptr);
    FILE* file = _wfopen((ppd_dir + L"\\velisk-test.ppd").c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs(kPpd, file);
    fclose(file);
    std::string port = unix_path(folder + L"port.ps");
    std::wstring port_wide(port.begin(), port.end());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSpoolerKey, L"LPT1:", REG_SZ, port_wide.c_str(),
                              static_cast<DWORD>((port_wide.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = const_cast<wchar_t*>(driver_name);
    info.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    info.pDataFile = const_cast<wchar_t*>(L"velisk-test.ppd");
    info.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES));
    PRINTER_INFO_2W printer = {};
    printer.pPrinterName = const_cast<wchar_t*>(printer_name);
    printer.pPortName = const_cast<wchar_t*>(L"LPT1:");
    printer.pDriverName = const_cast<wchar_t*>(driver_name);
    printer.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    printer.pDatatype = const_cast<wchar_t*>(L"RAW");
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    ASSERT_TRUE(added) << GetLastError();
    ClosePrinter(added);

    // Static because the hook is a captureless lambda that cannot capture a local.
    static std::wstring s_chosen;
    s_chosen = folder + L"chosen.pdf";
    ui_file_dialog_set_hook(
        [](void*, OPENFILENAMEW* ofn, int) -> BOOL {
            // Fills the save dialog's file buffer and returns TRUE, as if the user had chosen this
            // file.
            wcscpy_s(ofn->lpstrFile, ofn->nMaxFile, s_chosen.c_str());
            return TRUE;
        },
        nullptr);
    GpImage* image = test_bitmap_argb(8, 8, std::vector<uint32_t>(64, 0xFF00FF00));
    int result = run_dialog(image, L"C:\\Bilder\\g.png", [&](HWND d) {
        LRESULT index = SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(printer_name));
        ASSERT_NE(index, CB_ERR);
        SendDlgItemMessageW(d, IDC_PRINT_PRINTER, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PRINT_PRINTER, CBN_SELCHANGE), 0);
        EXPECT_EQ(reinterpret_cast<PrintSession*>(GetWindowLongPtrW(d, DWLP_USER))->pdf_output, 1u);
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    image_dispose(image);
    EXPECT_EQ(result, 1);
    // The driver is still Wine's PostScript driver, so the chosen file holds PostScript despite
    // its .pdf name.
    EXPECT_NE(read_text(s_chosen).find("%!PS"), std::string::npos);
    // Nothing reached the port's file: the output went only where the save dialog said.
    EXPECT_EQ(GetFileAttributesW((folder + L"port.ps").c_str()), INVALID_FILE_ATTRIBUTES);
}
