#include "save/png_optimize.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <libdeflate.h>
#include <lodepng.h>

#include "image/image_alloc.h"
#include "save/png_chunk_map.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLimitMs = 30000;
constexpr int kMaxModes = 6;

// Filter choices as bits: 0..4 one fixed filter type for every row, then
// LodePNG's adaptive choices.
enum : uint32_t {
    FILTERS_FIXED = 0x1f,
    FILTER_MINSUM = 1u << LFS_MINSUM,
    FILTER_ENTROPY = 1u << LFS_ENTROPY,
    FILTER_BRUTE = 1u << LFS_BRUTE_FORCE,
    // The usual best guess: no filter for palette and low bit depths,
    // minimum sum otherwise.
    FILTER_GUESS = 1u << 31,
};

struct Preset {
    bool every_mode;      // all candidate colour modes, else the one with the fewest bits
    uint32_t filters;     // filter bits above
    int screen_level;     // libdeflate level that ranks the trials
    int final_level;      // level the best ones are compressed again at
    int finals;           // how many of the best are compressed again
};

const Preset kPresets[7] = {
    {false, FILTER_GUESS, 8, 8, 0},
    {false, 1u | FILTER_MINSUM, 6, 12, 1},
    {true, 1u | FILTER_MINSUM | FILTER_ENTROPY, 6, 12, 1},
    {true, FILTERS_FIXED | FILTER_MINSUM | FILTER_ENTROPY, 6, 12, 1},
    {true, FILTERS_FIXED | FILTER_MINSUM | FILTER_ENTROPY, 6, 12, 2},
    {true, FILTERS_FIXED | FILTER_MINSUM | FILTER_ENTROPY, 9, 12, 3},
    {true, FILTERS_FIXED | FILTER_MINSUM | FILTER_ENTROPY | FILTER_BRUTE, 12, 12, 0},
};

struct Pixels {
    uint8_t* rgba;  // LodePNG's block
    unsigned width;
    unsigned height;
    unsigned depth;  // 8 or 16 bits per channel
};

// A bKGD chunk's data written for one colour mode; length 0 copies the
// source's chunk as it is.
struct Background {
    uint8_t data[6];
    uint32_t length;
};

struct Best {
    uint8_t* bytes;  // image_alloc_array block
    size_t size;
};

struct Ranked {
    int mode;
    LodePNGFilterStrategy filter;
    size_t size;
};

struct Timing {
    Clock::time_point deadline;
    // Longest trial seen per libdeflate level (index 0..12), in microseconds.
    int64_t longest_us[13];
};

uint32_t read_be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// LodePNG's zlib hook: the whole stream through libdeflate at the level the
// context points at. LodePNG frees the block with free().
unsigned deflate_zlib(unsigned char** out, size_t* out_size, const unsigned char* in, size_t in_size,
                      const LodePNGCompressSettings* settings)
{
    const int level = *static_cast<const int*>(settings->custom_context);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return 83;
    unsigned result = 83;
    const size_t bound = libdeflate_zlib_compress_bound(compressor, in_size);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bound > 0 ? bound : 1));
    if (block) {
        const size_t produced = libdeflate_zlib_compress(compressor, in, in_size, block, bound);
        if (produced > 0) {
            *out = block;
            *out_size = produced;
            block = nullptr;
            result = 0;
        }
    }
    std::free(block);
    libdeflate_free_compressor(compressor);
    return result;
}

// Would a trial at this level still end before the deadline? The first trial
// at a level is estimated from the slowest one at a lower level.
bool time_left(const Timing& timing, int level)
{
    const Clock::time_point now = Clock::now();
    if (now >= timing.deadline)
        return false;
    int64_t estimate = timing.longest_us[level];
    if (estimate == 0) {
        for (int l = level - 1; l >= 0; --l) {
            if (timing.longest_us[l] > 0) {
                // libdeflate's strongest levels cost several times its middle ones.
                estimate = timing.longest_us[l] * (level >= 10 ? 4 : 2);
                break;
            }
        }
    }
    return now + std::chrono::microseconds(estimate) <= timing.deadline;
}

void note_time(Timing* timing, int level, Clock::time_point started)
{
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    if (us > timing->longest_us[level])
        timing->longest_us[level] = us;
}

