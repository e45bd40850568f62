// decode_load_for_viewer: the load modes, the common tail and the commit.
#include "viewer/viewer_load.h"

#include "core/ui_text.h"
#include "decode/codec_dlls.h"
#include "decode/decode_chain.h"
#include "decode/decode_icons.h"
#include "decode/decode_orient.h"
#include "decode/decode_wic.h"
#include "decode/gif_frames.h"
#include "decode/load_messages.h"
#include "decode/pdf_pages.h"
#include "decode/sniff.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// One load's result for the common tail: ok only once an image was decoded, and pdf_result feeds
// the failure message.
struct LoadAttempt {
    DecodeLoaded loaded;
    bool ok = false;
    bool silent = false;         // a cancelled PDF page: no message
    HRESULT pdf_result = S_OK;
};

void load_pdf(const wchar_t* path, uint32_t index, LoadAttempt* attempt)
{
    viewer_stop_slideshow();
    // A slideshow stops first, and a DPI outside PDF_DPI_MIN..PDF_DPI_MAX fails with E_INVALIDARG
    // before any rendering.
    if (g_viewer.pdf_dpi < PDF_DPI_MIN || g_viewer.pdf_dpi > PDF_DPI_MAX) {
        attempt->pdf_result = E_INVALIDARG;
        return;
    }
    bool cancelled = false;
    attempt->pdf_result = decode_pdf_load_page(g_viewer.main_window, g_viewer.instance, path, index, g_viewer.pdf_dpi,
                                               &attempt->loaded.image,
                                               &attempt->loaded.page_count, &cancelled);
    // A cancel, seen either through the flag or as E_ABORT, frees what was loaded and marks the
    // attempt silent, so the tail shows no error.
    if (cancelled || attempt->pdf_result == E_ABORT) {
        attempt->silent = true;
        decode_loaded_free(&attempt->loaded);
        return;
    }
    // Success needs both a succeeded HRESULT and an image.
    attempt->ok = SUCCEEDED(attempt->pdf_result) && attempt->loaded.image;
}

void load_program_icon(const wchar_t* path, uint32_t index, LoadAttempt* attempt)
{
    attempt->ok = decode_load_program_icon(path, index, &attempt->loaded.image, &attempt->loaded.page_count);
}

bool has_orientation_property(GpImage* image)
{
    UINT size = 0;
    // True while the image still carries a non-empty orientation property.
    return GdipGetPropertyItemSize(image, kDecodeOrientationProperty, &size) == Ok && size > 0;
}

// Applies the EXIF orientation: the image's own property 0x0112, else the
// orientation its decoder read from the file. Wine's GDI+ can neither rotate
// indexed bitmaps nor remove a property; a detached 32-bit copy (which
// carries no properties) takes the image's place then, so the picture still
// shows upright and a later save cannot rotate it again.
void orient_decoded(DecodeLoaded* loaded)
{
    int orientation = 0;
    if (!decode_query_exif_orientation(loaded->image, &orientation))
        orientation = loaded->orientation;
    // A value below 1 means no known orientation; the image is left as decoded.
    if (orientation < 1)
        return;
    const bool oriented = decode_orient_image(loaded->image, orientation);
    // When rotation failed or the property remains, the image becomes a 32-bit copy, and only a
    // failed first rotation is repeated on the copy, since a successful one is already in its
    // pixels.
    if ((!oriented || has_orientation_property(loaded->image)) && image_to_argb32(&loaded->image) && !oriented)
        decode_orient_image(loaded->image, orientation);
}

// Orientation, limits and animation of a decoded image; false when it fails
// the viewer limits.
bool finish_decoded(int mode, DecodeLoaded* loaded, AnimationFrameTable** gif_frames, uint32_t* width,
                    uint32_t* height)
{
    // Only plain images and TIFF pages are oriented; other modes are used as decoded.
    if (mode == DECODE_MODE_IMAGE || mode == DECODE_MODE_TIFF)
        orient_decoded(loaded);
    UINT w = 0, h = 0;
    // The limits are checked after orientation, so a rotated image is judged by the width and
    // height it shows.
    if (GdipGetImageWidth(loaded->image, &w) != Ok || GdipGetImageHeight(loaded->image, &h) != Ok ||
        !image_viewer_size_ok(w, h))
        return false;
    *width = w;
    *height = h;

    *gif_frames = nullptr;
    GUID format = {};
    // AVIF and WebP animations are skipped; only a GDI+ GIF with a frame count inside the
    // decoder's bounds gets a frame table.
    if (!loaded->avif && !loaded->webp && GdipGetImageRawFormat(loaded->image, &format) == Ok &&
        IsEqualGUID(format, ImageFormatGIF)) {
        UINT frames = 0;
        GUID time = FrameDimensionTime;
        if (GdipImageGetFrameCount(loaded->image, &time, &frames) == Ok && frames >= DECODE_GIF_MIN_FRAMES &&
            frames <= DECODE_GIF_MAX_FRAMES) {
            // Delays (0x5100) are asked for as 4 bytes per frame and the loop count (0x5101) as 2
            // bytes; an item not returned passes null and length 0 to the table.
            PropertyItem* delays = decode_get_property_item(loaded->image, 0x5100, PropertyTagTypeLong, 4 * frames,
                                                            4 * frames);
            PropertyItem* loop = decode_get_property_item(loaded->image, 0x5101, PropertyTagTypeShort, 2, 2);
            *gif_frames = decode_gif_table_create(
                loaded->image, frames, delays ? static_cast<const uint8_t*>(delays->value) : nullptr,
                delays ? delays->length : 0, loop ? static_cast<const uint8_t*>(loop->value) : nullptr,
                loop ? loop->length : 0);
            decode_free_property_item(delays);
            decode_free_property_item(loop);
            // The first frame's delay goes with the loaded image to the commit.
            if (*gif_frames)
                loaded->first_delay_ms = (*gif_frames)->delays[0];
        }
    }
    return true;
}

