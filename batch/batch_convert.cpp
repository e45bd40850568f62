/*
 * Holds the batch list and the conversion workers. batch_add_file and batch_add_folder fill
 * job->items with full source paths, and batch_sort_items orders and deduplicates them.
 * batch_convert_start resets every entry and launches threads that take indices through the atomic
 * next_index. Each taken entry goes through convert_entry: free target name, upright load, resize
 * or ARGB conversion, encoding into a memory stream, atomic write. finish then stores the state
 * atomically and raises done_count. Cancelling uses the job's cancel flag, checked between steps
 * and passed into loading, resizing and writing.
 */
#include "batch/batch_convert.h"

#include <gdiplus.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "core/file_io.h"
#include "core/text_chars.h"
#include "decode/decode_load.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "image/image_resize.h"
#include "save/atomic_write.h"
#include "save/encode_avif.h"
#include "save/encode_options.h"
#include "save/encode_webp.h"
#include "save/save_image.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Test hook from batch_set_encode_function; when non-null it replaces every encoder in
// encode_image.
BatchEncodeFn g_encode = nullptr;

// The system's image encoders (same tail 1A04-11D3-9A73-0000F81EF32E).
constexpr CLSID encoder_clsid(unsigned long first)
{
    return {first, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
constexpr CLSID kPngEncoder = encoder_clsid(0x557CF406);
constexpr CLSID kJpegEncoder = encoder_clsid(0x557CF401);
constexpr CLSID kBmpEncoder = encoder_clsid(0x557CF400);
constexpr CLSID kGifEncoder = encoder_clsid(0x557CF402);
constexpr CLSID kTiffEncoder = encoder_clsid(0x557CF405);
constexpr GUID kEncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};


bool encode_gdiplus(const BatchJob* job, GpImage* image, IStream* stream)
{
    // Any format not PNG, JPEG, BMP or GIF falls to the TIFF encoder; WEBP and AVIF never reach
    // here because encode_image handles them first.
    const BatchFormatInfo* info = batch_format_info(job->format);
    const CLSID* encoder = job->format == BATCH_FORMAT_PNG    ? &kPngEncoder
                           : job->format == BATCH_FORMAT_JPEG ? &kJpegEncoder
                           : job->format == BATCH_FORMAT_BMP  ? &kBmpEncoder
                           : job->format == BATCH_FORMAT_GIF  ? &kGifEncoder
                                                              : &kTiffEncoder;
    GpImage* flattened = nullptr;
    GpImage* source = image;
    // Formats whose info asks for flattening are drawn over job->background first, keeping the
    // source DPI. flattened stays null when no flattening is needed.
    if (info->flatten) {
        if (!image_flatten_on_colour(image, job->background, &flattened))
            return false;
        image_copy_dpi(image, flattened);
        source = flattened;
    }
    // The quality parameter is built for every format but passed to the encoder only for JPEG.
    EncoderParameters quality = {};
    LONG quality_value = job->quality;
    quality.Count = 1;
    quality.Parameter[0].Guid = kEncoderQuality;
    quality.Parameter[0].NumberOfValues = 1;
    quality.Parameter[0].Type = EncoderParameterValueTypeLong;
    quality.Parameter[0].Value = &quality_value;
    UINT width = 0, height = 0;
    bool ok = GdipGetImageWidth(source, &width) == Ok && GdipGetImageHeight(source, &height) == Ok &&
              GdipSaveImageToStream(source, stream, encoder,
                                    job->format == BATCH_FORMAT_JPEG ? &quality : nullptr) == Ok;
    // The saved stream must decode back to the source's width and height, otherwise the encoding
    // counts as failed.
    ok = ok && encode_stream_decodes_to(stream, width, height);
    image_dispose(flattened);
    return ok;
}

bool encode_image(BatchJob* job, GpImage* image, IStream* stream)
{
    if (g_encode)
        return g_encode(job, image, stream);
    if (job->format == BATCH_FORMAT_WEBP || job->format == BATCH_FORMAT_AVIF) {
        EncodeOptions options;
        const bool avif = job->format == BATCH_FORMAT_AVIF;
        options.format = avif ? kEncodeFormatAvif : kEncodeFormatWebp;
        options.quality = job->quality;
        // AVIF uses level 2 and job->avif_threads raised to at least 1. WebP uses level 4 and one
        // thread. Both encoders report success as 0.
        options.level = avif ? 2 : 4;
        options.lossless = job->lossless ? 1 : 0;
        options.threads = avif ? (job->avif_threads < 1 ? 1 : job->avif_threads) : 1;
        return (avif ? encode_avif_image(image, options, stream, nullptr, nullptr)
                     : encode_webp_image(image, options, stream, nullptr, nullptr)) == 0;
    }
    return encode_gdiplus(job, image, stream);
}

// The source as the printing loader reads it: by its extension (the first
// PDF page, the first icon of an ICO file, ...), upright by its EXIF
// orientation (the output keeps no EXIF).
GpImage* load_upright(BatchJob* job, const wchar_t* path)
{
    GpImage* image = nullptr;
    uint32_t width = 0, height = 0;
    if (!decode_load_upright_for_output(path, &job->cancel, &image) ||
        !image_get_size_checked(image, &width, &height) || !image_size_ok(width, height)) {
        image_dispose(image);
        return nullptr;
    }
    return image;
}

void finish(BatchJob* job, uint32_t index, int32_t state, const wchar_t* text)
{
    BatchItem* item = &job->items[index];
    // After a cancel, any result except saved or skipped becomes cancelled, so a load interrupted
    // by the cancel reads as cancelled rather than as an error.
    if (util_flag_test(&job->cancel) && state != BATCH_SAVED && state != BATCH_SKIPPED) {
        state = BATCH_CANCELLED;
        text = L"Abgebrochen";
    }
    // The text is cut to 127 units and terminated. status_literal keeps the pointer to the full
    // original text.
    std::wcsncpy(item->status, text, 127);
    item->status[127] = 0;
    item->status_literal = text;
    // The state is stored before done_count rises, so a reader that sees the new count also finds
    // the final state.
    std::atomic_ref<int32_t>(item->state).store(state);
    job->done_count.fetch_add(1);
}

void convert_entry(BatchJob* job, uint32_t index, bool com_ready)
{
    BatchItem* item = &job->items[index];
    std::atomic_ref<int32_t>(item->state).store(BATCH_RUNNING);
    // A worker whose CoInitializeEx failed still takes entries but finishes each as an error, so
    // every taken entry gets a final state.
    if (!com_ready) {
        finish(job, index, BATCH_ERROR, L"Windows-Bildverarbeitung nicht verfügbar");
        return;
    }
    wchar_t target[FILE_PATH_CAPACITY];
    uint32_t number = 1;
    if (!batch_target_name(job, item->source, number, target)) {
        finish(job, index, BATCH_ERROR, L"Zieldateiname zu lang oder ungültig");
        return;
    }
    // Number 1 is the plain name. With conflict_mode 1 the numbers 2, 3, ... are tried up to
    // BATCH_MAX_NUMBER; e.g. if the names for 1 and 2 exist and 3 is free, number ends at 3. Any
    // other mode skips at the first existing target.
    while (file_exists(target)) {
        if (job->conflict_mode != 1) {
            finish(job, index, BATCH_SKIPPED, L"Zieldatei bereits vorhanden");
            return;
        }
        if (++number > BATCH_MAX_NUMBER || !batch_target_name(job, item->source, number, target)) {
            finish(job, index, BATCH_ERROR, L"Kein freier Zieldateiname");
            return;
        }
    }
    GpImage* image = load_upright(job, item->source);
    if (!image) {
        finish(job, index, BATCH_ERROR, L"Lesen fehlgeschlagen / Format nicht unterstützt");
        return;
    }
    // Checked after loading, so a cancel during a long load does not go on to resize and encode.
    if (util_flag_test(&job->cancel)) {
        image_dispose(image);
        finish(job, index, BATCH_CANCELLED, L"Abgebrochen");
        return;
    }
    if (job->resize_on) {
        GpImage* resized = nullptr;
        uint32_t w = 0, h = 0;
        // image_resize answers 1 on success and -1 on cancel; any other value is a failure. The
        // source is disposed in every case, so only resized lives on.
        const int status = image_resize(image, &job->resize, &job->cancel, &resized, &w, &h);
        image_dispose(image);
        if (status != 1) {
            finish(job, index, status == -1 ? BATCH_CANCELLED : BATCH_ERROR,
                   status == -1 ? L"Abgebrochen" : L"Größenänderung fehlgeschlagen (Maße / Speicher)");
            return;
        }
        image = resized;
    } else if (!image_to_argb32(&image)) {
        image_dispose(image);
        finish(job, index, BATCH_ERROR, L"Bilddaten konnten nicht vorbereitet werden");
        return;
    }
    IStream* stream = nullptr;
    // The stream is created with delete-on-release, so Release also frees its memory. The decoded
    // image is not needed once encoded.
    const bool encoded = SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && encode_image(job, image, stream);
    image_dispose(image);
    if (!encoded) {
        if (stream)
            stream->Release();
        finish(job, index, BATCH_ERROR, L"Kodierung fehlgeschlagen (Formatgrenze / Speicher)");
        return;
    }
    int32_t state = BATCH_ERROR;
    const wchar_t* text = L"Schreiben fehlgeschlagen (Zugriff / Speicherplatz)";
    // The loop repeats only when a write fails and the target now exists, meaning the name was
    // taken after the earlier check; with conflict_mode 1 the next number is tried. A failed write
    // with no file at the target stays an error.
    for (;;) {
        if (util_flag_test(&job->cancel)) {
            state = BATCH_CANCELLED;
            text = L"Abgebrochen";
            break;
        }
        if (encode_atomic_write(stream, target, &job->cancel, 0)) {
            // A heap copy, later freed by batch_job_free, batch_sort_items or batch_convert_start.
            item->saved_as = text_wcsdup(target);
            state = BATCH_SAVED;
            text = L"Gespeichert";
            break;
        }
        // Another worker or program took the name meanwhile.
        if (!file_exists(target))
            break;
        if (job->conflict_mode != 1) {
            state = BATCH_SKIPPED;
            text = L"Zieldatei bereits vorhanden";
            break;
        }
        if (++number > BATCH_MAX_NUMBER || !batch_target_name(job, item->source, number, target)) {
            text = L"Kein freier Zieldateiname";
            break;
        }
    }
    stream->Release();
    finish(job, index, state, text);
}

}  // namespace

