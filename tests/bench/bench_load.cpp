// Load benchmark: the viewer's decoder front ends against the bare library
// call on the same file, and the peak memory a load needs beyond the final
// 32-bit bitmap. Prints a table; it asserts nothing (scripts/bench.sh makes
// the files and runs it under Wine).
//
//   bench_load --run <folder>            time and measure photo.jpg, photo-8.png,
//                                        photo-16.png, photo.webp, photo.avif
//   bench_load --encode-avif <png> <avif> encode a PNG with libavif/libaom
//   bench_load --memory front|bare <file>  (child) one load, prints peak figures
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>
#include <wincodec.h>

#include <avif/avif.h>
#include <lodepng.h>
#include <webp/decode.h>

#include "decode/decode_avif.h"
#include "decode/decode_chain.h"
#include "decode/decode_file.h"
#include "decode/decode_png.h"
#include "decode/decode_wic.h"
#include "image/image_gdiplus.h"
#include "tests/bench/bench_child.h"
#include "tests/bench/bench_clock.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

enum Kind { kJpeg, kPng, kWebp, kAvif, kUnknown };

// Classifies a path by the text after its last dot, compared case-sensitively: "photo.JPG", a path
// with no dot, or one whose only dot sits in a folder name such as "a.b\\photo" all give kUnknown,
// which makes bare() fail.
Kind kind_of(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const std::wstring ext = dot == std::wstring::npos ? L"" : path.substr(dot);
    if (ext == L".jpg")
        return kJpeg;
    if (ext == L".png")
        return kPng;
    if (ext == L".webp")
        return kWebp;
    if (ext == L".avif")
        return kAvif;
    return kUnknown;
}

// Reads the whole file with the viewer's file helpers. An empty vector is the only failure signal,
// whether the size query or the read failed, and every caller here treats empty as "cannot load".
std::vector<uint8_t> read_all(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = decode_file_open(path.c_str(), FILE_SHARE_READ);
    uint64_t size = 0;
    if (decode_file_size(file, &size)) {
        bytes.resize(static_cast<size_t>(size));
        // A short or failed read leaves no partial data behind.
        if (!decode_file_read(file, 0, bytes.data(), size))
            bytes.clear();
    }
    decode_file_close(file);
    return bytes;
}

// The viewer's decoder chain, with the pixels made real: GDI+ may decode a
// JPEG only when its pixels are first asked for.
bool front_end(const std::wstring& path, uint32_t* width, uint32_t* height)
{
    // decode_run_chain picks the decoder; on failure nothing was loaded and there is nothing to
    // free.
    DecodeLoaded loaded;
    if (!decode_run_chain(path.c_str(), &loaded))
        return false;
    UINT w = 0, h = 0;
    GdipGetImageWidth(loaded.image, &w);
    GdipGetImageHeight(loaded.image, &h);
    PixelFormat format = 0;
    GdipGetImagePixelFormat(loaded.image, &format);
    BitmapData data = {};
    const Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    // Locking the whole rectangle in the image's own pixel format forces any deferred decode to
    // happen inside the timed call. Only that side effect counts, so the lock is released at once.
    bool ok = GdipBitmapLockBits(static_cast<GpBitmap*>(loaded.image), &all, ImageLockModeRead, format, &data) == Ok;
    if (ok)
        GdipBitmapUnlockBits(static_cast<GpBitmap*>(loaded.image), &data);
    *width = w;
    *height = h;
    // The image is freed inside the call, so each timed round is a full load-and-release cycle, as
    // the bare_* functions are.
    decode_loaded_free(&loaded);
    return ok;
}

bool bare_jpeg(const std::wstring& path)
{
    DecodeComScope com;
    if (!decode_com_enter(&com))
        return false;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    UINT w = 0, h = 0;
    // Each step runs only if the one before succeeded, because of the && chain; w and h stay 0 if
    // GetSize is never reached.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h));
    if (ok) {
        // The viewer's road: WIC's 24-bit BGR rows into a fresh buffer, which
        // nothing fills beforehand.
        const UINT stride = (3 * w + 3) & ~3u;
        // WIC rows are padded to a multiple of four bytes: width 5 gives 3 * 5 = 15 bytes, and (15
        // + 3) & ~3 = 16.
        const size_t size = static_cast<size_t>(stride) * h;
        // nothrow new makes an image too large to allocate fail the load instead of throwing.
        std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
        ok = pixels && SUCCEEDED(frame->CopyPixels(nullptr, stride, static_cast<UINT>(size), pixels.get()));
    }
    // Releases run in reverse order of creation and skip whatever was never created, so a failure
    // at any step leaves nothing held; the COM scope is left last.
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    if (factory)
        factory->Release();
    decode_com_leave(&com);
    return ok;
}

