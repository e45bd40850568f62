/*
 * Shows one player window at a time. video_open_player picks Windows (Media Foundation) or
 * external ffplay playback, allocates a VideoPlayer and hands it over through the creation
 * parameter. From WM_NCCREATE the window's user data holds it, and WM_NCDESTROY frees it. A black
 * surface child carries the picture, and a panel child holds owner-drawn buttons and custom-drawn
 * sliders whose messages the panel forwards to the window. A 100 ms timer refreshes time and
 * slider, saves the position every ten seconds and hides the controls in full screen after three
 * idle seconds; the exported action functions act on g_video_window's player and do nothing when
 * none is open.
 */
#include "video/video_window.h"

#include <commctrl.h>

#include <cstdlib>
#include <cwchar>

#include "core/settings.h"
#include "core/ui_frame.h"
#include "core/ui_text.h"
#include "core/ui_window_identity.h"
#include "diag/diag.h"
#include "video/video_frame_grab.h"
#include "video/video_mf.h"
#include "video/video_player.h"
#include "video/video_positions.h"
#include "video/video_tools.h"

// The only open player window, or null; on_destroy clears it only when it still names the closing
// window.
HWND g_video_window;
// Volume given to each newly opened player.
int32_t g_video_volume = 30;

namespace {

constexpr UINT_PTR kTimerDisplay = 1;
// Timer that tells a single click on the surface from a double click.
constexpr UINT_PTR kTimerClick = 2;
// Panel height in pixels; the panel shrinks to the client height when the window is smaller.
constexpr int kPanelHeight = 116;
constexpr int kIconResource = 103;
const wchar_t kVideoClass[] = L"Velisk.Video";
const wchar_t kSurfaceClass[] = L"Velisk.VideoSurface";
const wchar_t kPanelClass[] = L"Velisk.VideoPanel";

LRESULT CALLBACK video_window_wnd_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK video_panel_wnd_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK video_surface_wnd_proc(HWND, UINT, WPARAM, LPARAM);

// Null for a null window, and for late messages after on_destroy has zeroed the user data.
VideoPlayer* player_of(HWND window)
{
    return window ? reinterpret_cast<VideoPlayer*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

VideoPlayer* current() { return player_of(g_video_window); }

// Returns the part after the last slash or backslash: "C:\\v\\a.mp4" gives "a.mp4", and a path
// with no separator is returned whole.
const wchar_t* file_name(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    return name;
}

// Frees only the path copy and the struct; brushes, fonts and playback objects are released in
// on_destroy.
void free_player(VideoPlayer* p)
{
    if (!p)
        return;
    free(p->path);
    free(p);
}

// The three classes share one WNDCLASSEXW that is changed between calls. RegisterClassExW fails
// when a class remains from an earlier window, so success is judged by looking up each class
// afterwards.
bool register_classes(HINSTANCE instance)
{
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = arrow;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = video_window_wnd_proc;
    wc.lpszClassName = kVideoClass;
    RegisterClassExW(&wc);  // already registered by an earlier window: fine
    // Only the surface receives double clicks, where they toggle full screen.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = video_surface_wnd_proc;
    wc.lpszClassName = kSurfaceClass;
    RegisterClassExW(&wc);
    wc.style = 0;
    // The panel paints its own background in WM_ERASEBKGND.
    wc.hbrBackground = nullptr;
    wc.lpfnWndProc = video_panel_wnd_proc;
    wc.lpszClassName = kPanelClass;
    RegisterClassExW(&wc);
    WNDCLASSEXW check = {};
    check.cbSize = sizeof check;
    return GetClassInfoExW(instance, kVideoClass, &check) && GetClassInfoExW(instance, kSurfaceClass, &check) &&
           GetClassInfoExW(instance, kPanelClass, &check);
}

// VideoPreferFFplay 2 (also when unset) prefers ffplay only when it is available and verified; 0
// means never, and any other value means always.
bool preferring_ffplay()
{
    const DWORD preference = settings_read_dword(L"VideoPreferFFplay", 2);
    const bool prefer = preference == 2 ? video_ffplay_available() : preference != 0;
    diag_log_action("video-prefer-ffplay", nullptr, prefer ? 1 : 0);
    return prefer;
}

// A probe override of 0 or more decides alone; otherwise the result is false when Media Foundation
// cannot start, or whether one preview frame could be grabbed.
bool windows_can_play(const wchar_t* path)
{
    diag_log_action("video-windows-probe-enter", path, 0);
    bool ok = false;
    const int forced = video_mf_probe_override();
    if (forced >= 0) {
        ok = forced != 0;
    } else if (video_mf_init_once()) {
        // The probe decodes in the preview child: a codec that crashes or
        // hangs takes that process down, never the viewer.
        Gdiplus::GpImage* frame = nullptr;
        ok = video_preview_via_child(path, &frame, 1);
        if (frame)
            Gdiplus::DllExports::GdipDisposeImage(frame);
    }
    diag_log_action("video-windows-probe-return", path, ok ? 1 : 0);
    return ok;
}

// Creates a child of the panel with its command id as the menu handle; video_layout replaces the
// 10x10 size.
HWND make_child(VideoPlayer* p, DWORD ex_style, const wchar_t* cls, const wchar_t* text, DWORD style, int id)
{
    return ui_create_window_tr(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, p->panel,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(p->window, GWLP_HINSTANCE)), nullptr);
}

// A false return makes WM_CREATE return -1, so creation fails and WM_NCDESTROY frees the player.
// The panel's drawing needs the brushes; play, stop, position, go-to and FFplay controls start
// disabled.
bool on_create(VideoPlayer* p)
{
    p->panel_brush = CreateSolidBrush(RGB(96, 96, 96));
    p->button_brush = CreateSolidBrush(RGB(128, 128, 128));
    p->channel_brush = CreateSolidBrush(RGB(64, 64, 64));
    if (!p->panel_brush || !p->button_brush || !p->channel_brush)
        return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(p->window, GWLP_HINSTANCE));
    p->surface = CreateWindowExW(0, kSurfaceClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 0, 0, 10, 10, p->window, nullptr, instance, nullptr);
    p->panel = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 10, 10, p->window,
                               nullptr, instance, nullptr);
    if (!p->surface || !p->panel)
        return false;
    const DWORD button = WS_TABSTOP | BS_OWNERDRAW;
    p->play_button = make_child(p, 0, WC_BUTTONW, L"Wiedergabe", button | WS_DISABLED, VIDEO_ID_PLAY);
    p->stop_button = make_child(p, 0, WC_BUTTONW, L"Stopp", button | WS_DISABLED, VIDEO_ID_STOP);
    p->position_slider =
        make_child(p, 0, TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_NOTICKS | WS_DISABLED, VIDEO_ID_POSITION);
    p->status_label = make_child(p, 0, WC_STATICW, L"Video wird geöffnet...", SS_LEFTNOWORDWRAP, VIDEO_ID_STATUS);
    p->time_label = make_child(p, 0, WC_STATICW, L"00:00:00 / --:--:--", SS_LEFTNOWORDWRAP, VIDEO_ID_TIME);
    p->volume_down = make_child(p, 0, WC_BUTTONW, L"\u2212", button, VIDEO_ID_VOLUME_DOWN);
    p->volume_slider = make_child(p, 0, TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_NOTICKS, VIDEO_ID_VOLUME);
    p->volume_up = make_child(p, 0, WC_BUTTONW, L"+", button, VIDEO_ID_VOLUME_UP);
    p->volume_label = make_child(p, 0, WC_STATICW, L"", SS_LEFTNOWORDWRAP, VIDEO_ID_VOLUME_LABEL);
    p->fullscreen_button = make_child(p, 0, WC_BUTTONW, L"Vollbild", button, VIDEO_ID_FULLSCREEN);
    p->goto_field = make_child(p, 0, WC_EDITW, L"00:00:00",
                               WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED, VIDEO_ID_GOTO_FIELD);
    p->goto_button = make_child(p, 0, WC_BUTTONW, L"Gehe zu", button | WS_DISABLED, VIDEO_ID_GOTO);
    p->ffplay_button = make_child(p, 0, WC_BUTTONW, L"FFplay", button | WS_DISABLED, VIDEO_ID_FFPLAY);
    HWND children[] = {p->surface,       p->panel,         p->play_button,   p->stop_button, p->position_slider,
                       p->status_label,  p->time_label,    p->volume_down,   p->volume_slider, p->volume_up,
                       p->volume_label,  p->fullscreen_button, p->goto_field, p->goto_button, p->ffplay_button};
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!font)
        return false;
    // Every control must exist; one missing fails creation.
    for (HWND child : children) {
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // A smaller copy of the GUI font for the FFplay button; if it cannot be made, the button keeps
    // the normal font.
    LOGFONTW lf = {};
    if (GetObjectW(font, sizeof lf, &lf)) {
        lf.lfHeight = -11;
        p->small_font = CreateFontIndirectW(&lf);
        if (p->small_font)
            SendMessageW(p->ffplay_button, WM_SETFONT, reinterpret_cast<WPARAM>(p->small_font), FALSE);
    }
    SendMessageW(p->goto_field, EM_SETLIMITTEXT, kVideoGotoMaxChars, 0);
    SendMessageW(p->position_slider, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(p->position_slider, TBM_SETRANGEMAX, TRUE, kVideoSliderRange);
    SendMessageW(p->volume_slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    // Subclass id 1, with the player as reference data.
    SetWindowSubclass(p->position_slider, video_trackbar_subclass_proc, 1, reinterpret_cast<DWORD_PTR>(p));
    SetWindowSubclass(p->volume_slider, video_wheel_subclass_proc, 1, reinterpret_cast<DWORD_PTR>(p));
    video_set_volume(p, p->volume);
    video_layout(p);
    // Started last, once every control it updates exists.
    SetTimer(p->window, kTimerDisplay, 100, nullptr);
    return true;
}

// Runs on WM_NCDESTROY. The position is stored first, while the player still exists, and the user
// data is zeroed so that any later message finds no player. The callback is detached before the
// player is released, and kVideoMsgClosed goes to the owner only if the owner still exists.
void on_destroy(HWND window, VideoPlayer* p)
{
    diag_log_action("video-window-destroy", p->path, 0);
    video_positions_store_current(p, p->ended_near_end != 0);
    KillTimer(window, kTimerDisplay);
    KillTimer(window, kTimerClick);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    video_ffplay_stop(&p->ffplay);
    video_mf_callback_detach(p);
    // p->player is cleared before the release, so nothing reaches a released player through p.
    IMFPMediaPlayer* player = p->player;
    p->player = nullptr;
    video_mf_player_release(p, player);
    video_mf_shutdown(p);
    if (g_video_window == window)
        g_video_window = nullptr;
    if (p->small_font)
        DeleteObject(p->small_font);
    if (p->panel_brush)
        DeleteObject(p->panel_brush);
    if (p->button_brush)
        DeleteObject(p->button_brush);
    if (p->channel_brush)
        DeleteObject(p->channel_brush);
    if (p->owner && IsWindow(p->owner))
        PostMessageW(p->owner, kVideoMsgClosed, 0, 0);
    free_player(p);
}

// Stores the position as unfinished and sets stopped_by_user, which halts the periodic save in
// on_timer. For ffplay the process is stopped and the controls are reset as after an end, so Play
// reopens the file; Windows playback is only told to stop.
void command_stop(VideoPlayer* p)
{
    video_positions_store_current(p, false);
    p->stopped_by_user = 1;
    if (p->external) {
        video_ffplay_stop(&p->ffplay);
        p->ended = 1;
        p->ready = 0;
        p->seeking = 0;
        p->seek_pending = 0;
        p->position = 0;
        video_time_display_update(p, 0);
        EnableWindow(p->position_slider, FALSE);
        EnableWindow(p->goto_field, FALSE);
        EnableWindow(p->goto_button, FALSE);
        video_set_play_label(p, L"Wiedergabe");
        EnableWindow(p->play_button, TRUE);
        EnableWindow(p->stop_button, FALSE);
        EnableWindow(p->volume_down, FALSE);
        EnableWindow(p->volume_up, FALSE);
        video_set_status(p, L"Gestoppt. Wiedergabe startet die Datei erneut.");
        InvalidateRect(p->surface, nullptr, TRUE);
    } else if (p->player) {
        p->player->Stop();
    }
}

// Works only from ready Windows playback that is not closing, and only with a verified ffplay. A
// failed state query or pause leaves Windows playback as it was.
void switch_to_ffplay(VideoPlayer* p)
{
    if (p->external || !p->player || !p->ready || p->closing)
        return;
    if (!video_ffplay_available()) {
        video_set_status(p, L"Bitte ffplay unter Einstellungen > Video einrichten und aktivieren.");
        return;
    }
    // The player's live position is preferred to the timer's last value; an ended clip restarts at
    // 0.
    uint64_t position = p->position;
    uint64_t read = 0;
    if (video_mf_read_position(p->player, &read))
        position = read;
    MFP_MEDIAPLAYER_STATE state = MFP_MEDIAPLAYER_STATE_EMPTY;
    if (FAILED(p->player->GetState(&state))) {
        video_set_status(p, L"Windows-Wiedergabe ist noch nicht bereit für den Wechsel.");
        return;
    }
    if (p->ended)
        position = 0;
    // ffplay starts paused unless Windows was playing, in which case Windows is paused first.
    p->start_paused = state != MFP_MEDIAPLAYER_STATE_PLAYING;
    if (state == MFP_MEDIAPLAYER_STATE_PLAYING && FAILED(p->player->Pause())) {
        video_set_status(p, L"Windows-Wiedergabe konnte für den Wechsel nicht angehalten werden.");
        return;
    }
    p->position = position;
    // Converts ticks to milliseconds for ffplay's start position.
    p->switch_position_ms = position / kVideoTicksPerMs;
    p->use_switch_position = 1;
    video_positions_store_current(p, false);
    video_ffplay_open(p);
}

// Each command first shows the controls and restarts their hide deadline.
void on_command(VideoPlayer* p, int id)
{
    video_controls_show(p);
    switch (id) {
    case VIDEO_ID_PLAY: video_toggle_play(p); break;
    case VIDEO_ID_STOP: command_stop(p); break;
    case VIDEO_ID_VOLUME_DOWN: video_volume_step(p, -1); break;
    case VIDEO_ID_VOLUME_UP: video_volume_step(p, 1); break;
    case VIDEO_ID_FULLSCREEN: video_toggle_fullscreen(p); break;
    case VIDEO_ID_GOTO: video_goto_time_input(p); break;
    case VIDEO_ID_FFPLAY: switch_to_ffplay(p); break;
    default: break;
    }
}

// Uses screen coordinates; a hidden panel never counts.
bool cursor_over_panel(VideoPlayer* p)
{
    POINT cursor;
    RECT panel;
    return IsWindowVisible(p->panel) && GetCursorPos(&cursor) && GetWindowRect(p->panel, &panel) &&
           PtInRect(&panel, cursor);
}

// In full screen, moving the mouse over the window or a child shows the controls; a cursor that
// has not moved does not.
void on_timer(VideoPlayer* p)
{
    if (p->full_screen) {
        POINT cursor;
        if (GetCursorPos(&cursor) && (cursor.x != p->last_cursor.x || cursor.y != p->last_cursor.y)) {
            p->last_cursor = cursor;
            HWND under = WindowFromPoint(cursor);
            if (under && (under == p->window || IsChild(p->window, under)))
                video_controls_show(p);
        }
    }
    if (p->external && !p->ended)
        video_ffplay_tick(p);
    if (!p->external && p->player && !p->closing) {
        // The duration is asked for again on each tick until it is known.
        if (!p->duration)
            video_mf_update_duration(p);
        uint64_t position = 0;
        if (video_mf_read_position(p->player, &position))
            p->position = position;
        if (!p->dragging && !p->seeking) {
            video_time_display_update(p, p->position);
            // Some clips report their duration late or never: the slider
            // waits for it.
            video_set_slider_from_position(p);
        }
    }
    // Every 10000 ms while ready, not ended and not stopped by the user; unsigned subtraction
    // survives the tick counter wrapping.
    if (p->ready && !p->ended && !p->stopped_by_user && GetTickCount() - p->last_save_tick >= 10000) {
        p->last_save_tick = GetTickCount();
        video_positions_store_current(p, false);
    }
    // Controls hide only after the deadline, with no mouse capture (such as a slider drag), no
    // focus in the go-to field and the cursor off the panel.
    if (p->full_screen && !p->controls_hidden && video_tick_reached(GetTickCount(), p->controls_deadline) &&
        !GetCapture() && GetFocus() != p->goto_field && !cursor_over_panel(p)) {
        p->controls_hidden = 1;
        video_layout(p);
    }
}

// A Windows playback failure first falls back to ffplay; if that fails, or playback already was
// ffplay, the user is told and the window closes.
void on_player_failed(VideoPlayer* p)
{
    if (!p->external && video_ffplay_open(p))
        return;
    HWND window = p->window;
    ui_message_box_tr(window, L"Windows und die eingestellten FFmpeg-Werkzeuge konnten diese Datei nicht wiedergeben.",
                      L"Velisk Video", MB_OK | MB_ICONINFORMATION);
    DestroyWindow(window);
}

LRESULT CALLBACK video_window_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    VideoPlayer* p = player_of(window);
    switch (message) {
    // Takes the player from the caller's slot and nulls the slot, which tells video_open_player
    // that the window now owns it.
    case WM_NCCREATE: {
        CREATESTRUCTW* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        VideoPlayer** slot = static_cast<VideoPlayer**>(cs->lpCreateParams);
        VideoPlayer* created = *slot;
        *slot = nullptr;  // the window owns it from here
        created->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        break;
    }
    case WM_CREATE: return p && on_create(p) ? 0 : -1;
    case WM_SIZE:
        if (p)
            video_layout(p);
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {560, 280};
        return 0;
    // Only button clicks are acted on; edit and other notifications just return 0.
    case WM_COMMAND:
        if (p && HIWORD(wparam) == BN_CLICKED)
            on_command(p, LOWORD(wparam));
        return 0;
    case WM_HSCROLL:
        if (p) {
            video_controls_show(p);
            if (reinterpret_cast<HWND>(lparam) == p->position_slider)
                video_on_position_scroll(p, LOWORD(wparam),
                                         static_cast<uint32_t>(SendMessageW(p->position_slider, TBM_GETPOS, 0, 0)));
            else if (reinterpret_cast<HWND>(lparam) == p->volume_slider)
                video_on_volume_scroll(p);
        }
        return 0;
    case WM_TIMER:
        if (p && wparam == kTimerDisplay) {
            on_timer(p);
        } else if (p && wparam == kTimerClick) {
            // No second click within the double-click time: a single click.
            KillTimer(window, kTimerClick);
            video_toggle_play(p);
        }
        return 0;
    case kVideoMsgPlayerFailed:
        if (p)
            on_player_failed(p);
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Cleanup runs on this last message, and DefWindowProcW still receives it.
    case WM_NCDESTROY:
        if (p)
            on_destroy(window, p);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Pressed buttons use the darker panel brush and shift their text by one pixel, and disabled text
// is light grey; text beyond 63 characters is cut.
void draw_button(VideoPlayer* p, const DRAWITEMSTRUCT* d)
{
    const bool pressed = d->itemState & ODS_SELECTED;
    const bool disabled = d->itemState & ODS_DISABLED;
    RECT r = d->rcItem;
    FillRect(d->hDC, &r, pressed ? p->panel_brush : p->button_brush);
    // A frame brush is made and deleted on each draw.
    HBRUSH frame = CreateSolidBrush(RGB(48, 48, 48));
    FrameRect(d->hDC, &r, frame);
    DeleteObject(frame);
    wchar_t text[64];
    GetWindowTextW(d->hwndItem, text, 64);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(d->hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(d->hDC, font);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, disabled ? RGB(200, 200, 200) : (pressed ? RGB(255, 255, 255) : RGB(0, 0, 0)));
    RECT t = r;
    if (pressed)
        OffsetRect(&t, 1, 1);
    DrawTextW(d->hDC, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(d->hDC, old);
    if (d->itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(d->hDC, &f);
    }
}

// Draws the whole slider at the prepaint stage and skips the default drawing; the control handles
// other stages itself.
LRESULT draw_slider(VideoPlayer* p, NMCUSTOMDRAW* cd)
{
    if (cd->dwDrawStage != CDDS_PREPAINT)
        return CDRF_DODEFAULT;
    RECT client;
    GetClientRect(cd->hdr.hwndFrom, &client);
    FillRect(cd->hdc, &client, p->panel_brush);
    RECT channel = {}, thumb = {};
    SendMessageW(cd->hdr.hwndFrom, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(cd->hdr.hwndFrom, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    FillRect(cd->hdc, &channel, p->channel_brush);
    FillRect(cd->hdc, &thumb, p->button_brush);
    HBRUSH light = CreateSolidBrush(RGB(200, 200, 200));
    FrameRect(cd->hdc, &thumb, light);
    DeleteObject(light);
    if (GetFocus() == cd->hdr.hwndFrom) {
        RECT f = client;
        InflateRect(&f, -1, -1);
        DrawFocusRect(cd->hdc, &f);
    }
    return CDRF_SKIPDEFAULT;
}

// The controls are children of the panel, so their commands and scrolls are forwarded to the main
// window, which acts on them. Without a player (after on_destroy) every message falls to default
// handling.
LRESULT CALLBACK video_panel_wnd_proc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam)
{
    VideoPlayer* p = player_of(GetParent(panel));
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL: return SendMessageW(GetParent(panel), message, wparam, lparam);
    case WM_ERASEBKGND:
        if (p) {
            RECT r;
            GetClientRect(panel, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, p->panel_brush);
            return 1;
        }
        break;
    case WM_DRAWITEM:
        if (p) {
            draw_button(p, reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (p && reinterpret_cast<NMHDR*>(lparam)->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
            HWND from = reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
            if (from == p->position_slider || from == p->volume_slider)
                return draw_slider(p, reinterpret_cast<NMCUSTOMDRAW*>(lparam));
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (p) {
            SetTextColor(reinterpret_cast<HDC>(wparam), RGB(245, 245, 245));
            SetBkColor(reinterpret_cast<HDC>(wparam), RGB(96, 96, 96));
            // The returned panel brush paints the static's background to match the panel.
            return reinterpret_cast<LRESULT>(p->panel_brush);
        }
        break;
    case WM_CTLCOLOREDIT:
        if (p) {
            SetTextColor(reinterpret_cast<HDC>(wparam), RGB(0, 0, 0));
            SetBkColor(reinterpret_cast<HDC>(wparam), RGB(128, 128, 128));
            return reinterpret_cast<LRESULT>(p->button_brush);
        }
        break;
    default: break;
    }
    return DefWindowProcW(panel, message, wparam, lparam);
}

LRESULT CALLBACK video_surface_wnd_proc(HWND surface, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND window = GetParent(surface);
    VideoPlayer* p = player_of(window);
    switch (message) {
    // Returning 1 skips erasing, since WM_PAINT fills the surface black itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(surface, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(surface, &ps);
        // After the black fill, Windows playback is asked to redraw its picture on the surface.
        if (p && !p->external && p->player && !p->closing)
            video_mf_update_video(p);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (p) {
            SetFocus(window);
            video_controls_show(p);
            // Play toggles only if no double click follows within the double-click time;
            // WM_LBUTTONDBLCLK kills this timer.
            SetTimer(window, kTimerClick, GetDoubleClickTime(), nullptr);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (p) {
            KillTimer(window, kTimerClick);
            video_toggle_fullscreen(p);
        }
        return 0;
    case WM_SIZE: InvalidateRect(surface, nullptr, FALSE); return 0;
    default: break;
    }
    return DefWindowProcW(surface, message, wparam, lparam);
}

}  // namespace

void video_set_status(VideoPlayer* p, const wchar_t* german) { ui_set_window_text_tr(p->status_label, german); }

void video_set_play_label(VideoPlayer* p, const wchar_t* german)
{
    ui_set_window_text_tr(p->play_button, german);
    InvalidateRect(p->play_button, nullptr, FALSE);
}

// For example, an 800x540 client in window mode gives a 424-pixel surface with the panel at y 424.
// In full screen the surface takes all 540, and the panel lies over it and is hidden when
// controls_hidden is set. Widths that would fall below 1 are clamped to 1.
void video_layout(VideoPlayer* p)
{
    RECT client;
    if (!GetClientRect(p->window, &client))
        return;
    const int w = client.right, h = client.bottom;
    const int panel_height = h < kPanelHeight ? h : kPanelHeight;
    const int surface_height = p->full_screen ? h : h - panel_height;
    // The surface is moved only when its size changes.
    if (surface_height != p->surface_height || w != p->surface_width) {
        p->surface_width = w;
        p->surface_height = surface_height;
        SetWindowPos(p->surface, HWND_BOTTOM, 0, 0, w, surface_height, SWP_NOACTIVATE);
    }
    SetWindowPos(p->panel, HWND_TOP, 0, h - panel_height, w, panel_height,
                 SWP_NOACTIVATE | (p->controls_hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
    struct Place {
        HWND control;
        int x, y, width, height;
    } places[] = {
        {p->position_slider, 6, 1, w - 12 > 1 ? w - 12 : 1, 24},
        {p->play_button, 6, 28, 92, 24},
        {p->stop_button, 104, 28, 62, 24},
        {p->time_label, 174, 32, 245, 20},
        {p->fullscreen_button, w - 114, 28, 108, 24},
        {p->volume_down, 6, 58, 28, 24},
        {p->volume_slider, 36, 58, 112, 24},
        {p->volume_up, 150, 58, 28, 24},
        {p->volume_label, 184, 62, 52, 20},
        {p->goto_field, 242, 58, 96, 24},
        {p->goto_button, 344, 58, 68, 24},
        {p->ffplay_button, w - 66, 89, 54, 20},
        {p->status_label, 6, 90, w - 84 > 1 ? w - 84 : 1, 20},
    };
    for (const Place& place : places)
        MoveWindow(place.control, place.x, place.y, place.width, place.height, TRUE);
    // The FFplay button is hidden during ffplay playback, whose own window is placed to match.
    ShowWindow(p->ffplay_button, p->external ? SW_HIDE : SW_SHOWNA);
    if (p->external)
        video_ffplay_place_window(&p->ffplay);
}

// Sets the deadline 3000 ms from now; the layout is redone only when the controls were hidden.
void video_controls_show(VideoPlayer* p)
{
    p->controls_deadline = GetTickCount() + 3000;
    if (p->controls_hidden) {
        p->controls_hidden = 0;
        video_layout(p);
    }
}

// With ffplay, an ended file is reopened; otherwise a space key toggles playback. With Windows, an
// ended clip seeks to 0 and resumes; otherwise a playing clip pauses, and any other state, or a
// failed state query, plays.
void video_toggle_play(VideoPlayer* p)
{
    if (p->external) {
        if (p->ended) {
            video_ffplay_open(p);
        } else if (p->ready && !video_ffplay_send_key(&p->ffplay, VK_SPACE)) {
            video_set_status(p, L"ffplay ist noch nicht bereit oder reagiert nicht.");
        }
        return;
    }
    if (!p->player || !p->ready || p->closing)
        return;
    if (p->ended) {
        p->resume_after_seek = 1;
        video_seek(p, 0);
        return;
    }
    MFP_MEDIAPLAYER_STATE state = MFP_MEDIAPLAYER_STATE_EMPTY;
    if (SUCCEEDED(p->player->GetState(&state)) && state == MFP_MEDIAPLAYER_STATE_PLAYING)
        p->player->Pause();
    else
        video_mf_play(p);
}

// Entering saves the placement and both styles, swaps the frame styles for WS_POPUP and covers the
// monitor; leaving restores them in reverse. If the monitor or the placement cannot be read,
// nothing changes.
void video_toggle_fullscreen(VideoPlayer* p)
{
    if (p->closing)
        return;
    HWND w = p->window;
    if (!p->full_screen) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        if (!GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor) ||
            !GetWindowPlacement(w, &placement))
            return;
        p->saved_placement = placement;
        p->saved_style = GetWindowLongPtrW(w, GWL_STYLE);
        p->saved_ex_style = GetWindowLongPtrW(w, GWL_EXSTYLE);
        ui_frame_set_borderless(w, 1);
        const LONG_PTR style = (p->saved_style & ~static_cast<LONG_PTR>(WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION |
                                                                        WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                                                        WS_MAXIMIZEBOX)) |
                               WS_POPUP | WS_CLIPCHILDREN;
        const LONG_PTR ex = p->saved_ex_style & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                                                       WS_EX_CLIENTEDGE);
        SetWindowLongPtrW(w, GWL_STYLE, style);
        SetWindowLongPtrW(w, GWL_EXSTYLE, ex);
        p->full_screen = 1;
        const RECT& m = monitor.rcMonitor;
        SetWindowPos(w, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(w, GWL_STYLE, p->saved_style);
        SetWindowLongPtrW(w, GWL_EXSTYLE, p->saved_ex_style);
        ui_frame_set_borderless(w, 0);
        p->full_screen = 0;
        p->controls_hidden = 0;
        SetWindowPlacement(w, &p->saved_placement);
        // SWP_FRAMECHANGED makes the restored frame styles take effect.
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    video_controls_show(p);
    ui_set_window_text_tr(p->fullscreen_button, p->full_screen ? L"Fenster" : L"Vollbild");
    video_layout(p);
    // The ffplay window lies over the children, so all of them are repainted after the layout
    // change.
    if (p->external)
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    SetFocus(w);
}

// A preferred but unavailable ffplay refuses with a message; otherwise ffplay is used only when
// the Windows probe fails. Any earlier player window is destroyed before the new one is made.
bool video_open_player(HWND owner, HINSTANCE instance, const wchar_t* path)
{
    diag_log_action("video-playback-request", path, 0);
    if (!path || !path[0])
        return false;
    bool external = preferring_ffplay();
    if (external) {
        const bool available = video_ffplay_available();
        diag_log_action("video-ffplay-available", path, available ? 1 : 0);
        if (!available) {
            ui_message_box_tr(owner,
                              L"ffplay ist als bevorzugte Wiedergabe gewählt, aber nicht verfügbar. Bitte unter "
                              L"Einstellungen > Video externe Werkzeuge aktivieren und ffplay auswählen und prüfen.",
                              L"Velisk Video", MB_OK | MB_ICONINFORMATION);
            return false;
        }
    } else {
        external = !windows_can_play(path);
    }
    VideoPlayer* p = static_cast<VideoPlayer*>(calloc(1, sizeof(VideoPlayer)));
    if (!p)
        return false;
    p->owner = owner;
    p->volume = g_video_volume;
    p->external = external ? 1 : 0;
    p->path = _wcsdup(path);
    // Media Foundation is started only for Windows playback.
    if (!p->path || (!external && !video_mf_startup(p))) {
        free_player(p);
        return false;
    }
    if (!register_classes(instance)) {
        video_mf_shutdown(p);
        free_player(p);
        return false;
    }
    video_destroy_window();
    // WM_NCCREATE nulls `handed` once the window takes ownership.
    VideoPlayer* handed = p;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, kVideoClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 800, 540, nullptr, nullptr, instance, &handed);
    if (!window) {
        // A failed WM_CREATE already freed the player through WM_NCDESTROY;
        // `handed` is still set only when WM_NCCREATE never ran.
        if (handed) {
            video_mf_shutdown(handed);
            free_player(handed);
        }
        return false;
    }
    g_video_window = window;
    ui_set_window_identity(window, 1);
    ui_frame_attach(window, 1);
    // The title is cut to 1023 characters.
    wchar_t title[1024];
    _snwprintf(title, 1023, L"%ls - Velisk Video (Windows)", file_name(path));
    title[1023] = 0;
    SetWindowTextW(window, title);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (external) {
        if (video_ffplay_open(p)) {
            SetForegroundWindow(window);
            return true;
        }
        ui_message_box_tr(window,
                          L"Die Datei konnte nicht geöffnet werden. Für zusätzliche Videoformate bitte FFmpeg und "
                          L"ffplay in den Einstellungen aktivieren und prüfen.",
                          L"Velisk Video", MB_OK | MB_ICONINFORMATION);
        DestroyWindow(window);
        return false;
    }
    if (video_mf_create_and_open(p)) {
        SetForegroundWindow(window);
        return true;
    }
    return false;
}

void video_destroy_window(void)
{
    if (g_video_window)
        DestroyWindow(g_video_window);
}

HWND video_window_handle(void) { return g_video_window; }

// Answers only for the player window or one of its descendants. It reports full screen, whether
// the go-to field is the target and whether the point lies over the volume slider.
bool video_input_state(HWND target, POINT screen_point, VideoInputState* out)
{
    VideoPlayer* p = current();
    if (!p || !target || (target != p->window && !IsChild(p->window, target)))
        return false;
    out->fullscreen = p->full_screen ? 1 : 0;
    out->in_time_input = target == p->goto_field ? 1 : 0;
    RECT volume;
    out->wheel_in_volume =
        GetWindowRect(p->volume_slider, &volume) && PtInRect(&volume, screen_point) ? 1 : 0;
    return true;
}

void video_action_volume_wheel(int delta)
{
    if (VideoPlayer* p = current())
        video_volume_wheel(p, delta);
}

// An unchanged point does nothing, so repeated reports at the same spot do not keep the controls
// shown.
void video_action_mouse_moved(POINT screen_point)
{
    VideoPlayer* p = current();
    if (!p || (screen_point.x == p->last_cursor.x && screen_point.y == p->last_cursor.y))
        return;
    p->last_cursor = screen_point;
    video_controls_show(p);
}

void video_action_toggle_fullscreen(void)
{
    if (VideoPlayer* p = current())
        video_toggle_fullscreen(p);
}

void video_action_leave_fullscreen(void)
{
    VideoPlayer* p = current();
    if (p && p->full_screen)
        video_toggle_fullscreen(p);
}

void video_action_goto_time(void)
{
    if (VideoPlayer* p = current())
        video_goto_time_input(p);
}

void video_action_toggle_play(void)
{
    if (VideoPlayer* p = current())
        video_toggle_play(p);
}

// ffplay gets an arrow key chosen by sign alone, whatever the size; 0 counts as forward.
void video_action_seek(int seconds)
{
    VideoPlayer* p = current();
    if (!p)
        return;
    if (p->external)
        video_ffplay_send_key(&p->ffplay, seconds < 0 ? VK_LEFT : VK_RIGHT);
    else
        video_seek_relative_seconds(p, seconds);
    video_controls_show(p);
}

void video_action_volume_step(int direction)
{
    if (VideoPlayer* p = current()) {
        video_volume_step(p, direction);
        video_controls_show(p);
    }
}