// Puts the source's ancillary chunks around the critical chunks LodePNG
// wrote: IHDR, before-PLTE chunks, PLTE, tRNS, before-IDAT chunks, IDAT,
// after-IDAT chunks, IEND. Null on failure.
uint8_t* assemble(const uint8_t* source, const PngChunkMap& map, const uint8_t* made, size_t made_size,
                  const Background& background, size_t* size_out)
{
    // LodePNG's own output, walked with the same bounds checks as any input.
    uint64_t ihdr = 0, plte = 0, trns = 0, idat_first = 0, idat_end = 0, iend = 0;
    bool have_plte = false, have_trns = false, have_idat = false, have_iend = false;
    uint64_t pos = 8;
    while (pos + 12 <= made_size) {
        const uint32_t length = read_be32(made + pos);
        const uint64_t next = pos + png_chunk_total(length);
        if (next > made_size)
            return nullptr;
        const uint8_t* type = made + pos + 4;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            ihdr = pos;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            plte = pos;
            have_plte = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            trns = pos;
            have_trns = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!have_idat)
                idat_first = pos;
            idat_end = next;
            have_idat = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            iend = pos;
            have_iend = true;
        }
        pos = next;
    }
    if (ihdr != 8 || !have_idat || !have_iend)
        return nullptr;

    auto chunk_size = [&](uint64_t at) { return png_chunk_total(read_be32(made + at)); };
    uint64_t total = 8 + chunk_size(ihdr) + (idat_end - idat_first) + chunk_size(iend);
    if (have_plte)
        total += chunk_size(plte);
    if (have_trns)
        total += chunk_size(trns);
    const int64_t rewritten = background.length > 0 ? map.background : -1;
    for (uint32_t i = 0; i < map.count; ++i)
        total += png_chunk_total(static_cast<int64_t>(i) == rewritten ? background.length : map.chunks[i].length);

    uint8_t* out = static_cast<uint8_t*>(image_alloc_array(total, 1));
    if (!out)
        return nullptr;
    uint64_t at = 0;
    auto put = [&](const uint8_t* from, uint64_t bytes) {
        std::memcpy(out + at, from, static_cast<size_t>(bytes));
        at += bytes;
    };
    auto put_place = [&](PngChunkPlace place) {
        for (uint32_t i = 0; i < map.count; ++i) {
            if (map.chunks[i].place != place)
                continue;
            if (static_cast<int64_t>(i) != rewritten) {
                put(source + map.chunks[i].offset, png_chunk_total(map.chunks[i].length));
                continue;
            }
            uint8_t* chunk = out + at;
            const uint32_t n = background.length;
            const uint8_t head[8] = {0, 0, 0, static_cast<uint8_t>(n), 'b', 'K', 'G', 'D'};
            put(head, 8);
            put(background.data, n);
            const uint32_t crc = libdeflate_crc32(0, chunk + 4, 4 + n);
            const uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                     static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
            put(tail, 4);
        }
    };
    put(made, 8);
    put(made + ihdr, chunk_size(ihdr));
    put_place(PNG_PLACE_BEFORE_PLTE);
    if (have_plte)
        put(made + plte, chunk_size(plte));
    if (have_trns)
        put(made + trns, chunk_size(trns));
    put_place(PNG_PLACE_BEFORE_IDAT);
    put(made + idat_first, idat_end - idat_first);
    put_place(PNG_PLACE_AFTER_IDAT);
    put(made + iend, chunk_size(iend));
    *size_out = static_cast<size_t>(total);
    return out;
}

// One trial: the pixels written in `mode` with one filter choice and one
// compression level, then rebuilt with the source's chunks. Keeps the
// result in *best when it is strictly smaller. Returns the trial's size, 0
// when it failed.
size_t run_trial(const uint8_t* source, const PngChunkMap& map, const Pixels& pixels, const LodePNGColorMode& mode,
                 const Background& background, LodePNGFilterStrategy filter, int level, Timing* timing, Best* best)
{
    const Clock::time_point started = Clock::now();
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.encoder.filter_palette_zero = 0;
    state.encoder.filter_strategy = filter;
    state.encoder.add_id = 0;
    state.encoder.zlibsettings.custom_zlib = deflate_zlib;
    state.encoder.zlibsettings.custom_context = &level;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = pixels.depth;
    state.info_png.interlace_method = map.interlace;
    size_t size = 0;
    unsigned char* made = nullptr;
    size_t made_size = 0;
    if (lodepng_color_mode_copy(&state.info_png.color, &mode) == 0 &&
        lodepng_encode(&made, &made_size, pixels.rgba, pixels.width, pixels.height, &state) == 0) {
        size_t full_size = 0;
        uint8_t* full = assemble(source, map, made, made_size, background, &full_size);
        if (full) {
            size = full_size;
            if (full_size < best->size) {
                image_free(best->bytes);
                best->bytes = full;
                best->size = full_size;
                full = nullptr;
            }
            image_free(full);
        }
    }
    std::free(made);
    lodepng_state_cleanup(&state);
    note_time(timing, level, started);
    return size;
}

