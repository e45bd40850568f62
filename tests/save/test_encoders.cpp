// The AVIF and WebP front ends on real GDI+ bitmaps: size limits and bad
// arguments, lossless round trips through the system's own decoders, lossy
// output, the preview outputs, and what the process-wide cancel flag does to
// each format.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <avif/avif.h>
#include <webp/encode.h>

#include "core/cancel_flag.h"
#include "decode/decode_avif.h"
#include "decode/decode_webp.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "save/encode_avif.h"
#include "save/encode_webp.h"
#include "tests/image/gdiplus_fixture.h"

using namespace Gdiplus;

namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

// A 32-bit ARGB bitmap holding pixels exactly (written through a lock, so
// the colour under alpha 0 stays as given).
// Without pixels, a blank bitmap of any size GDI+ makes (also sizes beyond
// what the system builds itself).
GpImage* make_bitmap(uint32_t width, uint32_t height, const Pixels& pixels)
{
    // With no pixels, GDI+ allocates the buffer itself because the scan0 pointer is null and the
    // stride is 0. SizeLimits uses this route for its 32768-wide images. The GpBitmap is returned
    // through its GpImage base, and any status other than Ok gives nullptr.
    if (pixels.empty()) {
        GpBitmap* bitmap = nullptr;
        return Gdiplus::DllExports::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0,
                                                              PixelFormat32bppARGB, nullptr, &bitmap) == Ok
                   ? bitmap
                   : nullptr;
    }
    // Pixels must hold width * height packed entries. The colours reach the bitmap through a write
    // lock rather than being drawn, so the value under alpha 0 is stored as given.
    GpImage* image = nullptr;
    if (!image_create_argb32(width, height, &image))
        return nullptr;
    ImageLock lock;
    PixelView view;
    // If the lock fails, the new image is disposed here, so the caller gets nullptr and has
    // nothing to free.
    if (!image_lock_view(image, kImageLockWrite, &lock, &view)) {
        image_dispose(image);
        return nullptr;
    }
    // Each row is copied on its own because the locked view's row stride can be wider than 4 *
    // width, while the source rows are packed. With width 37, row y starts at pixels[37 * y] and
    // 148 bytes are copied.
    for (uint32_t y = 0; y < height; ++y)
            std::memcpy(image_view_row(view, y), &pixels[static_cast<size_t>(y) * width], 4ull * width);
    // Writes made through the lock only count once it is released, so the image is returned after
    // unlocking.
    image_unlock_view(&lock);
    return image;
}

// Returns the image as packed width * height words in the same 0xAARRGGBB layout make_bitmap
// takes, so whole vectors compare directly. Returns an empty vector if the read lock fails.
Pixels read_pixels(GpImage* image)
{
    Pixels pixels;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return pixels;
    pixels.resize(static_cast<size_t>(view.width) * view.height);
    for (uint32_t y = 0; y < view.height; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * view.width], image_view_row(view, y), 4ull * view.width);
    image_unlock_view(&lock);
    return pixels;
}

// Every kind of pixel a lossless path must keep: noise in all four channels,
// fully transparent pixels with a colour, half transparency, opaque.
Pixels noisy_pixels(uint32_t width, uint32_t height)
{
    Pixels pixels(static_cast<size_t>(width) * height);
    // A fixed seed makes every run produce the same pixels. The state steps as a 32-bit linear
    // congruential generator and wraps modulo 2^32.
    uint32_t state = 0x12345678u;
    for (size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Alpha comes from the top byte of the state and the colour from bits 4 to 27. The i % 7
        // test runs first, so i = 35 gets alpha 0, not 0xFF, and i = 0 is transparent too.
        uint32_t alpha = (state >> 24) & 0xFF;
        if (i % 7 == 0)
            alpha = 0;  // colour under alpha 0 must survive
        else if (i % 5 == 0)
            alpha = 0xFF;
        pixels[i] = (alpha << 24) | ((state >> 4) & 0xFFFFFF);
    }
    return pixels;
}

// A smooth opaque picture, as lossy encoders are meant for.
Pixels smooth_pixels(uint32_t width, uint32_t height)
{
    Pixels pixels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Width and height must both be at least 2, or the divisions fail. Red runs from 0 to
            // 255 across the row and green down the column. Blue never reaches 255: for 96 x 64 at
            // the last pixel it is 158 * 255 / 160 = 251.
            const uint32_t r = x * 255 / (width - 1), g = y * 255 / (height - 1), b = (x + y) * 255 / (width + height);
            pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return pixels;
}

