// Timer 78: animated GIF (GDI+ time frames), AVIF and WebP playback into the
// shown bitmap.
#include <windows.h>
#include <gdiplus.h>

#include "decode/decode_avif.h"
#include "decode/decode_webp.h"
#include "decode/gif_frames.h"
#include "edit/edit_draw.h"
#include "viewer/playback_rules.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

uint32_t g_frames_shown;

AnimationTickFacts tick_facts(HWND window)
{
    const ViewSelection& s = g_viewer.selection;
    AnimationTickFacts facts = {};
    facts.has_source = viewer_has_animation();
    facts.panel_open = g_viewer.drawing_panel != nullptr;
    facts.load_time_pending = g_viewer.load_time_pending;
    facts.window_enabled = IsWindowEnabled(window) != 0;
    facts.selection_active = s.active;
    facts.selecting = s.selecting;
    facts.moving = s.moving;
    facts.edge_drag = s.edge_flags != 0;
    facts.panning = g_viewer.panning;
    return facts;
}

// 1 with the next GIF frame selected and its delay in frame_delay_ms.
int step_gif(void)
{
    AnimationFrameTable* table = g_viewer.gif_frames;
    g_viewer.frame_delay_ms = 0;
    uint32_t next = 0;
    if (!viewer_gif_next_frame(table, g_viewer.image, &next))
        return 0;
    // A frame GDI+ cannot select (a damaged later frame) ends playback;
    // the frame selected before stays on screen.
    GUID time = FrameDimensionTime;
    if (GdipImageSelectActiveFrame(g_viewer.image, &time, next) != Ok) {
        table->ended = 1;
        return 0;
    }
    g_viewer.frame_delay_ms = decode_gif_table_shown(table, next);
    return 1;
}

// 1 when the decoder rendered its next frame into the shown bitmap; 0 when
// it ended or failed, which leaves the last rendered frame in the bitmap.
int step_decoder(void)
{
    uint32_t delay = 0;
    int result = 0;
    if (g_viewer.avif_animation)
        result = decode_avif_render_next_frame(g_viewer.avif_animation, g_viewer.image, &delay);
    else if (g_viewer.webp_animation)
        result = decode_webp_next_frame(g_viewer.webp_animation, g_viewer.image, &delay);
    if (result != 1)
        return 0;
    g_viewer.frame_delay_ms = delay;
    return 1;
}

}  // namespace

void viewer_animation_on_timer(HWND window)
{
    if (!viewer_animation_may_step(tick_facts(window)))
        return;
    edit_draw_drop_working_copy();
    const int shown = g_viewer.image && (g_viewer.gif_frames ? step_gif() : step_decoder());
    if (!shown) {
        viewer_stop_animation();
        return;
    }
    g_frames_shown += 1;
    SetTimer(window, VIEWER_TIMER_ANIMATION, g_viewer.frame_delay_ms, nullptr);
    // The back buffer still holds the previous frame; painting bypasses it
    // while the animation runs, but not once the animation has stopped.
    viewer_backbuffer_mark_invalid();
    InvalidateRect(window, nullptr, FALSE);
}

void viewer_stop_animation(void)
{
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_ANIMATION);
    decode_webp_free(g_viewer.webp_animation);
    decode_avif_free(g_viewer.avif_animation);
    decode_gif_table_free(g_viewer.gif_frames);
    g_viewer.gif_frames = nullptr;
    g_viewer.avif_animation = nullptr;
    g_viewer.webp_animation = nullptr;
}

uint32_t viewer_animation_frames_shown(void) { return g_frames_shown; }
