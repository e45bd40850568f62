/*
 * Runs xcf_decode on a heap copy of the file and copies its RGBA result, width x height x 4 bytes,
 * into a vector before freeing it. It also gives the expected 8-bit value of a stored sample,
 * applying the sRGB encoding curve first for linear precisions.
 */
#include "tests/decode/xcf_test_support.h"

#include <cmath>
#include <cstring>
#include <memory>

XcfDecoded xcf_test_decode(const std::vector<uint8_t>& bytes)
{
    XcfDecoded result;
    // A one-byte block keeps the pointer valid for empty input, while the size passed stays 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    uint8_t* rgba = nullptr;
    result.ok = xcf_decode(exact.get(), bytes.size(), &rgba, &result.info);
    if (rgba)
        result.rgba.assign(rgba, rgba + uint64_t(result.info.width) * result.info.height * 4);
    xcf_free(rgba);
    return result;
}

int xcf_test_expected_byte(double stored, bool linear_precision)
{
    double v = stored;
    if (linear_precision)
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return int(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0));
}