bool bare_png(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = read_all(path);
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    unsigned char* out = nullptr;
    // lodepng_inspect reads only the header, which gives the file's colour type and depth before
    // the output layout is chosen.
    bool ok = !bytes.empty() && lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size()) == 0;
    if (ok) {
        // The layout the viewer asks for: an RGB file without a transparent
        // colour stays RGB, everything else becomes RGBA; 16 bits stay 16.
        const bool rgb = state.info_png.color.colortype == LCT_RGB && bytes.size() > 33 &&
                         !lodepng_chunk_find_const(bytes.data() + 33, bytes.data() + bytes.size(), "tRNS");
        // The tRNS search starts at byte 33, past the 8-byte signature and the 25-byte IHDR chunk.
        // A file no longer than that never counts as plain RGB.
        state.info_raw.colortype = rgb ? LCT_RGB : LCT_RGBA;
        // Any depth other than 16 (1, 2, 4 or 8) is decoded to 8 bits per channel.
        state.info_raw.bitdepth = state.info_png.color.bitdepth == 16 ? 16 : 8;
        ok = lodepng_decode(&out, &w, &h, &state, bytes.data(), bytes.size()) == 0;
    }
    // out is still null when the decode never ran or failed, and std::free of null does nothing.
    std::free(out);
    lodepng_state_cleanup(&state);
    return ok;
}

bool bare_webp(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = read_all(path);
    int w = 0, h = 0;
    // One call decodes straight to BGRA. Success is a non-null buffer, which is freed at once.
    uint8_t* out = bytes.empty() ? nullptr : WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h);
    WebPFree(out);
    return out != nullptr;
}

bool bare_avif(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = read_all(path);
    avifDecoder* decoder = avifDecoderCreate();
    decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    // The viewer's thread count is used both here and for the YUV-to-RGB conversion below.
    decoder->maxThreads = static_cast<int>(decode_thread_count());
    bool ok = !bytes.empty() && avifDecoderSetIOMemory(decoder, bytes.data(), bytes.size()) == AVIF_RESULT_OK &&
              avifDecoderParse(decoder) == AVIF_RESULT_OK && avifDecoderNextImage(decoder) == AVIF_RESULT_OK;
    if (ok) {
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, decoder->image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.depth = 8;
        rgb.maxThreads = decoder->maxThreads;
        // The conversion to 8-bit BGRA is timed too, so the call ends with a full bitmap in
        // memory. Its pixels are freed straight after.
        ok = avifRGBImageAllocatePixels(&rgb) == AVIF_RESULT_OK && avifImageYUVToRGB(decoder->image, &rgb) == AVIF_RESULT_OK;
        avifRGBImageFreePixels(&rgb);
    }
    avifDecoderDestroy(decoder);
    return ok;
}

bool bare(Kind kind, const std::wstring& path)
{
    switch (kind) {
    case kJpeg:
        return bare_jpeg(path);
    case kPng:
        return bare_png(path);
    case kWebp:
        return bare_webp(path);
    case kAvif:
        return bare_avif(path);
    default:
        // kUnknown lands here, and run_table then prints the file as "could not be loaded".
        return false;
    }
}

// Child: one load in a fresh process, so the peak counters see only it.
int run_memory_child(const wchar_t* variant, const std::wstring& path)
{
    const Kind kind = kind_of(path);
    // The baseline is taken before the file is even read. The printed figures pair this point's
    // working set and private bytes with the peaks reached after the load.
    const BenchMemory before = bench_memory_now();
    BenchMemory after = {};
    uint32_t w = 0, h = 0;
    bool ok;
    if (std::wcscmp(variant, L"front") == 0) {
        DecodeLoaded loaded;
        ok = decode_run_chain(path.c_str(), &loaded);
        if (ok) {
            GdipGetImageWidth(loaded.image, &w);
            GdipGetImageHeight(loaded.image, &h);
            // Make the pixels real (GDI+ may decode lazily) before the peak is read.
            PixelFormat format = 0;
            GdipGetImagePixelFormat(loaded.image, &format);
            BitmapData data = {};
            const Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
            if (GdipBitmapLockBits(static_cast<GpBitmap*>(loaded.image), &all, ImageLockModeRead, format, &data) == Ok)
                GdipBitmapUnlockBits(static_cast<GpBitmap*>(loaded.image), &data);
        }
        // The counters are read while the loaded image is still alive; it is freed only
        // afterwards.
        after = bench_memory_now();
        decode_loaded_free(&loaded);
    } else {
        ok = bare(kind, path);
        after = bench_memory_now();
    }
    // One line of five numbers: success flag, working set before, peak working set after, private
    // bytes before, peak private bytes after. measure_memory parses exactly this order.
    std::printf("%d %llu %llu %llu %llu\n", ok ? 1 : 0, static_cast<unsigned long long>(before.working_set),
                static_cast<unsigned long long>(after.peak_working_set),
                static_cast<unsigned long long>(before.private_bytes),
                static_cast<unsigned long long>(after.peak_private_bytes));
    return ok ? 0 : 1;
}

