// The test-data folder from VELISK_TEST_DATA, in one place for the narrow
// (C library, also built natively) and the wide (Win32) callers. No Win32
// here: the native test programs link this file too.
#include "tests/support/test_paths.h"

#include <cstdio>
#include <cstdlib>

namespace {

// VELISK_TEST_DATA is a Linux path. Under Wine the Unix root is drive Z:,
// and the path gets backslashes so it joins with Windows names; natively it
// stays as it is. A trailing separator either way; empty stays empty.
template <class Char>
std::basic_string<Char> data_dir_from(const Char* root)
{
    std::basic_string<Char> dir;
    if (!root || !*root)
        return dir;
    dir = root;
#ifdef _WIN32
    if (dir[0] == Char('/'))
        dir.insert(0, {Char('Z'), Char(':')});
    for (Char& ch : dir)
        if (ch == Char('/'))
            ch = Char('\\');
    const Char separator = Char('\\');
#else
    const Char separator = Char('/');
#endif
    if (dir.back() != separator)
        dir += separator;
    return dir;
}

}  // namespace

std::string test_data_dir_narrow() { return data_dir_from(std::getenv("VELISK_TEST_DATA")); }

std::vector<uint8_t> test_data_read(const std::string& relative)
{
    std::vector<uint8_t> bytes;
    const std::string dir = test_data_dir_narrow();
    if (dir.empty())
        return bytes;
    std::string path = dir + relative;
#ifdef _WIN32
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
#endif
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

#ifdef _WIN32
std::wstring test_data_dir()
{
    const std::wstring dir = data_dir_from(_wgetenv(L"VELISK_TEST_DATA"));
    return dir.empty() ? test_bin_dir() + L"..\\..\\tests\\data\\" : dir;
}

std::wstring test_env_dir(const wchar_t* name) { return data_dir_from(_wgetenv(name)); }
#endif