void show_failure(const wchar_t* path, int mode, HRESULT pdf_result)
{
    DecodeFailure failure;
    failure.path = path;
    failure.mode = mode;
    failure.pdf_result = static_cast<int32_t>(pdf_result);
    const uint32_t heic = decode_heic_dll_state();
    // The HEIC codec state goes into the failure, so the text can reflect the rejected and
    // both-names states.
    failure.heic_rejected = heic == DECODE_CODEC_REJECTED || heic == DECODE_CODEC_BOTH_NAMES;
    ui_message_box_tr(g_viewer.main_window, decode_failure_text(failure), viewer_app_title(), MB_OK | MB_ICONERROR);
}

// The load modes are the viewer's document kinds.
constexpr bool same_kind(int mode, int kind) { return mode == kind; }
// The mode is stored as commit.kind, which holds only while each load mode equals its document
// kind; the build stops otherwise.
static_assert(same_kind(DECODE_MODE_IMAGE, VIEWER_DOC_IMAGE) && same_kind(DECODE_MODE_ICO, VIEWER_DOC_ICON_FILE) &&
              same_kind(DECODE_MODE_PDF, VIEWER_DOC_PDF) && same_kind(DECODE_MODE_TIFF, VIEWER_DOC_TIFF) &&
              same_kind(DECODE_MODE_PROGRAM_ICONS, VIEWER_DOC_PROGRAM_ICONS));

}  // namespace

bool decode_load_for_viewer(const wchar_t* path, uint32_t index, int mode)
{
    // The window is repainted at once, before a possibly slow decode.
    if (g_viewer.main_window)
        RedrawWindow(g_viewer.main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    LARGE_INTEGER start = {}, frequency = {};
    // The start time is taken before decoding and handed to the commit together with the counter
    // frequency.
    QueryPerformanceCounter(&start);
    QueryPerformanceFrequency(&frequency);

    LoadAttempt attempt;
    // A null or empty path leaves ok false and falls through to the failure message.
    if (!path || !*path) {
        // Nothing to load: the generic message.
    } else if (mode == DECODE_MODE_PDF) {
        load_pdf(path, index, &attempt);
    } else if (mode == DECODE_MODE_ICO) {
        attempt.ok = decode_load_ico(path, index, &attempt.loaded.image, &attempt.loaded.page_count);
    } else if (mode == DECODE_MODE_TIFF) {
        attempt.ok = decode_wic_load_tiff_page(path, index, &attempt.loaded.image, &attempt.loaded.page_count,
                                               &attempt.loaded.orientation);
    } else if (mode == DECODE_MODE_PROGRAM_ICONS) {
        load_program_icon(path, index, &attempt);
    } else {
        // Any other mode goes through the decoder chain.
        attempt.ok = decode_run_chain(path, &attempt.loaded);
    }

    AnimationFrameTable* gif_frames = nullptr;
    uint32_t width = 0, height = 0;
    // A mode that reports success without an image still counts as a failure.
    if (attempt.ok && attempt.loaded.image)
        attempt.ok = finish_decoded(mode, &attempt.loaded, &gif_frames, &width, &height);
    else
        attempt.ok = false;
    if (!attempt.ok) {
        decode_loaded_free(&attempt.loaded);
        // The path may be null here, so an empty string takes its place.
        if (!attempt.silent)
            show_failure(path ? path : L"", mode, attempt.pdf_result);
        return false;
    }

    ViewerCommit commit;
    commit.kind = mode;
    commit.page = index;
    // A plain image has one page whatever the decoder reported.
    commit.page_count = mode == DECODE_MODE_IMAGE ? 1 : attempt.loaded.page_count;
    commit.image = attempt.loaded.image;
    commit.width = width;
    commit.height = height;
    commit.source_bytes = attempt.loaded.source_bytes;
    commit.gif_frames = gif_frames;
    commit.avif_animation = attempt.loaded.avif;
    commit.webp_animation = attempt.loaded.webp;
    commit.first_delay_ms = attempt.loaded.first_delay_ms;
    commit.load_start_ticks = start.QuadPart;
    commit.counter_frequency = frequency.QuadPart;
    commit.path = path;
    // Resetting loaded hands the image and its buffers to the commit, so the attempt no longer
    // holds them.
    attempt.loaded = DecodeLoaded{};  // handed over
    viewer_commit_image(commit);
    return true;
}
