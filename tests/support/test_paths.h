// Where test programs find the executable, their data and a place for output.
#pragma once
#include <string>

// Folder of the running test program, with a trailing backslash. Velisk.exe
// is built into the same folder.
std::wstring test_bin_dir();

// tests/data of the source tree (VELISK_TEST_DATA, a Linux path made into a
// Wine path), with a trailing backslash.
std::wstring test_data_dir();

// A folder for captures and logs a person may look at: <bin>\..\test-output\.
std::wstring test_output_dir();

// A new, empty folder for one test.
std::wstring test_temp_dir(const wchar_t* name);

// Recursively deletes a folder made by test_temp_dir.
void test_remove_tree(const std::wstring& folder);

std::wstring test_velisk_exe();
