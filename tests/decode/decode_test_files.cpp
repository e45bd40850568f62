/*
 * Reads fixtures from the decode folder of the tests' data directory.
 */
#include "tests/decode/decode_test_files.h"

#include "tests/support/test_paths.h"

std::vector<uint8_t> decode_test_read(const char* name) { return test_data_read(std::string("decode/") + name); }
