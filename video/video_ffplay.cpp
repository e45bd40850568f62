// Embedded ffplay: started in a kill-on-close job with a unique window
// title, its window found and made a child of the video surface, driven by
// posted keys and right clicks, its position read from its error output.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>

#include "core/process_start.h"
#include "core/ui_text.h"
#include "diag/diag.h"
#include "video/video_player.h"
#include "video/video_positions.h"
#include "video/video_tools.h"

namespace {

// WAITING means no window has been found yet and RUNNING means the window is embedded; ENDED and
// FAILED are returned after the process has been stopped.
enum FfplayOutcome { FFPLAY_WAITING, FFPLAY_RUNNING, FFPLAY_ENDED, FFPLAY_FAILED };

// Set as the job's limit flag in start_process, so closing the job handle in video_ffplay_stop
// ends every process in the job.
constexpr DWORD kKillOnJobClose = 0x2000;
// How long supervise keeps looking for ffplay's window, measured from start_tick.
constexpr DWORD kEmbedTimeoutMs = 15000;
const wchar_t kFfplayHint[] = L"FFplay: ← / →: 5 s    Regler: ungefähre Position    ↑ / ↓: Lautstärke";

// Numbers each start; together with the process id it makes every window title unique, so the
// window search cannot match an older ffplay.
uint32_t g_ffplay_starts;

struct FindWindowContext {
    const FfplayProcess* ffplay;
    HWND found;
};

// Keeps searching (TRUE) until an unowned window of ffplay's process carries exactly the title it
// was started with; FALSE ends EnumWindows with found set.
BOOL CALLBACK video_find_ffplay_window_proc(HWND window, LPARAM lparam)
{
    FindWindowContext* context = reinterpret_cast<FindWindowContext*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != context->ffplay->process_id || GetWindow(window, GW_OWNER))
        return TRUE;
    // Another process's window: a hung one must not hang the viewer.
    wchar_t title[96] = L"";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 96, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             200, &copied))
        return TRUE;
    // Terminates the buffer in case the copied title filled it.
    title[95] = 0;
    if (wcscmp(title, context->ffplay->title) != 0)
        return TRUE;
    context->found = window;
    return FALSE;
}

// Checks the process id as well as IsWindow, so a handle reused by another process does not count
// as ffplay's window.
bool window_alive(const FfplayProcess* f)
{
    DWORD pid = 0;
    return f->window && IsWindow(f->window) && GetWindowThreadProcessId(f->window, &pid) && pid == f->process_id;
}

// Also requires the window to still have the host as its parent.
bool embedded(const FfplayProcess* f) { return window_alive(f) && GetParent(f->window) == f->host; }

