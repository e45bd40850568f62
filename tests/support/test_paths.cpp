/*
 * Builds the folders and file helpers the Windows test programs use, anchored at the running
 * executable's folder or the user's temp folder, with a trailing backslash on folders.
 * test_temp_dir clears and recreates a per-process folder that test_remove_tree later deletes. The
 * read, write and listing helpers wrap single Win32 calls and give empty or false results on
 * failure.
 */
#include "tests/support/test_paths.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace {

std::wstring with_backslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

}  // namespace

std::wstring test_bin_dir()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that filled the whole buffer may be truncated, so it is dropped; with no separator
    // found, the result is then empty.
    std::wstring folder(path, length < MAX_PATH ? length : 0);
    const size_t cut = folder.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut + 1);
}

std::wstring test_output_dir()
{
    std::wstring folder = test_bin_dir() + L"..\\test-output\\";
    // For a folder that already exists CreateDirectoryW fails, and that failure is ignored, so
    // repeat calls return the same folder.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring test_temp_dir(const wchar_t* name)
{
    wchar_t base[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, base);
    // The process id keeps parallel test processes apart: name L"x" in process 1234 gives
    // <temp>velisk-test-x-1234\. Leftovers from an earlier run with the same id are removed first.
    std::wstring folder = std::wstring(base, length < MAX_PATH ? length : 0) + L"velisk-test-" + name + L"-" +
                          std::to_wstring(GetCurrentProcessId());
    test_remove_tree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return with_backslash(folder);
}

void test_remove_tree(const std::wstring& folder)
{
    std::wstring from = folder;
    while (!from.empty() && from.back() == L'\\')
        from.pop_back();
    // For example, L"C:\\" trims to L"C:", which has two characters, and is left alone.
    if (from.size() < 8)
        return;  // never anything near a drive root
    from.push_back(L'\0');  // SHFileOperation wants a double-terminated list
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // FOF_NO_UI keeps the delete from showing confirmation or progress windows while tests run.
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::wstring test_velisk_exe() { return test_bin_dir() + L"Velisk.exe"; }

std::string test_read_file(const std::wstring& path)
{
    std::string bytes;
    // These share flags let the file be opened while another process still has it open for writing
    // or deleting, as report and log files are.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool test_write_file(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

std::vector<std::wstring> test_file_names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // FindFirstFileW returns names in no guaranteed order; sorting gives tests a stable list.
    std::sort(names.begin(), names.end());
    return names;
}
