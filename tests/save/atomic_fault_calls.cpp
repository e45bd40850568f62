/*
 * Builds file calls for encode_atomic_write_with that count and record each call, then either
 * forward to the system calls from encode_atomic_system_calls or fail in the way the recorder's
 * plan names. Each function gets its AtomicFaultRecorder back from the context pointer that the
 * constructor stores, and passes null as the context to the real call. Counters advance before the
 * fault check, so plan.nth is compared with the 1-based number of the current call. fired records
 * that the planned fault actually triggered.
 */
#include "tests/save/atomic_fault_calls.h"

namespace {

const AtomicFileCalls& real() { return *encode_atomic_system_calls(); }

AtomicFaultRecorder* of(void* context) { return static_cast<AtomicFaultRecorder*>(context); }

// True when this call is the planned one: the fault type matches, and nth is either 0 (every call)
// or equal to count. Seek and flush pass 1, so for them nth must be 0 or 1.
bool hit(AtomicFaultRecorder* r, AtomicFault fault, int count)
{
    if (r->plan.fault != fault || (r->plan.nth != 0 && r->plan.nth != count))
        return false;
    r->fired = true;
    return true;
}

HANDLE fault_create(void* context, const wchar_t* path, DWORD* error)
{
    AtomicFaultRecorder* r = of(context);
    ++r->creations;
    r->names.push_back(path);
    if (r->plan.fault == FAULT_CREATE_EXISTS_ALWAYS) {
        r->fired = true;
        *error = ERROR_FILE_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    // With nth 3, creations 1 and 2 answer ERROR_FILE_EXISTS and creation 3 answers plan.error.
    // Creation 4 goes to the real call. With nth 0 this branch never fails.
    if (r->plan.fault == FAULT_CREATE && r->creations <= r->plan.nth) {
        r->fired = r->creations == r->plan.nth;
        *error = r->fired ? r->plan.error : static_cast<DWORD>(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = real().create_new(nullptr, path, error);
    if (file != INVALID_HANDLE_VALUE)
        ++r->opened;
    return file;
}

HRESULT fault_seek(void* context, IStream* stream)
{
    return hit(of(context), FAULT_SEEK, 1) ? STG_E_INVALIDFUNCTION : real().seek_start(nullptr, stream);
}

HRESULT fault_read(void* context, IStream* stream, void* buffer, ULONG size, ULONG* got)
{
    AtomicFaultRecorder* r = of(context);
    ++r->reads;
    if (hit(r, FAULT_READ, r->reads))
        return STG_E_READFAULT;
    if (hit(r, FAULT_CANCEL_AT_READ, r->reads))
        r->plan.cancel->store(1);
    return real().read(nullptr, stream, buffer, size, got);
}

BOOL fault_write(void* context, HANDLE file, const void* data, DWORD size, DWORD* written)
{
    AtomicFaultRecorder* r = of(context);
    ++r->writes;
    if (hit(r, FAULT_WRITE, r->writes)) {
        SetLastError(ERROR_DISK_FULL);
        *written = 0;
        return FALSE;
    }
    if (hit(r, FAULT_SHORT_WRITE, r->writes))
        return real().write(nullptr, file, data, size > 0 ? size - 1 : 0, written);
    return real().write(nullptr, file, data, size, written);
}

BOOL fault_flush(void* context, HANDLE file)
{
    AtomicFaultRecorder* r = of(context);
    if (hit(r, FAULT_FLUSH, 1)) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    const BOOL flushed = real().flush(nullptr, file);
    // The cancel flag is raised after the real flush, whatever the flush returned.
    if (hit(r, FAULT_CANCEL_AT_FLUSH, 1))
        r->plan.cancel->store(1);
    return flushed;
}

BOOL fault_close(void* context, HANDLE file)
{
    ++of(context)->closed;
    return real().close(nullptr, file);
}

BOOL fault_move(void* context, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    AtomicFaultRecorder* r = of(context);
    ++r->moves;
    if (hit(r, FAULT_MOVE, r->moves)) {
        SetLastError(r->plan.error);
        return FALSE;
    }
    return real().move(nullptr, from, to, flags);
}

BOOL fault_remove(void*, const wchar_t* path) { return real().remove(nullptr, path); }

}  // namespace

AtomicFaultRecorder::AtomicFaultRecorder(const AtomicFaultPlan& p) : plan(p)
{
    calls = {this, fault_create, fault_seek, fault_read, fault_write, fault_flush, fault_close, fault_move,
             fault_remove};
}
