// File calls for encode_atomic_write_with that forward to the real ones and
// fail, cancel or record at a chosen point.
#pragma once
#include <string>
#include <vector>

#include "save/atomic_write.h"

enum AtomicFault {
    FAULT_NONE,
    FAULT_CREATE_EXISTS_ALWAYS,  // every creation answers ERROR_FILE_EXISTS, nothing is created
    FAULT_CREATE,                // creations before the nth answer ERROR_FILE_EXISTS, the nth `error`
    FAULT_SEEK,
    FAULT_READ,         // the nth read fails
    FAULT_WRITE,        // the nth write fails
    FAULT_SHORT_WRITE,  // the nth write writes and reports one byte less
    FAULT_FLUSH,
    FAULT_CANCEL_AT_READ,   // the nth read raises `cancel`, then reads
    FAULT_CANCEL_AT_FLUSH,  // the flush succeeds, then raises `cancel`
    FAULT_MOVE,             // the move fails with `error`, nothing moves
};

struct AtomicFaultPlan {
    AtomicFault fault;
    int nth;  // 1-based, for the counted calls
    DWORD error;
    CancelFlag* cancel;  // raised by the cancel faults
};

// One per call of encode_atomic_write_with; calls.context points at it.
struct AtomicFaultRecorder {
    AtomicFaultPlan plan = {};
    AtomicFileCalls calls = {};
    bool fired = false;       // the planned fault happened
    int creations = 0;        // tried
    int opened = 0;           // handles handed out
    int closed = 0;
    int reads = 0;
    int writes = 0;
    int moves = 0;
    std::vector<std::wstring> names;  // every name a creation was tried with

    explicit AtomicFaultRecorder(const AtomicFaultPlan& plan);
    AtomicFaultRecorder(const AtomicFaultRecorder&) = delete;  // calls.context points at this one
    AtomicFaultRecorder& operator=(const AtomicFaultRecorder&) = delete;
};