// Drains the error pipe without blocking. PeekNamedPipe reports what is ready, each read takes at
// most 4096 bytes, and one call stops after 65536 bytes so a flood of output cannot hold up the
// window thread; 10000 ready bytes are read as 4096, 4096 and 1808.
void read_stderr(FfplayProcess* f)
{
    if (!f->output_pipe)
        return;
    uint8_t buffer[4096];
    uint32_t total = 0;
    while (total < 65536) {
        DWORD available = 0;
        if (!PeekNamedPipe(f->output_pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            break;
        DWORD want = available < sizeof buffer ? available : sizeof buffer;
        if (want > 65536 - total)
            want = 65536 - total;
        DWORD got = 0;
        if (!ReadFile(f->output_pipe, buffer, want, &got, nullptr) || got == 0)
            break;
        video_ffplay_parse_status(&f->status, buffer, got);
        total += got;
    }
}

bool start_process(VideoPlayer* p, const wchar_t* tool, const wchar_t* title, wchar_t* command)
{
    // Any earlier ffplay is stopped before its state is zeroed, so no handle is lost.
    video_ffplay_stop(&p->ffplay);
    FfplayProcess* f = &p->ffplay;
    ZeroMemory(f, sizeof *f);
    f->host = p->surface;
    // Checks the lengths before the wcscpy calls; nothing has been opened yet when this fails.
    if (wcslen(tool) > 4095 || wcslen(title) > 95 || !IsWindow(f->host))
        return false;
    wcscpy(f->tool_path, tool);
    wcscpy(f->title, title);
    // Handles are inheritable by default; the read end is made non-inheritable below, so ffplay
    // gets only the write end and the two NUL handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    HANDLE nul_in = INVALID_HANDLE_VALUE, nul_out = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION pi = {};
    bool ok = false;
    do {
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
            read_end = write_end = nullptr;
            break;
        }
        if (!SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0))
            break;
        nul_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
        nul_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
        if (nul_in == INVALID_HANDLE_VALUE || nul_out == INVALID_HANDLE_VALUE)
            break;
        // The same three handles as the standard ones, passed as the list to
        // process_start_with_handles.
        HANDLE inherited[3] = {write_end, nul_in, nul_out};
        STARTUPINFOW si = {};
        si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        si.hStdInput = nul_in;
        si.hStdOutput = nul_out;
        si.hStdError = write_end;
        // Started suspended so the process is in the job before it runs any code, and started
        // hidden without a console.
        if (!process_start_with_handles(tool, command, inherited, 3, CREATE_NO_WINDOW | CREATE_SUSPENDED, &si, &pi))
            break;
        f->process = pi.hProcess;
        f->process_id = pi.dwProcessId;
        f->start_tick = GetTickCount();
        // Ownership of the read end moves into f; clearing the local keeps the cleanup from
        // closing it.
        f->output_pipe = read_end;
        read_end = nullptr;
        f->job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = kKillOnJobClose;
        // If the job cannot be set up it is dropped and ffplay runs outside a job; the start still
        // counts as long as the thread resumes.
        if (f->job && (!SetInformationJobObject(f->job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
                       !AssignProcessToJobObject(f->job, pi.hProcess))) {
            CloseHandle(f->job);
            f->job = nullptr;
        }
        // A failed resume leaves f->process set, and video_ffplay_open then calls
        // video_ffplay_stop.
        ok = ResumeThread(pi.hThread) != static_cast<DWORD>(-1);
        CloseHandle(pi.hThread);
    } while (false);
    // ffplay holds its own copies, so the local write end and NUL handles are closed on every path
    // and the pipe's write side stays only with ffplay.
    if (write_end)
        CloseHandle(write_end);
    if (read_end)
        CloseHandle(read_end);
    if (nul_in != INVALID_HANDLE_VALUE)
        CloseHandle(nul_in);
    if (nul_out != INVALID_HANDLE_VALUE)
        CloseHandle(nul_out);
    return ok;
}

// Turns ffplay's window into a disabled child of the host without caption or frame; input reaches
// it only through messages posted by this file.
FfplayOutcome embed(FfplayProcess* f, HWND window)
{
    f->window = window;
    if (!IsWindow(f->host) || !window_alive(f))
        return FFPLAY_FAILED;
    EnableWindow(window, FALSE);
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CHILD | WS_DISABLED | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                                    WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    style |= WS_CHILD | WS_DISABLED | WS_CLIPSIBLINGS;
    SetWindowLongPtrW(window, GWL_STYLE, style);
    LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    ex &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex);
    // SetParent is checked by reading the parent back; a mismatch fails the start.
    SetParent(window, f->host);
    if (GetParent(window) != f->host)
        return FFPLAY_FAILED;
    // SWP_FRAMECHANGED applies the changed styles, and SWP_ASYNCWINDOWPOS keeps a busy ffplay
    // thread from blocking this one.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED |
                     SWP_ASYNCWINDOWPOS);
    video_ffplay_place_window(f);
    // Shown without activation so the viewer keeps the keyboard focus.
    ShowWindowAsync(window, SW_SHOWNA);
    return FFPLAY_RUNNING;
}

