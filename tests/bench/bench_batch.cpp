// Batch conversion benchmark: N copies of one JPEG converted to WebP at
// quality 90 by the batch engine with 1, 2, 4 and 8 workers, against a bare
// loop doing the same work (the same decoder chain, libwebp through the
// encoder front end on the decoded bitmaps, the bytes written) in the same
// run. Prints the times, the engine's ratio to the bare loop, the speed-up
// per worker count and the peak working set; it asserts nothing
// (scripts/bench.sh makes the 12-megapixel JPEG and runs it under Wine).
//
//   bench_batch <jpeg> [count] [workers ...]      (default 200 files; 1 2 4 8)
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <gdiplus.h>

#include "batch/batch_convert.h"
#include "core/file_io.h"
#include "decode/decode_chain.h"
#include "image/image_gdiplus.h"
#include "save/encode_options.h"
#include "save/encode_webp.h"
#include "tests/bench/bench_clock.h"

namespace {

void remove_files(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((folder + L"\\" + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The same work without the engine: decode, detach, encode, write.
double bare_loop(const std::vector<std::wstring>& sources, const std::wstring& out)
{
    const double start = bench_now_ms();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (size_t i = 0; i < sources.size(); ++i) {
        DecodeLoaded loaded;
        if (!decode_run_chain(sources[i].c_str(), &loaded)) {
            std::printf("bare: decode failed\n");
            return -1;
        }
        Gdiplus::GpImage* image = loaded.image;
        loaded.image = nullptr;
        decode_loaded_free(&loaded);
        image_to_argb32(&image);
        IStream* stream = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        EncodeOptions options;
        options.format = kEncodeFormatWebp;
        options.quality = 90;
        options.level = 4;
        encode_webp_image(image, options, stream, nullptr, nullptr);
        image_dispose(image);
        HGLOBAL memory = nullptr;
        GetHGlobalFromStream(stream, &memory);
        STATSTG stat = {};
        stream->Stat(&stat, STATFLAG_NONAME);
        const std::wstring path = out + L"\\bare" + std::to_wstring(i) + L".webp";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        void* bytes = GlobalLock(memory);
        file_write_all(file, bytes, static_cast<size_t>(stat.cbSize.QuadPart));
        GlobalUnlock(memory);
        CloseHandle(file);
        stream->Release();
    }
    CoUninitialize();
    return bench_now_ms() - start;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_batch <jpeg> [count] [workers ...]\n");
        return 2;
    }
    const int count = argc > 2 ? _wtoi(argv[2]) : 200;
    std::vector<int> workers;
    for (int i = 3; i < argc; ++i)
        workers.push_back(_wtoi(argv[i]));
    if (workers.empty())
        workers = {1, 2, 4, 8};
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"velisk-bench-batch";
    const std::wstring in = root + L"\\in", out = root + L"\\out";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(in.c_str(), nullptr);
    CreateDirectoryW(out.c_str(), nullptr);
    remove_files(in);
    remove_files(out);
    std::vector<std::wstring> sources;
    for (int i = 0; i < count; ++i) {
        // Links to the one photo where the file system allows, else copies.
        const std::wstring path = in + L"\\p" + std::to_wstring(i) + L".jpg";
        if (!CreateHardLinkW(path.c_str(), argv[1], nullptr) && !CopyFileW(argv[1], path.c_str(), TRUE)) {
            std::printf("cannot place the sources\n");
            return 1;
        }
        sources.push_back(path);
    }
    const double bare = bare_loop(sources, out);
    remove_files(out);
    std::printf("bare loop: %d files in %.0f ms (%.0f ms each)\n", count, bare, bare / count);
    double one = 0;
    for (int w : workers) {
        BatchJob* job = batch_job_create(out.c_str());
        job->format = BATCH_FORMAT_WEBP;
        job->quality = 90;
        job->parallel = w;
        batch_add_folder(job, in.c_str(), 0, 0, out.c_str());
        const double start = bench_now_ms();
        batch_convert_start(job);
        batch_convert_wait(job);
        const double took = bench_now_ms() - start;
        uint32_t saved = 0;
        for (uint32_t i = 0; i < job->count; ++i)
            saved += batch_item_state(job, i) == BATCH_SAVED;
        batch_job_free(job);
        remove_files(out);
        if (w == 1)
            one = took;
        std::printf("engine, %d worker%s: %.0f ms, %u saved, %.3f x the bare loop, speed-up %.2f\n", w,
                    w == 1 ? "" : "s", took, saved, took / bare, one > 0 ? one / took : 0.0);
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("peak working set: %.0f MiB\n", static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    remove_files(in);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
