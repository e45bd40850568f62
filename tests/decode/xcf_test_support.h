// Decoding helpers shared by the XCF reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/xcf_reader.h"

struct XcfDecoded {
    bool ok = false;
    XcfInfo info = {};
    std::vector<uint8_t> rgba;
};

// Decodes from a heap block of exactly the file's size, so that the
// sanitizer sees any read past its end.
XcfDecoded xcf_test_decode(const std::vector<uint8_t>& bytes);

// The 8-bit value a stored channel value gives, by the reference formulas
// in double precision.
int xcf_test_expected_byte(double stored, bool linear_precision);