// With a null HGLOBAL and TRUE, the stream allocates its own growable memory and frees it on its
// last Release.
IStream* new_stream()
{
    IStream* stream = nullptr;
    return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ? stream : nullptr;
}

// The size comes from Stat, not from the seek position, so the whole written content is returned
// wherever the encoder left the position.
std::vector<uint8_t> stream_bytes(IStream* stream)
{
    std::vector<uint8_t> bytes;
    STATSTG stat{};
    HGLOBAL global = nullptr;
    // A failing Stat or GetHGlobalFromStream gives an empty vector, as does a failed GlobalLock
    // below.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &global)))
        return bytes;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(global));
    if (data)
        bytes.assign(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(global);
    return bytes;
}

// The encoded bytes decoded by the system's own decoder of that format.
Pixels decode_back(int32_t format, const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height)
{
    // Both sizes are zeroed first, so a failed decode reports 0 x 0 with no pixels, and the
    // callers' size checks catch it.
    Pixels pixels;
    *width = *height = 0;
    if (format == kEncodeFormatWebp) {
        GpImage* image = nullptr;
        // The WebP decoder returns 0 on success.
        if (decode_webp_to_bitmap(bytes.data(), bytes.size(), &image) == 0) {
            image_get_size_checked(image, width, height);
            pixels = read_pixels(image);
        }
        image_dispose(image);
    } else {
        // Only the first frame is read, and a return of 1 means a frame was delivered. The frame
        // is treated as packed 4-byte pixels of width * height and copied straight into the
        // result.
        AvifAnimation* decoded = decode_avif_open(bytes.data(), bytes.size());
        const uint8_t* frame = nullptr;
        uint32_t delay = 0;
        if (decoded && decode_avif_next_frame(decoded, &frame, &delay) == 1) {
            *width = decoded->width;
            *height = decoded->height;
            pixels.resize(static_cast<size_t>(*width) * *height);
            std::memcpy(pixels.data(), frame, pixels.size() * 4);
        }
        decode_avif_free(decoded);
    }
    return pixels;
}

// Any format other than WebP goes to the AVIF encoder. name_of below follows the same rule.
int encode(int32_t format, GpImage* image, const EncodeOptions& options, IStream* stream, GpImage** preview,
           HBITMAP* preview_bitmap)
{
    return format == kEncodeFormatWebp ? encode_webp_image(image, options, stream, preview, preview_bitmap)
                                       : encode_avif_image(image, options, stream, preview, preview_bitmap);
}

const char* name_of(int32_t format) { return format == kEncodeFormatWebp ? "WebP" : "AVIF"; }

// Progress as the encoders publish it, and an optional cancel at a chosen
// point of the encoding stage.
struct ProgressLog {
    // The counters are atomic, so reports arriving from several threads at once are still counted
    // without a data race.
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> encoding_calls{0};
    std::atomic<uint32_t> last_encoding_done{0};
    std::atomic<uint32_t> preview_calls{0};
    int32_t cancel_at = -1;  // raise g_cancel when the encoding stage reaches this done value
};

// The fourth argument is ignored. Once done reaches cancel_at, every later encoding report raises
// the flag again, not just the first one. With cancel_at 0, the very first encoding report raises
// it.
void log_progress(void* context, uint32_t stage, uint32_t done, uint32_t)
{
    auto* log = static_cast<ProgressLog*>(context);
    log->calls += 1;
    if (stage == kEncodeStageEncoding) {
        log->encoding_calls += 1;
        log->last_encoding_done = done;
        if (log->cancel_at >= 0 && done >= static_cast<uint32_t>(log->cancel_at))
            ui_cancel_request();
    }
    if (stage == kEncodeStagePreview)
        log->preview_calls += 1;
}

// A progress callback is installed only when a log is given. Fields not set here keep
// EncodeOptions' defaults.
EncodeOptions options_for(int32_t format, int32_t quality, int32_t level, int32_t lossless, int32_t threads,
                          ProgressLog* log = nullptr)
{
    EncodeOptions options;
    options.format = format;
    options.quality = quality;
    options.level = level;
    options.lossless = lossless;
    options.threads = threads;
    if (log) {
        options.progress = log_progress;
        options.progress_context = log;
    }
    return options;
}

