// Exposure fusion (command 1042): 2 to 32 aligned shots of one scene at
// different exposures become one normally exposed 32-bit image. The shots
// are decoded one at a time, twice (weights, then blending), on a worker
// thread behind the wait dialog; the arithmetic is edit/effect_fusion_math.h.
//
//   GpImage* fused; uint32_t w, h;
//   if (effect_fusion_start(main, instance, &fused, &w, &h))
//       edit_replace_image(fused, w, h, 1, 0);   // the caller owns fused
//
// The command asks for the files and words every failure itself; the worker
// shows nothing.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>

#include "core/cancel_flag.h"
#include "edit/effect_fusion_math.h"

// Why a run made no result (FusionJob::status).
enum FusionStatus : int32_t {
    FUSION_FAILED = 0,       // generic failure (a file changed between the passes, bad values)
    FUSION_READ_FAILED = 1,  // a file could not be read, or a system failure
    FUSION_SIZE = 2,         // sizes differ or lie outside the common limit
    FUSION_MEMORY = 3,       // not enough memory
    FUSION_TRANSPARENT = 4,  // a shot has pixels that are not fully opaque
};

// One run, owned by the command and shared with the worker. paths point to
// full paths the command owns; result is made by the worker and taken over
// (or disposed) by the command.
struct FusionJob {
    const wchar_t* paths[kFusionMaxShots] = {};
    uint32_t count = 0;
    uint32_t width = 0, height = 0;  // of the first shot
    Gdiplus::GpImage* result = nullptr;
    CancelFlag cancel{0};
    std::atomic<int32_t> progress{0};  // total 2 x count + 1
    int32_t status = FUSION_FAILED;
};

// The command: information box, file choice, the worker behind the wait
// dialog, the message for its status. True with *out a new bitmap (owned by
// the caller) of *width x *height; false when nothing was made (cancelled,
// refused or failed; messages already shown).
bool effect_fusion_start(HWND owner, HINSTANCE instance, Gdiplus::GpImage** out, uint32_t* width, uint32_t* height);

// The worker (a UiProgressWork): argument is the FusionJob. Enters a
// multi-threaded COM apartment of its own. Leaves job->result or
// job->status; always 0.
DWORD effect_fusion_thread(void* job);

// The interlocked read of the job's cancel flag (a FusionCancelCallback).
bool effect_fusion_cancelled(void* job);

// The message for a status (program literal, translated when shown).
const wchar_t* effect_fusion_status_text(int32_t status);

// Test seam: the memory status the free-memory rule reads in place of the
// system's (null restores the system's).
struct FusionMemoryStatus {
    uint64_t total_physical;
    uint64_t available_physical;
    uint64_t available_page_file;
};
void effect_fusion_set_memory_status(const FusionMemoryStatus* status);