unsigned bits_per_pixel(const LodePNGColorMode& mode)
{
    return lodepng_get_bpp(&mode);
}

// Sample scale from `depth` bits to 16: 65535 / (2^depth - 1), exact for
// the depths PNG has.
uint32_t to_16_factor(unsigned depth)
{
    return 65535u / ((1u << depth) - 1u);
}

// The bKGD colour as 16-bit RGB samples; false when the chunk does not fit
// the file's colour mode (it is then kept as it is, with the mode).
bool read_background(const uint8_t* png, const PngChunkMap& map, const LodePNGColorMode& file_mode, uint32_t rgb[3])
{
    const PngChunkSpan& span = map.chunks[map.background];
    const uint8_t* data = png + span.offset + 8;
    const unsigned depth = map.bit_depth;
    const uint32_t max = (1u << depth) - 1u;
    switch (map.colour_type) {
    case 3:
        if (span.length != 1 || data[0] >= file_mode.palettesize)
            return false;
        for (int c = 0; c < 3; ++c)
            rgb[c] = file_mode.palette[data[0] * 4 + c] * 257u;
        return true;
    case 0:
    case 4:
        if (span.length != 2 || static_cast<uint32_t>((data[0] << 8) | data[1]) > max)
            return false;
        rgb[0] = rgb[1] = rgb[2] = ((data[0] << 8) | data[1]) * to_16_factor(depth);
        return true;
    default:
        if (span.length != 6)
            return false;
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = static_cast<uint32_t>((data[c * 2] << 8) | data[c * 2 + 1]);
            if (v > max)
                return false;
            rgb[c] = v * to_16_factor(depth);
        }
        return true;
    }
}

// The bKGD data for `mode`; false when the colour cannot be said exactly in
// it. A palette without the colour gets it as an extra opaque entry.
bool write_background(const uint32_t rgb[3], LodePNGColorMode* mode, Background* out)
{
    const unsigned depth = mode->bitdepth;
    if (mode->colortype == LCT_PALETTE) {
        if (rgb[0] % 257 || rgb[1] % 257 || rgb[2] % 257)
            return false;
        size_t index = 0;
        while (index < mode->palettesize) {
            const unsigned char* p = &mode->palette[index * 4];
            if (p[0] * 257u == rgb[0] && p[1] * 257u == rgb[1] && p[2] * 257u == rgb[2])
                break;
            ++index;
        }
        if (index == mode->palettesize) {
            if (index >= 256 || lodepng_palette_add(mode, static_cast<unsigned char>(rgb[0] / 257),
                                                    static_cast<unsigned char>(rgb[1] / 257),
                                                    static_cast<unsigned char>(rgb[2] / 257), 255) != 0)
                return false;
            while (mode->palettesize > (1u << mode->bitdepth))
                mode->bitdepth *= 2;
        }
        out->data[0] = static_cast<uint8_t>(index);
        out->length = 1;
        return true;
    }
    const uint32_t factor = to_16_factor(depth);
    const bool grey = mode->colortype == LCT_GREY || mode->colortype == LCT_GREY_ALPHA;
    if (grey && (rgb[0] != rgb[1] || rgb[0] != rgb[2]))
        return false;
    const int channels = grey ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
        if (rgb[c] % factor)
            return false;
        const uint32_t v = rgb[c] / factor;
        out->data[c * 2] = static_cast<uint8_t>(v >> 8);
        out->data[c * 2 + 1] = static_cast<uint8_t>(v);
    }
    out->length = static_cast<uint32_t>(channels * 2);
    return true;
}

