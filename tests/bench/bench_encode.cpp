// Encode benchmark: the AVIF and WebP front ends against the bare library
// calls on the same bitmap. The bare calls start from the bitmap already
// locked; the front ends pay for their lock, pixel copy and stream write.
// Prints one line per case; it asserts nothing (scripts/bench.sh makes the
// 24-megapixel PNG and runs it under Wine).
//
//   bench_encode <png> [--size WxH] [--reps N] [case ...]
//   cases: avif-lossy-2 avif-lossy-6 avif-lossless-2 avif-lossless-6
//          webp-lossy-4 webp-lossless-4 (default: all)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <avif/avif.h>
#include <webp/encode.h>

#include "decode/decode_avif.h"
#include "decode/decode_file.h"
#include "decode/decode_png.h"
#include "image/image_gdiplus.h"
#include "save/encode_avif.h"
#include "save/encode_webp.h"
#include "tests/bench/bench_clock.h"

using namespace Gdiplus;

namespace {

// One case: its name is what command-line filters match, and the level becomes speed 10 - level
// for libavif and the method for libwebp.
struct Case {
    const wchar_t* name;
    int32_t format;
    int32_t lossless;
    int32_t level;
};

// With no case names given, run encodes every case in this order.
const Case kCases[] = {
    {L"avif-lossy-2", kEncodeFormatAvif, 0, 2},       {L"avif-lossy-6", kEncodeFormatAvif, 0, 6},
    {L"avif-lossless-2", kEncodeFormatAvif, 1, 2},    {L"avif-lossless-6", kEncodeFormatAvif, 1, 6},
    {L"webp-lossy-4", kEncodeFormatWebp, 0, 4},       {L"webp-lossless-4", kEncodeFormatWebp, 1, 4},
};

// Lossy quality; the bare lossless calls pass 100 instead.
constexpr int32_t kLossyQuality = 80;

// The PNG's top-left width x height pixels (all of it when 0) as a 32-bit
// ARGB bitmap.
GpImage* load_bitmap(const std::wstring& path, uint32_t width, uint32_t height)
{
    HANDLE file = decode_file_open(path.c_str(), FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size{};
    std::vector<uint8_t> bytes;
    DWORD read = 0;
    // Empty files and files of 1 GiB (0x40000000) or more are not read, and a short read clears
    // the buffer; either way the result is null.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    CloseHandle(file);
    uint8_t* rgba = nullptr;
    uint32_t w = 0, h = 0, bits = 0;
    GpImage* image = nullptr;
    // decode_png_lodepng returns 0 on success, and only 8-bit-per-channel output becomes a bitmap.
    if (!bytes.empty() && !decode_png_lodepng(bytes.data(), bytes.size(), &rgba, &w, &h, &bits, nullptr, nullptr) &&
        bits == 8) {
        // Zero or an over-large value means the full dimension: --size 8000x2000 on a 6000 x 4000
        // PNG gives 6000 x 2000.
        if (width == 0 || width > w)
            width = w;
        if (height == 0 || height > h)
            height = h;
        // Compacts the crop in place. Row y moves from byte 4*w*y to 4*width*y; since width <= w,
        // no row lands past its source, and memmove handles the overlap.
        for (uint32_t y = 0; y < height; ++y)
            std::memmove(rgba + 4ull * width * y, rgba + 4ull * w * y, 4ull * width);
        if (image_from_rgba_depth(rgba, width, height, 8, &image) != 0)
            image = nullptr;
    }
    // The decoded pixels are freed whether or not a bitmap was made.
    decode_png_free_pixels(rgba);
    return image;
}

EncodeOptions options_of(const Case& c)
{
    EncodeOptions options;
    options.format = c.format;
    options.quality = kLossyQuality;
    options.level = c.level;
    options.lossless = c.lossless;
    // As the viewer's Save as: AVIF with the processors (1..8), WebP on one thread.
    options.threads = c.format == kEncodeFormatAvif ? static_cast<int32_t>(decode_thread_count()) : 1;
    return options;
}

// The front end into a fresh memory stream; the size written, 0 on failure.
uint64_t front_end(GpImage* image, const EncodeOptions& options)
{
    // An HGLOBAL-backed stream that grows as the encoder writes and frees its memory on Release.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    const int result = options.format == kEncodeFormatAvif
                           ? encode_avif_image(image, options, stream, nullptr, nullptr)
                           : encode_webp_image(image, options, stream, nullptr, nullptr);
    STATSTG stat{};
    // The size written is the stream's length, counted only when the encoder returned 0.
    const uint64_t size = result == 0 && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
    stream->Release();
    return size;
}

// libavif with the same settings, straight from the locked rows.
uint64_t bare_avif(const PixelView& view, const EncodeOptions& options)
{
    // 8-bit 4:4:4, full range, BT.709 primaries with the sRGB transfer. Lossless uses the identity
    // matrix, so channels are stored without a YUV conversion; lossy uses BT.601.
    avifImage* image = avifImageCreate(view.width, view.height, 8, AVIF_PIXEL_FORMAT_YUV444);
    image->yuvRange = AVIF_RANGE_FULL;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients =
        options.lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    // BGRA matches the memory order of GDI+ 32-bit ARGB, so rgb points straight at the locked rows
    // with their stride as row bytes.
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.pixels = view.data;
    rgb.rowBytes = static_cast<uint32_t>(view.stride);
    avifEncoder* encoder = avifEncoderCreate();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = options.threads;
    // Automatic tiling only when more than one thread may run.
    encoder->autoTiling = options.threads != 1 ? AVIF_TRUE : AVIF_FALSE;
    encoder->qualityAlpha = 100;
    encoder->quality = options.lossless ? 100 : options.quality;
    // Level 2 gives speed 8 and level 6 gives speed 4; a higher level means a slower, more
    // thorough encode.
    encoder->speed = 10 - options.level;
    avifRWData output = AVIF_DATA_EMPTY;
    // The chain stops at the first step that fails, leaving size 0; output, encoder and image are
    // freed either way.
    const bool ok = avifEncoderSetCodecSpecificOption(encoder, "row-mt", "1") == AVIF_RESULT_OK &&
                    avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
                    avifEncoderWrite(encoder, image, &output) == AVIF_RESULT_OK;
    const uint64_t size = ok ? output.size : 0;
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return size;
}

// libwebp with the same settings, imported from the locked rows.
uint64_t bare_webp(const PixelView& view, const EncodeOptions& options)
{
    WebPConfig config;
    WebPPicture picture{};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    bool ok = WebPConfigInit(&config) && WebPPictureInit(&picture);
    if (ok) {
        config.lossless = options.lossless;
        config.quality = options.lossless ? 100.0f : static_cast<float>(options.quality);
        config.method = options.level;
        // exact keeps the RGB values under fully transparent pixels; use_argb makes the picture
        // hold ARGB, which the import fills.
        config.exact = 1;
        picture.use_argb = 1;
        picture.width = static_cast<int>(view.width);
        picture.height = static_cast<int>(view.height);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        // The import copies the locked rows into the picture, and WebPMemoryWrite gathers the
        // encoded bytes in writer.
        ok = WebPValidateConfig(&config) &&
             WebPPictureImportBGRA(&picture, view.data, static_cast<int>(view.stride)) &&
             WebPEncode(&config, &picture);
    }
    const uint64_t size = ok ? writer.size : 0;
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return size;
}

uint64_t bare(GpImage* image, const EncodeOptions& options)
{
    ImageLock lock;
    PixelView view;
    // A failed lock or a non-positive stride (rows stored bottom-up) gives 0; the view's stride
    // goes to the encoders as row bytes.
    if (!image_lock_view(image, kImageLockRead, &lock, &view) || view.stride <= 0) {
        image_unlock_view(&lock);
        return 0;
    }
    const uint64_t size = options.format == kEncodeFormatAvif ? bare_avif(view, options) : bare_webp(view, options);
    image_unlock_view(&lock);
    return size;
}

int run(const std::wstring& png, uint32_t width, uint32_t height, int reps, const std::vector<std::wstring>& only)
{
    GpImage* image = load_bitmap(png, width, height);
    uint32_t w = 0, h = 0;
    if (!image || !image_get_size_checked(image, &w, &h)) {
        std::fprintf(stderr, "cannot load %ls\n", png.c_str());
        image_dispose(image);
        return 1;
    }
    std::printf("bitmap %u x %u (%.1f MP), best of %d, AVIF threads %u, lossy quality %d\n", w, h,
                w * static_cast<double>(h) / 1e6, reps, decode_thread_count(), kLossyQuality);
    std::printf("%-16s %12s %12s %12s %12s %7s\n", "case", "bare ms", "front ms", "bare bytes", "front bytes",
                "ratio");
    int result = 0;
    for (const Case& c : kCases) {
        // Filters are exact case names; a case not named is skipped.
        if (!only.empty() && std::find(only.begin(), only.end(), std::wstring(c.name)) == only.end())
            continue;
        const EncodeOptions options = options_of(c);
        double best_bare = 1e300, best_front = 1e300;
        uint64_t bare_size = 0, front_size = 0;
        // Each rep times the bare call and then the front end, keeping the best of each; the sizes
        // come from the last rep.
        for (int i = 0; i < reps; ++i) {
            double t = bench_now_ms();
            bare_size = bare(image, options);
            best_bare = std::min(best_bare, bench_now_ms() - t);
            t = bench_now_ms();
            front_size = front_end(image, options);
            best_front = std::min(best_front, bench_now_ms() - t);
        }
        // A zero size from either path in any case makes the exit code 1, while the other cases
        // still run and print.
        if (bare_size == 0 || front_size == 0)
            result = 1;
        // A ratio above 1 means the front end took longer than the bare call.
        std::printf("%-16ls %12.0f %12.0f %12llu %12llu %7.3f\n", c.name, best_bare, best_front,
                    static_cast<unsigned long long>(bare_size), static_cast<unsigned long long>(front_size),
                    best_front / best_bare);
        // Each line is flushed as its case ends, so long runs show progress through a pipe.
        std::fflush(stdout);
    }
    image_dispose(image);
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_encode <png> [--size WxH] [--reps N] [case ...]\n");
        return 2;
    }
    uint32_t width = 0, height = 0;
    int reps = 1;
    std::vector<std::wstring> only;
    // After the PNG path: --size WxH, --reps N (at least 1) or a case name. A --size or --reps
    // with no value after it counts as a case name, and an unparsed size stays 0, meaning full
    // size.
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--size") == 0 && i + 1 < argc)
            std::swscanf(argv[++i], L"%ux%u", &width, &height);
        else if (std::wcscmp(argv[i], L"--reps") == 0 && i + 1 < argc)
            reps = std::max(1, _wtoi(argv[++i]));
        else
            only.push_back(argv[i]);
    }
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // A GDI+ start failure returns 2, the same code as the usage error.
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 2;
    const int result = run(argv[1], width, height, reps, only);
    GdiplusShutdown(token);
    return result;
}
