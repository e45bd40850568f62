// Codec DLL queries: until a HEIC codec loads, every state query searches
// again. Times 200 queries with a rejected 32 MiB HEIC DLL beside 200 with
// no DLL, and the first query (the one that hashes the rejected file) apart.
// Runs in a temporary folder of its own through the loader's setup (no
// digests given, so the DLL is rejected). Prints figures and judges nothing.
#include <cstdio>
#include <string>

#include <windows.h>

#include "decode/codec_dlls.h"
#include "decode/codec_dlls_setup.h"
#include "tests/bench/bench_clock.h"

namespace {

constexpr int kQueries = 200;

std::wstring make_folder(const wchar_t* name)
{
    wchar_t base[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base, n < MAX_PATH ? n : 0) + L"velisk-bench-" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

// 200 queries in `folder`; the first query's time in *first.
double time_queries(const std::wstring& folder, double* first, uint32_t* state)
{
    CodecDllSetup setup;
    setup.folder = folder.c_str();
    decode_codec_dlls_use_setup(&setup);
    double start = bench_now_ms();
    *state = decode_heic_dll_state();
    *first = bench_now_ms() - start;
    start = bench_now_ms();
    for (int i = 0; i < kQueries; ++i)
        decode_heic_dll_state();
    return bench_now_ms() - start;
}

}  // namespace

int wmain()
{
    const std::wstring rejected = make_folder(L"codecs-rejected");
    const std::wstring none = make_folder(L"codecs-none");
    const std::wstring dll = rejected + L"VLHEIC_1.23.7.dll";
    HANDLE file = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("bench: cannot write the DLL\n");
        return 1;
    }
    std::string block(1 << 20, '\x5A');
    DWORD written = 0;
    for (int i = 0; i < 32; ++i)
        WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
    CloseHandle(file);

    double first_rejected = 0, first_none = 0;
    uint32_t state_rejected = 0, state_none = 0;
    const double with_rejected = time_queries(rejected, &first_rejected, &state_rejected);
    const double with_none = time_queries(none, &first_none, &state_none);
    decode_codec_dlls_use_setup(nullptr);
    DeleteFileW(dll.c_str());
    RemoveDirectoryW(rejected.c_str());
    RemoveDirectoryW(none.c_str());

    std::printf("first query: rejected 32 MiB DLL %.1f ms (state %u), no DLL %.2f ms (state %u)\n", first_rejected,
                state_rejected, first_none, state_none);
    std::printf("%d queries: rejected DLL %.1f ms, no DLL %.1f ms, ratio %.2f (goal: at most 2)\n", kQueries,
                with_rejected, with_none, with_none > 0 ? with_rejected / with_none : 0.0);
    return 0;
}