FfplayOutcome supervise(FfplayProcess* f)
{
    // If the process was already stopped, the failed flag tells which way it ended.
    if (!f->process)
        return f->failed ? FFPLAY_FAILED : FFPLAY_ENDED;
    FfplayOutcome outcome = FFPLAY_WAITING;
    read_stderr(f);
    if (f->status.status_seen && !f->status.video_clock) {
        outcome = FFPLAY_FAILED;  // audio only: nothing to show
    } else if (WaitForSingleObject(f->process, 0) == WAIT_OBJECT_0) {
        DWORD code = 1;
        if (!GetExitCodeProcess(f->process, &code))
            code = 1;
        // After the exit the rest of the pipe is read, and an end-of-line byte is fed so a final
        // status line without one is parsed too.
        read_stderr(f);
        const uint8_t end_of_line = '\r';
        video_ffplay_parse_status(&f->status, &end_of_line, 1);
        // Counts as ended only when ffplay exited with 0 and reported a video clock; anything else
        // is a failure.
        f->failed = !(code == 0 && f->status.status_seen && f->status.video_clock);
        video_ffplay_stop(f);
        return f->failed ? FFPLAY_FAILED : FFPLAY_ENDED;
    } else if (!f->window) {
        FindWindowContext context = {f, nullptr};
        EnumWindows(video_find_ffplay_window_proc, reinterpret_cast<LPARAM>(&context));
        if (context.found)
            outcome = embed(f, context.found);
        else
            outcome = GetTickCount() - f->start_tick < kEmbedTimeoutMs ? FFPLAY_WAITING : FFPLAY_FAILED;
    } else if (embedded(f)) {
        video_ffplay_place_window(f);
        outcome = FFPLAY_RUNNING;
    } else {
        outcome = FFPLAY_FAILED;
    }
    // Every failure stops the process, so the next supervise call returns FFPLAY_FAILED at once.
    if (outcome == FFPLAY_FAILED) {
        f->failed = 1;
        video_ffplay_stop(f);
    }
    return outcome;
}

void show_volume_controls(VideoPlayer* p, BOOL enable)
{
    EnableWindow(p->volume_down, enable);
    EnableWindow(p->volume_up, enable);
}

}  // namespace

