// PDF pages through the system's PDF component (Windows.Data.Pdf, reached
// through WinRT; Windows 10 or later).
//
//   PdfJob job = {};
//   job.path = L"C:\\doc.pdf";
//   job.dpi = 150;
//   job.time_out_ms = kPdfTimeOutMs;
//   job.result = E_FAIL;
//   pdf_winrt_render(&job);              // on a worker thread
//   if (job.result == S_OK) ... job.image is ours (image_dispose) ...
//
// Every WinRT entry point is looked up at run time in combase.dll and
// shcore.dll, loaded by full path from the system folder. The lookup runs
// through one resolver that tests replace (pdf_winrt_set_resolver) with
// their own implementation of the PDF classes.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"
#include "decode/pdf_rules.h"
#include "decode/pdf_winrt_abi.h"

constexpr uint32_t kPdfTimeOutMs = 120000;
constexpr uint32_t kPdfThumbnailTimeOutMs = 5000;
constexpr uint32_t kPdfDefaultDpi = 150;
// Rendered page too large (HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)).
constexpr HRESULT kPdfPageTooLarge = static_cast<HRESULT>(0x800700DFu);

enum : uint32_t { kPdfModeRender = 0, kPdfModeCollect = 1 };

// One request to pdf_winrt_render. The caller fills path..time_out_ms and
// cancel, presets result to E_FAIL, and owns image and sizes afterwards.
struct PdfJob {
    const wchar_t* path;
    uint32_t page;           // from 0 (render mode)
    uint32_t dpi;
    uint32_t page_count;     // answered
    uint32_t max_side;       // 0: none (thumbnails 200)
    uint32_t pixel_cap;      // 0: none
    uint32_t mode;           // kPdfModeRender, any other value collects sizes
    PdfPageSize* sizes;      // collect mode: page_count entries; free with image_free
    uint32_t time_out_ms;    // per asynchronous operation
    Gdiplus::GpImage* image; // render mode: 32-bit ARGB, the caller's
    CancelFlag own_cancel;   // set by the wait dialog's Cancel
    HRESULT result;          // answered
    const CancelFlag* cancel;  // polled; null means own_cancel
};

// Renders one page or collects all page sizes, as the job says; the answer
// is in the job. A result other than S_OK never leaves an image or sizes.
// Runs on any thread; initialises and uninitialises its own WinRT apartment.
// Results: S_OK; E_NOTIMPL (no PDF component, or an entry point missing);
// E_INVALIDARG (page index not below the count; collect mode: count outside
// 1..100,000 or a page side outside 1..1,000,000); kPdfPageTooLarge;
// E_ABORT (cancelled or timed out); E_OUTOFMEMORY; E_FAIL; or the PDF
// component's own failure code.
void pdf_winrt_render(PdfJob* job);

// Polls an asynchronous operation (any interface of it; IAsyncInfo is asked
// for) every 10 ms until it ends: S_OK when completed, its error code when
// it failed (E_FAIL when that code is not a failure), E_ABORT when it was
// cancelled, or - after calling Cancel - when *cancel is set or more than
// time_out_ms have passed. A failing status read ends the wait with that
// failure.
HRESULT pdf_async_wait(IUnknown* operation, const CancelFlag* cancel, uint32_t time_out_ms);

// RtlGetVersion (looked up in ntdll.dll) reports major version 10 or more.
bool decode_is_windows10_or_later(void);

// The cached module in *cell, or the DLL loaded from the system folder and
// published into *cell with compare-and-swap; a thread that loses the race
// frees its own handle and answers the winner's. Null when it cannot load.
HMODULE pdf_load_system_dll_once(const wchar_t* name, HMODULE volatile* cell);

// Release when present.
void pdf_com_release(IUnknown* object);

// The WinRT entry points the renderer calls.
struct PdfWinrtEntries {
    pdfabi::RoInitializeFn ro_initialize;
    pdfabi::RoUninitializeFn ro_uninitialize;
    pdfabi::WindowsCreateStringFn create_string;
    pdfabi::WindowsDeleteStringFn delete_string;
    pdfabi::RoGetActivationFactoryFn get_activation_factory;
    pdfabi::RoActivateInstanceFn activate_instance;
    pdfabi::CreateRandomAccessStreamOverStreamFn stream_over_stream;
};

// Fills every entry or answers false (then the renderer answers E_NOTIMPL).
typedef bool (*PdfWinrtResolver)(PdfWinrtEntries* entries);

// The system's resolver: combase.dll and shcore.dll from the system folder.
bool pdf_winrt_resolve_system(PdfWinrtEntries* entries);

// Replaces the resolver (null restores the system's). Tests only; set it
// before any render starts and restore it after all have ended.
void pdf_winrt_set_resolver(PdfWinrtResolver resolver);