class Encoders : public ::testing::Test {
protected:
    // The cancel flag is process-wide, so it is cleared on both sides of every test. Otherwise a
    // cancel raised in one test would refuse the encodes of the next.
    void SetUp() override { ui_cancel_clear(); }
    void TearDown() override { ui_cancel_clear(); }
};

// Result 0 means encoded and 1 means refused. Each case runs lossy at quality 80, level 0, with
// one thread. Only the accepted sizes are decoded back, to show that the stored size matches the
// requested one.
TEST_F(Encoders, SizeLimits)
{
    struct Case {
        int32_t format;
        uint32_t width, height;
        int result;
    } cases[] = {
        {kEncodeFormatWebp, 16383, 2, 0},
        {kEncodeFormatWebp, 16384, 2, 1},  // libwebp's limit is 16383 per side
        {kEncodeFormatWebp, 2, 16384, 1},
        {kEncodeFormatAvif, 16384, 2, 0},  // what WebP refuses, AVIF takes
        {kEncodeFormatAvif, 32768, 2, 0},
        {kEncodeFormatAvif, 32769, 1, 1},
        {kEncodeFormatAvif, 1, 32769, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.format) << " " << c.width << " x " << c.height);
        GpImage* image = make_bitmap(c.width, c.height, {});
        ASSERT_NE(image, nullptr);
        IStream* stream = new_stream();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(encode(c.format, image, options_for(c.format, 80, 0, 0, 1), stream, nullptr, nullptr), c.result);
        if (c.result == 0) {
            uint32_t width = 0, height = 0;
            decode_back(c.format, stream_bytes(stream), &width, &height);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        stream->Release();
        image_dispose(image);
    }
}

