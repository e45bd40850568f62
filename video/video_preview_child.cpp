/*
 * Decodes one frame of a video through a Media Foundation source reader, in its own process, and
 * writes it to an output handle as a BMP fitted to a square box. video_preview_child_main builds
 * argv from the command line and passes standard output. video_preview_child_run parses the box
 * and path, starts GDI+ and calls decode_frame, which starts COM and Media Foundation and opens a
 * reader that converts the first video stream to RGB32. grab_frames seeks up to three times,
 * converts each sample with convert_sample and prefers a frame that is not black. The exit code is
 * 0 when a BMP was written, -1 when the argument parser returns -1, and otherwise 1.
 */
#include "video/video_preview_child.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shellapi.h>

#include <cstdlib>

#include "diag/diag.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "video/video_frame_grab.h"
#include "video/video_frame_rules.h"
#include "video/video_mf.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Version value passed to the Media Foundation startup entry.
constexpr ULONG kMfVersion = 0x20070;
// Time budget for all reads together, measured from the start of grab_frames.
constexpr ULONGLONG kReadLimitMs = 5000;
// After this much time a black frame is accepted instead of trying another position.
constexpr ULONGLONG kRetryLimitMs = 3999;
// Upper bound on ReadSample calls in one attempt, so a reader that keeps returning no sample,
// without reaching end of stream, still stops.
constexpr int kReadsPerAttempt = 64;
// Durations of 2 s or less count as unknown (100-ns units).
constexpr ULONGLONG kShortClip = 20000000;
constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

template <typename T>
void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The sample's frame as a bitmap fitted to the box.
bool convert_sample(IMFSourceReader* reader, IMFSample* sample, uint32_t box, GpImage** frame)
{
    IMFMediaType* type = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    IMF2DBuffer* buffer2d = nullptr;
    UINT64 size = 0;
    GUID subtype = GUID_NULL;
    // Only RGB32, the subtype decode_frame requested, is handled; any other subtype fails the
    // conversion.
    bool ok = SUCCEEDED(reader->GetCurrentMediaType(kVideoStream, &type)) &&
              SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) &&
              SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_RGB32;
    // MF_MT_FRAME_SIZE packs the width in the high 32 bits and the height in the low 32: 1920x1080
    // reads as 0x0000078000000438.
    const uint32_t width = static_cast<uint32_t>(size >> 32), height = static_cast<uint32_t>(size);
    uint32_t fitted_width = 0, fitted_height = 0;
    ok = ok && video_frame_box_size(width, height, box, &fitted_width, &fitted_height) &&
         SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer));
    if (ok) {
        BYTE* scan0 = nullptr;
        LONG pitch = 0;
        // A 2D buffer reports its own pitch, which is negative for bottom-up images, together with
        // the address of the top row.
        if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void**>(&buffer2d))) &&
            SUCCEEDED(buffer2d->Lock2D(&scan0, &pitch))) {
            ok = video_frame_to_bitmap(scan0, pitch, width, height, box, frame);
            buffer2d->Unlock2D();
        } else {
            UINT32 default_stride = 0;
            // Without a 2D buffer, the stride comes from the media type. The stored UINT32 is cast
            // to signed, so a negative (bottom-up) stride keeps its sign.
            const int32_t stride = SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &default_stride))
                                       ? static_cast<int32_t>(default_stride)
                                       : -4 * static_cast<int32_t>(width);  // absent: bottom-up
            BYTE* data = nullptr;
            DWORD capacity = 0, length = 0;
            uint8_t* first_row = nullptr;
            // INT32_MIN is refused because its absolute value cannot be represented in int32.
            ok = stride != INT32_MIN && SUCCEEDED(buffer->Lock(&data, &capacity, &length));
            if (ok) {
                ok = video_frame_buffer_first_row(data, length, stride, width, height, &first_row) &&
                     video_frame_to_bitmap(first_row, stride, width, height, box, frame);
                buffer->Unlock();
            }
        }
    }
    release(buffer2d);
    release(buffer);
    release(type);
    return ok;
}