bool same_mode(const LodePNGColorMode& a, const LodePNGColorMode& b)
{
    return a.colortype == b.colortype && a.bitdepth == b.bitdepth && a.key_defined == b.key_defined &&
           (!a.key_defined || (a.key_r == b.key_r && a.key_g == b.key_g && a.key_b == b.key_b)) &&
           a.palettesize == b.palettesize &&
           (a.palettesize == 0 || std::memcmp(a.palette, b.palette, a.palettesize * 4) == 0);
}

// The colour modes worth trying, fewest bits per pixel first. Returns how
// many were written into modes[] (each to be cleaned up by the caller).
int candidate_modes(const PngChunkMap& map, const LodePNGColorMode& source_mode, const LodePNGColorStats& stats,
                    LodePNGColorMode* modes)
{
    int count = 0;
    if (map.colour_bound) {
        lodepng_color_mode_init(&modes[0]);
        if (lodepng_color_mode_copy(&modes[0], &source_mode) != 0) {
            lodepng_color_mode_cleanup(&modes[0]);
            return 0;
        }
        return 1;
    }
    // An ICC profile is either for grey or for colour images: the mode stays
    // on the side of the one the file has.
    const bool source_grey = map.colour_type == 0 || map.colour_type == 4;
    const bool grey_ok = !stats.colored && !(map.has_iccp && !source_grey);
    const bool colour_ok = !(map.has_iccp && source_grey);
    const unsigned n = stats.numcolors;

    if (colour_ok && n >= 1 && n <= 256 && stats.bits <= 8) {
        LodePNGColorMode* m = &modes[count++];
        lodepng_color_mode_init(m);
        m->colortype = LCT_PALETTE;
        m->bitdepth = n <= 2 ? 1 : (n <= 4 ? 2 : (n <= 16 ? 4 : 8));
        // Translucent entries first keep the tRNS chunk short.
        for (int pass = 0; pass < 2; ++pass) {
            for (unsigned i = 0; i < n; ++i) {
                const unsigned char* p = &stats.palette[i * 4];
                if ((p[3] != 255) == (pass == 0))
                    lodepng_palette_add(m, p[0], p[1], p[2], p[3]);
            }
        }
    }
    if (grey_ok) {
        LodePNGColorMode* m = &modes[count++];
        lodepng_color_mode_init(m);
        if (stats.alpha) {
            m->colortype = LCT_GREY_ALPHA;
            m->bitdepth = stats.bits < 8 ? 8 : stats.bits;
        } else {
            m->colortype = LCT_GREY;
            m->bitdepth = stats.bits;
        }
    }
    if (colour_ok) {
        LodePNGColorMode* m = &modes[count++];
        lodepng_color_mode_init(m);
        m->colortype = stats.alpha ? LCT_RGBA : LCT_RGB;
        m->bitdepth = stats.bits <= 8 ? 8 : 16;
    }
    for (int i = 0; i < count; ++i) {
        LodePNGColorMode* m = &modes[i];
        if (m->colortype != LCT_PALETTE && !stats.alpha && stats.key) {
            const unsigned mask = (1u << m->bitdepth) - 1u;
            m->key_defined = 1;
            m->key_r = stats.key_r & mask;
            m->key_g = stats.key_g & mask;
            m->key_b = stats.key_b & mask;
        }
    }
    // Packing below 8 bits can hide the byte patterns DEFLATE finds, so the
    // byte-per-pixel palette is a candidate too, and so is the file's own
    // mode (its palette order may suit the pixels better than ours).
    if (count > 0 && modes[0].colortype == LCT_PALETTE && modes[0].bitdepth < 8) {
        LodePNGColorMode* m = &modes[count];
        lodepng_color_mode_init(m);
        if (lodepng_color_mode_copy(m, &modes[0]) == 0) {
            m->bitdepth = 8;
            ++count;
        } else {
            lodepng_color_mode_cleanup(m);
        }
    }
    bool source_listed = source_mode.bitdepth == 16 && stats.bits <= 8;
    for (int i = 0; i < count && !source_listed; ++i)
        source_listed = same_mode(modes[i], source_mode);
    if (!source_listed) {
        LodePNGColorMode* m = &modes[count];
        lodepng_color_mode_init(m);
        if (lodepng_color_mode_copy(m, &source_mode) == 0)
            ++count;
        else
            lodepng_color_mode_cleanup(m);
    }
    // Fewest bits first; a palette loses ties to grey, which needs no PLTE.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0; --j) {
            const unsigned a = bits_per_pixel(modes[j - 1]);
            const unsigned b = bits_per_pixel(modes[j]);
            const bool swap = b < a || (b == a && modes[j - 1].colortype == LCT_PALETTE);
            if (!swap)
                break;
            LodePNGColorMode t = modes[j - 1];
            modes[j - 1] = modes[j];
            modes[j] = t;
        }
    }
    return count;
}

