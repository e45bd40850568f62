/*
 * Test helpers for the fake codec DLLs: one hashes a file through decode_codec_file_sha256, and
 * the other calls a counter export of a module that is already loaded.
 */
#include "tests/decode/codec_test_dll.h"

#include <cstdint>

#include "decode/codec_dlls_setup.h"

std::string test_codec_file_digest(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    LARGE_INTEGER size = {};
    char hex[65] = {};
    const bool ok = GetFileSizeEx(file, &size) && decode_codec_file_sha256(file, static_cast<uint64_t>(size.QuadPart), hex);
    CloseHandle(file);
    return ok ? hex : "";
}

LONG test_fake_codec_counter(const wchar_t* module, const char* entry)
{
    // GetModuleHandleW only finds a module that is already loaded and never loads one, so a DLL
    // that is not loaded yields -1.
    HMODULE loaded = GetModuleHandleW(module);
    auto count = loaded ? reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(loaded, entry)))
                        : nullptr;
    return count ? count() : -1;
}
