// Reading the decoder fixtures of tests/data/decode in native and Windows
// tests alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole fixture file; empty when it cannot be read.
std::vector<uint8_t> decode_test_read(const char* name);
