#include "tests/print/print_standin.h"

#include <winspool.h>

#include <cstdlib>
#include <cstring>

namespace {

// Set by install and cleared by the destructor; every hook dereferences it, so hooks may run only
// while a StandIn is installed.
StandIn* g_standin = nullptr;

const wchar_t kPrinter[] = L"Stand-in";
const wchar_t kPdfPrinter[] = L"Stand-in PDF";
// These handles are only compared, by si_get_printer, to choose the driver name.
HANDLE const kPrinterHandle = reinterpret_cast<HANDLE>(0x501);
HANDLE const kPdfHandle = reinterpret_cast<HANDLE>(0x502);

HDC make_dib_dc(StandIn* s)
{
    DeviceCaps c = s->measured();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = c.printable_width;
    // A negative height makes the DIB top-down, so bits[y * width + x] is row y from the top, the
    // layout that page_pixel reads.
    info.bmiHeader.biHeight = -c.printable_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    s->dc = CreateCompatibleDC(nullptr);
    s->dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    s->bits = static_cast<uint32_t*>(bits);
    // The previous bitmap is kept so si_delete_dc can select it back before it deletes the DIB.
    s->old = SelectObject(s->dc, s->dib);
    return s->dc;
}

HDC si_create_dc(void*, const wchar_t*, const wchar_t*, const DEVMODEW*)
{
    StandIn* s = g_standin;
    if (!s->step("CreateDC")) return nullptr;
    return make_dib_dc(s);
}
// Information contexts: a memory DC measured through the caps.
HDC si_create_ic(void*, const wchar_t*, const wchar_t*, const DEVMODEW* devmode)
{
    StandIn* s = g_standin;
    // The orientation is recorded so that later caps queries, through measured(), are turned.
    // Information contexts bypass step(), so they are not logged; only fail == "CreateIC" makes
    // them fail.
    if (devmode) s->orientation = devmode->dmOrientation;
    return s->fail == "CreateIC" ? nullptr : CreateCompatibleDC(nullptr);
}
BOOL si_delete_dc(void*, HDC dc)
{
    StandIn* s = g_standin;
    // Only the printing DC is logged and torn down; information contexts go straight to DeleteDC.
    if (dc == s->dc) {
        s->step("DeleteDC");
        SelectObject(dc, s->old);
        DeleteObject(s->dib);
        s->dc = nullptr;
    }
    return DeleteDC(dc);
}
int si_caps(void*, HDC, int index)
{
    // Every DC gets the same orientation-adjusted caps, and an unknown index gives 0.
    DeviceCaps c = g_standin->measured();
    switch (index) {
    case LOGPIXELSX: return c.dpi_x;
    case LOGPIXELSY: return c.dpi_y;
    case PHYSICALWIDTH: return c.physical_width;
    case PHYSICALHEIGHT: return c.physical_height;
    case HORZRES: return c.printable_width;
    case VERTRES: return c.printable_height;
    case PHYSICALOFFSETX: return c.offset_x;
    case PHYSICALOFFSETY: return c.offset_y;
    default: return 0;
    }
}
LONG si_document_properties(void*, HWND, HANDLE, wchar_t*, DEVMODEW* out, DEVMODEW* in, DWORD mode)
{
    StandIn* s = g_standin;
    // Mode 0 is a size query and always succeeds, even when fail names DocumentProperties.
    if (mode == 0) return sizeof(DEVMODEW);
    if (s->fail == "DocumentProperties") {
        s->log.push_back("DocumentProperties refused");
        return -1;
    }
    if ((mode & DM_IN_BUFFER) && in) {
        s->log.push_back("DocumentProperties copies " + std::to_string(in->dmCopies) + " orientation " +
                         std::to_string(in->dmOrientation));
        // The copy is skipped when out and in are the same buffer.
        if (out && out != in) std::memcpy(out, in, sizeof(DEVMODEW));
    } else if (out) {
        std::memset(out, 0, sizeof(DEVMODEW));
        out->dmSize = sizeof(DEVMODEW);
        out->dmFields = DM_ORIENTATION | DM_COPIES;
        out->dmOrientation = s->orientation;
        out->dmCopies = 7;
    }
    return IDOK;
}
BOOL si_open_printer(void*, wchar_t* name, HANDLE* printer)
{
    if (wcscmp(name, kPrinter) == 0) *printer = kPrinterHandle;
    else if (wcscmp(name, kPdfPrinter) == 0) *printer = kPdfHandle;
    else return FALSE;
    return TRUE;
}
BOOL si_close_printer(void*, HANDLE) { return TRUE; }
BOOL si_get_printer(void*, HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    static wchar_t ps[] = L"Wine PostScript Driver", pdf[] = L"Microsoft Print To PDF";
    *needed = sizeof(PRINTER_INFO_2W);
    // Only level 2 is served; a missing or short buffer reports the needed size with
    // ERROR_INSUFFICIENT_BUFFER, as in the usual two-call pattern.
    if (level != 2 || !buffer || size < sizeof(PRINTER_INFO_2W)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PRINTER_INFO_2W* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    std::memset(info, 0, sizeof *info);
    // Only pDriverName is filled, and it points at function-static strings that outlive the call.
    info->pDriverName = printer == kPdfHandle ? pdf : ps;
    return TRUE;
}
BOOL si_enum_printers(void*, DWORD, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned)
{
    static wchar_t a[] = L"Stand-in", b[] = L"Stand-in PDF";
    *returned = 0;
    // With no_printers set, enumeration succeeds and returns none.
    if (g_standin->no_printers) {
        *needed = 0;
        return TRUE;
    }
    *needed = 2 * sizeof(PRINTER_INFO_4W);
    if (level != 4 || !buffer || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    PRINTER_INFO_4W* info = reinterpret_cast<PRINTER_INFO_4W*>(buffer);
    std::memset(info, 0, *needed);
    info[0].pPrinterName = a;
    info[1].pPrinterName = b;
    *returned = 2;
    return TRUE;
}
BOOL si_get_default_printer(void*, wchar_t* buffer, DWORD* size)
{
    if (g_standin->no_printers || *size < 9) return FALSE;
    wcscpy(buffer, kPrinter);
    return TRUE;
}
int si_set_abort_proc(void*, HDC, ABORTPROC proc)
{
    g_standin->abort_proc = proc;
    return g_standin->step("SetAbortProc") ? 1 : SP_ERROR;
}
int si_start_doc(void*, HDC, const DOCINFOW* info)
{
    StandIn* s = g_standin;
    // The DOCINFO and output name are stored before step(), so a test can check them even when
    // StartDoc fails; a null lpszOutput is stored as empty.
    s->doc = *info;
    s->output = info->lpszOutput ? info->lpszOutput : L"";
    if (!s->step("StartDoc")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    return s->start_doc_result;
}
int si_start_page(void*, HDC dc)
{
    StandIn* s = g_standin;
    if (s->abort_proc) {
        // The abort procedure is called twice, first with the printing DC and then with an
        // unrelated handle, and both answers are recorded before the step can fail.
        s->abort_answers.push_back(s->abort_proc(dc, 0));
        s->abort_answers.push_back(s->abort_proc(reinterpret_cast<HDC>(0x1234), 0));
    }
    if (!s->step("StartPage")) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return SP_ERROR;
    }
    DeviceCaps c = s->measured();
    // Each page starts white; the zero top byte does not matter, because page_pixel masks it off.
    for (int i = 0; i < c.printable_width * c.printable_height; ++i) s->bits[i] = 0xFFFFFF;
    return 1;
}
int si_end_page(void*, HDC)
{
    StandIn* s = g_standin;
    // GdiFlush makes pending GDI drawing reach the bits before they are copied.
    GdiFlush();
    DeviceCaps c = s->measured();
    // The snapshot is taken before step(), so a failing EndPage still leaves the page in pages.
    s->pages.emplace_back(s->bits, s->bits + c.printable_width * c.printable_height);
    return s->step("EndPage") ? 1 : SP_ERROR;
}
int si_end_doc(void*, HDC) { return g_standin->step("EndDoc") ? 1 : SP_ERROR; }
int si_abort_doc(void*, HDC) { return g_standin->step("AbortDoc") ? 1 : SP_ERROR; }
int si_stretch(void*, HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
               const BITMAPINFO* info, UINT usage, DWORD rop)
{
    // A failing StretchDIBits draws nothing and reports 0 lines.
    if (!g_standin->step("StretchDIBits")) return 0;
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

}  // namespace

bool standin_colour_close(uint32_t a, uint32_t b)
{
    // Only the blue, green and red bytes are compared. For example, 0xC02040 and 0xC8203A differ
    // by 8 and 6, which gives true; a difference of 9 in any channel gives false.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

bool StandIn::step(const char* name)
{
    log.push_back(name);
    // The cancel is raised only when a session is attached, and the step itself still succeeds
    // unless fail names it too.
    if (cancel_at == name && session) session->cancel_requested.store(1);
    return fail != name;
}

DeviceCaps StandIn::measured() const
{
    DeviceCaps c = caps;
    // Landscape swaps each pair: the default 413 x 585 physical size becomes 585 x 413, with the
    // printable size and offsets swapped the same way.
    if (orientation == DMORIENT_LANDSCAPE) {
        std::swap(c.physical_width, c.physical_height);
        std::swap(c.printable_width, c.printable_height);
        std::swap(c.offset_x, c.offset_y);
    }
    return c;
}

uint32_t StandIn::page_pixel(size_t page, int x, int y) const
{
    const DeviceCaps c = measured();
    // at() throws when the page or the position is out of range; rows are printable_width pixels
    // long.
    return pages.at(page).at(static_cast<size_t>(y) * c.printable_width + x) & 0xFFFFFF;
}

DeviceRect StandIn::device(double x, double y, double w, double h) const
{
    const DeviceCaps c = measured();
    DeviceRect r;
    // Pixels per mm are dpi / 25.4, about 1.97 at 50 dpi. The offsets are passed negated, so the
    // rectangle lands in the printable area that pages store.
    print_mm_to_device(&r, x, y, w, h, c.dpi_x / 25.4, c.dpi_y / 25.4, -c.offset_x, -c.offset_y);
    return r;
}

void StandIn::install()
{
    g_standin = this;
    // The copy starts from the current table, so entries not replaced here keep the system's
    // calls.
    calls = *print_system_calls();
    calls.create_dc = si_create_dc;
    calls.create_ic = si_create_ic;
    calls.delete_dc = si_delete_dc;
    calls.get_device_caps = si_caps;
    calls.document_properties = si_document_properties;
    calls.open_printer = si_open_printer;
    calls.close_printer = si_close_printer;
    calls.get_printer = si_get_printer;
    calls.enum_printers = si_enum_printers;
    calls.get_default_printer = si_get_default_printer;
    calls.set_abort_proc = si_set_abort_proc;
    calls.start_doc = si_start_doc;
    calls.start_page = si_start_page;
    calls.end_page = si_end_page;
    calls.end_doc = si_end_doc;
    calls.abort_doc = si_abort_doc;
    calls.stretch_dibits = si_stretch;
    // The table handed over is the member calls, so this StandIn must stay alive until its
    // destructor resets the table.
    print_set_calls(&calls);
}

StandIn::~StandIn()
{
    // Only the installed StandIn resets the table, so destroying another StandIn leaves the
    // installed one in effect.
    if (g_standin == this) {
        print_set_calls(nullptr);
        g_standin = nullptr;
    }
}
