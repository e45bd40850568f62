/*
 * Exports a list of image files either as a first index sheet or as one multi-page PDF or TIFF.
 * print_pdf_export_thread is the entry point: it starts COM, then in sheet mode renders page 0
 * into first_sheet, and in PDF or TIFF mode goes through export_multipage. That function creates a
 * uniquely named temporary file, writes every page into a stream over it with write_pdf or
 * write_tiff, and hands the committed stream to encode_atomic_write. Both writers load each image
 * through load_page, which records current_index and checks the shared cancel flag, and they store
 * done after each finished page so another thread can read the progress.
 */
#include "print/print_export.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "decode/decode_file.h"
#include "decode/decode_load.h"
#include "decode/decode_orient.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "print/index_sheet.h"
#include "print/pdf_writer.h"
#include "save/atomic_write.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// 2^31 bytes; after each page the stream's size must stay below this, or the export stops as
// failed.
constexpr uint64_t kStreamLimit = 2147483648ull;
constexpr size_t kTempFolderMax = 32687;
// Each attempt takes a fresh counter value, so a name that already exists only moves on to the
// next number, up to this many tries.
constexpr int kTempTries = 100;

// GDI+'s TIFF encoder and the two parameters of a multi-frame save.
constexpr CLSID kTiffEncoder = {0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kEncoderSaveFlag = {0x292266FC, 0xAC40, 0x47BF, {0x8C, 0xFC, 0xA8, 0x5B, 0x89, 0xA6, 0x55, 0xDE}};
constexpr GUID kEncoderCompression = {0xE09D739D, 0xCCD4, 0x44EE, {0x8E, 0xBA, 0x3F, 0xBF, 0x8B, 0xE4, 0xFC, 0x58}};
constexpr LONG kValueCompressionLzw = 2;
constexpr LONG kValueMultiFrame = 18;
constexpr LONG kValueFlush = 20;
constexpr LONG kValueFrameDimensionPage = 23;

// Process-wide and atomic, so two exports running at once still get different counter values for
// their temporary names.
std::atomic<uint32_t> g_temp_counter{0};

// Resolutions outside 1..kImageMaxDpi, including the 0 left by a failed query, fall back to 96;
// for example 0 gives 96 and 300 stays 300.
double usable_dpi(REAL dpi)
{
    return (dpi >= 1.0f && dpi <= static_cast<REAL>(kImageMaxDpi)) ? dpi : 96.0;
}

void image_dpi(GpImage* image, double* dpi_x, double* dpi_y)
{
    REAL x = 0, y = 0;
    if (GdipGetImageHorizontalResolution(image, &x) != Ok) x = 0;
    if (GdipGetImageVerticalResolution(image, &y) != Ok) y = 0;
    *dpi_x = usable_dpi(x);
    *dpi_y = usable_dpi(y);
}

// Creates the temporary file (new, not shared, marked temporary) and closes
// it again; the name is then ours.
bool create_temp_file(wchar_t* name)
{
    wchar_t folder[FILE_PATH_CAPACITY];
    if (!print_export_temp_folder(folder)) return false;
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        uint32_t counter = ++g_temp_counter;
        // Name is the folder, which already ends in a backslash, then process id, tick count and
        // counter as 8 hex digits each; a truncated name gives up at once instead of retrying.
        int written = _snwprintf(name, FILE_PATH_CAPACITY, L"%sVelisk_%08x_%08x_%08x.tmp", folder,
                                 static_cast<unsigned>(GetCurrentProcessId()), static_cast<unsigned>(GetTickCount()),
                                 counter);
        if (written < 0 || written >= FILE_PATH_CAPACITY) return false;
        // CREATE_NEW fails when the name exists, so success proves the file is new.
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
    }
    // After every try has failed the buffer is emptied, so callers never see a stale name.
    name[0] = 0;
    return false;
}

bool stream_below_limit(IStream* stream)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER position = {};
    // Seeking to the end yields the current size, and a failed seek counts as over the limit; the
    // seek also leaves the stream position at its end.
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &position)) && position.QuadPart < kStreamLimit;
}

// Loads image `index` as the current one; false on cancel or failure.
bool load_page(IndexPrintOptions* job, uint32_t index, GpImage** image)
{
    // current_index is set before the cancel check, so progress names the image being worked on
    // even when this call stops.
    job->current_index = static_cast<int32_t>(index);
    if (util_flag_test(&job->cancel)) return false;
    return print_load_upright(job->paths[index], &job->cancel, image);
}

