// Starting a child process that inherits exactly the handles it is given.
// Handle inheritance has to be on for CreateProcessW to pass any handle, and
// with it on a child would also receive every other inheritable handle this
// process holds at that moment (other threads make pipes for their own
// children); an explicit handle list closes that door.
#pragma once
#include <windows.h>

#include <cstdint>

// CreateProcessW(program, command_line, ..., TRUE, flags |
// EXTENDED_STARTUPINFO_PRESENT, ...) with `startup` (its cb is set here)
// and a handle list of `inherited` (count 1..16, each inheritable). On
// failure *out is cleared and GetLastError tells why.
bool process_start_with_handles(const wchar_t* program, wchar_t* command_line, const HANDLE* inherited,
                                uint32_t count, DWORD flags, const STARTUPINFOW* startup, PROCESS_INFORMATION* out);
