// PDF export benchmark: one file exported as every page of a multi-page PDF
// through the export's own work function (temporary file, writer, atomic
// copy to the target), timed per page beside a bare decode of the same file
// plus a zlib level-6 deflate of the same RGB rows; and the export's peak
// memory beside the size of one decoded page, so that two runs with
// different page counts show whether memory grows with the pages. Prints
// figures and judges nothing (scripts/bench.sh makes the file and runs it
// under Wine, once with 10 and once with 100 pages).
//
//   bench_print <png> <work folder> <pages> [--bare <reps>]
//
// The bare figure is taken after the export, so that the export's peak is
// its own.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>
#include <psapi.h>

#include <lodepng.h>
#include <zlib.h>

#include "decode/decode_file.h"
#include "print/index_options.h"
#include "print/print_export.h"
#include "tests/bench/bench_clock.h"

namespace {

// The peak working set: Wine keeps it as Windows does, while its peak
// private figure stays near the start-up value whatever the heap holds.
uint64_t peak_working_set()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

double mib(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

std::vector<uint8_t> read_all(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = decode_file_open(path.c_str(), FILE_SHARE_READ);
    uint64_t size = 0;
    if (decode_file_size(file, &size)) {
        bytes.resize(static_cast<size_t>(size));
        if (!decode_file_read(file, 0, bytes.data(), size)) bytes.clear();
    }
    decode_file_close(file);
    return bytes;
}

// The bare work of one page: read and decode the PNG with LodePNG (the
// library behind our PNG decoder), turn each row into RGB and deflate it at
// level 6 through a 32 KiB buffer, the output counted and dropped. Returns
// the compressed size, 0 on failure.
uint64_t bare_page(const std::wstring& path, uint32_t* width, uint32_t* height)
{
    const std::vector<uint8_t> file = read_all(path);
    unsigned char* rgba = nullptr;
    unsigned w = 0, h = 0;
    if (file.empty() || lodepng_decode32(&rgba, &w, &h, file.data(), file.size()) != 0) {
        std::free(rgba);
        return 0;
    }
    *width = w;
    *height = h;
    z_stream z{};
    uint64_t compressed = 0;
    bool ok = deflateInit(&z, 6) == Z_OK;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    static uint8_t out[32768];
    for (unsigned y = 0; ok && y <= h; ++y) {
        const bool last = y == h;
        if (!last) {
            const uint8_t* source = rgba + static_cast<size_t>(y) * w * 4;
            for (unsigned x = 0; x < w; ++x) std::memcpy(&row[3 * x], source + 4 * x, 3);
            z.next_in = row.data();
            z.avail_in = static_cast<uInt>(row.size());
        }
        int result;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed += sizeof out - z.avail_out;
        } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0 || last));
        ok = last ? result == Z_STREAM_END : (result == Z_OK || result == Z_BUF_ERROR);
    }
    deflateEnd(&z);
    std::free(rgba);
    return ok ? compressed : 0;
}

uint64_t file_size(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_print <png> <work folder> <pages> [--bare <reps>]\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 && argc != 6) return usage();
    const std::wstring png = argv[1];
    std::wstring folder = argv[2];
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    const long pages = std::wcstol(argv[3], nullptr, 10);
    long reps = 0;
    if (argc == 6) {
        if (std::wcscmp(argv[4], L"--bare") != 0) return usage();
        reps = std::wcstol(argv[5], nullptr, 10);
    }
    if (pages < 1 || pages > 100000 || reps < 0 || reps > 100) return usage();

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        std::fprintf(stderr, "bench: GDI+ does not start\n");
        return 1;
    }

    // The export's temporary file goes to TMP; it is to be in the work
    // folder, not in the prefix's temporary folder.
    const std::wstring temp = folder + L"tmp\\";
    CreateDirectoryW(temp.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    const std::wstring target = folder + L"export-" + std::to_wstring(pages) + L".pdf";
    DeleteFileW(target.c_str());

    std::vector<std::wstring> storage(static_cast<size_t>(pages), png);
    std::vector<wchar_t*> paths;
    for (std::wstring& p : storage) paths.push_back(p.data());
    IndexPrintOptions* job = new IndexPrintOptions{};
    print_index_options_defaults(job);
    job->paths = paths.data();
    job->count = static_cast<uint32_t>(pages);
    job->mode = kIndexModePdf;
    job->page_size = 0;
    wcscpy_s(job->target, target.c_str());

    const uint64_t before = peak_working_set();
    const double start = bench_now_ms();
    print_pdf_export_thread(job);
    const double export_ms = bench_now_ms() - start;
    const uint64_t after = peak_working_set();
    const uint64_t pdf_bytes = file_size(target);
    std::printf("export of %ld pages: result %u, %d pages done, %.1f MiB PDF, %.0f ms, %.1f ms per page\n", pages,
                job->result, job->done.load(), mib(pdf_bytes), export_ms, export_ms / static_cast<double>(pages));
    std::printf("peak working set %.0f MiB (before the export %.0f MiB)\n", mib(after), mib(before));
    std::printf("pages=%ld export_ms_per_page=%.1f peak_ws_mib=%.0f result=%u\n", pages,
                export_ms / static_cast<double>(pages), mib(after), job->result);
    DeleteFileW(target.c_str());
    delete job;

    if (reps > 0) {
        double best = 0, total = 0;
        uint32_t width = 0, height = 0;
        uint64_t compressed = 0;
        for (long r = 0; r < reps; ++r) {
            const double t0 = bench_now_ms();
            compressed = bare_page(png, &width, &height);
            const double ms = bench_now_ms() - t0;
            if (compressed == 0) {
                std::fprintf(stderr, "bench: the bare decode and deflate failed\n");
                Gdiplus::GdiplusShutdown(token);
                return 1;
            }
            total += ms;
            best = r == 0 ? ms : std::min(best, ms);
        }
        const double mean = total / static_cast<double>(reps);
        const double per_page = export_ms / static_cast<double>(pages);
        std::printf("bare LodePNG decode + RGB rows + deflate level 6 of %u x %u: %.0f ms (best of %ld), mean %.0f ms, "
                    "%.1f MiB compressed\n",
                    width, height, best, reps, mean, mib(compressed));
        std::printf("one decoded page (32-bit): %.0f MiB\n", mib(static_cast<uint64_t>(width) * height * 4));
        std::printf("export per page against the bare mean: %.2f (goal at most 1.10)\n", per_page / mean);
        std::printf("bare_ms_mean=%.1f decoded_page_mib=%.0f\n", mean, mib(static_cast<uint64_t>(width) * height * 4));
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
