/*
 * Produces small bitmaps from video files by running external processes and scaling their BMP
 * output with GDI+. video_ffmpeg_grab_frame takes the verified ffmpeg, asks ffprobe in the same
 * folder for the duration, and tries up to three seek times, keeping a black frame only as a
 * fallback. video_preview_via_child instead runs this executable again with a preview flag. Both
 * pass the child's output through video_bmp_to_image, which parses the BMP and hands its rows to
 * video_frame_to_bitmap for bicubic scaling into a new bitmap owned by the caller.
 */
#include "video/video_frame_grab.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "diag/diag.h"
#include "image/image_gdiplus.h"
#include "thumbs/thumbs_pool.h"
#include "video/video_extension.h"
#include "video/video_frame_rules.h"
#include "video/video_tool_rules.h"
#include "video/video_tools.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Wall-clock limits in ms: the preview child, one ffprobe run, and the whole ffmpeg grab across
// all attempts.
constexpr uint32_t kChildLimitMs = 5000;
constexpr uint32_t kProbeLimitMs = 2500;
constexpr uint64_t kGrabLimitMs = 8000;
// ffprobe.exe after the last backslash must still fit a tool path buffer.
constexpr size_t kProbeNameAt = 4076;

// Runs ffprobe beside ffmpeg for the clip's duration in ms; 0 = unknown.
uint64_t probe_duration(const wchar_t* ffmpeg, const wchar_t* path)
{
    // ffprobe is looked for in ffmpeg's folder; with no backslash, or a folder too long, the
    // duration stays unknown.
    const wchar_t* slash = wcsrchr(ffmpeg, L'\\');
    if (!slash || static_cast<size_t>(slash - ffmpeg) > kProbeNameAt)
        return 0;
    wchar_t probe[kVideoToolPathUnits];
    // folder includes the backslash itself.
    const size_t folder = static_cast<size_t>(slash - ffmpeg) + 1;
    wmemcpy(probe, ffmpeg, folder);
    wcscpy(probe + folder, L"ffprobe.exe");
    if (!video_tool_verified_file(VIDEO_TOOL_FFPROBE, probe))
        return 0;
    // These options make ffprobe print only the duration number.
    wchar_t arguments[kVideoCmdlineCapacity] = L"-v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1";
    if (!video_cmdline_append_quoted(arguments, kVideoCmdlineCapacity, path))
        return 0;
    char* output = nullptr;
    uint32_t length = 0;
    uint64_t duration = 0;
    // A failed or timed-out run leaves duration 0; output is freed either way.
    if (video_run_tool(probe, arguments, &output, &length, kProbeLimitMs))
        duration = video_ffprobe_duration_ms(output, length);
    free(output);
    return duration;
}

// ffmpeg's arguments for one frame at `time` ms; false when they do not fit.
bool grab_arguments(wchar_t* arguments, const wchar_t* path, uint64_t time)
{
    // Takes the first video stream, one frame, no audio or subtitles, scales the longer side to
    // 196, and writes a BGRA BMP to stdout.
    static const wchar_t kTail[] =
        L" -map 0:v:0 -frames:v 1 -an -sn -vf "
        L"scale='min(196,max(1,round(196*iw/ih)))':'min(196,max(1,round(196*ih/iw)))' "
        L"-f image2pipe -c:v bmp -pix_fmt bgra pipe:1";
    // -ss before -i; 65500 ms is written as "65.500".
    swprintf(arguments, kVideoCmdlineCapacity, L"-hide_banner -loglevel quiet -nostdin -ss %u.%03u -i",
             static_cast<unsigned>(time / 1000), static_cast<unsigned>(time % 1000));
    if (!video_cmdline_append_quoted(arguments, kVideoCmdlineCapacity, path))
        return false;
    const size_t used = wcslen(arguments);
    // The tail plus its terminator must fit, or the arguments are refused.
    if (used + wcslen(kTail) >= kVideoCmdlineCapacity)
        return false;
    wcscpy(arguments + used, kTail);
    return true;
}

}  // namespace

bool video_frame_to_bitmap(const uint8_t* first_row, int32_t stride, uint32_t width, uint32_t height,
                           uint32_t box, GpImage** out)
{
    *out = nullptr;
    uint32_t target_width = 0, target_height = 0;
    if (!video_frame_source_ok(first_row, stride, width, height) ||
        !video_frame_box_size(width, height, box, &target_width, &target_height))
        return false;
    // Handles start null so the cleanup below can tell which steps ran; the && chain stops at the
    // first failing GDI+ call.
    GpBitmap* source = nullptr;
    GpBitmap* target = nullptr;
    GpGraphics* graphics = nullptr;
    GpImageAttributes* attributes = nullptr;
    // Bicubic sampling past the border would blend in black: the source is
    // mirrored there instead.
    bool ok = GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), stride,
                                        PixelFormat32bppRGB, const_cast<BYTE*>(first_row), &source) == Ok &&
              GdipCreateBitmapFromScan0(static_cast<INT>(target_width), static_cast<INT>(target_height), 0,
                                        PixelFormat32bppRGB, nullptr, &target) == Ok &&
              GdipGetImageGraphicsContext(target, &graphics) == Ok && GdipCreateImageAttributes(&attributes) == Ok &&
              GdipSetImageAttributesWrapMode(attributes, WrapModeTileFlipXY, 0, FALSE) == Ok &&
              GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic) == Ok &&
              GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality) == Ok &&
              GdipDrawImageRectRectI(graphics, source, 0, 0, static_cast<INT>(target_width),
                                     static_cast<INT>(target_height), 0, 0, static_cast<INT>(width),
                                     static_cast<INT>(height), UnitPixel, attributes, nullptr, nullptr) == Ok;
    if (attributes)
        GdipDisposeImageAttributes(attributes);
    if (graphics)
        GdipDeleteGraphics(graphics);
    // source is disposed before returning, so first_row only has to stay valid during this call.
    if (source)
        GdipDisposeImage(source);
    // target reaches the caller only on success; otherwise it is released here.
    if (ok)
        *out = target;
    else if (target)
        GdipDisposeImage(target);
    return ok;
}