bool video_ffplay_open(VideoPlayer* p)
{
    diag_log_action("ffplay-open-video", p->path, 0);
    if (!video_ffplay_available()) {
        video_set_status(p, L"Bitte ffplay unter Einstellungen > Video einrichten und aktivieren.");
        return false;
    }
    // The MFPlay player and its state are kept so they can be restored if ffplay does not start.
    IMFPMediaPlayer* kept = p->player;
    const uint64_t kept_position = p->position, kept_duration = p->duration;
    const int32_t kept_ended = p->ended;
    const uint32_t kept_ready = p->ready, kept_closing = p->closing;
    // A position handed over by a switch wins over the one stored for the path.
    const uint64_t start_ms = p->use_switch_position ? p->switch_position_ms : video_positions_load(p->path);

    p->external = 1;
    p->use_switch_position = 0;
    p->stopped_by_user = 0;
    p->ended_near_end = 0;
    p->shown.valid = 0;
    p->ended = 0;
    p->closing = 0;
    p->ready = 0;
    p->seeking = 0;
    p->seek_pending = 0;
    p->resume_after_seek = 0;
    p->dragging = 0;
    p->volume_change_pending = 0;
    // Milliseconds are converted to player ticks so the label shows the start position.
    p->position = start_ms * kVideoTicksPerMs;
    HWND disabled[] = {p->play_button, p->stop_button, p->position_slider, p->goto_field,
                       p->goto_button, p->volume_down, p->volume_up,       p->ffplay_button};
    // The controls stay disabled until video_ffplay_tick sees the window running.
    for (HWND control : disabled)
        EnableWindow(control, FALSE);
    video_set_status(p, L"ffplay wird eingebunden...");
    video_layout(p);
    video_time_display_update(p, p->position);
    // Paints the status text now, before the process is started.
    UpdateWindow(p->window);
    diag_log_action("video-start-external-ffplay", p->path, 0);

    bool ok = false;
    wchar_t* tool = static_cast<wchar_t*>(malloc(kVideoToolPathUnits * sizeof(wchar_t)));
    wchar_t* command = static_cast<wchar_t*>(malloc((kVideoCmdlineCapacity + 1) * sizeof(wchar_t)));
    RECT client = {};
    GetClientRect(p->surface, &client);
    // Needs both buffers, an absolute path, a verified ffplay path and a non-empty surface, whose
    // size goes into the command.
    if (tool && command && video_path_is_absolute(p->path) && video_tool_verified_path(VIDEO_TOOL_FFPLAY, tool) &&
        client.right > 0 && client.bottom > 0) {
        wchar_t title[96];
        // The title is the process id plus the start counter, and video_find_ffplay_window_proc
        // matches it later.
        _snwprintf(title, 95, L"Velisk.ffplay.%lu.%u", GetCurrentProcessId(), ++g_ffplay_starts);
        title[95] = 0;
        // The volume is clamped to 0..100 for the command line.
        const int32_t volume = p->volume < 0 ? 0 : (p->volume > 100 ? 100 : p->volume);
        FfplayCommand c = {tool, p->path, title, volume, client.right, client.bottom, start_ms};
        if (video_ffplay_command_line(&c, command, kVideoCmdlineCapacity)) {
            diag_log_action("ffplay-start", tool, 0);
            ok = start_process(p, tool, title, command);
            if (!ok)
                video_ffplay_stop(&p->ffplay);
        }
    }
    if (ok) {
        p->ffplay_volume_model = video_ffplay_volume_from_percent(p->volume);
        video_volume_show(p);
        // The MFPlay player is released only after ffplay's process has started.
        p->player = nullptr;
        video_mf_player_release(p, kept);
        const wchar_t* name = p->path;
        // name ends up after the last backslash or slash, or is the whole path when there is none.
        for (const wchar_t* s = p->path; *s; ++s)
            if (*s == L'\\' || *s == L'/')
                name = s + 1;
        wchar_t* window_title = static_cast<wchar_t*>(malloc(8192 * sizeof(wchar_t)));
        if (window_title) {
            // _snwprintf may leave no terminator on truncation, so the last unit is set by hand.
            _snwprintf(window_title, 8191, L"%ls - Velisk Video [ffplay: %ls]", name, p->ffplay.title);
            window_title[8191] = 0;
            SetWindowTextW(p->window, window_title);
            free(window_title);
        }
    } else {
        // With a kept player, everything saved above is restored, and playback resumes unless the
        // video was to start paused.
        if (kept) {
            p->external = 0;
            p->player = kept;
            p->ended = kept_ended;
            p->closing = kept_closing;
            p->ready = kept_ready;
            p->position = kept_position;
            p->duration = kept_duration;
            video_set_volume(p, p->volume);
            EnableWindow(p->play_button, kept_ready ? TRUE : FALSE);
            EnableWindow(p->stop_button, kept_ready ? TRUE : FALSE);
            show_volume_controls(p, TRUE);
            EnableWindow(p->ffplay_button, TRUE);
            video_mf_update_duration(p);
            video_layout(p);
            p->shown.valid = 0;
            video_time_display_update(p, p->position);
            if (!p->start_paused)
                video_mf_play(p);
        } else {
            // Without a player the video is marked ended, and only the play button is enabled to
            // try again.
            p->ended = 1;
            video_set_play_label(p, L"Wiedergabe");
            EnableWindow(p->play_button, TRUE);
        }
        p->start_paused = 0;
        video_set_status(p, L"ffplay konnte nicht gestartet werden. Einstellungen und Dateiformat prüfen.");
    }
    free(tool);
    free(command);
    return ok;
}

void video_ffplay_stop(FfplayProcess* f)
{
    // A running ffplay is asked to close, given 100 ms, then terminated.
    if (f->process && WaitForSingleObject(f->process, 0) == WAIT_TIMEOUT) {
        if (window_alive(f))
            PostMessageW(f->window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(f->process, 100) == WAIT_TIMEOUT)
            TerminateProcess(f->process, 1);
    }
    if (f->process)
        CloseHandle(f->process);
    if (f->job)
        CloseHandle(f->job);  // kill-on-close: anything ffplay started ends too
    if (f->output_pipe)
        CloseHandle(f->output_pipe);
    // status, failed, title and tool path are left as they are, so supervise can still report the
    // outcome.
    f->process = nullptr;
    f->job = nullptr;
    f->output_pipe = nullptr;
    f->window = nullptr;
    f->process_id = 0;
    f->placed = 0;
    f->placement_pending = 0;
}

