// The print dialog (resource 206, "Velisk - Drucken"): printers with their
// settings (DEVMODE) and an information context for measuring, the layout
// fields, a live page preview, and the print job on its own thread with
// progress and cancel.
//
//   print_open_dialog(viewer, instance, image, path, has_selection ? &sel : nullptr,
//                     1, nullptr, nullptr, 0, nullptr);
//
// Multi-page sources hand a page callback (page 1.. into a new image; page 0
// is `image`); with own page sizes (all pages of a PDF) page_sizes holds
// width and height per page and the pages are packed onto sheets.
#pragma once

#include <windows.h>
#include <commdlg.h>
#include <gdiplus.h>

#include <cstdint>

#include "print/print_session.h"

// Runs the dialog modally (through ui_modal_dialog_box, so tests reach it
// with the dialog hook). `image` is cloned; the caller keeps its own.
// Returns 1 when a job completed, 0 otherwise (errors are shown here).
int print_open_dialog(HWND owner, HINSTANCE instance, Gdiplus::GpImage* image, const wchar_t* file_name,
                      const RECT* selection, uint32_t page_count, PrintPageCallback page_callback,
                      void* callback_context, uint32_t own_page_sizes, const uint32_t* page_sizes);

INT_PTR CALLBACK print_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Pieces of the dialog, each on the print session of the open dialog.
void print_layout_to_dialog(PrintSession* session);
bool print_layout_from_dialog(PrintSession* session);
void print_refresh_layout(PrintSession* session);
void print_update_layout_info(PrintSession* session);
void print_select_printer(PrintSession* session);
void print_set_orientation(PrintSession* session, bool landscape);
void print_auto_orientation(PrintSession* session);
void print_refresh_printer_ic(PrintSession* session);
void print_close_printer(PrintSession* session);
void print_preview_paint(PrintSession* session, const DRAWITEMSTRUCT* item);
void print_preview_render_page(PrintSession* session, HDC dc, double sx, double sy, double ox, double oy);
void print_error_box(HWND owner, const wchar_t* text);
// "%.4f" without trailing zeros and a trailing point.
void print_set_number_field(HWND dialog, int id, double value);
// The progress line of a running job into the status line.
void print_progress_text(PrintSession* session);
// The step's name, translated ("Drucken" for an unknown step).
const wchar_t* print_step_name(uint32_t step);

// The font chooser: ChooseFontW unless a test hook answers.
typedef BOOL (*PrintFontChooserHook)(void* context, CHOOSEFONTW* choose);
void print_set_font_chooser_hook(PrintFontChooserHook hook, void* context);
