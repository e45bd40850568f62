// Seeking, volume and the time label of the video window.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "core/ui_text.h"
#include "video/video_player.h"
#include "viewer/key_router.h"

void video_seek(VideoPlayer* p, uint64_t target)
{
    // ffplay mode also refuses once playback has ended; player mode needs a live player object.
    if (p->external) {
        if (!p->ready || !p->duration || p->closing || p->ended)
            return;
    } else if (!p->player || !p->ready || !p->duration || p->closing) {
        return;
    }
    target = video_seek_clamp(target, p->duration);
    p->seek_target = target;
    // The label shows the target right away, before the seek lands.
    video_time_display_update(p, target);
    if (p->seeking) {
        p->seek_pending = 1;  // the latest target is applied when the running seek completes
        return;
    }
    if (p->external) {
        // On refusal the label falls back to the playing position.
        if (!video_ffplay_seek_click(p, target)) {
            video_set_status(p, L"FFplay ist noch nicht bereit für den Positionssprung.");
            video_time_display_update(p, p->position);
        }
        return;
    }
    // Marks the seek as running; later targets are queued as pending until it completes.
    p->seeking = 1;
    PROPVARIANT value;
    PropVariantInit(&value);
    // With GUID_NULL, MFPlay reads the position as an 8-byte value in 100-nanosecond units.
    value.vt = VT_I8;
    value.hVal.QuadPart = static_cast<LONGLONG>(target);
    if (FAILED(p->player->SetPosition(GUID_NULL, &value))) {
        p->seeking = 0;
        p->seek_pending = 0;
        video_set_status(p, L"Diese Position konnte nicht angesprungen werden.");
        // The failed seek leaves no seek running, so a pending resume is carried out here.
        if (p->resume_after_seek) {
            p->resume_after_seek = 0;
            video_mf_play(p);
        }
    }
}

void video_seek_relative_seconds(VideoPlayer* p, int seconds)
{
    // While a seek is running, steps start from its target: pressing +5 s twice during a seek from
    // 0 to 5 s lands at 10 s, not 5 s.
    const uint64_t base = p->seeking ? p->seek_target : p->position;
    // Positions above INT64_MAX are clamped before the signed conversion.
    const int64_t from = base > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(base);
    video_seek(p, static_cast<uint64_t>(viewer_video_seek_target(from, seconds)));
}

void video_set_slider_from_position(VideoPlayer* p)
{
    uint32_t pos = 0;
    if (video_slider_from_position(p->position, p->duration, &pos))
        SendMessageW(p->position_slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(pos));
}

void video_on_position_scroll(VideoPlayer* p, int code, uint32_t pos)
{
    if (!p->ready || !p->duration)
        return;
    const uint64_t target = video_position_from_slider(pos, p->duration);
    // Only TB_THUMBTRACK counts as dragging; the label follows the thumb either way.
    p->dragging = code == TB_THUMBTRACK ? 1 : 0;
    video_time_display_update(p, target);
    // TB_ENDTRACK follows every trackbar action's own code, so skipping it gives one seek per
    // click, key or drag release; a drag seeks only on TB_THUMBPOSITION.
    if (!p->dragging && code != TB_ENDTRACK)
        video_seek(p, target);
}

void video_volume_show(VideoPlayer* p)
{
    const int32_t percent = video_ffplay_volume_percent(p->ffplay_volume_model);
    wchar_t label[32];
    // _snwprintf leaves no terminator when it truncates, so the last unit is set by hand.
    _snwprintf(label, 31, L"\u2248 %u %%", static_cast<unsigned>(percent));
    label[31] = 0;
    SetWindowTextW(p->volume_label, label);
    // While the model is still stepping toward a slider target, the slider is not pulled back to
    // the model's value.
    if (!p->volume_change_pending)
        SendMessageW(p->volume_slider, TBM_SETPOS, TRUE, percent);
}

void video_on_volume_scroll(VideoPlayer* p)
{
    const int32_t percent = static_cast<int32_t>(SendMessageW(p->volume_slider, TBM_GETPOS, 0, 0));
    if (!p->external) {
        video_set_volume(p, percent);
        return;
    }
    // ffplay volume moves only in key steps; video_ffplay_tick walks the model toward this target
    // one key per tick.
    const int32_t target = video_ffplay_volume_target(p->ffplay_volume_model, percent);
    p->ffplay_volume_target = target;
    p->volume_change_pending = target != p->ffplay_volume_model ? 1 : 0;
    if (!p->volume_change_pending)
        video_volume_show(p);
}