// 16-bit samples that are all a byte repeated (v * 257) lose nothing as 8 bits.
uint8_t* narrow_to_8(const Pixels& pixels)
{
    const uint64_t samples = static_cast<uint64_t>(pixels.width) * pixels.height * 4;
    uint8_t* narrow = static_cast<uint8_t*>(image_alloc_array(samples, 1));
    if (!narrow)
        return nullptr;
    for (uint64_t i = 0; i < samples; ++i)
        narrow[i] = pixels.rgba[i * 2];
    return narrow;
}

bool decode_rgba(const uint8_t* png, size_t size, unsigned depth, Pixels* pixels, LodePNGColorMode* file_mode)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.decoder.read_text_chunks = 0;
    state.decoder.remember_unknown_chunks = 0;
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = depth;
    unsigned char* rgba = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode(&rgba, &w, &h, &state, png, size);
    bool ok = error == 0 && rgba;
    if (ok && file_mode)
        ok = lodepng_color_mode_copy(file_mode, &state.info_png.color) == 0;
    if (ok) {
        pixels->rgba = rgba;
        pixels->width = w;
        pixels->height = h;
        pixels->depth = depth;
    } else {
        std::free(rgba);
    }
    lodepng_state_cleanup(&state);
    return ok;
}

bool same_pixels(const Pixels& a, const uint8_t* png, size_t size)
{
    Pixels b = {};
    if (!decode_rgba(png, size, a.depth, &b, nullptr))
        return false;
    const uint64_t bytes = static_cast<uint64_t>(a.width) * a.height * 4 * (a.depth / 8);
    const bool same = b.width == a.width && b.height == a.height && std::memcmp(a.rgba, b.rgba, bytes) == 0;
    std::free(b.rgba);
    return same;
}

LodePNGFilterStrategy guess_filter(const LodePNGColorMode& mode)
{
    return (mode.colortype == LCT_PALETTE || mode.bitdepth < 8) ? LFS_ZERO : LFS_MINSUM;
}

// Screens every (mode, filter) pair of the preset at its screen level,
// keeping the `finals` smallest, then compresses those again at the final
// level.
void search(const uint8_t* png, const PngChunkMap& map, const Pixels& pixels, const LodePNGColorMode* modes,
            const Background* backgrounds, int mode_count, const Preset& preset, Timing* timing, Best* best)
{
    Ranked ranked[4] = {};
    const int keep = preset.finals < 4 ? preset.finals : 4;
    const int modes_used = preset.every_mode ? mode_count : (mode_count > 0 ? 1 : 0);
    for (int m = 0; m < modes_used; ++m) {
        for (int f = 0; f <= LFS_BRUTE_FORCE; ++f) {
            LodePNGFilterStrategy filter = static_cast<LodePNGFilterStrategy>(f);
            if (preset.filters & FILTER_GUESS) {
                if (f != 0)
                    break;
                filter = guess_filter(modes[m]);
            } else if (!(preset.filters & (1u << f))) {
                continue;
            }
            if (!time_left(*timing, preset.screen_level))
                return;
            const size_t size =
                run_trial(png, map, pixels, modes[m], backgrounds[m], filter, preset.screen_level, timing, best);
            if (size == 0)
                continue;
            // Insert into the short ranking of the smallest screened trials.
            for (int r = 0; r < keep; ++r) {
                if (ranked[r].size == 0 || size < ranked[r].size) {
                    for (int s = keep - 1; s > r; --s)
                        ranked[s] = ranked[s - 1];
                    ranked[r] = {m, filter, size};
                    break;
                }
            }
        }
    }
    if (preset.final_level == preset.screen_level)
        return;
    for (int r = 0; r < keep && ranked[r].size != 0; ++r) {
        if (!time_left(*timing, preset.final_level))
            return;
        const int m = ranked[r].mode;
        run_trial(png, map, pixels, modes[m], backgrounds[m], ranked[r].filter, preset.final_level, timing, best);
    }
}

}  // namespace

