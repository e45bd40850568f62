/*
 * Routes every printer and GDI printing call through a PrintCalls table of function pointers that
 * can be replaced. The system table, kSystemCalls, wraps the real calls. Its winspool entries go
 * through a function table that is loaded on first use, and they return a failure value when the
 * DLL or an export is missing. print_calls reads the current table atomically and print_set_calls
 * swaps it. The first member of the system table is null, and every wrapper ignores its leading
 * void* argument.
 */
#include "print/print_calls.h"

#include <winspool.h>

#include <atomic>

#include "core/system_library.h"

namespace {

// winspool.drv is no KnownDLL: it is loaded once by full path from the
// system folder, never by the import table (a DLL of that name beside the
// executable would be taken first), and stays loaded for the process.
struct Spooler {
    // A member is null when winspool.drv could not be loaded or lacks that export; every wrapper
    // checks it before calling.
    decltype(&OpenPrinterW) open_printer;
    decltype(&ClosePrinter) close_printer;
    decltype(&GetPrinterW) get_printer;
    decltype(&EnumPrintersW) enum_printers;
    decltype(&GetDefaultPrinterW) get_default_printer;
    decltype(&DocumentPropertiesW) document_properties;
};

// A missing export leaves *out null, because GetProcAddress returns null for it.
template <typename F>
void resolve(HMODULE module, const char* name, F* out)
{
    *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Spooler* spooler()
{
    // INIT_ONCE runs the loader exactly once even when threads race here. The static table starts
    // zeroed, so it reads as all null until the loader fills it.
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    static Spooler table;
    InitOnceExecuteOnce(
        &once,
        [](PINIT_ONCE, PVOID, PVOID*) -> BOOL {
            HMODULE module = file_load_system_library(L"winspool.drv");
            if (module) {
                resolve(module, "OpenPrinterW", &table.open_printer);
                resolve(module, "ClosePrinter", &table.close_printer);
                resolve(module, "GetPrinterW", &table.get_printer);
                resolve(module, "EnumPrintersW", &table.enum_printers);
                resolve(module, "GetDefaultPrinterW", &table.get_default_printer);
                resolve(module, "DocumentPropertiesW", &table.document_properties);
            }
            // Returns TRUE even when loading fails, so the attempt is never repeated and the table
            // stays null for the whole process.
            return TRUE;
        },
        nullptr, nullptr);
    return &table;
}

HDC sys_create_dc(void*, const wchar_t* driver, const wchar_t* device, const DEVMODEW* devmode)
{
    return CreateDCW(driver, device, nullptr, devmode);
}
HDC sys_create_ic(void*, const wchar_t* driver, const wchar_t* device, const DEVMODEW* devmode)
{
    return CreateICW(driver, device, nullptr, devmode);
}
BOOL sys_delete_dc(void*, HDC dc) { return DeleteDC(dc); }
int sys_get_device_caps(void*, HDC dc, int index) { return GetDeviceCaps(dc, index); }
LONG sys_document_properties(void*, HWND owner, HANDLE printer, wchar_t* name, DEVMODEW* out, DEVMODEW* in,
                             DWORD mode)
{
    // A missing export returns -1, a negative result like the one DocumentPropertiesW gives on
    // failure.
    auto call = spooler()->document_properties;
    return call ? call(owner, printer, name, out, in, mode) : -1;
}
BOOL sys_open_printer(void*, wchar_t* name, HANDLE* printer)
{
    auto call = spooler()->open_printer;
    return call ? call(name, printer, nullptr) : FALSE;
}
BOOL sys_close_printer(void*, HANDLE printer)
{
    auto call = spooler()->close_printer;
    return call ? call(printer) : FALSE;
}
BOOL sys_get_printer(void*, HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    auto call = spooler()->get_printer;
    return call ? call(printer, level, buffer, size, needed) : FALSE;
}
BOOL sys_enum_printers(void*, DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned)
{
    auto call = spooler()->enum_printers;
    // The null name asks for printers on the local machine, filtered by flags.
    return call ? call(flags, nullptr, level, buffer, size, needed, returned) : FALSE;
}
BOOL sys_get_default_printer(void*, wchar_t* buffer, DWORD* size)
{
    auto call = spooler()->get_default_printer;
    return call ? call(buffer, size) : FALSE;
}
int sys_set_abort_proc(void*, HDC dc, ABORTPROC proc) { return SetAbortProc(dc, proc); }
int sys_start_doc(void*, HDC dc, const DOCINFOW* info) { return StartDocW(dc, info); }
int sys_start_page(void*, HDC dc) { return StartPage(dc); }
int sys_end_page(void*, HDC dc) { return EndPage(dc); }
int sys_end_doc(void*, HDC dc) { return EndDoc(dc); }
int sys_abort_doc(void*, HDC dc) { return AbortDoc(dc); }
int sys_stretch_dibits(void*, HDC dc, int x, int y, int width, int height, int source_x, int source_y,
                       int source_width, int source_height, const void* bits, const BITMAPINFO* info, UINT usage,
                       DWORD rop)
{
    return StretchDIBits(dc, x, y, width, height, source_x, source_y, source_width, source_height, bits, info, usage,
                         rop);
}

// Initialization is positional, so this order must match the order of the PrintCalls members.
const PrintCalls kSystemCalls = {nullptr,
                                 sys_create_dc,
                                 sys_create_ic,
                                 sys_delete_dc,
                                 sys_get_device_caps,
                                 sys_document_properties,
                                 sys_open_printer,
                                 sys_close_printer,
                                 sys_get_printer,
                                 sys_enum_printers,
                                 sys_get_default_printer,
                                 sys_set_abort_proc,
                                 sys_start_doc,
                                 sys_start_page,
                                 sys_end_page,
                                 sys_end_doc,
                                 sys_abort_doc,
                                 sys_stretch_dibits};

// Atomic so that a swap by print_set_calls and a read on another thread do not race. A table set
// here must stay alive while it is in use.
std::atomic<const PrintCalls*> g_print_calls{&kSystemCalls};

}  // namespace

// Returns the system table even while another table is active.
const PrintCalls* print_system_calls() { return &kSystemCalls; }

const PrintCalls* print_calls() { return g_print_calls.load(); }

// Null restores the system table, so print_calls never returns null.
void print_set_calls(const PrintCalls* calls) { g_print_calls.store(calls ? calls : &kSystemCalls); }
