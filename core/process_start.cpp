/*
 * Starts a child process through an extended startup info whose attribute list carries a handle
 * list, so only the listed handles are inherited. The attribute list is sized by a probing call,
 * allocated on the process heap, initialized, filled and used by CreateProcessW, then deleted and
 * freed on every path. The first failing call's error is saved and set again after cleanup, so the
 * caller's GetLastError still names it.
 */
#include "core/process_start.h"

bool process_start_with_handles(const wchar_t* program, wchar_t* command_line, const HANDLE* inherited,
                                uint32_t count, DWORD flags, const STARTUPINFOW* startup, PROCESS_INFORMATION* out)
{
    *out = PROCESS_INFORMATION{};
    if (!inherited || count == 0 || count > 16) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    HANDLE list[16];
    for (uint32_t i = 0; i < count; ++i)
        list[i] = inherited[i];
    SIZE_T bytes = 0;
    // This sizing call fails by design and only reports the bytes needed; a reported size of zero
    // still allocates one byte.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    auto* attributes =
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1));
    if (!attributes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    bool ok = false;
    DWORD error = ERROR_SUCCESS;
    if (InitializeProcThreadAttributeList(attributes, 1, 0, &bytes)) {
        STARTUPINFOEXW extended = {};
        extended.StartupInfo = *startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = attributes;
        ok = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, count * sizeof(HANDLE),
                                       nullptr, nullptr) &&
             CreateProcessW(program, command_line, nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                            nullptr, nullptr, &extended.StartupInfo, out);
        if (!ok)
            error = GetLastError();
        DeleteProcThreadAttributeList(attributes);
    } else {
        error = GetLastError();
    }
    HeapFree(GetProcessHeap(), 0, attributes);
    if (!ok) {
        *out = PROCESS_INFORMATION{};
        SetLastError(error);
    }
    return ok;
}