// Keys are posted, not sent, so a hung ffplay cannot block the window thread.
bool video_ffplay_send_key(FfplayProcess* f, UINT key)
{
    if (!f->process || WaitForSingleObject(f->process, 0) != WAIT_TIMEOUT || !embedded(f))
        return false;
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    if (!scan)
        return false;
    // The key messages carry repeat count 1 and the scan code in bits 16 to 23. The arrow keys
    // also get the extended-key bit 24, and the key-up message sets bits 30 and 31.
    LPARAM lparam = 1 | static_cast<LPARAM>(scan) << 16;
    if (key == VK_LEFT || key == VK_RIGHT)
        lparam |= 0x1000000;
    return PostMessageW(f->window, WM_KEYDOWN, key, lparam) &&
           PostMessageW(f->window, WM_KEYUP, key, lparam | static_cast<LPARAM>(0xC0000000u));
}

// Sizes ffplay's window to the host's client area, at most once per 250 ms while a placement is
// pending.
void video_ffplay_place_window(FfplayProcess* f)
{
    if (!embedded(f))
        return;
    RECT host;
    if (!GetClientRect(f->host, &host) || host.right <= 0 || host.bottom <= 0)
        return;
    POINT origin = {0, 0}, host_origin = {0, 0};
    ClientToScreen(f->window, &origin);
    ClientToScreen(f->host, &host_origin);
    RECT client = {};
    GetClientRect(f->window, &client);
    // When the window is already in place and visible, a finished placement is repainted and
    // placed is reset, so the next mismatch moves the window at once.
    if (origin.x == host_origin.x && origin.y == host_origin.y && client.right == host.right &&
        client.bottom == host.bottom && IsWindowVisible(f->window)) {
        if (f->placement_pending) {
            InvalidateRect(f->window, nullptr, FALSE);
            f->placed = 0;
            f->placement_pending = 0;
        }
        return;
    }
    f->placement_pending = 1;
    const DWORD now = GetTickCount();
    // Throttle example: mismatches at 0, 100 and 300 ms move the window at 0 and 300 ms; at 100 ms
    // the last move is under 250 ms ago.
    if (f->placed && now - f->last_placement_tick < 250)
        return;
    f->last_placement_tick = now;
    f->placed = 1;
    SetWindowPos(f->window, nullptr, 0, 0, host.right, host.bottom,
                 SWP_ASYNCWINDOWPOS | SWP_NOSENDCHANGING | SWP_NOCOPYBITS | SWP_SHOWWINDOW | SWP_NOACTIVATE |
                     SWP_NOZORDER);
}

bool video_ffplay_seek_click(VideoPlayer* p, uint64_t target)
{
    FfplayProcess* f = &p->ffplay;
    const uint64_t duration_ms = p->duration / kVideoTicksPerMs;
    // Refused while a placement is pending, since the click point is computed from the window's
    // current client size.
    if (!f->process || WaitForSingleObject(f->process, 0) != WAIT_TIMEOUT || !embedded(f) || f->placement_pending)
        return false;
    RECT client = {};
    GetClientRect(f->window, &client);
    int32_t x = 0, y = 0;
    // ffplay seeks on a right click to the fraction of its width; video_ffplay_click_point turns
    // target over duration into that point.
    if (!video_ffplay_click_point(target / kVideoTicksPerMs, duration_ms, client.right, client.bottom, &x, &y))
        return false;
    const LPARAM point = MAKELPARAM(x, y);
    // The pointer is moved there first, then the right button goes down and up.
    const bool ok = PostMessageW(f->window, WM_MOUSEMOVE, 0, point) &&
                    PostMessageW(f->window, WM_RBUTTONDOWN, MK_RBUTTON, point) &&
                    PostMessageW(f->window, WM_RBUTTONUP, 0, point);
    if (ok) {
        p->seeking = 1;
        // The send time lets video_ffplay_seek_done decide when the seek is over.
        p->ffplay_seek_tick = GetTickCount();
        video_set_status(p, L"FFplay: ungefähre Position wird angesprungen...");
    }
    return ok;
}

