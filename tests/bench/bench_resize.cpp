// The resampler against stb_image_resize2 in one run: a 24-megapixel image
// with varied alpha downscaled to 1920 x 1280 on one thread, Lanczos-3
// (stb through its filter callbacks) and Mitchell (stb's own), in gamma
// space and in linear light (stb's sRGB type). Prints the times, their
// ratios, our peak memory beyond the output, and the largest and mean
// difference from stb on inner pixels. Builds for Windows (run under Wine
// by scripts/bench.sh) and natively with the same flags, so the two runs
// can be compared; the last line is for the script.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "image/image_resample.h"
#include "tests/image/stb_reference.h"

namespace {

constexpr uint32_t kW = 6000, kH = 4000, kTW = 1920, kTH = 1280;

// A photograph-like image: smooth gradients, fine detail and noise, with
// alpha varying from clear to opaque across it.
std::vector<uint8_t> make_source()
{
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double fx = x / static_cast<double>(kW), fy = y / static_cast<double>(kH);
            const double detail = 0.5 + 0.5 * std::sin(x * 0.37) * std::cos(y * 0.23);
            uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(255.0 * fx * detail + (seed >> 28), 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(255.0 * fy + (seed >> 27 & 15), 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(255.0 * (1.0 - fx) * (0.7 + 0.3 * detail), 0.0, 255.0));
            p[3] = static_cast<uint8_t>(std::clamp(255.0 * (0.5 + 0.5 * std::sin(fx * 9.0 + fy * 5.0)) +
                                                       (seed >> 26 & 31) - 16.0,
                                                   0.0, 255.0));
        }
    }
    return px;
}

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// Bytes of private memory in use now and at the peak so far (Windows; 0
// elsewhere).
void memory(uint64_t* now, uint64_t* peak)
{
    *now = *peak = 0;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        *now = counters.PagefileUsage;
        *peak = counters.PeakPagefileUsage;
    }
#endif
}

PixelView view_of(std::vector<uint8_t>& px)
{
    PixelView v;
    v.data = px.data();
    v.width = kW;
    v.height = kH;
    v.stride = static_cast<int64_t>(kW) * 4;
    return v;
}

template <typename Run>
double best_of(int runs, Run run)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double start = now_ms();
        run();
        best = std::min(best, now_ms() - start);
    }
    return best;
}

// Largest and mean difference from stb on inner pixels (stb clamps the
// edges where we renormalise the clipped kernel). Colour channels count
// where both outputs have alpha of at least min_alpha: below that the
// colour is the ratio of two sums near 0, invisible and ill-conditioned.
void compare(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs, const char* what, int min_alpha)
{
    const uint32_t margin = 8;
    int worst = 0;
    double sum = 0;
    uint64_t count = 0, skipped = 0;
    for (uint32_t y = margin; y + margin < kTH; ++y) {
        for (uint32_t x = margin; x + margin < kTW; ++x) {
            const size_t at = (static_cast<size_t>(y) * kTW + x) * 4;
            const bool colour = std::min(ours[at + 3], theirs[at + 3]) >= min_alpha;
            skipped += !colour;
            for (int c = colour ? 0 : 3; c < 4; ++c) {
                const int d = std::abs(ours[at + c] - theirs[at + c]);
                worst = std::max(worst, d);
                sum += d;
                ++count;
            }
        }
    }
    std::printf("  against stb, %-24s alpha >= %3d: largest %3d, mean %.4f levels (%llu pixels' colour skipped)\n",
                what, min_alpha, worst, sum / count, static_cast<unsigned long long>(skipped));
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<uint8_t> src = make_source();
    std::vector<uint8_t> ours(static_cast<size_t>(kTW) * kTH * 4, 1), theirs(ours.size(), 1);
    const PixelView view = view_of(src);

    // Our first run comes before anything else allocates: its peak above
    // what is in use now is the resampler's own memory.
    uint64_t before = 0, peak_before = 0, after = 0, peak = 0;
    memory(&before, &peak_before);
    const int status = image_resample_view(view, ours.data(), kTW, kTH, RESIZE_FILTER_LANCZOS3, false, nullptr);
    memory(&after, &peak);
    if (status != 1) {
        std::printf("resize failed\n");
        return 1;
    }

    struct Case {
        const char* name;
        int filter;
        bool linear;
        double ours_ms, stb_ms;
    } cases[] = {
        {"Lanczos-3, gamma space", RESIZE_FILTER_LANCZOS3, false, 0, 0},
        {"Lanczos-3, linear light", RESIZE_FILTER_LANCZOS3, true, 0, 0},
        {"Mitchell, gamma space", RESIZE_FILTER_MITCHELL, false, 0, 0},
        {"Mitchell, linear light", RESIZE_FILTER_MITCHELL, true, 0, 0},
    };
    std::printf("%u x %u -> %u x %u, one thread, best of %d\n", kW, kH, kTW, kTH, runs);
    for (Case& c : cases) {
        c.ours_ms = best_of(runs, [&] {
            image_resample_view(view, ours.data(), kTW, kTH, c.filter, c.linear, nullptr);
        });
        c.stb_ms = best_of(runs, [&] {
            stb_reference_resize(src.data(), kW, kH, theirs.data(), kTW, kTH, c.filter, c.linear);
        });
        std::printf("%-26s ours %8.1f ms   stb %8.1f ms   ratio %.2f\n", c.name, c.ours_ms, c.stb_ms,
                    c.ours_ms / c.stb_ms);
        compare(ours, theirs, c.name, 0);
        compare(ours, theirs, c.name, 1);
    }
    std::printf("linear light against gamma space (ours): Lanczos-3 %.2f, Mitchell %.2f\n",
                cases[1].ours_ms / cases[0].ours_ms, cases[3].ours_ms / cases[2].ours_ms);
    const double output = static_cast<double>(ours.size());
    if (peak > before && peak_before <= before)
        std::printf("our peak extra memory: %.1f MiB, %.2f x the output (%.1f MiB)\n", (peak - before) / 1048576.0,
                    (peak - before) / output, output / 1048576.0);
    else
        std::printf("our peak extra memory: not measured here\n");
    std::printf("time_lanczos_ms=%.3f\n", cases[0].ours_ms);
    return 0;
}
