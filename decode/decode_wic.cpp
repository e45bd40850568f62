#include "decode/decode_wic.h"

#include <cmath>

#include <wincodec.h>

#include "decode/decode_file.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr uint32_t kMaxFrames = 100000;
constexpr double kDefaultDpi = 96.0;
constexpr uint64_t kLargeJpegReserve = 256ull * 1024 * 1024;

uint32_t g_large_jpeg_side = kImageMaxSide;
uint64_t g_large_jpeg_pixels = kImageMaxPixels;

template <typename T>
void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The file's decoder with metadata cached on demand.
struct WicFile {
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
};

HRESULT wic_open(const wchar_t* path, WicFile* file)
{
    // Wine's JPEG decoder decodes the whole picture when it is created,
    // also when the file only claims to be a TIFF page.
    if (!decode_file_header_allows(path, image_viewer_size_ok))
        return E_FAIL;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&file->factory));
    if (SUCCEEDED(hr))
        hr = file->factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                      &file->decoder);
    return hr;
}

void wic_close(WicFile* file)
{
    release(file->decoder);
    release(file->factory);
}

HRESULT wic_convert(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, REFWICPixelFormatGUID format,
                    IWICFormatConverter** out)
{
    HRESULT hr = factory->CreateFormatConverter(out);
    if (SUCCEEDED(hr))
        hr = (*out)->Initialize(frame, format, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
    return hr;
}

// One resolution value: the frame's when finite and 1..100000, else 96.
float usable_dpi(double value)
{
    return std::isfinite(value) && value >= 1.0 && value <= kImageMaxDpi ? static_cast<float>(value)
                                                                           : static_cast<float>(kDefaultDpi);
}

// The EXIF orientation of a frame decoded from path (page `page`), read from
// the file's own bytes rather than through WIC's metadata query reader:
// Wine's JPEG decoder has no metadata blocks, and its query reader crashes
// inside windowscodecs on such files and on damaged TIFF files. 1 when the
// file has none.
int file_orientation(const wchar_t* path, uint32_t page)
{
    const int orientation = decode_file_exif_orientation(path, page);
    return orientation == 0 ? 1 : orientation;
}

// Copies all rows of source into a locked bitmap: in one call when the
// stride is positive and the whole buffer fits the 32-bit count WIC takes,
// else row by row.
HRESULT copy_rows(IWICBitmapSource* source, uint8_t* data, int64_t stride, uint32_t width, uint32_t height,
                  uint32_t row_bytes)
{
    const uint64_t total = static_cast<uint64_t>(stride > 0 ? stride : 0) * height;
    if (stride > 0 && total <= UINT32_MAX)
        return source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total), data);
    for (uint32_t y = 0; y < height; ++y) {
        const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
        const HRESULT hr = source->CopyPixels(&rect, row_bytes, row_bytes, data + static_cast<int64_t>(y) * stride);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

bool decode_com_enter(DecodeComScope* scope)
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    scope->initialized = SUCCEEDED(hr);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

void decode_com_leave(DecodeComScope* scope)
{
    if (scope->initialized)
        CoUninitialize();
    scope->initialized = false;
}

bool decode_wic_load_tiff_page(const wchar_t* path, uint32_t index, GpImage** out, uint32_t* page_count,
                               int* orientation)
{
    *out = nullptr;
    DecodeComScope com;
    if (!decode_com_enter(&com))
        return false;
    WicFile file;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    GpImage* image = nullptr;
    UINT frames = 0, width = 0, height = 0;
    bool ok = SUCCEEDED(wic_open(path, &file)) && SUCCEEDED(file.decoder->GetFrameCount(&frames)) && frames >= 1 &&
              frames <= kMaxFrames && index < frames && SUCCEEDED(file.decoder->GetFrame(index, &frame)) &&
              SUCCEEDED(frame->GetSize(&width, &height)) && image_size_ok(width, height) &&
              SUCCEEDED(wic_convert(file.factory, frame, GUID_WICPixelFormat32bppBGRA, &converter)) &&
              image_create_argb32(width, height, &image);
    if (ok) {
        ImageLock lock;
        PixelView view;
        ok = image_lock_view(image, kImageLockWrite, &lock, &view);
        if (ok) {
            ok = SUCCEEDED(copy_rows(converter, view.data, view.stride, width, height, 4 * width));
            ok = image_unlock_view(&lock) && ok;
        }
    }
    if (ok) {
        double dpi_x = 0, dpi_y = 0;
        if (FAILED(frame->GetResolution(&dpi_x, &dpi_y)) || !image_resolution_ok(dpi_x, dpi_y) || dpi_x < 1 ||
            dpi_y < 1)
            dpi_x = dpi_y = kDefaultDpi;
        ok = GdipBitmapSetResolution(static_cast<GpBitmap*>(image), static_cast<REAL>(dpi_x),
                                     static_cast<REAL>(dpi_y)) == Ok;
    }
    if (ok) {
        *orientation = file_orientation(path, index);
        *page_count = frames;
        *out = image;
        image = nullptr;
    }
    image_dispose(image);
    release(converter);
    release(frame);
    wic_close(&file);
    decode_com_leave(&com);
    return ok;
}

int decode_wic_load_large_jpeg(const wchar_t* path, GpImage** out, int* orientation)
{
    *out = nullptr;
    // The size comes from the file's frame header, not from a WIC decoder:
    // creating one costs a whole decode under Wine (its JPEG decoder decodes
    // at once), which would double the time of every JPEG and let a header
    // claiming 65000 x 65000 pixels fill gigabytes before it is refused.
    // A JPEG whose frame cannot be read goes to no decoder at all: what it
    // would allocate is unknown.
    uint32_t width = 0, height = 0;
    switch (decode_file_jpeg_frame(path, &width, &height)) {
    case DECODE_JPEG_NOT_JPEG:
        return 2;
    case DECODE_JPEG_NO_FRAME:
        return 1;
    case DECODE_JPEG_FRAME:
        break;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (width <= g_large_jpeg_side && height <= g_large_jpeg_side && pixels <= g_large_jpeg_pixels)
        return 2;
    if (!image_viewer_size_ok(width, height))
        return 1;
    const uint64_t stride = (3ull * width + 3) & ~3ull;
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory) && memory.ullAvailPhys < stride * height + kLargeJpegReserve)
        return 1;

    DecodeComScope com;
    if (!decode_com_enter(&com))
        return 1;
    WicFile file;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    GpBitmap* bitmap = nullptr;
    GUID container = {};
    UINT wic_width = 0, wic_height = 0;
    BitmapData data = {};
    const Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    int result = 1;
    if (SUCCEEDED(wic_open(path, &file)) && SUCCEEDED(file.decoder->GetContainerFormat(&container)) &&
        IsEqualGUID(container, GUID_ContainerFormatJpeg) && SUCCEEDED(file.decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(frame->GetSize(&wic_width, &wic_height)) && wic_width == width && wic_height == height &&
        SUCCEEDED(wic_convert(file.factory, frame, GUID_WICPixelFormat24bppBGR, &converter)) &&
        GdipCreateBitmapFromScan0(all.Width, all.Height, 0, PixelFormat24bppRGB, nullptr, &bitmap) == Ok &&
        GdipBitmapLockBits(bitmap, &all, ImageLockModeWrite, PixelFormat24bppRGB, &data) == Ok) {
        const uint64_t total = data.Stride > 0 ? static_cast<uint64_t>(data.Stride) * height : 0;
        bool copied = data.Stride > 0 && total <= UINT32_MAX &&
                      SUCCEEDED(converter->CopyPixels(nullptr, static_cast<UINT>(data.Stride),
                                                      static_cast<UINT>(total), static_cast<BYTE*>(data.Scan0)));
        copied = GdipBitmapUnlockBits(bitmap, &data) == Ok && copied;
        double dpi_x = 0, dpi_y = 0;
        if (copied && FAILED(frame->GetResolution(&dpi_x, &dpi_y)))
            dpi_x = dpi_y = kDefaultDpi;
        if (copied && GdipBitmapSetResolution(bitmap, usable_dpi(dpi_x), usable_dpi(dpi_y)) == Ok) {
            *orientation = file_orientation(path, 0);
            *out = bitmap;
            bitmap = nullptr;
            result = 0;
        }
    }
    if (bitmap)
        GdipDisposeImage(bitmap);
    release(converter);
    release(frame);
    wic_close(&file);
    decode_com_leave(&com);
    return result;
}

void decode_wic_set_large_jpeg_threshold(uint32_t max_side, uint64_t max_pixels)
{
    g_large_jpeg_side = max_side;
    g_large_jpeg_pixels = max_pixels;
}