bool write_pdf(IndexPrintOptions* job, IStream* stream)
{
    PdfWriter writer;
    // The writer is told the page count up front; each image is then loaded, locked for reading
    // and written with its own dpi and the job's page_size.
    bool ok = print_pdf_writer_begin(&writer, print_pdf_stream_write_cb, stream, job->count);
    for (uint32_t index = 0; ok && index < job->count; ++index) {
        GpImage* image = nullptr;
        ok = load_page(job, index, &image);
        if (ok) {
            double dpi_x, dpi_y;
            image_dpi(image, &dpi_x, &dpi_y);
            ImageLock lock;
            PixelView view;
            ok = image_lock_view(image, kImageLockRead, &lock, &view);
            if (ok) {
                ok = print_pdf_write_page(&writer, view, dpi_x, dpi_y, job->page_size, &job->cancel);
                image_unlock_view(&lock);
            }
        }
        // Disposed on every path, including a failed load where image is still nullptr.
        image_dispose(image);
        if (ok) {
            // done counts finished pages as index + 1, so it is 1 after page 0.
            job->done.store(static_cast<int32_t>(index + 1));
            ok = stream_below_limit(stream);
        }
    }
    // finish runs only when every page succeeded; free runs always.
    ok = ok && print_pdf_writer_finish(&writer);
    print_pdf_writer_free(&writer);
    return ok;
}

// A 24-bit copy of image flattened onto white, with the image's dpi.
bool tiff_page(GpImage* image, GpBitmap** out)
{
    *out = nullptr;
    uint32_t width = 0, height = 0;
    GpImage* flat = nullptr;
    GpBitmap* copy = nullptr;
    double dpi_x, dpi_y;
    image_dpi(image, &dpi_x, &dpi_y);
    // Flattening onto white first drops alpha before the 24-bit clone, which has no alpha channel;
    // the clone covers the full checked size and then carries the source's resolution.
    bool ok = image_get_size_checked(image, &width, &height) && image_flatten_on_colour(image, 0xFFFFFF, &flat) &&
              GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width), static_cast<INT>(height), PixelFormat24bppRGB,
                                   static_cast<GpBitmap*>(flat), &copy) == Ok &&
              GdipBitmapSetResolution(copy, static_cast<REAL>(dpi_x), static_cast<REAL>(dpi_y)) == Ok;
    image_dispose(flat);
    if (!ok) {
        image_dispose(copy);
        return false;
    }
    *out = copy;
    return true;
}

bool write_tiff(IndexPrintOptions* job, IStream* stream)
{
    GpBitmap* document = nullptr;
    LONG save_flag = kValueMultiFrame, compression = kValueCompressionLzw;
    // EncoderParameters declares room for one parameter; the first save
    // passes two in a record of the same layout.
    struct TwoParameters {
        UINT Count;
        EncoderParameter Parameter[2];
    } two = {2,
             {{kEncoderSaveFlag, 1, EncoderParameterValueTypeLong, &save_flag},
              {kEncoderCompression, 1, EncoderParameterValueTypeLong, &compression}}};
    const EncoderParameters* first = reinterpret_cast<const EncoderParameters*>(&two);
    LONG add_flag = kValueFrameDimensionPage, flush_flag = kValueFlush;
    EncoderParameters add = {1, {{kEncoderSaveFlag, 1, EncoderParameterValueTypeLong, &add_flag}}};
    EncoderParameters flush = {1, {{kEncoderSaveFlag, 1, EncoderParameterValueTypeLong, &flush_flag}}};

    // Zero pages fail at once, so no TIFF is started.
    bool ok = job->count > 0;
    for (uint32_t index = 0; ok && index < job->count; ++index) {
        GpImage* image = nullptr;
        GpBitmap* page = nullptr;
        ok = load_page(job, index, &image) && tiff_page(image, &page);
        image_dispose(image);
        // The first page becomes the document: it is saved to the stream with the multi-frame and
        // LZW parameters and kept alive because later pages are appended to it; clearing page
        // keeps the dispose below from freeing it.
        if (ok && !document) {
            ok = GdipSaveImageToStream(page, stream, &kTiffEncoder, first) == Ok;
            document = page;
            page = nullptr;
        } else if (ok) {
            ok = GdipSaveAddImage(document, page, &add) == Ok;
        }
        image_dispose(page);
        if (ok) {
            job->done.store(static_cast<int32_t>(index + 1));
            ok = stream_below_limit(stream);
        }
    }
    // The flush is sent whenever a document was started, even after a failure, and its result is
    // combined with ok rather than replacing it.
    if (document) {
        ok = GdipSaveAdd(document, &flush) == Ok && ok;
        image_dispose(document);
    }
    return ok;
}

