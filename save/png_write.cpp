/*
 * Writes RGBA pixels as PNG by encoding them through LodePNG under the first rows of a trial table
 * and keeping the smallest result. LodePNG calls encode_png_deflate back for each trial, with the
 * trial's row as its context. A given source PNG is first checked to decode to the same pixels; it
 * then becomes the first candidate and lends its chunk info to every trial. The best candidate
 * goes to the optimiser, whose output replaces it only when smaller and decoding to the same
 * pixels. A cancel at any stage discards everything.
 */
#include "save/png_write.h"

#include <cstdlib>
#include <cstring>

#include <lodepng.h>
#include <zlib.h>

#include "core/cancel_flag.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"
#include "save/encode_progress.h"
#include "save/png_optimize.h"

// Levels use prefixes of this table, so row order decides what each level tries. Level 0 runs only
// the first row (zlib level 6, default strategy, minimum-sum filters), and level 2 the first four
// rows.
const PngTrialRow kPngTrialTable[kPngTrialRows] = {
    {6, 0, 5, 1}, {9, 0, 5, 1}, {9, 1, 5, 1}, {9, 0, 6, 1}, {9, 0, 0, 0}, {9, 0, 1, 0},
    {9, 0, 2, 0}, {9, 0, 3, 0}, {9, 0, 4, 0}, {9, 1, 6, 0}, {9, 3, 5, 0}, {9, 0, 5, 0},
    {9, 1, 0, 0}, {9, 1, 1, 0}, {9, 1, 2, 0}, {9, 1, 3, 0}, {9, 1, 4, 0}, {9, 3, 6, 0},
};

namespace {

// Large images reach deflate in 256 KiB pieces, so the cancel flag is tested between pieces.
constexpr size_t kDeflateStep = 262144;
// zlib's avail_in and avail_out are uInt, so neither the input nor the output buffer may exceed 32
// bits.
constexpr uint64_t kMaxZlibBytes = 0xffffffffull;
const int kTrialsPerLevel[7] = {1, 2, 4, 7, 10, 14, 18};

// The best PNG so far: an image_alloc_array or malloc block (both the C heap).
struct Candidate {
    uint8_t* bytes;
    size_t size;
};

// Takes ownership of bytes and frees the previous candidate, so the caller must not free that
// block again.
void candidate_replace(Candidate* best, uint8_t* bytes, size_t size)
{
    std::free(best->bytes);
    best->bytes = bytes;
    best->size = size;
}

// Null when allocation fails; callers then fail or keep their current candidate.
uint8_t* copy_bytes(const uint8_t* bytes, size_t size)
{
    uint8_t* copy = static_cast<uint8_t*>(image_alloc_array(size, 1));
    if (copy)
        std::memcpy(copy, bytes, size);
    return copy;
}

// Decodes at the same bit depth as RGBA and compares byte for byte. Any decoder error or other
// dimensions count as a mismatch.
bool decodes_to(const uint8_t* png, size_t png_size, const uint8_t* pixels, uint32_t width, uint32_t height,
                unsigned depth)
{
    unsigned char* decoded = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode_memory(&decoded, &w, &h, png, png_size, LCT_RGBA, depth);
    const bool same = error == 0 && decoded && w == width && h == height &&
                      std::memcmp(decoded, pixels, static_cast<size_t>(width) * height * 4 * (depth / 8)) == 0;
    std::free(decoded);
    return same;
}

// One trial of the table; the PNG (malloc block) or null.
uint8_t* run_trial(const PngTrialRow* row, const uint8_t* pixels, uint32_t width, uint32_t height, unsigned depth,
                   const LodePNGInfo* source_info, size_t* size_out)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = depth;
    // The input is described as RGBA at the given depth, and auto_convert lets LodePNG choose the
    // colour type and bit depth it writes.
    state.encoder.auto_convert = 1;
    state.encoder.filter_strategy = static_cast<LodePNGFilterStrategy>(row->filter_strategy);
    state.encoder.filter_palette_zero = static_cast<unsigned>(row->filter_palette_zero);
    state.encoder.zlibsettings.custom_zlib = encode_png_deflate;
    // The row pointer reaches encode_png_deflate, which takes zlib's level and strategy from it.
    state.encoder.zlibsettings.custom_context = row;
    unsigned char* png = nullptr;
    size_t png_size = 0;
    bool ok = true;
    // The source's chunks and interlace method go into every trial.
    if (source_info)
        ok = lodepng_info_copy(&state.info_png, source_info) == 0;
    if (ok)
        ok = lodepng_encode(&png, &png_size, pixels, width, height, &state) == 0 && png;
    // Cleaned up before the result is checked, so the state is released on both paths.
    lodepng_state_cleanup(&state);
    if (!ok) {
        std::free(png);
        return nullptr;
    }
    *size_out = png_size;
    return png;
}

}  // namespace