BatchJob* batch_job_create(const wchar_t* target_folder)
{
    BatchJob* job = new (std::nothrow) BatchJob();
    if (!job)
        return nullptr;
    job->format = BATCH_FORMAT_PNG;
    job->quality = 90;
    job->conflict_mode = 1;
    job->parallel = 1;
    job->avif_threads = 1;
    job->background = 0xFFFFFFFFu;
    job->resize = {1280, 1280, RESIZE_MODE_BOX, RESIZE_FILTER_LANCZOS3, 1, -1, 1, 0, 0, 0, 96};
    std::wcscpy(job->suffix, L"_neu");
    // A folder path that does not fit leaves target_folder empty, as the value-initialised job has
    // it.
    if (target_folder && std::wcslen(target_folder) < FILE_PATH_CAPACITY)
        std::wcscpy(job->target_folder, target_folder);
    return job;
}

void batch_job_free(BatchJob* job)
{
    if (!job)
        return;
    // Only the first count items own strings; slots beyond count up to capacity hold none.
    for (uint32_t i = 0; i < job->count; ++i) {
        std::free(job->items[i].source);
        std::free(job->items[i].saved_as);
    }
    std::free(job->items);
    delete job;
}

int batch_add_file(BatchJob* job, const wchar_t* path)
{
    // Kept on the heap, like batch_add_folder's buffers, since this runs at every folder level.
    wchar_t* full = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (!full)
        return -1;
    const DWORD length = GetFullPathNameW(path, FILE_PATH_CAPACITY, full, nullptr);
    int result = 0;
    // Lengths above 32767 are rejected like a failed call. Paths with other extensions or that are
    // not plain files answer 0 and are silently left out.
    if (length == 0 || length > 32767 || !batch_convert_extension_ok(full) || !file_is_file(full)) {
        result = 0;
    } else if (job->count >= BATCH_MAX_ENTRIES) {
        result = -1;
    } else if (job->count == job->capacity) {
        // Capacity starts at 128 and doubles: 128, 256, 512, and so on. A failed realloc keeps the
        // old array and answers -1.
        const uint32_t capacity = job->capacity ? job->capacity * 2 : 128;
        BatchItem* grown = static_cast<BatchItem*>(std::realloc(job->items, capacity * sizeof(BatchItem)));
        if (grown) {
            job->items = grown;
            job->capacity = capacity;
        }
        result = grown ? 1 : -1;
    } else {
        result = 1;
    }
    if (result == 1) {
        BatchItem* item = &job->items[job->count];
        std::memset(item, 0, sizeof *item);
        item->last_shown = -1;
        // The slot is counted only once its path copy exists, so a failed copy leaves count
        // unchanged.
        if ((item->source = text_wcsdup(full)) != nullptr)
            ++job->count;
        else
            result = -1;
    }
    std::free(full);
    return result;
}

