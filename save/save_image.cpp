/*
 * Saves an image to a file: encode_save_image validates the request, clones the image to 32-bit
 * ARGB and hands a job to a wait-dialog work thread. For HEIC the options dialog runs first.
 * encode_then_write encodes into a memory stream on that thread and, unless cancelled, passes the
 * bytes to the atomic write. GDI+ formats are decoded again and checked against the image size
 * before any write happens. The clone belongs to encode_save_image, which disposes of it after the
 * work thread has finished.
 */
#include "save/save_image.h"

#include <objbase.h>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "decode/codec_dlls.h"
#include "image/image_gdiplus.h"
#include "save/atomic_write.h"
#include "save/encode_formats.h"
#include "save/encode_library.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The system's image encoders (same tail 1A04-11D3-9A73-0000F81EF32E).
constexpr CLSID encoder_clsid(unsigned long first)
{
    return {first, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
// encode_gdiplus indexes this array with the format minus one, so the entries must follow the
// format numbers in order from PNG to TIFF.
constexpr CLSID kGdiplusEncoders[] = {
    encoder_clsid(0x557CF406),  // PNG
    encoder_clsid(0x557CF401),  // JPEG
    encoder_clsid(0x557CF400),  // BMP
    encoder_clsid(0x557CF402),  // GIF
    encoder_clsid(0x557CF405),  // TIFF
};
constexpr GUID kEncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
// Only JPEG saves receive this quality; the other GDI+ encoders are given no parameters.
constexpr LONG kJpegQuality = 90;

// These formats are drawn over job->background before encoding; PNG and TIFF are encoded straight
// from the ARGB clone.
bool flattened_format(int format)
{
    return format == ENCODE_FORMAT_JPEG || format == ENCODE_FORMAT_BMP || format == ENCODE_FORMAT_GIF;
}


// Formats 1..5 through GDI+ into stream, checked by decoding it again.
bool encode_gdiplus(const SaveJob* job, IStream* stream)
{
    GpImage* flattened = nullptr;
    GpImage* source = job->image;
    if (flattened_format(job->format)) {
        // A failed flatten fails the save before anything is written to the stream.
        if (!image_flatten_on_colour(job->image, job->background, &flattened))
            return false;
        // The flattened image is a new image, so the resolution of the clone is copied onto it.
        image_copy_dpi(job->image, flattened);
        source = flattened;
    }
    EncoderParameters quality = {};
    LONG quality_value = kJpegQuality;
    quality.Count = 1;
    quality.Parameter[0].Guid = kEncoderQuality;
    quality.Parameter[0].NumberOfValues = 1;
    quality.Parameter[0].Type = EncoderParameterValueTypeLong;
    quality.Parameter[0].Value = &quality_value;
    // The size is read from the image that is actually encoded, and the verification step compares
    // the decoded stream against it.
    UINT width = 0, height = 0;
    bool ok = GdipGetImageWidth(source, &width) == Ok && GdipGetImageHeight(source, &height) == Ok &&
              GdipSaveImageToStream(source, stream, &kGdiplusEncoders[job->format - 1],
                                    job->format == ENCODE_FORMAT_JPEG ? &quality : nullptr) == Ok;
    // A save that GDI+ reports as successful still fails unless the stream decodes back to the
    // same width and height.
    ok = ok && encode_stream_decodes_to(stream, width, height);
    image_dispose(flattened);
    return ok;
}

// Returns -1 when the HEIC encoder is not ready or the options dialog is cancelled, 1 when the
// write reports success, and otherwise -1 or 0 depending on the job's cancel flag.
int run_options_save(HWND owner, HINSTANCE instance, const wchar_t* path, GpImage* clone)
{
    if (encode_heic_calls()->state() != DECODE_CODEC_READY) {
        ui_message_box_tr(owner,
                          L"Zum HEIC-Speichern wird genau eine geprüfte VLHEIC_1.23.7.dll oder "
                          L"VLHEIC_1.23.7.upx.dll neben der EXE benötigt.",
                          L"HEIC speichern", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    OptionSaveJob job = {};
    job.image = clone;
    job.path = path;
    // These are the dialog's starting values. keep_existing stays 0 from the zero initialisation,
    // so the write may replace an existing file.
    job.options = {80, 0, ENCODE_KIND_HEIC};
    if (!encode_save_options_dialog(owner, instance, &job.options))
        return -1;
    // The shared cancel state is cleared before and after the run, so an earlier request cannot
    // stop this save and this one cannot leak into the next.
    ui_cancel_clear();
    const int ran = ui_run_with_progress_simple(owner, instance, L"Bild speichern", encode_save_options_thread, &job,
                                                &job.cancel, ui_cancel_request);
    ui_cancel_clear();
    if (ran && job.result == 1)
        return 1;
    return util_flag_test(&job.cancel) ? -1 : 0;
}

// The work of both save threads, in a multithreaded apartment of its own:
// encode into a memory stream, then, unless cancelled, the atomic write.
// The write's result: 1 when the file holds the new bytes.
template <typename Encode>
int encode_then_write(const wchar_t* path, const CancelFlag* cancel, int replace, Encode encode)
{
    // Each work thread joins its own apartment. CoUninitialize runs only when this call succeeded,
    // which includes S_FALSE for an already initialised thread, so the calls stay balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IStream* stream = nullptr;
    int result = 0;
    // The calls short-circuit in order: with no stream nothing is encoded, and a failed or
    // cancelled encode never reaches the write, leaving result at 0.
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && encode(stream) && !util_flag_test(cancel))
        result = encode_atomic_write(stream, path, cancel, replace);
    if (stream)
        stream->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}

}  // namespace

// GDI+ may report success for a stream nothing can read (Wine's GIF encoder
// with a 32-bit source writes a bare header): the stream must decode again
// to the image's size before it may replace a file.
bool encode_stream_decodes_to(IStream* stream, UINT width, UINT height)
{
    // Saving leaves the stream position at its end, so decoding has to start again from offset
    // zero.
    const LARGE_INTEGER start = {};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    GpImage* decoded = nullptr;
    if (GdipLoadImageFromStream(stream, &decoded) != Ok || !decoded)
        return false;
    UINT w = 0, h = 0;
    const bool same = GdipGetImageWidth(decoded, &w) == Ok && GdipGetImageHeight(decoded, &h) == Ok && w == width &&
                      h == height;
    image_dispose(decoded);
    return same;
}

// Swaps the red and blue bytes and sets full alpha. For example, COLORREF 0x00336699 gives red
// 0x99, green 0x66 and blue 0x33, so the result is 0xFF996633.
uint32_t encode_background_from_colorref(uint32_t colorref)
{
    const uint32_t red = colorref & 0xFF, green = (colorref >> 8) & 0xFF, blue = (colorref >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

DWORD encode_save_thread(void* argument)
{
    SaveJob* job = static_cast<SaveJob*>(argument);
    // Passing 1 as the replace argument lets this path overwrite an existing file.
    job->result = encode_then_write(job->path, &job->cancel, 1, [job](IStream* stream) {
        if (job->format >= ENCODE_FORMAT_PNG && job->format <= ENCODE_FORMAT_TIFF)
            return encode_gdiplus(job, stream);
        if (job->format == ENCODE_FORMAT_WEBP || job->format == ENCODE_FORMAT_AVIF)
            return encode_library_lossless(job->image, job->format == ENCODE_FORMAT_AVIF, stream);
        // Any other format encodes nothing, so the job result stays 0.
        return false;
    });
    return 0;
}

DWORD encode_save_options_thread(void* argument)
{
    OptionSaveJob* job = static_cast<OptionSaveJob*>(argument);
    // keep_existing turns replacement off, so the write receives 0.
    job->result = encode_then_write(job->path, &job->cancel, job->keep_existing ? 0 : 1, [job](IStream* stream) {
        if (!job->image)
            return false;
        if (job->options.kind == ENCODE_KIND_HEIC)
            return encode_library_heic(job->image, job->options.quality, stream);
        return encode_library_with_options(job->image, job->options, stream);
    });
    return 0;
}

int encode_save_image(HWND owner, HINSTANCE instance, const wchar_t* path, GpImage* image, int format)
{
    // This check accepts every format from PNG through HEIC; the thread functions then decide how
    // each one is encoded.
    if (format < ENCODE_FORMAT_PNG || format > ENCODE_FORMAT_HEIC || !image || !path || !path[0])
        return 0;
    GpImage* clone = nullptr;
    // The clone is converted and encoded instead of the caller's image, so the caller's image is
    // left unchanged.
    if (GdipCloneImage(image, &clone) != Ok || !clone)
        return 0;
    // The conversion goes through a pointer to the clone and may replace it, so the clone is
    // disposed of here only on failure and otherwise at the end.
    if (!image_to_argb32(&clone)) {
        image_dispose(clone);
        return 0;
    }
    int result = 0;
    if (format == ENCODE_FORMAT_HEIC) {
        result = run_options_save(owner, instance, path, clone);
    } else {
        SaveJob job = {};
        job.image = clone;
        job.path = path;
        job.format = format;
        // The CutFillColor setting is stored as a COLORREF and is converted to the 0xFFRRGGBB form
        // that flattening expects.
        job.background = encode_background_from_colorref(settings_read_catalog(SETTING_CUT_FILL_COLOR));
        const int ran = ui_run_with_progress_simple(owner, instance, L"Bild speichern", encode_save_thread, &job,
                                                    &job.cancel, nullptr);
        // A run counts as saved only when the dialog ran and the thread stored 1; otherwise the
        // cancel flag separates -1 from 0.
        if (ran && job.result == 1)
            result = 1;
        else
            result = util_flag_test(&job.cancel) ? -1 : 0;
    }
    image_dispose(clone);
    return result;
}
