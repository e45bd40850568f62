// A stand-in for the system's PDF component: a small COM implementation of
// the WinRT interfaces the renderer uses, installed through the renderer's
// resolver. Pages have given sizes and render as solid colours; loading and
// rendering can be delayed, fail or hang until cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "core/cancel_flag.h"
#include "decode/pdf_winrt_abi.h"

struct StandinPage {
    float width, height;  // device-independent pixels
};

struct StandinConfig {
    std::vector<StandinPage> pages;
    bool no_factory = false;        // the PDF classes are not registered
    uint32_t load_delay_ms = 0;
    bool load_hang = false;
    HRESULT load_error = S_OK;      // a failure code makes the load end in error
    uint32_t render_delay_ms = 0;
    int32_t hang_page = -1;         // rendering this page never completes
    int32_t fail_page = -1;         // rendering this page ends in error
    CancelFlag* cancel_after = nullptr;  // raised once this many renders have started
    int32_t cancel_after_renders = 0;

    // Observations.
    std::atomic<int32_t> cancel_calls{0};
    std::atomic<int32_t> streams_wrapped{0};
    std::atomic<int32_t> renders_started{0};
};

// Installs the stand-in for every later render (config must outlive them).
void standin_install(StandinConfig* config);
// Restores the system resolver.
void standin_remove();

// Colour (0xFFRRGGBB) of a rendered page.
uint32_t standin_page_colour(uint32_t page);

// Stand-in COM objects still alive (every render must release all of its).
int32_t standin_live_objects();

// A lone asynchronous operation for pdf_async_wait: completes after
// delay_ms (never when hang), in error with `error` when it is a failure.
// The caller releases it. cancel_calls counts its Cancel calls.
IUnknown* standin_make_operation(uint32_t delay_ms, bool hang, HRESULT error, std::atomic<int32_t>* cancel_calls);

// Writes a small file to stand for a PDF (the renderer opens the path as a
// file stream before handing it to the component); returns its path.
std::wstring standin_write_file(const wchar_t* name);
