// One output of selected images: an index print (contact sheets), a
// multi-page PDF or a multi-page TIFF. The caller (the thumbnail browser)
// creates the record zero-filled, fills owner, instance, paths, count and
// mode, lets the options dialog fill the rest, and runs the work:
//
//   IndexPrintOptions* job = ...zero-filled, paths set...;
//   print_index_options_defaults(job);
//   ui_run_with_progress(owner, instance, title, print_pdf_export_thread, job,
//                        &job->cancel, nullptr, &job->done, job->count);
//   job->result == 1 ? ...success, job->done pages... :
//                      ...failure; job->paths[job->current_index] names the file...
//   print_index_options_release(job);   // the first sheet, not the paths
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"

constexpr uint32_t kIndexModeSheets = 0;
constexpr uint32_t kIndexModePdf = 1;
constexpr uint32_t kIndexModeTiff = 2;
constexpr uint32_t kIndexMaxImages = 100000;
constexpr uint32_t kIndexTargetUnits = 32770;

struct IndexPrintOptions {
    HWND owner;
    HINSTANCE instance;
    wchar_t** paths;     // the selected images in display order; owned by the caller
    uint32_t count;      // at most kIndexMaxImages
    uint32_t mode;       // kIndexMode*
    uint32_t columns;    // 1..10
    uint32_t rows;       // 1..10
    uint32_t file_names; // 1 = names under the pictures
    uint32_t landscape;  // 1 = index sheets in A4 landscape
    uint32_t page_size;  // PDF page-size choice (print/pdf_writer.h)
    CancelFlag cancel;
    std::atomic<int32_t> done;  // images or pages finished
    int32_t current_index;      // the image being processed; names the file on failure
    Gdiplus::GpImage* first_sheet;  // index sheet 0 (mode 0), owned by the record
    uint32_t result;            // 1 = the work succeeded
    wchar_t target[kIndexTargetUnits];
};

// The presets: 4 columns, 5 rows, file names on, portrait, page size 0.
void print_index_options_defaults(IndexPrintOptions* options);

// The options dialog (resource 216 in options->instance) for options->mode:
// columns, rows, names and landscape for index sheets (columns and rows
// must read 1..10), the page size for a PDF. 1 on "Weiter...", 0 on Cancel.
int print_index_options_dialog(IndexPrintOptions* options);
INT_PTR CALLBACK print_index_options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Disposes the first sheet. Null is allowed.
void print_index_options_release(IndexPrintOptions* options);