void video_ffplay_tick(VideoPlayer* p)
{
    FfplayProcess* f = &p->ffplay;
    const FfplayOutcome outcome = supervise(f);
    // ffplay reports milliseconds; both values are converted to player ticks.
    if (f->status.duration)
        p->duration = f->status.duration * kVideoTicksPerMs;
    if (f->status.status_seen)
        p->position = static_cast<uint64_t>(f->status.position) * kVideoTicksPerMs;
    // A finished seek sends the newest queued target, or else restores the key hint.
    if (p->seeking && video_ffplay_seek_done(GetTickCount(), p->ffplay_seek_tick, p->position, p->seek_target)) {
        p->seeking = 0;
        if (p->seek_pending) {
            p->seek_pending = 0;
            video_seek(p, p->seek_target);
        } else {
            video_set_status(p, kFfplayHint);
        }
    }
    // While the user drags or a seek runs, the label keeps showing the target.
    if (!p->dragging && !p->seeking) {
        video_time_display_update(p, p->position);
        video_set_slider_from_position(p);
    }
    const BOOL seekable = p->ready && p->duration && !p->ended ? TRUE : FALSE;
    EnableWindow(p->position_slider, seekable);
    EnableWindow(p->goto_field, seekable);
    EnableWindow(p->goto_button, seekable);
    if (outcome == FFPLAY_ENDED || outcome == FFPLAY_FAILED) {
        const bool failed = outcome == FFPLAY_FAILED;
        p->seeking = 0;
        p->seek_pending = 0;
        EnableWindow(p->position_slider, FALSE);
        EnableWindow(p->goto_field, FALSE);
        EnableWindow(p->goto_button, FALSE);
        // Only a playback that ended without failing can count as having reached the end; the
        // position is stored either way.
        p->ended_near_end = !failed && video_ended_near_end(p->position, p->duration);
        video_positions_store_current(p, p->ended_near_end != 0);
        p->stopped_by_user = 1;
        p->ended = 1;
        p->ready = 0;
        video_set_play_label(p, L"Wiedergabe");
        EnableWindow(p->play_button, TRUE);
        EnableWindow(p->stop_button, FALSE);
        show_volume_controls(p, FALSE);
        video_set_status(p, failed ? L"ffplay konnte das Video nicht wiedergeben oder einbinden." : L"Wiedergabe beendet.");
        InvalidateRect(p->surface, nullptr, TRUE);
        return;
    }
    // On the first running tick, play, stop and volume are enabled, and a start meant to be paused
    // sends space, which pauses ffplay.
    if (outcome == FFPLAY_RUNNING && !p->ready) {
        p->ready = 1;
        p->stopped_by_user = 0;
        video_set_play_label(p, L"Pause / Weiter");
        EnableWindow(p->play_button, TRUE);
        EnableWindow(p->stop_button, TRUE);
        show_volume_controls(p, TRUE);
        video_set_status(p, kFfplayHint);
        if (p->start_paused) {
            video_ffplay_send_key(f, VK_SPACE);
            p->start_paused = 0;
        }
    }
    // Moves the ffplay volume one key per tick toward the slider's target. It stops when a step
    // would not get closer (including at a limit, where next equals model) or when a key cannot be
    // sent. Example: with model 3, target 5 and a step giving 4, before is 2 and after is 1, so
    // '0' is sent.
    if (p->ready && !p->ended && p->volume_change_pending) {
        const int32_t model = p->ffplay_volume_model, target = p->ffplay_volume_target;
        const int32_t direction = target > model ? 1 : -1;
        const int32_t next = video_ffplay_volume_step(model, direction);
        const int32_t before = model > target ? model - target : target - model;
        const int32_t after = next > target ? next - target : target - next;
        if (next == model || after >= before) {
            p->volume_change_pending = 0;
        } else if (!video_ffplay_send_key(f, direction > 0 ? '0' : '9')) {
            p->volume_change_pending = 0;
            video_volume_show(p);
            video_set_status(p, L"ffplay reagiert nicht auf die Lautstärkeregelung.");
        } else {
            p->ffplay_volume_model = next;
            p->volume = video_ffplay_volume_percent(next);
            g_video_volume = p->volume;
            if (next == target)
                p->volume_change_pending = 0;
        }
        video_volume_show(p);
    }
}
