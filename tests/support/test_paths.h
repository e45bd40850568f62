// Where test programs find the executable, their data and a place for output.
// test_data_dir_narrow and test_data_read build natively too (no Win32);
// the rest is for the Windows test programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Folder of the running test program, with a trailing backslash. Velisk.exe
// is built into the same folder.
std::wstring test_bin_dir();

// tests/data of the source tree (VELISK_TEST_DATA, a Linux path made into a
// Wine path), with a trailing backslash; beside the test program's folder
// when the variable is not set.
std::wstring test_data_dir();

// A folder named by the environment variable `name` (a Linux path made into
// a Wine path, as above), with a trailing backslash; empty when the
// variable is not set.
std::wstring test_env_dir(const wchar_t* name);

// The same folder for the C library (fopen) of either build: Z:\...\ under
// Wine, /.../ natively, with a trailing separator; empty when
// VELISK_TEST_DATA is not set.
std::string test_data_dir_narrow();

// The whole file at `relative` below that folder ('/' separates); empty
// when it cannot be read or the variable is not set.
std::vector<uint8_t> test_data_read(const std::string& relative);

// A folder for captures and logs a person may look at: <bin>\..\test-output\.
std::wstring test_output_dir();

// A new, empty folder for one test.
std::wstring test_temp_dir(const wchar_t* name);

// Recursively deletes a folder made by test_temp_dir.
void test_remove_tree(const std::wstring& folder);

std::wstring test_velisk_exe();

// The whole file, read while others may still write it; empty when it
// cannot be opened.
std::string test_read_file(const std::wstring& path);

// Creates or replaces the file with the bytes of text; false on failure.
bool test_write_file(const std::wstring& path, const std::string& text);

// Names of the files (not folders) directly in folder (given without a
// trailing backslash), sorted; empty when it cannot be listed.
std::vector<std::wstring> test_file_names(const std::wstring& folder);
