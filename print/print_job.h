// The print job: sends the pages of a PrintSession to its printer on a
// thread of its own. Steps: 1 prepare page 0's rows (composited over white),
// 2 open the printer with a one-copy DEVMODE and check that it still
// measures as the preview assumed (within 0.2 mm), 3 start the document,
// 4 send copies x pages (copies as repeated pages, never a driver copy
// count; pages packed on sheets for own page sizes) with header and footer,
// 5 end the document. Any other way out aborts a started document.
// Errors: 8 no memory (page rows, DEVMODE copy), 13 the printer's metrics
// changed, a page could not be rendered or has another size; otherwise the
// thread's last Windows error. All printer calls go through print_calls().
#pragma once

#include <windows.h>

#include "print/print_session.h"

// Thread routine; argument is the PrintSession. Ends by posting
// kPrintMsgJobFinished to the session's dialog (when there is one).
DWORD WINAPI print_job_thread(void* argument);

// Stores the step and posts kPrintMsgJobStep to the dialog (when set).
void print_post_progress(PrintSession* session, uint32_t step);

// The abort procedure: continue unless the job printing on `dc` has been
// asked to cancel; a device context of no running job stops.
BOOL CALLBACK print_abort_proc(HDC dc, int code);

// Page rows of the session's source rectangle: 32-bit top-down, blue,
// green, red, 0, composited over white; *info describes them. Null when the
// rectangle is empty, above 64,000,000 pixels, or cannot be read. The caller
// frees the rows with image_free.
uint8_t* print_lock_bitmap(const PrintSession* session, BITMAPINFO* info);

// Draws one header or footer line (template expanded) centred in the
// rectangle (mm) with the layout's font; nothing for an empty template.
void print_draw_header_footer(const PrintSession* session, HDC dc, const char16_t* text_template, double x,
                              double y, double w, double h, double sx, double sy, double ox, double oy);
