/*
 * Reads a file of bounded size into one heap block. The size comes from GetFileSizeEx, and a read
 * that stops short of that size fails the whole call.
 */
#include "decode/decode_whole_file.h"

#include <windows.h>

#include "image/image_alloc.h"

bool decode_read_whole_file(const wchar_t* path, uint32_t share, uint64_t min_bytes, uint64_t max_bytes,
                      uint8_t** bytes, uint64_t* size)
{
    *bytes = nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    uint8_t* block = nullptr;
    LARGE_INTEGER length{};
    if (GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
        static_cast<uint64_t>(length.QuadPart) >= min_bytes && static_cast<uint64_t>(length.QuadPart) <= max_bytes)
        block = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(length.QuadPart), 1));
    if (block) {
        const uint64_t total = static_cast<uint64_t>(length.QuadPart);
        uint64_t done = 0;
        while (done < total) {
            // ReadFile takes a 32-bit count, so the file is read in pieces of at most 1 GiB; a 1.5
            // GiB file takes one read of 1 GiB and then one of 512 MiB.
            DWORD piece = static_cast<DWORD>(total - done > (1u << 30) ? (1u << 30) : total - done);
            DWORD got = 0;
            // Zero bytes read means the file ended before its reported size, so the loop stops and
            // done stays short of total.
            if (!ReadFile(file, block + done, piece, &got, nullptr) || got == 0)
                break;
            done += got;
        }
        ok = done == total;
    }
    CloseHandle(file);
    if (ok) {
        *bytes = block;
        *size = static_cast<uint64_t>(length.QuadPart);
    } else {
        image_free(block);
    }
    return ok;
}
