// Exposure fusion on 24-megapixel shots, one thread: the arithmetic's two
// passes per shot for brackets of 2 and 8 shots, with the peak working set
// beside the memory estimate plus one shot; under Windows, given a
// 24-megapixel PNG, also the whole fusion worker (decoding included) over 2
// and 8 copies of it, per shot and pass, beside a bare decode of the file.
// Builds for Windows (run under Wine by scripts/bench.sh fusion) and
// natively.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <gdiplus.h>
#include <psapi.h>

#include <string>

#include "decode/decode_png.h"
#include "edit/effect_fusion.h"
#include "image/image_gdiplus.h"
#endif

#include "edit/effect_fusion_math.h"

namespace {

constexpr uint32_t kW = 6000, kH = 4000;

std::vector<uint8_t> make_photo(double exposure)
{
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    uint32_t seed = 777;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double fx = x / static_cast<double>(kW), fy = y / static_cast<double>(kH);
            const double detail = 0.5 + 0.5 * std::sin(x * 0.031) * std::cos(y * 0.017);
            uint8_t* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            const double base = exposure * (40.0 + 160.0 * fx * fy * detail) + (seed >> 28);
            p[0] = static_cast<uint8_t>(std::clamp(base * 0.8, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(base, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(base * (1.1 - 0.3 * fx), 0.0, 255.0));
            p[3] = 255;
        }
    return px;
}

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

uint64_t peak_bytes()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters)))
        return counters.PeakWorkingSetSize;
#endif
    return 0;
}

void bench_fusion(uint32_t shots)
{
    // The shots differ only in exposure; one decoded shot is in memory at a
    // time in the program, so here too only one buffer is remade per shot.
    const uint64_t before = peak_bytes();
    FusionState state;
    if (!effect_fusion_state_init(&state, kW, kH, shots, nullptr, nullptr)) {
        std::printf("fusion %u shots: no memory\n", shots);
        return;
    }
    double first = 0, second = 0;
    std::vector<uint8_t> shot;
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < shots; ++i) {
            shot = make_photo(0.4 + 1.6 * i / (shots - 1));
            const double t = now_ms();
            if (pass == 0)
                effect_fusion_first_pass(&state, i, shot.data(), kW * 4);
            else
                effect_fusion_second_pass(&state, i, shot.data(), kW * 4);
            (pass == 0 ? first : second) += now_ms() - t;
        }
    std::vector<uint8_t> out(shot.size());
    const double t = now_ms();
    effect_fusion_collapse(&state, out.data(), kW * 4);
    const double collapse = now_ms() - t;
    effect_fusion_state_free(&state);
    std::printf("fusion %u shots 6000x4000: first pass %.0f ms/shot, second pass %.0f ms/shot, collapse %.0f ms\n",
                shots, first / shots, second / shots, collapse);
    const uint64_t peak = peak_bytes();
    if (peak)
        std::printf("  peak %.0f MiB (before %.0f MiB); estimate + one shot %.0f MiB\n", peak / 1048576.0,
                    before / 1048576.0,
                    (effect_fusion_memory_estimate(kW, kH) + static_cast<uint64_t>(kW) * kH * 4) / 1048576.0);
}

#ifdef _WIN32
void bench_fusion_worker(const wchar_t* path)
{
    double decode = 1e30;
    for (int round = 0; round < 2; ++round) {
        Gdiplus::GpImage* image = nullptr;
        SourceBytes* bytes = nullptr;
        const double t = now_ms();
        const int result = decode_load_png(path, &image, &bytes);
        decode = std::min(decode, now_ms() - t);
        image_bytes_release(bytes);
        image_dispose(image);
        if (result != DECODE_PNG_OK) {
            std::printf("fusion worker: the PNG cannot be decoded\n");
            return;
        }
    }
    for (uint32_t shots : {2u, 8u}) {
        FusionJob job;
        job.count = shots;
        for (uint32_t i = 0; i < shots; ++i)
            job.paths[i] = path;
        const double t = now_ms();
        effect_fusion_thread(&job);
        const double total = now_ms() - t;
        std::printf("fusion worker, %u shots: %.0f ms per shot and pass (decoding included), bare PNG decode %.0f ms%s\n",
                    shots, total / (2.0 * shots), decode, job.result ? "" : " (no result)");
        image_dispose(job.result);
        std::printf("  peak %.0f MiB\n", peak_bytes() / 1048576.0);
    }
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    bench_fusion(2);
    bench_fusion(8);
#ifdef _WIN32
    if (argc > 1) {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
            const std::wstring path(argv[1], argv[1] + std::strlen(argv[1]));
            bench_fusion_worker(path.c_str());
            Gdiplus::GdiplusShutdown(token);
        }
    }
#else
    (void)argc;
    (void)argv;
#endif
    return 0;
}
