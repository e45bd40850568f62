// Files, folders and streams for the atomic replacement tests (Windows).
#pragma once
#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

// size bytes of a pattern that differs for every seed and within 64 KiB
// blocks, so that a block written twice or left out shows.
std::string atomic_pattern(size_t size, unsigned seed);

bool atomic_write_plain(const std::wstring& path, const std::string& bytes);

// The whole file; *exists false (and empty) when it cannot be opened.
std::string atomic_read_plain(const std::wstring& path, bool* exists);

// A memory stream holding bytes, its position left at the end; Release it.
IStream* atomic_stream_of(const std::string& bytes);

// Names of everything in folder (with its trailing backslash), sorted.
std::vector<std::wstring> atomic_folder_names(const std::wstring& folder);

// A new empty folder for one test, removed again with everything in it.
struct AtomicTempDir {
    std::wstring path;  // with a trailing backslash
    explicit AtomicTempDir(const wchar_t* name);
    ~AtomicTempDir();
};
