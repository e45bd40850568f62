// The tests' fake codec DLLs: their digests for the expected-digest table,
// and the counters they export (loads, frees).
#pragma once
#include <windows.h>

#include <string>

// SHA-256 of a file as lower-case hex, through the product's own hashing;
// empty when it cannot be read.
std::string test_codec_file_digest(const std::wstring& path);

// The value of the counter function `entry` of the loaded module named
// `module`; -1 when either is missing.
LONG test_fake_codec_counter(const wchar_t* module, const char* entry);