uint32_t export_multipage(IndexPrintOptions* job)
{
    wchar_t temp[FILE_PATH_CAPACITY] = {};
    // A null path list, zero images or more than kIndexMaxImages are refused before any temporary
    // file exists.
    if (!job->paths || job->count == 0 || job->count > kIndexMaxImages || !create_temp_file(temp)) return 0;
    uint32_t result = 0;
    IStream* stream = nullptr;
    if (SUCCEEDED(SHCreateStreamOnFileEx(temp, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, FILE_ATTRIBUTE_TEMPORARY, FALSE,
                                         nullptr, &stream))) {
        // Any mode other than PDF writes TIFF; the thread only sends PDF and TIFF here.
        bool ok = job->mode == kIndexModePdf ? write_pdf(job, stream) : write_tiff(job, stream);
        // A cancel that arrives after the last page still keeps the result away from the target;
        // encode_atomic_write must return exactly 1 to count as success.
        if (ok && !util_flag_test(&job->cancel) && SUCCEEDED(stream->Commit(STGC_DEFAULT)))
            result = encode_atomic_write(stream, job->target, &job->cancel, 0) == 1 ? 1 : 0;
        stream->Release();
    }
    // Runs after the stream is released, so the temporary file is no longer held open when it is
    // deleted.
    DeleteFileW(temp);
    return result;
}

}  // namespace

// Only the layout fields are set; paths, target, mode and the other job fields are left as they
// are.
void print_index_options_defaults(IndexPrintOptions* options)
{
    options->columns = 4;
    options->rows = 5;
    options->file_names = 1;
    options->landscape = 0;
    options->page_size = kPdfPageA4Portrait;
}

void print_index_options_release(IndexPrintOptions* options)
{
    if (!options) return;
    // Frees the sheet kept by sheet mode and clears the pointer so a second release does nothing;
    // null options are ignored.
    image_dispose(options->first_sheet);
    options->first_sheet = nullptr;
}

bool print_pdf_stream_write_cb(void* stream, const uint8_t* bytes, uint64_t length)
{
    // IStream::Write takes a ULONG count, so lengths past 32 bits are refused instead of
    // truncated; a short write also fails.
    if (length > 0xFFFFFFFFull) return false;
    ULONG written = 0;
    HRESULT hr = static_cast<IStream*>(stream)->Write(bytes, static_cast<ULONG>(length), &written);
    return SUCCEEDED(hr) && written == length;
}

bool print_export_temp_folder(wchar_t* out)
{
    out[0] = 0;
    // In portable mode the Temp folder is created on demand, an existing one is accepted, and a
    // backslash is appended when missing; the length check keeps room for it and the terminator.
    if (settings_is_portable()) {
        if (!settings_portable_data_path(out, L"Temp")) return false;
        if (!CreateDirectoryW(out, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        size_t length = wcslen(out);
        if (length == 0 || length + 1 >= FILE_PATH_CAPACITY) return false;
        if (out[length - 1] != L'\\') {
            out[length] = L'\\';
            out[length + 1] = 0;
        }
    } else {
        // GetTempPathW returns the needed size when the buffer is too small, so a result of
        // FILE_PATH_CAPACITY or more is treated as failure; its path already ends in a backslash.
        DWORD length = GetTempPathW(FILE_PATH_CAPACITY, out);
        if (length == 0 || length >= FILE_PATH_CAPACITY) {
            out[0] = 0;
            return false;
        }
    }
    size_t length = wcslen(out);
    return length >= 1 && length <= kTempFolderMax;
}

bool print_load_upright(const wchar_t* path, const CancelFlag* cancel, GpImage** out)
{
    *out = nullptr;
    GpImage* image = nullptr;
    // Output pages must pass the common size limit anyway: a file whose
    // header announces more, or a JPEG whose frame cannot be read, is refused
    // before any decoder sees it.
    if (!path || !decode_file_header_allows(path, image_size_ok) || !decode_load_for_output(path, cancel, &image))
        return false;
    // An EXIF orientation of 1 or less, with 0 passed as the fallback, needs no turn; any other
    // value is applied in place, and a failure drops the image.
    int orientation = decode_file_exif_orientation(path, 0);
    if (orientation > 1 && !decode_orient_image(image, orientation)) {
        image_dispose(image);
        return false;
    }
    *out = image;
    return true;
}

DWORD print_pdf_export_thread(void* argument)
{
    IndexPrintOptions* job = static_cast<IndexPrintOptions*>(argument);
    // result starts at 0, so any early return, such as a failed COM start, reports failure.
    job->result = 0;
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com)) return 0;
    if (job->mode == kIndexModeSheets) {
        GpImage* sheet = nullptr;
        // Sheet mode renders only page 0; a new sheet replaces and frees any sheet kept from an
        // earlier run.
        if (print_render_index_page(job, 0, &job->cancel, &sheet)) {
            image_dispose(job->first_sheet);
            job->first_sheet = sheet;
            job->result = 1;
        }
    } else if (job->mode == kIndexModePdf || job->mode == kIndexModeTiff) {
        job->result = export_multipage(job);
    }
    CoUninitialize();
    return 0;
}
