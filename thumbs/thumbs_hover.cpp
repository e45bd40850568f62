/*
 * Shows a delayed preview popup for the list item under the pointer, with the picture made on a
 * worker thread. Mouse moves over the subclassed list record the hovered item's path and when it
 * changed. The list's 100 ms timer starts one loader per hover once the delay has passed, and on
 * later ticks takes the bitmap the loader left pending and shows it. Any cancelling event calls
 * thumbs_hover_hide, which advances the generation, so a loader still running finds its job stale
 * and deletes its result instead of leaving it pending.
 */
#include "thumbs/thumbs_hover.h"

#include <commctrl.h>

#include <cwchar>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/text_win.h"
#include "thumbs/thumbs_hover_rules.h"

namespace {

// Each subclass is named by its procedure and id together, so RemoveWindowSubclass must pass the
// same pair that SetWindowSubclass was given.
constexpr UINT_PTR kListSubclassId = 9134;
constexpr UINT_PTR kOwnerSubclassId = 9135;
// Size of the hovered-path buffer; lstrcpynW cuts a longer path to 32767 units plus the
// terminator.
constexpr size_t kPathUnits = 32768;

// Shared with the loader; every field under `lock`.
struct HoverShared {
    SRWLOCK lock = SRWLOCK_INIT;
    // Set by attach and cleared by the current list's destruction and by stop; no job counts as
    // current while it is 0.
    int32_t enabled = 0;
    // Advanced by attach, hide and stop; a job whose copy of it differs is stale, and its bitmap
    // is deleted rather than left pending.
    int32_t generation = 0;
    // The hand-over from loader to timer: whoever takes it out of this field owns it, and a bitmap
    // it replaces is deleted.
    HBITMAP pending = nullptr;
    uint32_t pending_width = 0, pending_height = 0;
    // Set by on_timer before a loader starts, and cleared by the loader as it ends or by
    // start_loader when no thread was made; while it is 1 no second loader starts.
    int32_t loader_running = 0;
    HANDLE loader = nullptr;  // the last loader's thread, kept so that the end of the program can wait for it
};
HoverShared g_hover;

// The user-interface thread's side.
struct HoverUi {
    HWND list = nullptr;
    HWND popup = nullptr;
    HBITMAP shown = nullptr;
    // An empty string means no item is hovered, and it is compared without regard to case.
    wchar_t path[kPathUnits] = {};
    // Tick at which the hovered path last changed; the delay is counted from it, so small moves
    // within one item do not restart it.
    DWORD hovered_since = 0;
    // A loader was already started for this hover; hide and attach reset it so the next hover can
    // start one.
    int32_t started = 0;
};
HoverUi g_ui;

ThumbHoverClock g_clock = nullptr;
ThumbHoverMaker g_maker = nullptr;

// The tick comes from the test clock when one is set, so tests can step the delay without waiting.
DWORD now_tick() { return g_clock ? g_clock() : GetTickCount(); }

bool hover_switched_on() { return settings_read_catalog(SETTING_THUMBNAIL_HOVER) != 0; }

void show_picture(HWND list, HBITMAP bitmap, uint32_t width, uint32_t height)
{
    if (!g_ui.popup || !IsWindow(g_ui.popup)) {
        g_ui.popup = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", nullptr,
                                     WS_POPUP | WS_BORDER | SS_BITMAP, 0, 0, 1, 1, GetParent(list), nullptr,
                                     reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(list, GWLP_HINSTANCE)), nullptr);
        if (!g_ui.popup) {
            DeleteObject(bitmap);
            return;
        }
    }
    // Version 6 of the common controls keeps a copy of a 32-bit bitmap with
    // alpha and hands that copy back here: it is ours to delete as well.
    HBITMAP returned = reinterpret_cast<HBITMAP>(
        SendMessageW(g_ui.popup, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    // The returned handle may be the old g_ui.shown, which is deleted just below, or `bitmap`
    // itself; deleting either here would delete a handle twice or drop the new picture.
    if (returned && returned != g_ui.shown && returned != bitmap)
        DeleteObject(returned);
    if (g_ui.shown)
        DeleteObject(g_ui.shown);
    g_ui.shown = bitmap;

    POINT cursor = {};
    GetCursorPos(&cursor);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    // Places the popup within the work area of the monitor nearest the cursor, falling back to the
    // primary work area when the monitor query fails.
    if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    const ThumbHoverRect work = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                                 monitor.rcWork.bottom};
    const ThumbHoverRect place = thumbs_hover_place(cursor.x, cursor.y, static_cast<int32_t>(width),
                                                    static_cast<int32_t>(height), work);
    SetWindowPos(g_ui.popup, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Checked again after showing: if the browser lost the foreground meanwhile, the popup is
    // hidden while it keeps the bitmap as its image.
    if (!thumbs_hover_allowed(list))
        ShowWindow(g_ui.popup, SW_HIDE);
}

// The path is copied to the heap because g_ui.path changes with the next hover, and the thread
// owns the job from then on. When no thread is made, the running flag and `started` are cleared,
// so the next tick retries as long as the same item is still hovered.
void start_loader(const wchar_t* path, int32_t generation, HWND root)
{
    ThumbHoverJob* job = static_cast<ThumbHoverJob*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(*job)));
    HANDLE thread = nullptr;
    if (job) {
        job->generation = generation;
        job->root = root;
        job->path = text_wcsdup_heap(path);
        if (job->path)
            thread = CreateThread(nullptr, 0, thumbs_hover_load_thread, job, 0, nullptr);
    }
    AcquireSRWLockExclusive(&g_hover.lock);
    if (thread) {
        if (g_hover.loader)
            CloseHandle(g_hover.loader);  // that loader has finished: only one runs at a time
        g_hover.loader = thread;
    } else {
        g_hover.loader_running = 0;
    }
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (!thread) {
        g_ui.started = 0;
        if (job)
            text_heap_free(job->path);
        HeapFree(GetProcessHeap(), 0, job);
    }
}

