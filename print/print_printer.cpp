// The chosen printer of the print dialog: its handle, its DEVMODE and the
// information context that the layout measures.
#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "image/image_alloc.h"
#include "print/print_calls.h"
#include "print/print_dialog.h"
#include "resources/resource_ids.h"

namespace {

// The driver whose printer writes a PDF file; it asks for an output name.
constexpr wchar_t kPdfDriver[] = L"Microsoft Print To PDF";
// DEVMODEs below this size lack the fields the dialog edits.
constexpr LONG kDevmodeMinimum = 220;

// Asks for level 2 printer information twice: first with no buffer only to learn the size needed,
// then into a buffer of that size. The driver name is compared with kPdfDriver without regard to
// case. Any failure gives false: a size too small, no buffer, a failed second call or a null
// driver name.
bool driver_is_pdf(HANDLE printer)
{
    const PrintCalls* calls = print_calls();
    DWORD needed = 0;
    calls->get_printer(calls->context, printer, 2, nullptr, 0, &needed);
    // A size below the structure means the first call gave nothing usable, and reading the fields
    // would run past the buffer.
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    BYTE* buffer = static_cast<BYTE*>(image_alloc_array(needed, 1));
    bool pdf = false;
    if (buffer && calls->get_printer(calls->context, printer, 2, buffer, needed, &needed)) {
        const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
        pdf = info->pDriverName && _wcsicmp(info->pDriverName, kPdfDriver) == 0;
    }
    image_free(buffer);
    return pdf;
}

}  // namespace

// Releases the information context, the DEVMODE and the printer handle, and resets each field. A
// second call therefore finds nothing left to release, which lets print_select_printer call it
// first every time.
void print_close_printer(PrintSession* s)
{
    const PrintCalls* calls = print_calls();
    if (s->information_context) calls->delete_dc(calls->context, s->information_context);
    s->information_context = nullptr;
    std::free(s->devmode);
    s->devmode = nullptr;
    s->devmode_size = 0;
    if (s->printer) calls->close_printer(calls->context, s->printer);
    s->printer = nullptr;
}

// Rebuilds the information context from printer_name and the current devmode, so the layout's
// measurements follow a changed DEVMODE. With an empty name no context is made and the field stays
// null.
void print_refresh_printer_ic(PrintSession* s)
{
    const PrintCalls* calls = print_calls();
    if (s->information_context) calls->delete_dc(calls->context, s->information_context);
    s->information_context = nullptr;
    if (s->printer_name[0])
        s->information_context = calls->create_ic(calls->context, L"WINSPOOL", s->printer_name, s->devmode);
}

// Closes the old printer, then reads the combo box's current name, opens that printer, notes
// whether it writes a PDF, fetches its DEVMODE and builds the information context. Returns at 70
// and 72 leave the name empty; a failed open returns with the name set but no handle.
void print_select_printer(PrintSession* s)
{
    const PrintCalls* calls = print_calls();
    print_close_printer(s);
    s->printer_name[0] = 0;
    s->pdf_output = 0;
    HWND list = GetDlgItem(s->dialog, IDC_PRINT_PRINTER);
    LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // At most 511 units keeps the text and its terminator within the 512-unit printer_name.
    if (length < 1 || length > 511) return;
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s->printer_name));
    HANDLE printer = nullptr;
    if (!calls->open_printer(calls->context, s->printer_name, &printer) || !printer) return;
    s->printer = printer;
    s->pdf_output = driver_is_pdf(printer) ? 1 : 0;
    // Called with no buffers and mode 0, its return value is taken as the DEVMODE size to
    // allocate.
    LONG size = calls->document_properties(calls->context, nullptr, printer, s->printer_name, nullptr, nullptr, 0);
    // A negative or too small size leaves devmode null; the information context is still built
    // below, without one.
    if (size >= kDevmodeMinimum) {
        DEVMODEW* devmode = static_cast<DEVMODEW*>(std::calloc(1, static_cast<size_t>(size)));
        if (devmode && calls->document_properties(calls->context, nullptr, printer, s->printer_name, devmode, nullptr,
                                                  DM_OUT_BUFFER) == IDOK) {
            s->devmode = devmode;
            s->devmode_size = size;
        } else {
            std::free(devmode);
        }
    }
    print_refresh_printer_ic(s);
}

// Edits a copy, so a change the driver rejects leaves the old DEVMODE in place. The driver reads
// and writes the same copy, and only on IDOK does it replace the old one and the context get
// rebuilt. devmode_size stays valid because the copy has the same size.
void print_set_orientation(PrintSession* s, bool landscape)
{
    if (!s->devmode || s->devmode_size < kDevmodeMinimum) return;
    const PrintCalls* calls = print_calls();
    DEVMODEW* copy = static_cast<DEVMODEW*>(std::malloc(static_cast<size_t>(s->devmode_size)));
    if (!copy) return;
    std::memcpy(copy, s->devmode, static_cast<size_t>(s->devmode_size));
    copy->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The field bit marks dmOrientation as one the driver should take from the input buffer.
    copy->dmFields |= DM_ORIENTATION;
    if (calls->document_properties(calls->context, nullptr, s->printer, s->printer_name, copy, copy,
                                   DM_IN_BUFFER | DM_OUT_BUFFER) == IDOK) {
        std::free(s->devmode);
        s->devmode = copy;
        print_refresh_printer_ic(s);
    } else {
        std::free(copy);
    }
}

// Only acts when auto orientation is on and a DEVMODE exists. A 4000 by 3000 source wants
// landscape; a square one counts as portrait because the width must be strictly larger. The driver
// is asked only when the wanted orientation differs from the current one.
void print_auto_orientation(PrintSession* s)
{
    if (!s->layout.auto_orientation || !s->devmode) return;
    int32_t r[4];
    print_source_rect(s, r);
    bool landscape = (r[2] - r[0]) > (r[3] - r[1]);
    bool is_landscape = s->devmode->dmOrientation == DMORIENT_LANDSCAPE;
    if (landscape != is_landscape) print_set_orientation(s, landscape);
}