// Each row differs in one field from a 4 x 4, stride 16, quality 50, level 4, one-thread call. For
// example, 8001 x 8000 has the correct stride 32004 = 8001 * 4 and fails only on its pixel count,
// and 32769 * 4 = 131076 is likewise exact.
TEST_F(Encoders, AvifFromBgraRefusesBeforeTouchingPixels)
{
    // The buffer is far smaller than any of these sizes claim: a check that
    // came after the first read would crash or read garbage.
    uint8_t pixels[64] = {};
    struct Case {
        uint32_t width, height, stride;
        int32_t quality, level, threads;
        const char* what;
    } cases[] = {
        {8001, 8000, 32004, 50, 4, 1, "64,008,000 pixels"},
        {32769, 1, 131076, 50, 4, 1, "side over 32768"},
        {4, 4, 15, 50, 4, 1, "stride one byte short"},
        {4, 4, 16, 0, 4, 1, "quality 0"},
        {4, 4, 16, 101, 4, 1, "quality 101"},
        {4, 4, 16, 50, 7, 1, "level 7"},
        {4, 4, 16, 50, -1, 1, "level -1"},
        {4, 4, 16, 50, 4, 0, "no thread"},
        {4, 4, 16, 50, 4, 65, "65 threads"},
    };
    for (const Case& c : cases) {
        // The outputs start as non-null and non-zero, so the checks below prove that a refusal
        // resets both.
        uint8_t* bytes = pixels;
        uint64_t size = 99;
        EXPECT_EQ(encode_avif_from_bgra(pixels, c.width, c.height, c.stride,
                                        options_for(kEncodeFormatAvif, c.quality, c.level, 0, c.threads), &bytes,
                                        &size),
                  1)
            << c.what;
        EXPECT_EQ(bytes, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // A null pixel pointer is refused even when every other argument matches the accepted
    // baseline.
    EXPECT_EQ(encode_avif_from_bgra(nullptr, 4, 4, 16, options_for(kEncodeFormatAvif, 50, 4, 0, 1), &bytes, &size), 1);
}

// The two preview outputs are accepted only together: asking for just one of them is refused, as
// are a null image, a null stream, level 7 and quality 101.
TEST_F(Encoders, BadArgumentsFailWithoutEncoding)
{
    GpImage* image = make_bitmap(8, 8, smooth_pixels(8, 8));
    ASSERT_NE(image, nullptr);
    for (int32_t format : {kEncodeFormatWebp, kEncodeFormatAvif}) {
        SCOPED_TRACE(name_of(format));
        ProgressLog log;
        const EncodeOptions options = options_for(format, 80, 4, 0, 1, &log);
        IStream* stream = new_stream();
        ASSERT_NE(stream, nullptr);
        // These are non-null placeholders, never dereferenced by the test. Only the last call,
        // which passes both outputs, must overwrite them with null.
        GpImage* preview = reinterpret_cast<GpImage*>(1);
        HBITMAP preview_bitmap = reinterpret_cast<HBITMAP>(1);
        EXPECT_EQ(encode(format, image, options, stream, &preview, nullptr), 1);
        EXPECT_EQ(encode(format, image, options, stream, nullptr, &preview_bitmap), 1);
        EXPECT_EQ(encode(format, nullptr, options, stream, nullptr, nullptr), 1);
        EXPECT_EQ(encode(format, image, options, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(encode(format, image, options_for(format, 80, 7, 0, 1, &log), stream, nullptr, nullptr), 1);
        EXPECT_EQ(encode(format, image, options_for(format, 101, 4, 0, 1, &log), stream, nullptr, nullptr), 1);
        // The same log is passed to every refused call, so zero means none of them reported any
        // stage.
        EXPECT_EQ(log.calls, 0u);  // nothing got as far as encoding
        EXPECT_TRUE(stream_bytes(stream).empty());
        // A refused call leaves a null preview even when both outputs were given.
        EXPECT_EQ(encode(format, image, options_for(format, 80, 9, 0, 1), stream, &preview, &preview_bitmap), 1);
        EXPECT_EQ(preview, nullptr);
        EXPECT_EQ(preview_bitmap, nullptr);
        stream->Release();
    }
    image_dispose(image);
}

// The widths and levels vary per case, but each case must decode back bit for bit, including the
// colour under alpha 0 and the half-transparent pixels from noisy_pixels.
TEST_F(Encoders, LosslessRoundTripIsExact)
{
    struct Case {
        int32_t format;
        int32_t quality, level, threads;
    } cases[] = {
        {kEncodeFormatWebp, 30, 4, 1},  // the quality is ignored when lossless
        {kEncodeFormatWebp, 100, 0, 2},
        {kEncodeFormatAvif, 30, 2, 1},
        {kEncodeFormatAvif, 100, 6, 4},
    };
    const uint32_t width = 37, height = 23;
    const Pixels pixels = noisy_pixels(width, height);
    GpImage* image = make_bitmap(width, height, pixels);
    ASSERT_NE(image, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.format) << " level " << c.level << " threads " << c.threads);
        ProgressLog log;
        IStream* stream = new_stream();
        ASSERT_NE(stream, nullptr);
        GpImage* preview = nullptr;
        HBITMAP preview_bitmap = nullptr;
        ASSERT_EQ(encode(c.format, image, options_for(c.format, c.quality, c.level, 1, c.threads, &log), stream,
                         &preview, &preview_bitmap),
                  0);
        uint32_t decoded_width = 0, decoded_height = 0;
        const Pixels decoded = decode_back(c.format, stream_bytes(stream), &decoded_width, &decoded_height);
        EXPECT_EQ(decoded_width, width);
        EXPECT_EQ(decoded_height, height);
        ASSERT_EQ(decoded.size(), pixels.size());
        // The test mismatches++ == 0 is true only on the first difference, so first keeps that
        // index while all differences are counted.
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (decoded[i] != pixels[i] && mismatches++ == 0)
                first = i;
        EXPECT_EQ(mismatches, 0u) << "first at " << first << ": " << std::hex << decoded[first] << " instead of "
                                  << pixels[first];
        // The preview is the same result, decoded by the encoder itself.
        ASSERT_NE(preview, nullptr);
        EXPECT_NE(preview_bitmap, nullptr);
        // The preview must equal the input exactly, not just the decoded stream.
        EXPECT_TRUE(read_pixels(preview) == pixels);
        EXPECT_GE(log.encoding_calls, 1u);
        EXPECT_EQ(log.preview_calls, 1u);
        // Both preview outputs belong to the caller: the image is disposed and the HBITMAP
        // deleted.
        image_dispose(preview);
        DeleteObject(preview_bitmap);
        stream->Release();
    }
    image_dispose(image);
}

TEST_F(Encoders, LossyOutputIsCloseAndAvifStaysFullChroma)
{
    struct Case {
        int32_t format;
        int32_t quality, level, threads;
    } cases[] = {
        {kEncodeFormatWebp, 90, 4, 1},
        {kEncodeFormatWebp, 75, 6, 4},
        {kEncodeFormatAvif, 90, 4, 1},
        {kEncodeFormatAvif, 75, 0, 4},
    };
    const uint32_t width = 96, height = 64;
    const Pixels pixels = smooth_pixels(width, height);
    GpImage* image = make_bitmap(width, height, pixels);
    ASSERT_NE(image, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.format) << " quality " << c.quality << " level " << c.level);
        IStream* stream = new_stream();
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(encode(c.format, image, options_for(c.format, c.quality, c.level, 0, c.threads), stream, nullptr,
                         nullptr),
                  0);
        uint32_t decoded_width = 0, decoded_height = 0;
        const Pixels decoded = decode_back(c.format, stream_bytes(stream), &decoded_width, &decoded_height);
        EXPECT_EQ(decoded_width, width);
        EXPECT_EQ(decoded_height, height);
        ASSERT_EQ(decoded.size(), pixels.size());
        // The sum and the maximum run over all four channels, alpha included, which is 0xFF
        // everywhere in the source.
        uint64_t total = 0;
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(static_cast<int>((decoded[i] >> shift) & 0xFF) -
                                       static_cast<int>((pixels[i] >> shift) & 0xFF));
                total += static_cast<uint64_t>(d);
                worst = d > worst ? d : worst;
            }
        // The bound is a mean of at most 2 per channel. For 96 x 64, that is 6144 pixels * 4 * 2 =
        // 49152.
        EXPECT_LE(total, pixels.size() * 4 * 2) << "mean difference above 2";
        EXPECT_LE(worst, 24);
        stream->Release();
    }
    image_dispose(image);
}