void video_volume_step(VideoPlayer* p, int direction)
{
    if (!p->external) {
        // Player mode moves 5 percent per step and leaves the range to video_set_volume.
        video_set_volume(p, p->volume + (direction > 0 ? 5 : -5));
        return;
    }
    // A key step overrides any unfinished slider target.
    p->volume_change_pending = 0;
    // In ffplay, '0' raises the volume and '9' lowers it; the model changes only after the keys
    // were posted.
    if (!video_ffplay_send_key(&p->ffplay, direction > 0 ? '0' : '9')) {
        video_set_status(p, L"ffplay ist noch nicht bereit oder reagiert nicht.");
        return;
    }
    p->ffplay_volume_model = video_ffplay_volume_step(p->ffplay_volume_model, direction);
    p->volume = video_ffplay_volume_percent(p->ffplay_volume_model);
    g_video_volume = p->volume;
    video_volume_show(p);
}

void video_volume_wheel(VideoPlayer* p, int delta)
{
    // A disabled slider drops the leftover wheel delta so it cannot add to a later turn.
    if (!IsWindowEnabled(p->volume_slider)) {
        p->wheel_remainder = 0;
        return;
    }
    // Converts the delta into whole steps, keeps the remainder in wheel_remainder, and sends each
    // step through video_volume_step.
    int32_t steps = video_wheel_steps(&p->wheel_remainder, delta);
    for (; steps > 0; --steps)
        video_volume_step(p, 1);
    for (; steps < 0; ++steps)
        video_volume_step(p, -1);
    video_controls_show(p);
}

void video_time_display_update(VideoPlayer* p, uint64_t position)
{
    // The label text is rebuilt only when video_time_shown_update returns true.
    if (!video_time_shown_update(&p->shown, position, p->duration))
        return;
    wchar_t label[kVideoTimeLabelChars];
    video_format_time_label(label, kVideoTimeLabelChars, position, p->duration, p->external != 0);
    SetWindowTextW(p->time_label, label);
}

void video_goto_time_input(VideoPlayer* p)
{
    wchar_t text[kVideoGotoMaxChars + 1] = L"";
    GetWindowTextW(p->goto_field, text, kVideoGotoMaxChars + 1);
    uint64_t target = 0;
    if (video_goto_time_parse(text, &target)) {
        video_seek(p, target);
        return;
    }
    // A parse failure selects the whole field so the corrected time can be typed over it.
    video_set_status(p, L"Zeit als Sekunden, mm:ss oder hh:mm:ss.mmm eingeben.");
    SetFocus(p->goto_field);
    SendMessageW(p->goto_field, EM_SETSEL, 0, -1);
}

namespace {

// Turns a click's x into a slider value within the channel and sends WM_HSCROLL to the player
// window as the trackbar would: TB_THUMBTRACK only moves the label, while TB_THUMBPOSITION seeks.
void position_from_point(VideoPlayer* p, HWND slider, int x, bool final)
{
    RECT channel = {};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    uint32_t pos = 0;
    if (!video_slider_from_point(x, channel.left, channel.right - channel.left, &pos))
        return;
    SendMessageW(slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(pos));
    SendMessageW(p->window, WM_HSCROLL, MAKEWPARAM(final ? TB_THUMBPOSITION : TB_THUMBTRACK, 0),
                 reinterpret_cast<LPARAM>(slider));
}

}  // namespace

// A click jumps to the clicked spot on release instead of paging.
LRESULT CALLBACK video_trackbar_subclass_proc(HWND slider, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                              DWORD_PTR data)
{
    VideoPlayer* p = reinterpret_cast<VideoPlayer*>(data);
    switch (message) {
    case WM_LBUTTONDOWN:
        if (IsWindowEnabled(slider) && p->ready && p->duration) {
            SetFocus(slider);
            SetCapture(slider);
            p->dragging = 1;
            // The x coordinate is sign-extended, so a captured pointer left of the slider gives a
            // negative value.
            position_from_point(p, slider, static_cast<short>(LOWORD(lparam)), false);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (GetCapture() == slider && p->dragging) {
            position_from_point(p, slider, static_cast<short>(LOWORD(lparam)), false);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (GetCapture() == slider && p->dragging) {
            // dragging is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes does
            // not reset the label to the old position.
            p->dragging = 0;
            position_from_point(p, slider, static_cast<short>(LOWORD(lparam)), true);
            ReleaseCapture();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // If capture is lost mid-drag, no seek is made and the label returns to the playing
        // position.
        if (p->dragging) {
            p->dragging = 0;
            video_time_display_update(p, p->position);
        }
        break;
    // Removes the subclass installed with id 1.
    case WM_NCDESTROY: RemoveWindowSubclass(slider, video_trackbar_subclass_proc, 1); break;
    default: break;
    }
    return DefSubclassProc(slider, message, wparam, lparam);
}

LRESULT CALLBACK video_wheel_subclass_proc(HWND slider, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR data)
{
    if (message == WM_MOUSEWHEEL) {
        // Every wheel turn over this control goes to the volume and is consumed here.
        video_volume_wheel(reinterpret_cast<VideoPlayer*>(data), GET_WHEEL_DELTA_WPARAM(wparam));
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(slider, video_wheel_subclass_proc, 1);
    return DefSubclassProc(slider, message, wparam, lparam);
}
