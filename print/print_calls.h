// Every call into the Windows spooler and printer device contexts goes
// through one table, so that tests can put a recording stand-in in its
// place: memory-DIB device contexts with chosen metrics, any call failing,
// the abort procedure called where Windows would call it. The product uses
// print_system_calls(); print_set_calls(nullptr) puts it back.
#pragma once

#include <windows.h>

struct PrintCalls {
    void* context;
    HDC (*create_dc)(void* context, const wchar_t* driver, const wchar_t* device, const DEVMODEW* devmode);
    HDC (*create_ic)(void* context, const wchar_t* driver, const wchar_t* device, const DEVMODEW* devmode);
    BOOL (*delete_dc)(void* context, HDC dc);
    int (*get_device_caps)(void* context, HDC dc, int index);
    LONG (*document_properties)(void* context, HWND owner, HANDLE printer, wchar_t* name, DEVMODEW* out,
                                DEVMODEW* in, DWORD mode);
    BOOL (*open_printer)(void* context, wchar_t* name, HANDLE* printer);
    BOOL (*close_printer)(void* context, HANDLE printer);
    BOOL (*get_printer)(void* context, HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
    BOOL (*enum_printers)(void* context, DWORD flags, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                          DWORD* returned);
    BOOL (*get_default_printer)(void* context, wchar_t* buffer, DWORD* size);
    int (*set_abort_proc)(void* context, HDC dc, ABORTPROC proc);
    int (*start_doc)(void* context, HDC dc, const DOCINFOW* info);
    int (*start_page)(void* context, HDC dc);
    int (*end_page)(void* context, HDC dc);
    int (*end_doc)(void* context, HDC dc);
    int (*abort_doc)(void* context, HDC dc);
    int (*stretch_dibits)(void* context, HDC dc, int x, int y, int width, int height, int source_x, int source_y,
                          int source_width, int source_height, const void* bits, const BITMAPINFO* info, UINT usage,
                          DWORD rop);
};

// The real spooler and GDI calls (context unused).
const PrintCalls* print_system_calls();

// The table in use; print_set_calls(nullptr) restores the system's. Set it
// only while no print dialog or job runs.
const PrintCalls* print_calls();
void print_set_calls(const PrintCalls* calls);
