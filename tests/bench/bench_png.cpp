// PNG benchmark: prints figures and asserts nothing (scripts/bench.sh png
// makes the files, times optipng and runs this program natively and under
// Wine). No Win32: the same source builds with MinGW for Wine and with
// clang++ -O2 on Linux.
//
//   bench_png --trial <png> [--reps N]
//     The first trial of the PNG writer's table (zlib level 6, default
//     strategy, minimum-sum filters) twice on the file's pixels: LodePNG with
//     our zlib callback encode_png_deflate, and LodePNG with a plain callback
//     that hands the whole buffer to zlib's compress2 at the same level. Both
//     produce the same zlib stream, so the ratio is what our stepping and
//     cancel polling cost.
//
//   bench_png --optimize [--presets 0123456] [--reps N] [--label TEXT]
//             --file <png> <optipng bytes> <optipng ms> ...
//     tamsel_png_optimize at each preset on each file beside the size and
//     time of optipng -o2 on the same file (measured by the script).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lodepng.h>
#include <zlib.h>

#include "save/png_optimize.h"
#include "save/png_write.h"

namespace {

double now_ms()
{
    using Clock = std::chrono::steady_clock;
    // Only differences between two calls are meaningful; the epoch of steady_clock is unspecified.
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Reads a whole file. It fails on an empty file, on one of 1 GiB (0x40000000) or more, and on a
// short read; bytes may already be resized when the read fails.
bool read_file(const char* path, std::vector<unsigned char>* bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size > 0 && size < 0x40000000 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}

// Returns the text after the last '/' or '\\': "out/set\\a.png" gives "a.png", and a path without
// separators is returned whole.
const char* base_name(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// ---- Part 1: one writer trial, our callback against a plain one ----------

// The callbacks' custom_context: the trial row first, as encode_png_deflate
// reads it, then the time spent inside the callback by the last encode.
struct TrialContext {
    PngTrialRow row;
    double zlib_ms;
};

// A single compress2 call at the row's zlib level, into a buffer of compressBound size; compress2
// then lowers size to the stream's real length.
unsigned plain_deflate(unsigned char** out, size_t* out_size, const unsigned char* data, size_t data_size,
                       const LodePNGCompressSettings* settings)
{
    TrialContext* context = static_cast<TrialContext*>(const_cast<void*>(settings->custom_context));
    const double start = now_ms();
    uLongf size = compressBound(static_cast<uLong>(data_size));
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer)
        return 83;
    if (compress2(buffer, &size, data, static_cast<uLong>(data_size), context->row.zlib_level) != Z_OK) {
        std::free(buffer);
        return 83;
    }
    *out = buffer;
    *out_size = size;
    // zlib_ms is set only on success, so a failed call leaves the previous encode's time in place.
    context->zlib_ms = now_ms() - start;
    return 0;
}

unsigned timed_encode_png_deflate(unsigned char** out, size_t* out_size, const unsigned char* data,
                                  size_t data_size, const LodePNGCompressSettings* settings)
{
    TrialContext* context = static_cast<TrialContext*>(const_cast<void*>(settings->custom_context));
    const double start = now_ms();
    // Unlike plain_deflate, this wrapper records the time even when the encode fails.
    const unsigned error = encode_png_deflate(out, out_size, data, data_size, settings);
    context->zlib_ms = now_ms() - start;
    return error;
}

using ZlibHook = unsigned (*)(unsigned char**, size_t*, const unsigned char*, size_t,
                              const LodePNGCompressSettings*);

// One encode as the writer's run_trial sets it up; the PNG's size, 0 on failure.
size_t encode_once(const unsigned char* rgba, unsigned width, unsigned height, ZlibHook hook,
                   TrialContext* context, std::vector<unsigned char>* png_out)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = LCT_RGBA;
    state.info_raw.bitdepth = 8;
    // auto_convert lets LodePNG choose the colour type and depth from the pixels, the same way for
    // both hooks.
    state.encoder.auto_convert = 1;
    // The filter settings come from the trial row. plain_deflate uses only row.zlib_level, and
    // compress2 always runs zlib's default strategy.
    state.encoder.filter_strategy = static_cast<LodePNGFilterStrategy>(context->row.filter_strategy);
    state.encoder.filter_palette_zero = static_cast<unsigned>(context->row.filter_palette_zero);
    state.encoder.zlibsettings.custom_zlib = hook;
    state.encoder.zlibsettings.custom_context = context;
    unsigned char* png = nullptr;
    size_t size = 0;
    const unsigned error = lodepng_encode(&png, &size, rgba, width, height, &state);
    lodepng_state_cleanup(&state);
    // png_out is assigned only on success, so a failed encode leaves the previous bytes there.
    if (error == 0 && png)
        png_out->assign(png, png + size);
    std::free(png);
    return error == 0 ? size : 0;
}

int run_trial(const char* path, int reps)
{
    std::vector<unsigned char> file;
    unsigned char* rgba = nullptr;
    unsigned width = 0, height = 0;
    if (!read_file(path, &file) || lodepng_decode32(&rgba, &width, &height, file.data(), file.size()) != 0) {
        std::fprintf(stderr, "cannot load %s\n", path);
        std::free(rgba);
        return 1;
    }
    // The first row of the writer's table; zlib_ms starts at 0 until a hook sets it.
    TrialContext context = {kPngTrialTable[0], 0};
    const PngTrialRow& row = context.row;
    std::printf("trial: %s, %u x %u (%.1f MP) RGBA 8, zlib level %d strategy %d, LodePNG filter strategy %d, "
                "best of %d\n",
                base_name(path), width, height, width * static_cast<double>(height) / 1e6, row.zlib_level,
                row.zlib_strategy, row.filter_strategy, reps);
    double best_plain = 1e300, best_ours = 1e300, zlib_plain = 1e300, zlib_ours = 1e300;
    size_t plain_size = 0, ours_size = 0;
    std::vector<unsigned char> plain_png, ours_png;
    // Plain and ours alternate within each round, so a slowdown from other work hits both columns
    // alike. Each column keeps its best time.
    for (int i = 0; i < reps; ++i) {
        double t = now_ms();
        plain_size = encode_once(rgba, width, height, plain_deflate, &context, &plain_png);
        best_plain = std::min(best_plain, now_ms() - t);
        zlib_plain = std::min(zlib_plain, context.zlib_ms);
        t = now_ms();
        ours_size = encode_once(rgba, width, height, timed_encode_png_deflate, &context, &ours_png);
        best_ours = std::min(best_ours, now_ms() - t);
        zlib_ours = std::min(zlib_ours, context.zlib_ms);
    }
    std::free(rgba);
    std::printf("%-34s %10s %10s %12s\n", "", "encode ms", "zlib ms", "bytes");
    std::printf("%-34s %10.0f %10.0f %12llu\n", "LodePNG + compress2 (plain)", best_plain, zlib_plain,
                static_cast<unsigned long long>(plain_size));
    std::printf("%-34s %10.0f %10.0f %12llu\n", "LodePNG + encode_png_deflate", best_ours, zlib_ours,
                static_cast<unsigned long long>(ours_size));
    const double ratio = best_ours / best_plain;
    // "same bytes" compares only the last round's two outputs.
    std::printf("ratio ours/plain: %.3f (goal <= 1.10: %s); same bytes: %s\n", ratio,
                ratio <= 1.10 ? "met" : "missed", plain_png == ours_png ? "yes" : "NO");
    // 1 when either of the last round's encodes failed.
    return plain_size && ours_size ? 0 : 1;
}

// ---- Part 2: the optimiser against optipng -o2 ---------------------------

struct Sample {
    const char* path;
    double opti_bytes;
    double opti_ms;
};

const char* colour_name(unsigned colortype)
{
    // The values are PNG header colour types; any other gives "?".
    switch (colortype) {
    case 0: return "grey";
    case 2: return "RGB";
    case 3: return "palette";
    case 4: return "grey+alpha";
    case 6: return "RGBA";
    default: return "?";
    }
}

int run_optimize(const std::vector<Sample>& samples, const std::string& presets, int reps, const char* label)
{
    std::printf("optimiser (%s) against optipng -o2 (native), best of %d; goals at preset 2: size <= 1.00x, "
                "time <= 0.50x\n",
                label, reps);
    std::printf("%-14s %6s %11s %11s %9s %9s %7s %7s  %s\n", "file", "preset", "bytes", "optipng", "ms",
                "optipng", "size x", "time x", "goal");
    int result = 0;
    for (const Sample& sample : samples) {
        std::vector<unsigned char> png;
        LodePNGState state;
        lodepng_state_init(&state);
        unsigned width = 0, height = 0;
        // lodepng_inspect reads only the header, for the printed line; the optimiser gets the
        // whole file.
        const bool ok = read_file(sample.path, &png) &&
                        lodepng_inspect(&width, &height, &state, png.data(), png.size()) == 0;
        if (!ok) {
            std::fprintf(stderr, "cannot read %s\n", sample.path);
            lodepng_state_cleanup(&state);
            result = 1;
            continue;
        }
        std::printf("%s: %u x %u %s %u, %llu bytes\n", base_name(sample.path), width, height,
                    colour_name(state.info_png.color.colortype), state.info_png.color.bitdepth,
                    static_cast<unsigned long long>(png.size()));
        lodepng_state_cleanup(&state);
        for (const char c : presets) {
            // '2' gives level 2. main has already restricted presets to the digits 0 to 6.
            const int level = c - '0';
            double best_ms = 1e300;
            size_t bytes = png.size();
            bool kept = true;
            for (int i = 0; i < reps; ++i) {
                uint8_t* out = nullptr;
                size_t out_size = 0;
                const double t = now_ms();
                const int32_t error = tamsel_png_optimize(png.data(), png.size(), level, &out, &out_size);
                best_ms = std::min(best_ms, now_ms() - t);
                // Nothing smaller found: the writer keeps the input.
                kept = error != 0;
                bytes = error == 0 ? out_size : png.size();
                tamsel_png_optimize_free(out, out_size);
            }
            // 90,000 bytes against optipng's 100,000 gives 0.900, size goal met; 120 ms against
            // 300 ms gives 0.400, time goal met.
            const double size_x = static_cast<double>(bytes) / sample.opti_bytes;
            const double time_x = best_ms / sample.opti_ms;
            char goal[48] = "";
            if (level == 2)
                std::snprintf(goal, sizeof goal, "size %s, time %s", size_x <= 1.0 ? "met" : "missed",
                              time_x <= 0.5 ? "met" : "missed");
            std::printf("%-14s %6d %11llu %11.0f %9.0f %9.0f %7.3f %7.3f  %s%s\n", "", level,
                        static_cast<unsigned long long>(bytes), sample.opti_bytes, best_ms, sample.opti_ms, size_x,
                        time_x, goal, kept ? " (input kept)" : "");
            // Flushing makes each row appear as soon as its preset finishes, even when stdout is a
            // pipe.
            std::fflush(stdout);
        }
    }
    return result;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bench_png --trial <png> [--reps N]\n"
                 "       bench_png --optimize [--presets 0123456] [--reps N] [--label TEXT]\n"
                 "                 --file <png> <optipng bytes> <optipng ms> ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    int reps = 1;
    std::string presets = "0123456";
    const char* label = "native";
    const char* trial = nullptr;
    std::vector<Sample> samples;
    const bool optimize = std::strcmp(argv[1], "--optimize") == 0;
    if (!optimize && std::strcmp(argv[1], "--trial") != 0)
        return usage();
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            // A non-numeric count makes atoi return 0, which is raised to 1.
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--presets") == 0 && i + 1 < argc) {
            presets = argv[++i];
            if (presets.empty() || presets.find_first_not_of("0123456") != std::string::npos)
                return usage();
        } else if (std::strcmp(argv[i], "--label") == 0 && i + 1 < argc) {
            label = argv[++i];
        } else if (optimize && std::strcmp(argv[i], "--file") == 0 && i + 3 < argc) {
            Sample sample = {argv[i + 1], std::atof(argv[i + 2]), std::atof(argv[i + 3])};
            if (sample.opti_bytes <= 0 || sample.opti_ms <= 0)
                return usage();
            samples.push_back(sample);
            i += 3;
        } else if (!optimize && !trial) {
            // In trial mode the first bare argument is the file; a second one ends in usage.
            trial = argv[i];
        } else {
            return usage();
        }
    }
    if (optimize)
        return samples.empty() ? usage() : run_optimize(samples, presets, reps, label);
    return trial ? run_trial(trial, reps) : usage();
}