struct MemoryFigures {
    // ok stays false, with both figures 0, unless the child's line parsed and reported success.
    bool ok = false;
    double working_set = 0, pagefile = 0;  // peak extra bytes
};

// The program runs itself with --memory, so each load gets a fresh process whose peak counters
// hold nothing else. The path is quoted so that spaces survive.
MemoryFigures measure_memory(const wchar_t* variant, const std::wstring& path)
{
    MemoryFigures figures;
    int ok = 0;
    unsigned long long ws0 = 0, pws1 = 0, pf0 = 0, ppf1 = 0;
    const std::string output = bench_run_self(std::wstring(L"--memory ") + variant + L" \"" + path + L"\"");
    // All five fields must parse and the flag must be nonzero; any other output leaves the figures
    // at their defaults.
    if (std::sscanf(output.c_str(), "%d %llu %llu %llu %llu", &ok, &ws0, &pws1, &pf0, &ppf1) == 5 && ok) {
        figures.ok = true;
        // A peak below the starting figure gives 0. The unsigned subtraction would otherwise wrap
        // round to a huge value.
        figures.working_set = pws1 > ws0 ? static_cast<double>(pws1 - ws0) : 0.0;
        figures.pagefile = ppf1 > pf0 ? static_cast<double>(ppf1 - pf0) : 0.0;
    }
    return figures;
}

int run_table(const std::wstring& folder)
{
    const wchar_t* files[] = {L"photo.jpg", L"photo-8.png", L"photo-16.png", L"photo.webp", L"photo.avif"};
    // One target per entry of files, in the same order. They are only printed in the target
    // column; nothing compares against them.
    const double targets[] = {1.10, 1.15, 1.15, 1.15, 1.15};
    std::printf("%-13s %11s %9s %9s %7s %11s %6s | %9s %9s %7s %9s %7s\n", "file", "size", "front ms", "bare ms",
                "ratio", "range", "target", "bitmap MB", "front WS", "x bmp", "front PF", "x bmp");
    // index keeps targets[index] in step with files. It is advanced on both the skip path and the
    // normal path.
    int index = 0;
    for (const wchar_t* name : files) {
        const std::wstring path = folder + L"\\" + name;
        const Kind kind = kind_of(path);
        uint32_t w = 0, h = 0;
        // One warm-up of each (file cache, code pages), then rounds of one
        // front-end load and one bare load side by side. The ratio is the
        // median of the rounds' ratios: a machine busy with other work slows
        // both halves of a round alike, so it moves the median little.
        if (!front_end(path, &w, &h) || !bare(kind, path)) {
            std::printf("%-13ls could not be loaded\n", name);
            ++index;
            continue;
        }
        // With 9 sorted ratios, the median is ratios[4] and the range runs from ratios[0] to
        // ratios[8].
        constexpr int kRounds = 9;
        // The best times start at 1e30, so the first round always replaces them.
        double best_front = 1e30, best_bare = 1e30, ratios[kRounds];
        for (int round = 0; round < kRounds; ++round) {
            double t = bench_now_ms();
            front_end(path, &w, &h);
            const double front_ms = bench_now_ms() - t;
            t = bench_now_ms();
            bare(kind, path);
            const double bare_ms = bench_now_ms() - t;
            best_front = std::min(best_front, front_ms);
            best_bare = std::min(best_bare, bare_ms);
            // Each ratio pairs the two halves of one round, never the best times, which may come
            // from different rounds.
            ratios[round] = front_ms / bare_ms;
        }
        std::sort(ratios, ratios + kRounds);
        const double ratio = ratios[kRounds / 2];
        char range[32];
        std::snprintf(range, sizeof range, "%.3f-%.3f", ratios[0], ratios[kRounds - 1]);
        const MemoryFigures front = measure_memory(L"front", path);
        // 4 bytes per pixel from the last front_end's size: 6000x4000 gives 96,000,000 bytes,
        // printed as 91.6 MB after division by 1048576.
        const double bitmap = 4.0 * w * h;
        char size[32];
        std::snprintf(size, sizeof size, "%ux%u", w, h);
        std::printf("%-13ls %11s %9.1f %9.1f %7.3f %11s %6.2f | %9.1f %9.1f %7.3f %9.1f %7.3f\n", name, size,
                    best_front, best_bare, ratio, range, targets[index], bitmap / 1048576.0,
                    front.working_set / 1048576.0, front.working_set / bitmap, front.pagefile / 1048576.0,
                    front.pagefile / bitmap);
        // The bare call is measured in its own child process too. Its row, printed beneath, fills
        // only the memory columns.
        const MemoryFigures plain = measure_memory(L"bare", path);
        std::printf("%-13s %11s %9s %9s %7s %11s %6s | %9s %9.1f %7.3f %9.1f %7.3f   (bare library call)\n", "", "",
                    "", "", "", "", "", "", plain.working_set / 1048576.0, plain.working_set / bitmap,
                    plain.pagefile / 1048576.0, plain.pagefile / bitmap);
        ++index;
    }
    std::printf("ms: best of 9 rounds; ratio: median and range of the 9 rounds' front end / bare library call, the "
                "two sides alternated round by round on identical work; WS = peak "
                "working set, PF = peak private bytes, each beyond the state before the load, in MB and as a "
                "multiple of the 32-bit bitmap (target < 1.25)\n");
    return 0;
}