// The pending bitmap is taken and the start decision made in one critical section. start_loader
// runs after the lock is released, because it takes the lock itself and a slim lock cannot be
// acquired twice by one thread.
void on_timer(HWND list)
{
    if (!hover_switched_on() || !thumbs_hover_allowed(list)) {
        thumbs_hover_hide();
        return;
    }
    HBITMAP taken = nullptr;
    uint32_t width = 0, height = 0;
    bool start = false;
    int32_t generation = 0;
    const DWORD setting = settings_read_catalog(SETTING_THUMBNAIL_HOVER_SECONDS);
    AcquireSRWLockExclusive(&g_hover.lock);
    if (g_hover.pending) {
        taken = g_hover.pending;
        width = g_hover.pending_width;
        height = g_hover.pending_height;
        g_hover.pending = nullptr;
    }
    // A loader starts only for a hovered item, once per hover, never beside another loader, and
    // only after the delay measured from hovered_since.
    if (g_ui.path[0] && !g_ui.started && !g_hover.loader_running &&
        thumbs_hover_delay_passed(g_ui.hovered_since, now_tick(), setting)) {
        g_hover.loader_running = 1;
        g_ui.started = 1;
        generation = g_hover.generation;
        start = true;
    }
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (start)
        start_loader(g_ui.path, generation, GetAncestor(list, GA_ROOT));
    if (!taken)
        return;
    // Checked again before showing; otherwise the taken bitmap is deleted here, since after
    // leaving the shared field nothing else owns it.
    if (thumbs_hover_allowed(list)) {
        show_picture(list, taken, width, height);
    } else {
        DeleteObject(taken);
        thumbs_hover_hide();
    }
}

void on_mouse_move(HWND list, LPARAM lparam)
{
    if (!hover_switched_on() || !thumbs_hover_allowed(list)) {
        thumbs_hover_hide();
        return;
    }
    LVHITTESTINFO hit = {};
    // The short casts keep coordinates left of or above the client area negative instead of large
    // positive values.
    hit.pt.x = static_cast<short>(LOWORD(lparam));
    hit.pt.y = static_cast<short>(HIWORD(lparam));
    const int index = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    const wchar_t* path = L"";
    if (index >= 0) {
        LVITEMW item = {};
        item.mask = LVIF_PARAM | LVIF_GROUPID;
        item.iItem = index;
        // The item's parameter is the file's path; items of group 1 and items without a parameter
        // leave `path` empty, so resting there shows nothing.
        if (SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam &&
            item.iGroupId != 1)
            path = reinterpret_cast<const wchar_t*>(item.lParam);
    }
    // Moving to another item or to empty space hides and cancels the current preview and restarts
    // the delay clock; staying on the same item changes nothing.
    if (_wcsicmp(path, g_ui.path) != 0) {
        thumbs_hover_hide();
        lstrcpynW(g_ui.path, path, static_cast<int>(kPathUnits));
        g_ui.hovered_since = now_tick();
    }
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = list;
    // Leave tracking ends once WM_MOUSELEAVE is posted, so it is requested again on every move.
    TrackMouseEvent(&track);
}

