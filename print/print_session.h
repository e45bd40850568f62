// One print dialog's state, shared by the dialog (user-interface thread)
// and its print job (job thread). The job reads it and writes only the
// atomic progress fields, error, job result and copies; the dialog writes
// cancel_requested. The record is freed only after the job thread ended.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>

#include "core/cancel_flag.h"
#include "print/print_layout.h"

// Renders page `page` (1-based beyond the first image, which is page 0)
// into a new image; non-zero with *out set on success.
typedef int (*PrintPageCallback)(void* context, uint32_t page, const CancelFlag* cancel, Gdiplus::GpImage** out);

constexpr UINT kPrintMsgJobFinished = 0x81EA;
constexpr UINT kPrintMsgJobStep = 0x81EB;

constexpr uint32_t kPrintStepPrepare = 1;
constexpr uint32_t kPrintStepOpen = 2;
constexpr uint32_t kPrintStepStartDoc = 3;
constexpr uint32_t kPrintStepSendPage = 4;
constexpr uint32_t kPrintStepFinish = 5;

struct PrintSession {
    HWND dialog;
    HINSTANCE instance;
    Gdiplus::GpImage* image;  // owned clone; page 0 of a multi-page job
    wchar_t* file_name;       // heap; for $F/$D and the PDF output name
    uint32_t width, height;
    int32_t selection[4];     // left, top, right, bottom
    uint32_t has_selection;
    uint32_t print_selection;
    double dpi_x, dpi_y;
    PrintLayout layout;
    wchar_t printer_name[512];
    HANDLE printer;
    DEVMODEW* devmode;        // heap
    int32_t devmode_size;
    HDC information_context;
    HFONT dialog_font;
    double dialog_scale;
    PageGeometry geometry;
    PagePlacement placement;
    int32_t filling;
    uint32_t printable;
    int32_t printing;
    CancelFlag cancel_requested;  // set by Cancel or closing during a job
    std::atomic<uint32_t> step;
    std::atomic<uint32_t> copy;
    HANDLE job_thread;
    int32_t error;
    uint32_t start_tick;
    uint32_t job_result;
    int32_t copies;
    uint32_t pdf_output;
    const uint32_t* page_sizes;  // width, height per page (own page sizes)
    SheetItem* sheet_items;
    uint32_t sheet_count;
    uint32_t own_page_sizes;
    uint32_t page_count;
    PrintPageCallback page_callback;
    void* callback_context;
    std::atomic<uint32_t> current_page;
    wchar_t output_file[32768];
};

// The source rectangle: the selection when selection printing is on, else
// the whole image (left, top, right, bottom).
void print_source_rect(const PrintSession* session, int32_t* rect);

// Fills geometry from the device's metrics (GetDeviceCaps through the print
// calls table); false when any size or dpi is not above 0.
bool print_device_metrics(const PrintSession* session, HDC dc, PageGeometry* geometry);

// The page geometry from the session's information context, layout, source
// rectangle and dpi, and its placement; false when not printable.
bool print_page_metrics(PrintSession* session);
