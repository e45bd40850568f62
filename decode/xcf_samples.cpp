// Samples and transfer curves of the XCF reader.
#include <cmath>
#include <cstring>
#include <limits>

#include "decode/decode_bytes.h"
#include "decode/xcf_internal.h"

namespace {

enum SampleType : uint32_t { SAMPLE_U8 = 1, SAMPLE_U16 = 2, SAMPLE_U32 = 3, SAMPLE_HALF = 5, SAMPLE_FLOAT = 6,
                             SAMPLE_DOUBLE = 7 };

float half_to_float(uint32_t bits)
{
    const bool negative = (bits & 0x8000u) != 0;
    const uint32_t exponent = bits >> 10 & 0x1Fu;
    const uint32_t mantissa = bits & 0x3FFu;
    float value = 0.0f;
    if (exponent == 31)
        value = mantissa != 0 ? 0.0f : 1.0f;   // NaN as 0, infinity as 1 with its sign
    else if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else
        value = std::ldexp(float(mantissa | 0x400u), int(exponent) - 25);
    return negative ? -value : value;
}

float clamp_unit(float value)
{
    if (!std::isfinite(value))
        return value > 0.0f ? 1.0f : 0.0f;
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

float xcf_channel_to_float(uint32_t precision, uint32_t bytes_per_channel, const uint8_t* s)
{
    float value = 0.0f;
    switch (precision / 100) {
    case SAMPLE_U8:
        value = float(s[0]) / 255.0f;
        break;
    case SAMPLE_U16:
        value = float(decode_read_be16(s)) / 65535.0f;
        break;
    case SAMPLE_U32:
        value = float(double(decode_read_be32(s)) / 4294967295.0);
        break;
    case SAMPLE_HALF:
        value = half_to_float(decode_read_be16(s));
        break;
    case SAMPLE_FLOAT: {
        const uint32_t bits = decode_read_be32(s);
        std::memcpy(&value, &bits, sizeof value);
        break;
    }
    case SAMPLE_DOUBLE: {
        const uint64_t bits = uint64_t(decode_read_be32(s)) << 32 | decode_read_be32(s + 4);
        double wide = 0.0;
        std::memcpy(&wide, &bits, sizeof wide);
        value = float(wide);
        break;
    }
    default:
        break;
    }
    (void)bytes_per_channel;   // the header check ties it to the precision
    return clamp_unit(value);
}

float xcf_srgb_to_linear(float x)
{
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float xcf_linear_to_srgb(float x)
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

namespace {

// A curve on the positive floats [2^first, 2^(first + octaves)) as knots
// 2^-segment_bits of an octave apart, interpolated linearly. The bit
// pattern of a positive float rises with its value, exponent above
// mantissa, so the knot index is a shift of the pattern's distance from the
// range's start and the fraction is the bits below it.
template <int kFirst, int kOctaves, int kSegmentBits>
struct FloatCurve {
    static constexpr uint32_t kStart = uint32_t(127 + kFirst) << 23;
    static constexpr uint32_t kSpan = uint32_t(kOctaves) << 23;
    static constexpr uint32_t kShift = 23 - kSegmentBits;
    float knots[(kOctaves << kSegmentBits) + 1];

    template <typename Formula>
    void fill(Formula formula)
    {
        for (uint32_t i = 0; i < sizeof knots / sizeof knots[0]; ++i) {
            const uint32_t bits = kStart + (i << kShift);
            float x = 0.0f;
            std::memcpy(&x, &bits, sizeof x);
            knots[i] = float(formula(double(x)));
        }
    }

    // False outside the range (also for negative values and NaN).
    bool at(float x, float* value) const
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        const uint32_t offset = bits - kStart;
        if (offset >= kSpan)
            return false;
        const uint32_t index = offset >> kShift;
        const float fraction = float(offset & ((1u << kShift) - 1)) * (1.0f / float(1u << kShift));
        *value = knots[index] + (knots[index + 1] - knots[index]) * fraction;
        return true;
    }
};

// The curves' power parts: linear_to_srgb above 0.0031308 and srgb_to_linear
// above 0.04045, each up to 2 (rounding may carry a blend a little past 1).
// The steeper srgb_to_linear gets finer knots for the same accuracy.
struct Curves {
    FloatCurve<-9, 10, 10> to_srgb;
    FloatCurve<-5, 6, 12> to_linear;
};

const Curves* build_curves()
{
    static Curves built;
    built.to_srgb.fill([](double x) { return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; });
    built.to_linear.fill([](double x) { return std::pow((x + 0.055) / 1.055, 2.4); });
    return &built;
}

// Built on first use, once per process: the initialisation of a local
// static is thread-safe, and afterwards the tables are only read.
const Curves& curves()
{
    static const Curves* const table = build_curves();
    return *table;
}

uint8_t srgb_byte_by_formula(float linear)
{
    const float v = xcf_linear_to_srgb(linear);
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

float float_of_bits(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

float xcf_srgb_to_linear_fast(float x)
{
    float value = 0.0f;
    if (!(x > 0.04045f))
        return x / 12.92f;
    return curves().to_linear.at(x, &value) ? value : xcf_srgb_to_linear(x);
}

float xcf_linear_to_srgb_fast(float x)
{
    float value = 0.0f;
    if (!(x > 0.0031308f))
        return 12.92f * x;
    return curves().to_srgb.at(x, &value) ? value : xcf_linear_to_srgb(x);
}

void xcf_init_tables(XcfReader* reader)
{
    for (uint32_t v = 0; v < 256; ++v) {
        reader->byte_to_unit[v] = float(v) / 255.0f;
        reader->byte_to_linear[v] = xcf_srgb_to_linear(reader->byte_to_unit[v]);
        reader->byte_to_srgb[v] = xcf_linear_to_srgb(reader->byte_to_unit[v]);
    }
    // The encoding rises with its input, and so do the bit patterns of
    // positive floats: each byte's start is found by bisection over them.
    uint32_t one = 0;
    const float unit = 1.0f;
    std::memcpy(&one, &unit, sizeof one);
    reader->srgb_byte_start[0] = -std::numeric_limits<float>::infinity();
    for (uint32_t b = 1; b < 256; ++b) {
        uint32_t low = 0;
        uint32_t high = one;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (srgb_byte_by_formula(float_of_bits(middle)) >= b)
                high = middle;
            else
                low = middle + 1;
        }
        reader->srgb_byte_start[b] = float_of_bits(low);
    }
}

uint8_t xcf_srgb_encode(const XcfReader* reader, float linear)
{
    // The fast curve guesses the byte, at most one off near a byte's start;
    // the exact starts settle it: the answer is the last byte whose start
    // lies at or below the value (NaN is below every start but the first).
    const float guess = xcf_linear_to_srgb_fast(linear);
    uint32_t byte = !(guess > 0.0f) ? 0 : guess >= 1.0f ? 255 : uint32_t(guess * 255.0f + 0.5f);
    while (byte < 255 && reader->srgb_byte_start[byte + 1] <= linear)
        ++byte;
    while (byte > 0 && !(reader->srgb_byte_start[byte] <= linear))
        --byte;
    return uint8_t(byte);
}