// Reads until a sample arrives; null when the attempt fails.
IMFSample* read_sample(IMFSourceReader* reader, ULONGLONG start)
{
    IMFSample* sample = nullptr;
    for (int read = 0; read < kReadsPerAttempt && !sample; ++read) {
        // The deadline is checked before every read and again after a read that returned no
        // sample.
        if (GetTickCount64() - start > kReadLimitMs)
            break;
        diag_log_action("mf-thumbnail-read-sample", nullptr, static_cast<uint32_t>(read));
        DWORD stream = 0, flags = 0;
        LONGLONG timestamp = 0;
        // ReadSample can succeed without a sample, so the loop reads again until one arrives or a
        // limit is hit.
        const HRESULT hr = reader->ReadSample(kVideoStream, 0, &stream, &flags, &timestamp, &sample);
        // A failed read ends this attempt, and any sample it returned is released.
        if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR)) {
            release(sample);
            break;
        }
        // End of stream with no sample ends this attempt, and grab_frames moves on to the next
        // position.
        if (!sample && (flags & MF_SOURCE_READERF_ENDOFSTREAM))
            break;
        if (!sample && GetTickCount64() - start > kReadLimitMs)
            break;
    }
    return sample;
}

uint64_t clip_duration_ms(IMFSourceReader* reader)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    uint64_t duration = 0;
    if (SUCCEEDED(reader->GetPresentationAttribute(static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION,
                                                   &value)) &&
        value.vt == VT_UI8 && value.uhVal.QuadPart > kShortClip)
        duration = value.uhVal.QuadPart / 10000;
    PropVariantClear(&value);
    return duration;
}

// The three attempts; the frame of the first success, or a black fallback.
GpImage* grab_frames(IMFSourceReader* reader, uint32_t box)
{
    // One start time covers all three attempts, so both limits apply to the whole grab.
    const ULONGLONG start = GetTickCount64();
    const uint64_t duration = clip_duration_ms(reader);
    GpImage* fallback = nullptr;
    GpImage* found = nullptr;
    bool finished = false;
    for (int attempt = 0; attempt < 3 && !finished; ++attempt) {
        PROPVARIANT position;
        PropVariantInit(&position);
        position.vt = VT_I8;
        // video_frame_grab_time gives ms for this attempt; multiplying by 10000 gives the 100-ns
        // units SetCurrentPosition expects.
        position.hVal.QuadPart = static_cast<LONGLONG>(video_frame_grab_time(duration, attempt) * 10000);
        reader->SetCurrentPosition(GUID_NULL, position);  // a failed seek still reads from where it is
        IMFSample* sample = read_sample(reader, start);
        // Without a sample the loop goes straight to the next position, and the fallback stays as
        // it was.
        if (!sample)
            continue;
        GpImage* frame = nullptr;
        const bool converted = convert_sample(reader, sample, box, &frame);
        release(sample);
        // A box of 1, or a failed conversion, ends the loop at once. A failed conversion leaves
        // found null, so any earlier black fallback is returned.
        if (box == 1 || !converted) {
            finished = true;
        } else if (attempt == 2 || GetTickCount64() - start > kRetryLimitMs || !video_frame_is_black(frame)) {
            finished = true;
        } else {
            // Each new black frame replaces the previous fallback, so only the latest black frame
            // is held.
            if (fallback)
                GdipDisposeImage(fallback);
            fallback = frame;
            continue;
        }
        if (converted) {
            found = frame;
        }
    }
    // A frame that was found wins, and the black fallback is disposed.
    if (found) {
        if (fallback)
            GdipDisposeImage(fallback);
        return found;
    }
    // Null when no attempt produced a frame.
    return fallback;
}

