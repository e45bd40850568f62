/*
 * Reads one file's metadata on a worker thread over a read-only mapping and shares the job between
 * the opener and that thread through a reference count. meta_read_job_create gives the opener's
 * reference, meta_read_job_start adds the thread's, and each side ends with meta_unmap_view;
 * whichever release comes last closes the handles, frees the list and the job. The thread
 * publishes its result by setting finished with an interlocked write that meta_read_job_finished
 * reads back. A process-wide counter of live jobs rises on creation and falls on the final free.
 */
#include "metadata/meta_read_job.h"

#include <cstdlib>
#include <cwchar>

#include <avif/avif.h>

#include "metadata/meta_reader.h"

namespace {

volatile LONG g_meta_jobs_live = 0;

void read_file(MetaReadJob* job)
{
    job->file = CreateFileW(job->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    // On any early return ok stays 0 and the handles opened so far stay in the job for the final
    // release to close.
    if (job->file == INVALID_HANDLE_VALUE) {
        job->error = GetLastError();
        return;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(job->file, &size)) {
        job->error = GetLastError();
        return;
    }
    // An empty file cannot be mapped; it reports the same error as one too
    // large to read.
    if (size.QuadPart <= 0 || static_cast<uint64_t>(size.QuadPart) > META_MAX_FILE_BYTES) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        job->error = ERROR_FILE_TOO_LARGE;
        return;
    }
    job->file_size = static_cast<uint64_t>(size.QuadPart);
    job->mapping = CreateFileMappingW(job->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!job->mapping) {
        job->error = GetLastError();
        return;
    }
    job->view = static_cast<const uint8_t*>(MapViewOfFile(job->mapping, FILE_MAP_READ, 0, 0, 0));
    if (!job->view) {
        job->error = GetLastError();
        return;
    }
    meta_read_container(&job->list, job->view, job->file_size);
    // ISO BMFF files get a second pass through libavif after the container reader.
    if (job->list.container_kind == META_CONTAINER_ISOBMFF)
        meta_read_isobmff(&job->list, job->view, job->file_size);
    job->ok = 1;
}

}  // namespace

MetaReadJob* meta_read_job_create(HWND owner, HINSTANCE instance, const wchar_t* path)
{
    auto* job = static_cast<MetaReadJob*>(std::calloc(1, sizeof(MetaReadJob)));
    if (!job)
        return nullptr;
    job->owner = owner;
    job->instance = instance;
    if (path) {
        const size_t n = wcsnlen(path, 32767);
        wmemcpy(job->path, path, n);
        job->path[n] = 0;
    }
    // calloc left 0 here; the final release closes the file only when it differs from
    // INVALID_HANDLE_VALUE.
    job->file = INVALID_HANDLE_VALUE;
    job->references = 1;
    InterlockedIncrement(&g_meta_jobs_live);
    return job;
}

bool meta_read_job_start(MetaReadJob* job)
{
    // The thread's reference is taken before the thread exists, so it cannot reach zero while the
    // thread still uses the job.
    InterlockedIncrement(&job->references);
    job->busy = 1;
    job->thread = CreateThread(nullptr, 0, meta_read_thread, job, 0, nullptr);
    if (job->thread)
        return true;
    job->error = GetLastError();
    job->busy = 0;
    meta_unmap_view(job);  // the thread's reference
    return false;
}

bool meta_read_job_finished(MetaReadJob* job) { return InterlockedCompareExchange(&job->finished, 0, 0) != 0; }

DWORD WINAPI meta_read_thread(void* parameter)
{
    auto* job = static_cast<MetaReadJob*>(parameter);
    read_file(job);
    // finished is set before the thread's release, so the opener may see finished while the thread
    // still holds its reference; whichever release comes last frees.
    InterlockedExchange(&job->finished, 1);
    meta_unmap_view(job);
    return 0;
}

void meta_unmap_view(MetaReadJob* job)
{
    if (!job || InterlockedDecrement(&job->references) != 0)
        return;
    if (job->thread)
        CloseHandle(job->thread);
    meta_list_free(&job->list);
    if (job->view)
        UnmapViewOfFile(job->view);
    if (job->mapping)
        CloseHandle(job->mapping);
    if (job->file != INVALID_HANDLE_VALUE)
        CloseHandle(job->file);
    std::free(job);
    InterlockedDecrement(&g_meta_jobs_live);
}

LONG meta_read_job_live_count() { return InterlockedCompareExchange(&g_meta_jobs_live, 0, 0); }

void meta_read_isobmff(MetaList* list, const uint8_t* data, uint64_t size)
{
    if (!data || size == 0 || size > META_MAX_FILE_BYTES)
        return;
    avifDecoder* decoder = avifDecoderCreate();
    if (!decoder) {
        ++list->problem_count;
        return;
    }
    decoder->ignoreExif = AVIF_FALSE;
    decoder->ignoreXMP = AVIF_FALSE;
    // Limits on image size, dimensions and count that libavif checks while parsing; no pixels are
    // decoded here.
    decoder->imageSizeLimit = 64000000;
    decoder->imageDimensionLimit = 32768;
    decoder->imageCountLimit = 100000;
    if (avifDecoderSetIOMemory(decoder, data, static_cast<size_t>(size)) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder) != AVIF_RESULT_OK) {
        ++list->problem_count;
    } else {
        const avifImage* image = decoder->image;
        if (image->exif.size) {
            // The payload may carry bytes before its TIFF header ("Exif" 00 00
            // or others that its offset field skipped).
            size_t tiff = 0;
            // When the TIFF header cannot be located the whole payload is passed from offset 0.
            if (avifGetExifTiffHeaderOffset(image->exif.data, image->exif.size, &tiff) != AVIF_RESULT_OK)
                tiff = 0;
            meta_describe_block(list, META_BLOCK_EXIF, image->exif.data + tiff, image->exif.size - tiff);
        }
        if (image->xmp.size)
            meta_describe_block(list, META_BLOCK_XMP, image->xmp.data, image->xmp.size);
        if (image->icc.size)
            meta_describe_block(list, META_BLOCK_ICC, image->icc.data, image->icc.size);
    }
    avifDecoderDestroy(decoder);
}