namespace {

size_t trimmed_length(const wchar_t* path)
{
    size_t n = std::wcslen(path);
    // Trailing separators are dropped, so "C:\a\" and "C:/a" both have length 4 and compare as the
    // same folder.
    while (n > 0 && (path[n - 1] == L'\\' || path[n - 1] == L'/'))
        --n;
    return n;
}

bool same_folder(const wchar_t* a, const wchar_t* b)
{
    const size_t n = trimmed_length(a);
    if (n != trimmed_length(b))
        return false;
    for (size_t i = 0; i < n; ++i) {
        const wchar_t x = a[i] == L'/' ? L'\\' : a[i];
        const wchar_t y = b[i] == L'/' ? L'\\' : b[i];
        if (text_towlower(x) != text_towlower(y))
            return false;
    }
    return true;
}

}  // namespace

int batch_add_folder(BatchJob* job, const wchar_t* folder, int recurse, int depth, const wchar_t* excluded_folder)
{
    // Depth 0 is the caller's folder. Depth 33 and deeper returns 1 without listing, so at most 32
    // levels below are read.
    if (depth >= 33)
        return 1;
    // Only checked below the top level, so passing the excluded folder itself as folder still
    // lists it.
    if (depth > 0 && excluded_folder && excluded_folder[0] && same_folder(folder, excluded_folder))
        return 1;
    // Paths of up to 32,767 units on the heap: 33 levels of them on the
    // stack would overflow it.
    wchar_t* pattern = static_cast<wchar_t*>(std::malloc(2 * FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (!pattern)
        return 0;
    // One allocation holds both buffers: the search pattern in the first half, each entry's path
    // in the second.
    wchar_t* path = pattern + FILE_PATH_CAPACITY;
    WIN32_FIND_DATAW data;
    HANDLE find = file_path_join_nonempty(folder, L"*", pattern) ? FindFirstFileW(pattern, &data)
                                                                 : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) {
        std::free(pattern);
        return 0;
    }
    int result = 1;
    do {
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0)
            continue;
        // A name that cannot be joined marks the result incomplete, but the listing goes on.
        if (!file_path_join_nonempty(folder, data.cFileName, path)) {
            result = 0;
            continue;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link or junction could lead back up the tree or elsewhere.
            if (recurse && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                !batch_add_folder(job, path, recurse, depth + 1, excluded_folder)) {
                result = 0;
                // A failing subfolder stops this folder only when the list is full; an unlistable
                // subfolder just makes the result 0.
                if (job->count >= BATCH_MAX_ENTRIES)
                    break;
            }
        } else if (batch_add_file(job, path) < 0) {
            result = 0;
            break;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::free(pattern);
    return result;
}

void batch_sort_items(BatchJob* job)
{
    if (job->count < 2)
        return;
    // Sort the source paths, then rebuild the entries in that order.
    wchar_t** paths = static_cast<wchar_t**>(std::malloc(job->count * sizeof(wchar_t*)));
    if (!paths)
        return;
    for (uint32_t i = 0; i < job->count; ++i) {
        paths[i] = job->items[i].source;
        std::free(job->items[i].saved_as);
    }
    uint32_t count = job->count;
    batch_sort_unique(paths, &count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(&job->items[i], 0, sizeof(BatchItem));
        job->items[i].source = paths[i];
        job->items[i].last_shown = -1;
    }
    // count shrinks when batch_sort_unique dropped duplicates.
    job->count = count;
    std::free(paths);
}

bool batch_target_name(const BatchJob* job, const wchar_t* source, uint32_t number, wchar_t* out)
{
    const BatchFormatInfo* info = batch_format_info(job->format);
    // A format without info yields false.
    return info && batch_convert_target_name(job->target_folder, source, job->suffix, info->extension, number, out);
}

int32_t batch_item_state(BatchJob* job, uint32_t i)
{
    return std::atomic_ref<int32_t>(job->items[i].state).load();
}

DWORD WINAPI batch_convert_thread(void* argument)
{
    BatchJob* job = static_cast<BatchJob*>(argument);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Each worker takes the next index itself, so entries are shared without a lock. E.g. with two
    // workers and five entries, they take 0 and 1, and whichever finishes first takes 2.
    while (!util_flag_test(&job->cancel)) {
        const int32_t index = job->next_index.fetch_add(1);
        if (index < 0 || static_cast<uint32_t>(index) >= job->count)
            break;
        convert_entry(job, static_cast<uint32_t>(index), SUCCEEDED(com));
    }
    // Pairs only with a successful CoInitializeEx, which includes S_FALSE when COM was already
    // initialised on the thread.
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

int batch_convert_start(BatchJob* job)
{
    for (uint32_t i = 0; i < job->count; ++i) {
        std::free(job->items[i].saved_as);
        job->items[i].saved_as = nullptr;
        job->items[i].status[0] = 0;
        job->items[i].status_literal = nullptr;
        job->items[i].state = BATCH_PENDING;
        job->items[i].last_shown = -1;
    }
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    // Computed before any worker starts, since convert_entry reads avif_threads from the job.
    job->avif_threads = batch_avif_threads(
        static_cast<int>(encode_thread_count(0, system.dwNumberOfProcessors)), job->parallel, job->count);
    job->next_index = 0;
    job->done_count = 0;
    // Both cancel flags are cleared before any thread starts, so a cancel left from a previous run
    // does not stop this one.
    job->cancel = 0;
    ui_cancel_clear();
    job->worker_count = 0;
    // parallel is clamped to 1..BATCH_MAX_WORKERS, e.g. 0 gives one worker and 12 gives 8. Threads
    // that fail to be created are not counted.
    const int wanted = job->parallel < 1 ? 1 : job->parallel > BATCH_MAX_WORKERS ? BATCH_MAX_WORKERS : job->parallel;
    for (int i = 0; i < wanted; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, batch_convert_thread, job, 0, nullptr);
        if (thread)
            job->workers[job->worker_count++] = thread;
    }
    // running is 0 only when no thread could be created; the entries then stay pending.
    job->running = job->worker_count > 0;
    return job->running;
}

void batch_convert_wait(BatchJob* job)
{
    // Waits on and closes only handles from a successful start. worker_count is then reset, so a
    // second wait does nothing.
    for (int i = 0; i < job->worker_count; ++i) {
        WaitForSingleObject(job->workers[i], INFINITE);
        CloseHandle(job->workers[i]);
    }
    job->worker_count = 0;
    job->running = 0;
    ui_cancel_clear();
}

void batch_convert_request_cancel(BatchJob* job)
{
    // Only sets flags; the workers end on their own, and batch_convert_wait must still be called
    // to join them.
    job->cancel = 1;
    ui_cancel_request();
}

void batch_set_encode_function(BatchEncodeFn fn)
{
    g_encode = fn;
}
