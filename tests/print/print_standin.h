// A recording stand-in for the printer calls (print/print_calls.h):
// memory-DIB device contexts at a low dpi with chosen metrics, every call
// logged, any call failing, the abort procedure called in StartPage as
// Windows would, and printers to enumerate: "Stand-in" (the default, a
// PostScript driver) and "Stand-in PDF" (the PDF driver).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "print/print_calls.h"
#include "print/print_layout.h"
#include "print/print_session.h"

// True when two colours (0xRRGGBB, any top byte) differ by at most 8 in
// every channel: smoothed printing blurs the edges only.
bool standin_colour_close(uint32_t a, uint32_t b);

struct StandIn {
    PrintCalls calls{};
    DeviceCaps caps{50, 50, 413, 585, 397, 569, 8, 8};  // A4 portrait at 50 dpi, 8-pixel offsets
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    std::vector<std::string> log;
    std::vector<std::vector<uint32_t>> pages;  // the printable area at each EndPage
    std::string fail;                           // the call that fails
    int start_doc_result = 1;
    std::string cancel_at;                      // the call at which the user cancels
    PrintSession* session = nullptr;
    ABORTPROC abort_proc = nullptr;
    std::vector<int> abort_answers;             // the abort procedure's answers in StartPage
    DOCINFOW doc{};
    std::wstring output;
    bool no_printers = false;                   // enumerate none, no default
    short orientation = DMORIENT_PORTRAIT;      // the stand-in DEVMODE's orientation

    bool step(const char* name);
    // Installs the stand-in as the process's print calls; the destructor
    // puts the system's back.
    void install();
    ~StandIn();
    // The caps as the current orientation measures them.
    DeviceCaps measured() const;
    // The printed colour (0xRRGGBB) at (x, y) of the printable area of a page.
    uint32_t page_pixel(size_t page, int x, int y) const;
    // A rectangle in mm from the paper's corner as pixels of a printed page.
    DeviceRect device(double x, double y, double w, double h) const;
};