int encode_png_trial_count(int32_t level)
{
    return level >= 0 && level <= 6 ? kTrialsPerLevel[level] : 0;
}

unsigned encode_png_deflate(unsigned char** out, size_t* out_size, const unsigned char* data, size_t data_size,
                            const LodePNGCompressSettings* settings)
{
    if (!out || !out_size || (!data && data_size > 0) || !settings || !settings->custom_context)
        return 83;
    if (static_cast<uint64_t>(data_size) > kMaxZlibBytes)
        return 83;
    const PngTrialRow* row = static_cast<const PngTrialRow*>(settings->custom_context);
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // Window bits 15 and memLevel 8 give a standard zlib stream with header and Adler-32 trailer,
    // as PNG's image data needs.
    if (deflateInit2(&stream, row->zlib_level, Z_DEFLATED, 15, 8, row->zlib_strategy) != Z_OK)
        return 83;
    // uLong is 32 bits on Windows: a bound that wrapped is replaced by the cap.
    uint64_t bound = deflateBound(&stream, static_cast<uLong>(data_size));
    if (bound < data_size || bound > kMaxZlibBytes)
        bound = kMaxZlibBytes;
    // All output goes into this one buffer; a stream longer than bound fails Z_FINISH and returns
    // 83.
    unsigned char* buffer = static_cast<unsigned char*>(image_alloc_array(bound, 1));
    bool ok = buffer != nullptr;
    if (ok) {
        stream.next_out = buffer;
        stream.avail_out = static_cast<uInt>(bound);
    }
    size_t fed = 0;
    while (ok && fed < data_size) {
        if (ui_cancel_requested()) {
            ok = false;
            break;
        }
        const size_t step = data_size - fed < kDeflateStep ? data_size - fed : kDeflateStep;
        stream.next_in = const_cast<Bytef*>(data + fed);
        stream.avail_in = static_cast<uInt>(step);
        // With room to spare, Z_NO_FLUSH must take the whole piece; leftover input means the
        // buffer is full.
        ok = deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
        fed += step;
    }
    if (ok && ui_cancel_requested())
        ok = false;
    if (ok) {
        stream.next_in = nullptr;
        stream.avail_in = 0;
        ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    }
    // total_out counts every byte written into buffer across all the calls.
    const size_t produced = static_cast<size_t>(stream.total_out);
    deflateEnd(&stream);
    if (!ok) {
        image_free(buffer);
        return 83;
    }
    *out = buffer;
    *out_size = produced;
    return 0;
}

