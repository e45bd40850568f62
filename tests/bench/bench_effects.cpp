// Effects benchmark: prints figures and asserts nothing (scripts/bench.sh
// effects makes the 24-megapixel raw file and times ImageMagick's
// equivalents on it). No Win32: the kernels are the product's own sources.
//
//   bench_effects <raw BGRA file> <width> <height> [--reps N]
//     Every effect at its dialog default on the whole image, one thread,
//     best of N runs (each on a fresh copy of the image); Blur, Sharpen,
//     Relief, Rock and a radius-2 box blur also at the values the script
//     gives ImageMagick; Gaussian Blur at 1 and at 99 (the box blur's cost
//     must not grow with the radius); LocalTone beside a plain copy of the
//     image.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/effect_kernels.h"
#include "edit/effect_local_tone.h"
#include "edit/effect_table.h"

namespace {

double now_ms()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

bool read_raw(const char* path, size_t bytes, std::vector<uint8_t>* out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    out->resize(bytes);
    const bool ok = std::fread(out->data(), 1, bytes, file) == bytes;
    std::fclose(file);
    return ok;
}

struct Run {
    const std::vector<uint8_t>* source;
    std::vector<uint8_t>* work;
    uint32_t w, h;
    int reps;
};

// Best time of reps runs of effect (index, value); -1 for LocalTone at its
// defaults, -2 for a plain copy.
double best_ms(const Run& r, int effect, int value)
{
    double best = 1e300;
    for (int i = 0; i < r.reps; ++i) {
        std::memcpy(r.work->data(), r.source->data(), r.source->size());
        const double start = now_ms();
        bool ok = true;
        if (effect == -2) {
            std::memcpy(r.work->data(), r.source->data(), r.source->size());
        } else if (effect == -1) {
            const LocalToneValues& d = g_local_tone_defaults;
            ok = effect_local_tone_apply(r.work->data(), r.w, r.h, d.strength, d.shadow_detail, d.naturalness,
                                         d.colour_protection);
        } else {
            ok = effect_apply(effect, r.work->data(), r.w, r.h, value, 12345);
        }
        const double ms = now_ms() - start;
        if (!ok) {
            std::printf("effect %d failed\n", effect);
            return -1;
        }
        best = std::min(best, ms);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_effects <raw BGRA> <width> <height> [--reps N]\n");
        return 2;
    }
    const uint32_t w = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint32_t h = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    int reps = 2;
    if (argc >= 6 && std::strcmp(argv[4], "--reps") == 0)
        reps = std::max(1, std::atoi(argv[5]));
    std::vector<uint8_t> source, work;
    if (w == 0 || h == 0 || !read_raw(argv[1], size_t{w} * h * 4, &source)) {
        std::fprintf(stderr, "bench_effects: cannot read %s as %u x %u BGRA\n", argv[1], w, h);
        return 1;
    }
    work.resize(source.size());
    const Run run{&source, &work, w, h, reps};
    std::printf("%u x %u (%.1f megapixels), one thread, best of %d\n", w, h, w * double(h) / 1e6, reps);
    for (int effect = 1; effect < EFFECT_COUNT; ++effect) {
        const EffectInfo* info = effect_info(effect);
        std::printf("effect %-2d %-28ls value %4d: %8.1f ms\n", effect, info->name, info->value,
                    best_ms(run, effect, info->value));
    }
    // The values of the ImageMagick comparison (scripts/bench.sh).
    std::printf("compare blur=%.1f sharpen=%.1f relief=%.1f rock=%.1f box2=%.1f\n", best_ms(run, EFFECT_BLUR, 5),
                best_ms(run, EFFECT_SHARPEN, 20), best_ms(run, EFFECT_RELIEF, 0), best_ms(run, EFFECT_ROCK, 3),
                best_ms(run, EFFECT_GAUSSIAN_BLUR, 2));
    const double g1 = best_ms(run, EFFECT_GAUSSIAN_BLUR, 1), g99 = best_ms(run, EFFECT_GAUSSIAN_BLUR, 99);
    std::printf("Gaussian Blur at 1: %.1f ms, at 99: %.1f ms (99 against 1: %.2f)\n", g1, g99, g99 / g1);
    const double copy = best_ms(run, -2, 0), tone = best_ms(run, -1, 0);
    std::printf("LocalTone (defaults): %.1f ms beside a plain copy of the image: %.1f ms (%.1fx)\n", tone, copy,
                tone / copy);
    return 0;
}
