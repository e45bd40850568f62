// The PNG optimiser on arbitrary bytes and on pictures described by them:
// whatever it returns must be strictly smaller than the input, decode to
// exactly the input's pixels, keep its interlace method and its ancillary
// chunks byte for byte (bKGD by its colour) each on its side of PLTE and
// IDAT; anything else is a crash here.
//
// The last byte of the input steers the run: bit 0 mends a PNG's CRCs;
// bits 1 and 2 both set pick preset 1, anything else preset 0. Preset 1
// adds the ranking and a final pass at libdeflate's slowest level, several
// times the cost of preset 0 under the sanitizers; the higher presets only
// repeat these steps over more modes and filters at many times the cost.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vector>

#include <lodepng.h>

#include "save/png_optimize.h"
#include "tests/save/png_test_support.h"

namespace {

// Small inputs and canvases: the time goes into mutations, not into
// compressing large pictures.
constexpr size_t kMaxInput = 8192;  // also -max_len in png_optimize.flags
constexpr uint64_t kMaxPixels = 128 * 128;

// Mutations almost never keep a chunk's CRC right, so half of the inputs
// (last byte odd) get every CRC mended first: that half reaches the
// decoding, the colour reductions and the rebuild; the other half keeps
// testing the CRC checks themselves.
void mend_crcs(std::vector<uint8_t>* png)
{
    size_t pos = 8;
    while (pos + 12 <= png->size()) {
        uint8_t* p = png->data() + pos;
        const uint64_t length = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        if (length > png->size() - pos - 12)
            return;
        const unsigned crc = lodepng_crc32(p + 4, size_t(length) + 4);
        for (int i = 0; i < 4; ++i)
            p[8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        pos += 12 + size_t(length);
    }
}

// Inputs that do not start with the PNG signature describe a picture
// instead: size, colour type, bit depth, interlace, a colour key, a palette
// and optional bKGD and tEXt chunks from the first bytes, pixel bytes from
// the rest (repeated to fill). LodePNG writes it in exactly that mode, so
// the fuzzer steers the pixel contents and modes the reductions work on
// rather than fighting DEFLATE and CRCs. Stored uncompressed: cheap to
// write, and nearly always beaten, so most runs reach the checks of the
// optimiser's output.
std::vector<uint8_t> picture_png(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> png;
    if (size < 17)  // 16 bytes of description and at least one pixel byte
        return png;
    static const LodePNGColorType kTypes[5] = {LCT_GREY, LCT_RGB, LCT_PALETTE, LCT_GREY_ALPHA, LCT_RGBA};
    static const unsigned kGreyDepths[5] = {1, 2, 4, 8, 16};
    const unsigned w = 1 + data[0] % 48;
    const unsigned h = 1 + data[1] % 48;
    const LodePNGColorType type = kTypes[data[2] % 5];
    unsigned depth = 8;
    if (type == LCT_GREY)
        depth = kGreyDepths[data[3] % 5];
    else if (type == LCT_PALETTE)
        depth = kGreyDepths[data[3] % 4];
    else
        depth = data[3] & 1 ? 16 : 8;
    const uint8_t flags = data[4];
    const uint8_t* body = data + 16;
    const size_t body_size = size - 16;

    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.encoder.zlibsettings.btype = 0;
    state.info_raw.colortype = type;
    state.info_raw.bitdepth = depth;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    state.info_png.interlace_method = flags & 1;
    const unsigned max_value = (1u << depth) - 1u;
    if (type == LCT_PALETTE) {
        const unsigned entries = 1u << depth;
        for (unsigned i = 0; i < entries; ++i) {
            uint8_t c[4];
            for (unsigned k = 0; k < 4; ++k)
                c[k] = body[(i * 4 + k) % body_size];
            if (!(flags & 8))
                c[3] = 255;
            lodepng_palette_add(&state.info_raw, c[0], c[1], c[2], c[3]);
            lodepng_palette_add(&state.info_png.color, c[0], c[1], c[2], c[3]);
        }
    }
    if ((type == LCT_GREY || type == LCT_RGB) && (flags & 2)) {
        for (LodePNGColorMode* m : {&state.info_raw, &state.info_png.color}) {
            m->key_defined = 1;
            m->key_r = (data[5] | (data[6] << 8)) & max_value;
            m->key_g = type == LCT_RGB ? (data[7] | (data[8] << 8)) & max_value : m->key_r;
            m->key_b = type == LCT_RGB ? (data[9] | (data[10] << 8)) & max_value : m->key_r;
        }
    }
    if (flags & 4) {
        state.info_png.background_defined = 1;
        const unsigned limit = type == LCT_PALETTE ? (1u << depth) - 1u : (depth == 16 ? 65535u : max_value);
        state.info_png.background_r = data[11] & limit;
        state.info_png.background_g = (type == LCT_RGB || type == LCT_RGBA) ? data[12] & limit : state.info_png.background_r;
        state.info_png.background_b = (type == LCT_RGB || type == LCT_RGBA) ? data[13] & limit : state.info_png.background_r;
    }
    if (flags & 16)
        lodepng_add_text(&state.info_png, "Comment", "fuzz");
    const size_t raw_size = lodepng_get_raw_size(w, h, &state.info_raw);
    std::vector<uint8_t> raw(raw_size);
    for (size_t i = 0; i < raw_size; ++i)
        raw[i] = body[i % body_size];
    unsigned char* out = nullptr;
    size_t out_size = 0;
    if (lodepng_encode(&out, &out_size, raw.data(), w, h, &state) == 0 && out)
        png.assign(out, out + out_size);
    std::free(out);
    lodepng_state_cleanup(&state);
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* fuzz_data, size_t fuzz_size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (fuzz_size > kMaxInput)
        return 0;
    // Taken before mending, which rewrites the last byte of a PNG.
    const uint8_t control = fuzz_size > 0 ? fuzz_data[fuzz_size - 1] : 0;
    std::vector<uint8_t> bytes;
    if (fuzz_size >= 8 && std::memcmp(fuzz_data, kSignature, 8) != 0) {
        bytes = picture_png(fuzz_data, fuzz_size);
        if (bytes.empty())
            return 0;
    } else {
        bytes.assign(fuzz_data, fuzz_data + fuzz_size);
        if (control & 1)
            mend_crcs(&bytes);
    }
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size >= 24) {
        const uint64_t w = (uint64_t(data[16]) << 24) | (uint64_t(data[17]) << 16) | (uint64_t(data[18]) << 8) | data[19];
        const uint64_t h = (uint64_t(data[20]) << 24) | (uint64_t(data[21]) << 16) | (uint64_t(data[22]) << 8) | data[23];
        if (w * h > kMaxPixels)
            return 0;
    }
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const int32_t level = (control & 6) == 6 ? 1 : 0;
    if (tamsel_png_optimize(data, size, level, &out, &out_size) != 0) {
        if (out || out_size)
            std::abort();
        return 0;
    }
    if (!out || out_size == 0 || out_size >= size)
        std::abort();
    const unsigned depth = png_test_file_depth(data, size);
    const PngTestPixels a = png_test_decode(data, size, depth);
    const PngTestPixels b = png_test_decode(out, out_size, depth);
    if (!a.ok || !b.ok || a.width != b.width || a.height != b.height || a.rgba != b.rgba)
        std::abort();
    if (!png_test_same_ancillary(data, size, out, out_size) ||
        png_test_interlace(data, size) != png_test_interlace(out, out_size))
        std::abort();
    tamsel_png_optimize_free(out, out_size);
    return 0;
}