// Decodes the PNG to 8-bit RGBA with the viewer's LodePNG wrapper, converts it to YUV 4:2:0 and
// encodes it with libaom. A 16-bit PNG is rejected.
int encode_avif(const std::wstring& png_path, const std::wstring& avif_path)
{
    const std::vector<uint8_t> bytes = read_all(png_path);
    uint8_t* rgba = nullptr;
    uint32_t w = 0, h = 0, bits = 0;
    if (bytes.empty() ||
        decode_png_lodepng(bytes.data(), bytes.size(), &rgba, &w, &h, &bits, nullptr, nullptr) != DECODE_PNG_OK ||
        bits != 8) {
        std::fprintf(stderr, "cannot read %ls as an 8-bit PNG\n", png_path.c_str());
        // rgba may still be null here; it is passed to the wrapper's own free routine either way.
        decode_png_free_pixels(rgba);
        return 1;
    }
    avifImage* image = avifImageCreate(w, h, 8, AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.pixels = rgba;
    // The rows are tightly packed: 4 bytes per pixel with no padding, matching the decoded buffer.
    rgb.rowBytes = 4 * w;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    avifEncoder* encoder = avifEncoderCreate();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = 9;
    encoder->quality = 60;
    encoder->maxThreads = static_cast<int>(decode_thread_count());
    // output stays empty until the write succeeds; avifRWDataFree at the end runs on every path.
    avifRWData output = AVIF_DATA_EMPTY;
    bool ok = avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
              avifEncoderWrite(encoder, image, &output) == AVIF_RESULT_OK;
    if (ok) {
        HANDLE file = CreateFileW(avif_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // CREATE_ALWAYS replaces any existing file. Success needs a valid handle, a successful
        // WriteFile and the full byte count, so a short write fails.
        ok = file != INVALID_HANDLE_VALUE && WriteFile(file, output.data, static_cast<DWORD>(output.size), &written,
                                                       nullptr) &&
             written == output.size;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    decode_png_free_pixels(rgba);
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 2;
    // GDI+ is started before any mode runs and shut down after. 2 is returned when it does not
    // start or when the arguments match no mode.
    int result = 2;
    if (argc == 3 && std::wcscmp(argv[1], L"--run") == 0)
        result = run_table(argv[2]);
    else if (argc == 4 && std::wcscmp(argv[1], L"--memory") == 0)
        result = run_memory_child(argv[2], argv[3]);
    else if (argc == 4 && std::wcscmp(argv[1], L"--encode-avif") == 0)
        result = encode_avif(argv[2], argv[3]);
    else
        std::fprintf(stderr, "usage: bench_load --run <folder> | --encode-avif <png> <avif>\n");
    GdiplusShutdown(token);
    return result;
}