// Pixels are passed as raw BGRA with stride 64 = 16 * 4. On little-endian Windows, each 0xAARRGGBB
// word lies in memory as B, G, R, A. Lossless must be stored with the identity matrix and lossy
// with BT.601, both 4:4:4, full range, 8-bit, BT.709 primaries and sRGB transfer.
TEST_F(Encoders, AvifColourDescription)
{
    struct Case {
        int32_t lossless, quality;
        avifMatrixCoefficients matrix;
    } cases[] = {
        {1, 40, AVIF_MATRIX_COEFFICIENTS_IDENTITY},
        {0, 60, AVIF_MATRIX_COEFFICIENTS_BT601},
    };
    const Pixels pixels = noisy_pixels(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lossless ? "lossless" : "lossy");
        uint8_t* bytes = nullptr;
        uint64_t size = 0;
        ASSERT_EQ(encode_avif_from_bgra(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 16, 64,
                                        options_for(kEncodeFormatAvif, c.quality, 6, c.lossless, 1), &bytes, &size),
                  0);
        avifDecoder* decoder = avifDecoderCreate();
        ASSERT_NE(decoder, nullptr);
        // Parsing reads the headers only, which is enough for the colour fields and alphaPresent;
        // no frame is decoded.
        ASSERT_EQ(avifDecoderSetIOMemory(decoder, bytes, size), AVIF_RESULT_OK);
        ASSERT_EQ(avifDecoderParse(decoder), AVIF_RESULT_OK);
        const avifImage* parsed = decoder->image;
        EXPECT_EQ(parsed->yuvFormat, AVIF_PIXEL_FORMAT_YUV444);
        EXPECT_EQ(parsed->yuvRange, AVIF_RANGE_FULL);
        EXPECT_EQ(parsed->depth, 8u);
        EXPECT_EQ(parsed->matrixCoefficients, c.matrix);
        EXPECT_EQ(parsed->colorPrimaries, AVIF_COLOR_PRIMARIES_BT709);
        EXPECT_EQ(parsed->transferCharacteristics, AVIF_TRANSFER_CHARACTERISTICS_SRGB);
        // noisy_pixels contains alpha 0 and partial alpha, so the file must carry an alpha plane.
        EXPECT_TRUE(decoder->alphaPresent);
        avifDecoderDestroy(decoder);
        // The encoder's output buffer is released with image_free.
        image_free(bytes);
    }
}

