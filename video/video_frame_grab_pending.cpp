// Stand-in: video frame grabs (video_ffmpeg_grab_frame, video_preview_via_child).
// Until they exist no frame is tried, so videos show without a preview and
// no failure is recorded for them.
#include "video/video_frame_grab.h"

bool video_frame_grabs_available(void) { return false; }

bool video_ffmpeg_grab_frame(const wchar_t*, Gdiplus::GpImage** out)
{
    *out = nullptr;
    return false;
}

bool video_preview_via_child(const wchar_t*, Gdiplus::GpImage** out, uint32_t)
{
    *out = nullptr;
    return false;
}