// The timer is killed for any list, but when a newer list was already attached the shared state
// belongs to it and is left alone.
void on_list_destroyed(HWND list)
{
    thumbs_hover_hide();
    KillTimer(list, THUMBS_HOVER_TIMER);
    if (list != g_ui.list)
        return;  // a list already replaced by a newer one
    AcquireSRWLockExclusive(&g_hover.lock);
    g_hover.enabled = 0;
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (g_ui.popup && IsWindow(g_ui.popup)) {
        // Detaching the image first returns the control's own copy, if it made one, so it can be
        // deleted before the window goes.
        HBITMAP returned = reinterpret_cast<HBITMAP>(SendMessageW(g_ui.popup, STM_SETIMAGE, IMAGE_BITMAP, 0));
        if (returned && returned != g_ui.shown)
            DeleteObject(returned);
        DestroyWindow(g_ui.popup);
    }
    g_ui.popup = nullptr;
    if (g_ui.shown)
        DeleteObject(g_ui.shown);
    g_ui.shown = nullptr;
    g_ui.list = nullptr;
}

// Scrolling, wheel, leave, clearing the list, keys and clicks hide the preview. Only this module's
// timer message is consumed; every other message still reaches DefSubclassProc.
LRESULT CALLBACK thumbs_hover_subclass_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                            DWORD_PTR)
{
    switch (message) {
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
    case LVM_DELETEALLITEMS:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
        thumbs_hover_hide();
        break;
    case WM_MOUSEMOVE:
        on_mouse_move(list, lparam);
        break;
    case WM_TIMER:
        if (wparam == THUMBS_HOVER_TIMER) {
            on_timer(list);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // Cleanup runs at the last message the list receives, after which the subclass removes
        // itself.
        on_list_destroyed(list);
        RemoveWindowSubclass(list, thumbs_hover_subclass_proc, kListSubclassId);
        break;
    }
    return DefSubclassProc(list, message, wparam, lparam);
}

// Hides the preview when the browser's root window is deactivated, hidden, minimised or destroyed,
// and removes this subclass at its last message.
LRESULT CALLBACK thumbs_hover_owner_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                                  UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE)
            thumbs_hover_hide();
        break;
    case WM_SHOWWINDOW:
        if (!wparam)
            thumbs_hover_hide();
        break;
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED)
            thumbs_hover_hide();
        break;
    case WM_DESTROY:
        thumbs_hover_hide();
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, thumbs_hover_owner_subclass_proc, kOwnerSubclassId);
        break;
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

// Adapts the maker's cancellation callback: the loader thread calls it during the work, so it
// reads the shared state under the lock.
bool job_still_wanted(void* job) { return thumbs_hover_is_current(static_cast<const ThumbHoverJob*>(job)); }

}  // namespace

// A root window already subclassed by an earlier attach gets the same procedure and id again,
// which SetWindowSubclass treats as the existing subclass rather than adding a second. The
// generation advance makes any loader still working for the previous list stale.
void thumbs_hover_attach(HWND list)
{
    if (!list)
        return;
    HWND root = GetAncestor(list, GA_ROOT);
    if (root && root != list)
        SetWindowSubclass(root, thumbs_hover_owner_subclass_proc, kOwnerSubclassId, 0);
    SetWindowSubclass(list, thumbs_hover_subclass_proc, kListSubclassId, 0);
    AcquireSRWLockExclusive(&g_hover.lock);
    g_hover.enabled = 1;
    ++g_hover.generation;
    ReleaseSRWLockExclusive(&g_hover.lock);
    g_ui.list = list;
    g_ui.path[0] = 0;
    g_ui.started = 0;
    SetTimer(list, THUMBS_HOVER_TIMER, THUMBS_HOVER_TIMER_MS, nullptr);
}

