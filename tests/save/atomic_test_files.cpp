/*
 * Creates, reads and lists files with plain Win32 calls, builds test contents and memory streams,
 * and owns a per-test folder. The atomic replacement tests use these to set up a target and
 * inspect it afterwards without going through the writer under test.
 */
#include "tests/save/atomic_test_files.h"

#include <algorithm>

#include "core/file_io.h"
#include "tests/support/test_paths.h"

std::string atomic_pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Runs linear congruential steps seeded from seed; each byte is bits 16 to 23 of the new
    // state.
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

bool atomic_write_plain(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const int ok = file_write_all(file, bytes.data(), bytes.size());
    CloseHandle(file);
    return ok != 0;
}

std::string atomic_read_plain(const std::wstring& path, bool* exists)
{
    *exists = false;
    // Sharing read, write and delete lets this open a target that another handle still holds open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    LARGE_INTEGER size = {};
    // Files of 1 GiB or more, or whose size cannot be read, come back as missing.
    if (GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        if (file_read_exact(file, bytes.data(), bytes.size()))
            *exists = true;
    }
    CloseHandle(file);
    return *exists ? bytes : std::string();
}

IStream* atomic_stream_of(const std::string& bytes)
{
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory on Release. Empty input is left unwritten.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    ULONG written = 0;
    if (!bytes.empty() && (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
                           written != bytes.size())) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

std::vector<std::wstring> atomic_folder_names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The pattern is appended directly, so folder must end in a backslash.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

AtomicTempDir::AtomicTempDir(const wchar_t* name) : path(test_temp_dir(name)) {}

AtomicTempDir::~AtomicTempDir() { test_remove_tree(path); }