// Steps from COM to the frame; null on any failure.
GpImage* decode_frame(const wchar_t* path, uint32_t box)
{
    diag_log_action("mf-thumbnail-open", path, box);
    VideoMfEntries mf;
    if (!video_mf_init_once() || !video_mf_entries(&mf))
        return nullptr;
    // A missing path or a folder is rejected before COM and Media Foundation start.
    const DWORD attributes_of_path = GetFileAttributesW(path);
    if (attributes_of_path == INVALID_FILE_ATTRIBUTES || (attributes_of_path & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // RPC_E_CHANGED_MODE means COM already runs on this thread in another mode. Work goes on, but
    // the SUCCEEDED check below keeps CoUninitialize from being called for it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return nullptr;
    GpImage* frame = nullptr;
    IMFAttributes* attributes = nullptr;
    IMFSourceReader* reader = nullptr;
    IMFMediaType* type = nullptr;
    diag_log_action("mf-thumbnail-startup", path, 0);
    const bool started = SUCCEEDED(mf.startup(kMfVersion, MFSTARTUP_FULL));
    if (started) {
        diag_log_action("mf-thumbnail-create-reader", path, 0);
        // All streams are deselected before the first video stream is selected, so only that
        // stream is decoded. Video processing lets the reader convert decoded frames to the RGB32
        // type set below.
        if (SUCCEEDED(mf.create_attributes(&attributes, 1)) &&
            SUCCEEDED(attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 1)) &&
            SUCCEEDED(mf.create_source_reader_from_url(path, attributes, &reader)) &&
            SUCCEEDED(reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)) &&
            SUCCEEDED(reader->SetStreamSelection(kVideoStream, TRUE)) && SUCCEEDED(mf.create_media_type(&type)) &&
            SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
            SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32)) &&
            SUCCEEDED(reader->SetCurrentMediaType(kVideoStream, nullptr, type)))
            frame = grab_frames(reader, box);
    }
    release(type);
    release(reader);
    release(attributes);
    // Media Foundation is shut down only after a successful startup, and only after every
    // interface has been released.
    if (started)
        mf.shutdown();
    if (SUCCEEDED(com))
        CoUninitialize();
    return frame;
}

bool write_all(HANDLE output, const uint8_t* bytes, uint64_t size)
{
    while (size > 0) {
        DWORD wrote = 0;
        // Each WriteFile call writes at most 0x10000000 bytes, so the count fits a DWORD. A write
        // of 0 bytes counts as failure, which keeps the loop from spinning.
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        if (!WriteFile(output, bytes, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        bytes += wrote;
        size -= wrote;
    }
    return true;
}

bool write_bmp(GpImage* frame, uint32_t box, HANDLE output)
{
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(frame, kImageLockRead, &lock, &view))
        return false;
    // A view larger than the box is refused rather than written.
    bool ok = view.width <= box && view.height <= box;
    uint8_t* bmp = nullptr;
    if (ok) {
        bmp = static_cast<uint8_t*>(image_alloc_array(1, video_bmp_size(view.width, view.height)));
        ok = bmp != nullptr;
    }
    if (ok)
        video_bmp_write(bmp, view.data, view.stride, view.width, view.height);
    image_unlock_view(&lock);
    // The write happens after the unlock, and it is skipped when the size check or the allocation
    // failed.
    ok = ok && write_all(output, bmp, video_bmp_size(view.width, view.height));
    image_free(bmp);
    return ok;
}

}  // namespace

int video_preview_child_run(int argc, const wchar_t* const* argv, HANDLE output)
{
    uint32_t box = 0;
    const wchar_t* path = nullptr;
    const int arguments = video_preview_args(argc, argv, &box, &path);
    // Only -1 returns before the error mode is set; any other nonzero result returns 1 after it is
    // set.
    if (arguments == -1)
        return -1;
    // A missing codec or unreadable medium must not stop the child at a
    // system message box: nobody would ever see it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (arguments != 0)
        return 1;
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    // The decoded frame is a GDI+ image, so GDI+ must be running around decode_frame and the BMP
    // write.
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 1;
    GpImage* frame = decode_frame(path, box);
    const bool written = frame && write_bmp(frame, box, output);
    // The frame is disposed before GDI+ shuts down.
    if (frame)
        GdipDisposeImage(frame);
    GdiplusShutdown(token);
    return written ? 0 : 1;
}

int video_preview_child_main(void)
{
    int argc = 0;
    // The array from CommandLineToArgvW is one block, freed with LocalFree after the run.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return -1;
    // The BMP bytes go to this process's standard output.
    const int code = video_preview_child_run(argc, argv, GetStdHandle(STD_OUTPUT_HANDLE));
    LocalFree(argv);
    return code;
}