// When nothing is shown, this only advances the generation and clears the hovered path. The
// dropped bitmap is deleted after the lock is released.
void thumbs_hover_hide(void)
{
    HBITMAP dropped = nullptr;
    AcquireSRWLockExclusive(&g_hover.lock);
    ++g_hover.generation;
    dropped = g_hover.pending;
    g_hover.pending = nullptr;
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (dropped)
        DeleteObject(dropped);
    g_ui.path[0] = 0;
    g_ui.started = 0;
    if (g_ui.popup && IsWindow(g_ui.popup))
        ShowWindow(g_ui.popup, SW_HIDE);
}

// A null window gives false.
bool thumbs_hover_allowed(HWND window)
{
    HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    return root && root == GetForegroundWindow() && IsWindowVisible(root) && IsWindowEnabled(root) &&
           !IsIconic(root);
}

// A shared lock is enough because the state is only read; the loader and the maker's callback call
// this from the worker thread.
bool thumbs_hover_is_current(const ThumbHoverJob* job)
{
    AcquireSRWLockShared(&g_hover.lock);
    const bool current = g_hover.enabled && job->generation == g_hover.generation &&
                         GetForegroundWindow() == job->root;
    ReleaseSRWLockShared(&g_hover.lock);
    return current;
}

// Job ownership passes to this thread, which frees the job on every path. The maker runs only
// while the job is still current. COM is uninitialised only when its initialisation succeeded,
// including the already-initialised success code.
DWORD WINAPI thumbs_hover_load_thread(void* parameter)
{
    ThumbHoverJob* job = static_cast<ThumbHoverJob*>(parameter);
    // A thread of our own starts in no apartment; a different mode already
    // set (RPC_E_CHANGED_MODE) is accepted and not ended here.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HBITMAP bitmap = nullptr;
    uint32_t width = 0, height = 0;
    if (thumbs_hover_is_current(job))
        bitmap = (g_maker ? g_maker : thumbs_hover_make_preview)(job->path, job_still_wanted, job, &width, &height);
    if (SUCCEEDED(com))
        CoUninitialize();

    HBITMAP dropped = bitmap;
    AcquireSRWLockExclusive(&g_hover.lock);
    // The same test as thumbs_hover_is_current, written inline because that function takes the
    // lock in shared mode while this thread already holds it exclusively.
    if (bitmap && g_hover.enabled && job->generation == g_hover.generation && GetForegroundWindow() == job->root) {
        dropped = g_hover.pending;
        g_hover.pending = bitmap;
        g_hover.pending_width = width;
        g_hover.pending_height = height;
    }
    // Cleared in the same section as the hand-over, so the next tick that sees it clear also sees
    // this loader's bitmap.
    g_hover.loader_running = 0;
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (dropped)
        DeleteObject(dropped);
    text_heap_free(job->path);
    HeapFree(GetProcessHeap(), 0, job);
    return 0;
}

// The handle is taken out under the lock but waited on outside it, since a running loader needs
// the lock to finish. Returns false when the wait runs out; the pending bitmap is then left alone,
// because that loader may still write it.
bool thumbs_hover_stop(DWORD wait_ms)
{
    AcquireSRWLockExclusive(&g_hover.lock);
    g_hover.enabled = 0;
    ++g_hover.generation;
    HANDLE loader = g_hover.loader;
    g_hover.loader = nullptr;
    ReleaseSRWLockExclusive(&g_hover.lock);
    bool ended = true;
    if (loader) {
        ended = WaitForSingleObject(loader, wait_ms) == WAIT_OBJECT_0;
        CloseHandle(loader);
    }
    // A loader that ended after the flag was cleared delivered nothing, but
    // one that finished just before may have left its picture.
    AcquireSRWLockExclusive(&g_hover.lock);
    HBITMAP pending = ended ? g_hover.pending : nullptr;
    if (ended)
        g_hover.pending = nullptr;
    ReleaseSRWLockExclusive(&g_hover.lock);
    if (pending)
        DeleteObject(pending);
    return ended;
}

void thumbs_hover_set_seams(ThumbHoverClock clock, ThumbHoverMaker maker)
{
    g_clock = clock;
    g_maker = maker;
}

HWND thumbs_hover_popup(void) { return g_ui.popup; }