bool video_frame_is_black(GpImage* image)
{
    if (!image)
        return false;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return false;
    // The pixels are read while the lock is held and unlocked afterwards.
    const bool black = video_pixels_are_black(view.data, view.stride, view.width, view.height);
    image_unlock_view(&lock);
    return black;
}

bool video_bmp_to_image(const uint8_t* bytes, size_t length, uint32_t box, GpImage** out)
{
    *out = nullptr;
    VideoBmpView view{};
    // view points into bytes, so bytes must stay alive until scaling is done.
    return video_bmp_parse(bytes, length, box, &view) &&
           video_frame_to_bitmap(view.first_row, view.stride, view.width, view.height, box, out);
}

bool video_preview_via_child(const wchar_t* path, GpImage** out, uint32_t box)
{
    *out = nullptr;
    // Unlike the ffmpeg grab, the child path also requires a video extension.
    if (!path || !video_path_is_absolute(path) || !video_has_video_extension(path) || thumbs_worker_cancelled())
        return false;
    // Heap, not stack: 64 KB of path would crowd the worker threads' stacks.
    wchar_t* own = static_cast<wchar_t*>(malloc(32768 * sizeof(wchar_t)));
    wchar_t* arguments = static_cast<wchar_t*>(malloc(kVideoCmdlineCapacity * sizeof(wchar_t)));
    bool ok = false;
    if (own && arguments) {
        const DWORD length = GetModuleFileNameW(nullptr, own, 32768);
        // A return of 32768 means the path was truncated, so it is refused.
        ok = length >= 1 && length < 32768;
        if (ok) {
            // Builds "--vl-video-preview <box>" followed by the quoted path; the child's stdout is
            // read as a BMP.
            swprintf(arguments, kVideoCmdlineCapacity, L"--vl-video-preview %u", box);
            ok = video_cmdline_append_quoted(arguments, kVideoCmdlineCapacity, path);
        }
        char* output = nullptr;
        uint32_t output_length = 0;
        if (ok)
            ok = video_run_tool(own, arguments, &output, &output_length, kChildLimitMs) &&
                 video_bmp_to_image(reinterpret_cast<const uint8_t*>(output), output_length, box, out);
        free(output);
    }
    free(arguments);
    free(own);
    return ok;
}

bool video_ffmpeg_grab_frame(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    if (!path || !video_path_is_absolute(path) || thumbs_worker_cancelled())
        return false;
    // start is measured once so all attempts share the 8000 ms budget.
    const ULONGLONG start = GetTickCount64();
    wchar_t* ffmpeg = static_cast<wchar_t*>(malloc(kVideoToolPathUnits * sizeof(wchar_t)));
    wchar_t* arguments = static_cast<wchar_t*>(malloc(kVideoCmdlineCapacity * sizeof(wchar_t)));
    GpImage* kept = nullptr;  // the last black frame
    GpImage* found = nullptr;
    if (ffmpeg && arguments && video_tool_verified_path(VIDEO_TOOL_FFMPEG, ffmpeg)) {
        const uint64_t duration = probe_duration(ffmpeg, path);
        for (int attempt = 0; attempt < 3 && !found && !thumbs_worker_cancelled(); ++attempt) {
            if (!grab_arguments(arguments, path, video_frame_grab_time(duration, attempt)))
                break;
            const uint64_t elapsed = GetTickCount64() - start;
            // No run starts after 7999 ms, so each run gets the remaining budget of at least 1 ms.
            if (elapsed > kGrabLimitMs - 1)
                break;
            char* output = nullptr;
            uint32_t length = 0;
            GpImage* frame = nullptr;
            if (video_run_tool(ffmpeg, arguments, &output, &length, static_cast<uint32_t>(kGrabLimitMs - elapsed)) &&
                video_bmp_to_image(reinterpret_cast<const uint8_t*>(output), length, kVideoThumbBox, &frame)) {
                // The third attempt is accepted even if it is black; an earlier black frame
                // replaces any kept one.
                if (attempt == 2 || !video_frame_is_black(frame)) {
                    found = frame;
                } else {
                    if (kept)
                        GdipDisposeImage(kept);
                    kept = frame;
                }
            }
            free(output);
        }
    }
    free(arguments);
    free(ffmpeg);
    // A non-black frame wins and the kept black one is released; otherwise the kept frame,
    // possibly null, is handed out.
    if (found && kept)
        GdipDisposeImage(kept);
    *out = found ? found : kept;
    return *out != nullptr;
}