int32_t png_optimize_with_limit(const uint8_t* png, size_t png_size, int32_t level, uint32_t limit_ms,
                                uint8_t** bytes_out, size_t* size_out)
{
    if (!png || !bytes_out || !size_out)
        return 1;
    *bytes_out = nullptr;
    *size_out = 0;
    const Preset& preset = kPresets[level < 0 ? 0 : (level > 6 ? 6 : level)];
    Timing timing = {};
    timing.deadline = Clock::now() + std::chrono::milliseconds(limit_ms);

    PngChunkMap map = {};
    Pixels source = {};
    Pixels narrow = {};
    LodePNGColorMode source_mode;
    LodePNGColorMode modes[kMaxModes];
    Background backgrounds[kMaxModes] = {};
    int mode_count = 0;
    Best best = {nullptr, png_size};
    int32_t result = 1;
    lodepng_color_mode_init(&source_mode);

    bool ok = png_chunk_map_read(png, png_size, &map) &&
              decode_rgba(png, png_size, map.bit_depth == 16 ? 16 : 8, &source, &source_mode);
    const Pixels* work = &source;
    // A bKGD that does not fit its own file cannot be translated: it stays
    // as it is, and so does the colour mode it is written in.
    uint32_t background_rgb[3] = {};
    const bool translate_background = ok && map.background >= 0 && !map.colour_bound &&
                                      read_background(png, map, source_mode, background_rgb);
    if (ok && map.background >= 0 && !translate_background)
        map.colour_bound = true;
    if (ok) {
        LodePNGColorStats stats;
        lodepng_color_stats_init(&stats);
        LodePNGColorMode raw = lodepng_color_mode_make(LCT_RGBA, source.depth);
        ok = lodepng_compute_color_stats(&stats, source.rgba, source.width, source.height, &raw) == 0;
        if (ok && source.depth == 16 && stats.bits <= 8 && !map.colour_bound) {
            narrow = source;
            narrow.depth = 8;
            narrow.rgba = narrow_to_8(source);
            ok = narrow.rgba != nullptr;
            if (ok) {
                work = &narrow;
                lodepng_color_stats_init(&stats);
                raw = lodepng_color_mode_make(LCT_RGBA, 8);
                ok = lodepng_compute_color_stats(&stats, narrow.rgba, narrow.width, narrow.height, &raw) == 0;
            }
        }
        if (ok)
            mode_count = candidate_modes(map, source_mode, stats, modes);
        // Modes that cannot say the background colour exactly drop out.
        int kept = 0;
        for (int i = 0; i < mode_count; ++i) {
            Background background = {};
            if (!translate_background || write_background(background_rgb, &modes[i], &background)) {
                if (kept != i) {
                    modes[kept] = modes[i];
                    lodepng_color_mode_init(&modes[i]);
                }
                backgrounds[kept++] = background;
            } else {
                lodepng_color_mode_cleanup(&modes[i]);
            }
        }
        mode_count = kept;
        ok = ok && mode_count > 0;
    }
    if (ok) {
        search(png, map, *work, modes, backgrounds, mode_count, preset, &timing, &best);
        // The rebuilt file must show exactly what the source showed.
        if (best.bytes && same_pixels(source, best.bytes, best.size)) {
            *bytes_out = best.bytes;
            *size_out = best.size;
            best.bytes = nullptr;
            result = 0;
        }
    }

    image_free(best.bytes);
    for (int i = 0; i < mode_count; ++i)
        lodepng_color_mode_cleanup(&modes[i]);
    lodepng_color_mode_cleanup(&source_mode);
    image_free(narrow.rgba);
    std::free(source.rgba);
    png_chunk_map_free(&map);
    return result;
}

int32_t tamsel_png_optimize(const uint8_t* png, size_t png_size, int32_t level, uint8_t** bytes_out,
                            size_t* size_out)
{
    return png_optimize_with_limit(png, png_size, level, kLimitMs, bytes_out, size_out);
}

void tamsel_png_optimize_free(uint8_t* pointer, size_t length)
{
    if (!pointer || length == 0)
        return;
    image_free(pointer);
}