// WebP must refuse whether the flag is raised before the call or from inside its encoding stage.
// AVIF must finish and write a full file in both cases. WebP runs at level 4 and AVIF at level 0.
TEST_F(Encoders, CancelStopsWebpNotAvif)
{
    const uint32_t width = 512, height = 384;
    GpImage* image = make_bitmap(width, height, noisy_pixels(width, height));
    ASSERT_NE(image, nullptr);

    struct Case {
        int32_t format, lossless;
        bool raised_before;  // else raised by the progress callback inside the encoding stage
        int result;
    } cases[] = {
        {kEncodeFormatWebp, 0, false, 1},
        {kEncodeFormatWebp, 1, false, 1},
        {kEncodeFormatWebp, 0, true, 1},
        {kEncodeFormatAvif, 0, false, 0},
        {kEncodeFormatAvif, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.format) << (c.lossless ? " lossless" : " lossy")
                                        << (c.raised_before ? ", raised before the call" : ", raised while encoding"));
        // Each earlier case leaves the flag raised, as the check below requires, so it is cleared
        // before every case.
        ui_cancel_clear();
        ProgressLog log;
        // WebP: the first report after the encoding started (done above 0);
        // AVIF reports its stage without a count, once, just before libaom runs.
        log.cancel_at = c.raised_before ? -1 : (c.format == kEncodeFormatWebp ? 1 : 0);
        if (c.raised_before)
            ui_cancel_request();
        IStream* stream = new_stream();
        ASSERT_NE(stream, nullptr);
        GpImage* preview = nullptr;
        HBITMAP preview_bitmap = nullptr;
        EXPECT_EQ(encode(c.format, image, options_for(c.format, 80, c.format == kEncodeFormatWebp ? 4 : 0,
                                                      c.lossless, 1, &log),
                         stream, &preview, &preview_bitmap),
                  c.result);
        EXPECT_TRUE(ui_cancel_requested());  // the encoders read the flag, never clear it
        // A refused encode produces no preview and never reaches the preview stage.
        if (c.result == 1) {
            EXPECT_EQ(preview, nullptr);
            EXPECT_EQ(log.preview_calls, 0u);
            if (c.raised_before)
                EXPECT_EQ(log.encoding_calls, 0u);  // stopped right after the pixel copy
            else
                // The start report, then libwebp's first report, which raised the
                // flag and was answered with "abort": nothing after it.
                EXPECT_EQ(log.encoding_calls, 2u);
        } else {
            // AVIF ignores the flag, so the preview exists and the stream decodes at the full 512
            // x 384.
            ASSERT_NE(preview, nullptr);
            uint32_t decoded_width = 0, decoded_height = 0;
            decode_back(c.format, stream_bytes(stream), &decoded_width, &decoded_height);
            EXPECT_EQ(decoded_width, width);
            EXPECT_EQ(decoded_height, height);
        }
        image_dispose(preview);
        // The bitmap is deleted only when one was produced, which in the refused WebP cases it is
        // not.
        if (preview_bitmap)
            DeleteObject(preview_bitmap);
        stream->Release();
    }
    image_dispose(image);
}

// The libwebp progress hook is called directly, with the options reached through
// picture.user_data. A return of 1 lets libwebp continue and 0 makes it abort.
TEST_F(Encoders, WebpProgressHook)
{
    ProgressLog log;
    const EncodeOptions options = options_for(kEncodeFormatWebp, 80, 4, 0, 1, &log);
    WebPPicture picture{};
    // The const_cast is only there to fit the options into the void* user_data.
    picture.user_data = const_cast<EncodeOptions*>(&options);
    EXPECT_EQ(encode_webp_progress(40, &picture), 1);
    EXPECT_EQ(log.last_encoding_done, 40u);
    ui_cancel_request();
    EXPECT_EQ(encode_webp_progress(60, &picture), 0);
    EXPECT_EQ(log.last_encoding_done, 60u);  // published even when it aborts
    picture.user_data = nullptr;
    // The flag is still raised from the previous call, which is why 0 comes back. encoding_calls
    // stays 2, counting only the reports for 40 and 60.
    EXPECT_EQ(encode_webp_progress(70, &picture), 0);  // no options: nothing published, still answers
    EXPECT_EQ(log.encoding_calls, 2u);
}

}  // namespace