int32_t encode_png_write_with(const PngOptimizer* optimizer, const uint8_t* pixels, uint32_t width, uint32_t height,
                              int32_t depth, const uint8_t* source_png, size_t source_png_size, int32_t level,
                              uint8_t** bytes_out, size_t* size_out)
{
    // Outputs are cleared before validation, so every failure leaves them null and 0.
    if (bytes_out)
        *bytes_out = nullptr;
    if (size_out)
        *size_out = 0;
    if (!optimizer || !pixels || !bytes_out || !size_out || width < 1 || height < 1 || width > kImageMaxSide ||
        height > kImageMaxSide || static_cast<uint64_t>(width) * height > kImageMaxPixels ||
        (depth != 8 && depth != 16) || level < 0 || level > 6)
        return 1;
    const unsigned bits = static_cast<unsigned>(depth);

    Candidate best = {nullptr, 0};
    LodePNGState source_state;
    lodepng_state_init(&source_state);
    bool have_source = false;
    bool ok = true;

    if (source_png) {
        // The source must be exactly these pixels, or its chunks and bytes
        // would describe another picture.
        source_state.info_raw.colortype = LCT_RGBA;
        source_state.info_raw.bitdepth = bits;
        unsigned char* decoded = nullptr;
        unsigned w = 0, h = 0;
        // Decoding through source_state keeps the source's chunk info in info_png, which each
        // trial copies.
        ok = lodepng_decode(&decoded, &w, &h, &source_state, source_png, source_png_size) == 0 && decoded &&
             w == width && h == height &&
             std::memcmp(decoded, pixels, static_cast<size_t>(width) * height * 4 * (bits / 8)) == 0;
        std::free(decoded);
        if (ok) {
            // A copy, so the candidate can be freed and replaced without touching the caller's
            // buffer.
            best.bytes = copy_bytes(source_png, source_png_size);
            best.size = source_png_size;
            ok = best.bytes != nullptr;
            have_source = true;
        }
    }

    const int trials = encode_png_trial_count(level);
    // A failed trial returns null and is only skipped; the loop stops on cancel or after the
    // level's count.
    for (int i = 0; ok && i < trials; ++i) {
        if (ui_cancel_requested())
            break;
        encode_progress_publish(kEncodeStagePngVariant, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(trials));
        size_t size = 0;
        uint8_t* png = run_trial(&kPngTrialTable[i], pixels, width, height, bits,
                                 have_source ? &source_state.info_png : nullptr, &size);
        // Equal sizes keep the earlier candidate: the source file wins ties.
        if (png && (!best.bytes || size < best.size))
            candidate_replace(&best, png, size);
        else
            std::free(png);
        if (ui_cancel_requested())
            break;
    }
    lodepng_state_cleanup(&source_state);
    // With no source and every trial failed, no candidate exists.
    if (!ok || !best.bytes || ui_cancel_requested()) {
        std::free(best.bytes);
        return 1;
    }

    encode_progress_publish(kEncodeStageOptimiser, 0, 0);
    uint8_t* optimised = nullptr;
    size_t optimised_size = 0;
    // The optimiser gets the writer's level as its preset. Its result counts only when strictly
    // smaller than the best trial.
    if (optimizer->optimize(best.bytes, best.size, level, &optimised, &optimised_size) == 0 && optimised &&
        !ui_cancel_requested() && optimised_size < best.size) {
        encode_progress_publish(kEncodeStageVerifying, 0, 0);
        if (decodes_to(optimised, optimised_size, pixels, width, height, bits)) {
            // Copied into the C heap, because the optimiser's own block goes back through release
            // below.
            uint8_t* copy = copy_bytes(optimised, optimised_size);
            if (copy)
                candidate_replace(&best, copy, optimised_size);
        }
    }
    // Runs on every path, with null and 0 when nothing came back.
    optimizer->release(optimised, optimised_size);

    // A cancel during optimising or verifying still discards the finished candidate.
    if (ui_cancel_requested()) {
        std::free(best.bytes);
        return 1;
    }
    *bytes_out = best.bytes;
    *size_out = best.size;
    return 0;
}

int32_t encode_png_write(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t depth,
                         const uint8_t* source_png, size_t source_png_size, int32_t level, uint8_t** bytes_out,
                         size_t* size_out)
{
    // Pairs the library's two entry points once, for every call.
    static const PngOptimizer optimizer = {tamsel_png_optimize, tamsel_png_optimize_free};
    return encode_png_write_with(&optimizer, pixels, width, height, depth, source_png, source_png_size, level,
                                 bytes_out, size_out);
}
