/*
 * Runs the compare window's extra controls and two background displays: a busy overlay and a RAM
 * strip. Encoding progress is packed into one atomic word by tamsel_progress_set. A timer on a
 * subclass of the pane's parent reads that word on the user-interface thread, composes a line of
 * text and invalidates the pane only when the text changed; tamsel_busy_draw then paints it. The
 * RAM strip runs on its own thread with its own child window and DIB. It polls process memory
 * every 500 ms and is woken through events when its visibility or the parent's height changes. The
 * remaining controls are made once by tamsel_create_extra_controls, moved by
 * tamsel_layout_extra_controls on every resize, and their commands are routed through
 * tamsel_on_extra_command.
 */
#include "tamsel/tamsel_extras.h"

#include <commctrl.h>
#include <psapi.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "core/text_format.h"
#include "core/ui_frame.h"
#include "core/ui_modal.h"
#include "core/ui_pixel_font.h"
#include "tamsel/tamsel_about.h"
#include "tamsel/tamsel_extras_rules.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"

namespace {

// "PWBS": the busy indicator's subclass and timer id.
constexpr UINT_PTR kBusyId = 0x53425750;
// At 250 ms the busy text is recomposed four times a second while a job runs.
constexpr UINT kBusyPeriodMs = 250;
// Interval between two memory readings while the strip is visible.
constexpr DWORD kRamPollMs = 500;
// Stack reserved for the RAM thread, 64 KiB.
constexpr DWORD kRamStackBytes = 65536;

// Packed by tamsel_progress_word; written by tamsel_progress_set and read by
// tamsel_progress_word_now.
std::atomic<uint32_t> g_progress_word{0};

// State of the busy overlay; running is 1 from tamsel_busy_start until tamsel_busy_stop or the
// parent's destruction.
struct BusyState {
    int running = 0;
    HWND parent = nullptr;  // the subclassed window
    // The pane the overlay is drawn on; tamsel_busy_draw ignores every other pane.
    HWND pane = nullptr;
    // Kept within 0..3; tamsel_busy_start turns any other value into 0.
    int format = 0;
    // Tick count at start, so the composed text can show the elapsed milliseconds.
    DWORD start = 0;
    // Set by tamsel_busy_mark_dirty, cleared by start and stop, and passed to tamsel_busy_compose.
    int pending = 0;
    // The last composed line. It is compared against so that an unchanged line causes no repaint,
    // and an empty line means nothing is drawn.
    wchar_t text[512] = {};
};
BusyState g_busy;

// Shared between the user-interface thread and the RAM display thread only
// through the events and the atomics.
struct RamShared {
    // Stays non-null from a successful start until tamsel_ram_display_close, even after the thread
    // has ended on its own.
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;  // manual reset
    HANDLE wake = nullptr;  // auto reset
    HWND parent = nullptr;
    // Flipped by the user-interface thread and read by the RAM thread on each pass of its loop.
    std::atomic<int> visible{0};
    // Client height stored by the layout; the strip sits 7 px above it.
    std::atomic<int> parent_height{0};
};
RamShared g_ram;

// The RAM display thread's own state; its window reaches it through the
// creation parameter.
struct RamThreadState {
    // Memory DC holding the DIB; WM_PAINT blits from it.
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    // Direct pointer into the DIB bits, TAMSEL_RAM_STRIP_WIDTH x TAMSEL_RAM_STRIP_HEIGHT pixels
    // laid out top-down.
    uint32_t* pixels = nullptr;
    HWND window = nullptr;
    // Text last drawn; it starts empty, so the first poll always draws.
    char text[TAMSEL_RAM_TEXT_MAX + 1] = {};
    // Drawn width returned by tamsel_ram_strip_draw; it is both the window width and the blit
    // width.
    int width = 0;
    // System colours used for the last drawing; a change in either forces a redraw.
    COLORREF ink = 0, face = 0;
    // Where ram_place last put the window; the -1 values and shown 0 force the first SetWindowPos.
    int shown = 0, x = -1, y = -1, shown_width = -1;
};

// Set by tamsel_create_extra_controls; null if creation failed, and every use checks for that.
HWND g_cpu_box, g_cpu_label;

// COLORREF (0x00BBGGRR) to a DIB pixel (0x00RRGGBB).
uint32_t dib_colour(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

HINSTANCE main_instance(HWND main) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(main, GWLP_HINSTANCE)); }

// True when the class is registered now or already exists, so a second RAM thread or a second
// window creation still proceeds.
bool register_class(HINSTANCE instance, const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Makes a visible child at 0,0; the layout moves it later. The id goes in as the menu handle,
// which is what WM_COMMAND and GetDlgItem report for a child.
HWND create_extra(HWND main, const wchar_t* class_name, const wchar_t* text, DWORD style, int id, int width = 10,
                  int height = 10)
{
    HWND child = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, main,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), main_instance(main), nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_tamsel_font), FALSE);
    return child;
}

// Re-reads both system colours, renders the text straight into the DIB pixels, and invalidates
// without erasing, since WM_ERASEBKGND is swallowed and WM_PAINT covers the strip.
void ram_redraw(RamThreadState* s)
{
    s->ink = GetSysColor(COLOR_BTNTEXT);
    s->face = GetSysColor(COLOR_BTNFACE);
    s->width = tamsel_ram_strip_draw(s->pixels, s->text, dib_colour(s->ink), dib_colour(s->face));
    GdiFlush();
    if (s->window)
        InvalidateRect(s->window, nullptr, FALSE);
}

// Reads private usage and working set. A failed call passes ok false with zeros, and the decimal
// separator is reduced to ',' or '.'. A redraw happens only when the text or a system colour
// changed, so a steady reading costs no drawing.
void ram_poll(RamThreadState* s)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    const bool ok = GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                         sizeof counters) != 0;
    const wchar_t separator = tamsel_decimal_separator();
    char text[TAMSEL_RAM_TEXT_MAX + 1];
    tamsel_ram_text(text, sizeof text, ok, ok ? counters.PrivateUsage : 0, ok ? counters.WorkingSetSize : 0,
                    separator == L',' ? ',' : '.');
    if (strcmp(text, s->text) != 0 || GetSysColor(COLOR_BTNTEXT) != s->ink ||
        GetSysColor(COLOR_BTNFACE) != s->face) {
        // Both arrays are TAMSEL_RAM_TEXT_MAX + 1 chars, so the whole terminated text is copied.
        memcpy(s->text, text, sizeof text);
        ram_redraw(s);
    }
}

// Puts the strip at x 12 and 7 px above the client bottom, clamped at 0; a height of 600 gives y
// 593. The call is skipped when the place and width are unchanged, and SWP_SHOWWINDOW also makes
// the first placement show it.
void ram_place(RamThreadState* s)
{
    const int height = g_ram.parent_height.load();
    const int x = 12, y = height - 7 > 0 ? height - 7 : 0;
    if (s->shown && x == s->x && y == s->y && s->width == s->shown_width)
        return;
    SetWindowPos(s->window, HWND_TOP, x, y, s->width, TAMSEL_RAM_STRIP_HEIGHT,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s->shown = 1;
    s->x = x;
    s->y = y;
    s->shown_width = s->width;
}

// Nulls the handle after closing, so a second call closes nothing twice.
void close_handle(HANDLE* handle)
{
    if (*handle)
        CloseHandle(*handle);
    *handle = nullptr;
}

// A thread that has already ended (its window gone, or failed setup) has its handles closed first,
// so the click starts a new one. A live thread only has its visibility flipped and is woken.
// Otherwise it creates a manual-reset stop event, which stays signalled for every later wait, and
// an auto-reset wake event.
void ram_display_toggle(HWND main)
{
    if (g_ram.thread && WaitForSingleObject(g_ram.thread, 0) == WAIT_OBJECT_0)
        tamsel_ram_display_close();
    if (g_ram.thread) {
        g_ram.visible.store(!g_ram.visible.load());
        SetEvent(g_ram.wake);
        return;
    }
    g_ram.parent = main;
    g_ram.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_ram.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Set before the thread starts, so its first pass shows the strip.
    g_ram.visible.store(1);
    if (g_ram.stop && g_ram.wake)
        g_ram.thread = CreateThread(nullptr, kRamStackBytes, tamsel_ram_display_thread, nullptr, 0, nullptr);
    // Covers failure of either event or of the thread; the main window is told through
    // TAMSEL_ID_RAM_FAILED.
    if (!g_ram.thread) {
        tamsel_ram_display_close();
        g_ram.visible.store(0);
        PostMessageW(main, WM_COMMAND, TAMSEL_ID_RAM_FAILED, 0);
        return;
    }
    SetEvent(g_ram.wake);
}

void run_about(HWND main) { tamsel_about_run(main); }

// Combo entry 0 is "Auto" and entry n is n CPUs; tamsel_cpu_choice_of maps the index to a choice.
// Returns 1 when the affinity cannot be set, leaving g_tamsel_cpu_choice unchanged, and 2 when it
// is applied.
int cpu_selection_changed(void)
{
    const LRESULT selection = SendMessageW(g_cpu_box, CB_GETCURSEL, 0, 0);
    const uint32_t choice = tamsel_cpu_choice_of(selection, static_cast<uint32_t>(tamsel_cpu_count()));
    const uint64_t mask = tamsel_affinity_mask_for(choice, tamsel_cpu_mask());
    if (!SetProcessAffinityMask(GetCurrentProcess(), static_cast<DWORD_PTR>(mask)))
        return 1;
    g_tamsel_cpu_choice = choice;
    return 2;
}

}  // namespace

// ---- progress and busy indicator ----------------------------------------

void tamsel_progress_set(uint32_t stage, uint32_t done, uint32_t total)
{
    // The exchange serves as an atomic store; the old word is discarded.
    g_progress_word.exchange(tamsel_progress_word(stage, done, total));
}

// The context pointer is unused; only the three counters are stored.
void tamsel_progress_callback(void*, uint32_t stage, uint32_t done, uint32_t total)
{
    tamsel_progress_set(stage, done, total);
}

uint32_t tamsel_progress_word_now(void)
{
    // A compare-exchange of 0 with 0: an atomic read that also orders like the
    // writers' exchange.
    uint32_t word = 0;
    g_progress_word.compare_exchange_strong(word, 0);
    return word;
}

// Composes into a buffer the size of g_busy.text. A negative result keeps the old line, and an
// identical line causes no repaint. The elapsed time is an unsigned tick difference, so it stays
// right across a GetTickCount wrap.
void tamsel_progress_text(void)
{
    wchar_t text[sizeof g_busy.text / sizeof g_busy.text[0]];
    if (tamsel_busy_compose(text, sizeof text / sizeof text[0], tamsel_progress_word_now(), g_busy.format,
                            GetTickCount() - g_busy.start, tamsel_is_german(), g_busy.pending) < 0)
        return;
    if (wcscmp(text, g_busy.text) == 0)
        return;
    wcscpy(g_busy.text, text);
    if (g_busy.pane)
        InvalidateRect(g_busy.pane, nullptr, FALSE);
}

// The subclass and its timer move only when the pane's parent changes; the old parent loses both
// first. If subclassing fails, parent stays null: the text is composed once but never refreshed by
// a timer.
void tamsel_busy_start(HWND pane, int format)
{
    HWND parent = pane ? GetParent(pane) : nullptr;
    if (parent != g_busy.parent) {
        if (g_busy.parent) {
            KillTimer(g_busy.parent, kBusyId);
            RemoveWindowSubclass(g_busy.parent, tamsel_busy_subclass_wnd_proc, kBusyId);
        }
        g_busy.parent = parent && SetWindowSubclass(parent, tamsel_busy_subclass_wnd_proc, kBusyId, 0) ? parent
                                                                                                        : nullptr;
    }
    g_busy.pane = pane;
    g_busy.format = format >= 0 && format < 4 ? format : 0;
    g_busy.start = GetTickCount();
    g_busy.pending = 0;
    g_busy.text[0] = L'\0';
    g_busy.running = 1;
    // Clears any word left from a previous job before the first line is composed.
    tamsel_progress_set(0, 0, 0);
    tamsel_progress_text();
    // SetTimer with an id already in use replaces that timer, so repeated starts keep one timer.
    if (g_busy.parent)
        SetTimer(g_busy.parent, kBusyId, kBusyPeriodMs, nullptr);
}

// Keeps the subclass and the last text; the invalidation lets the pane repaint without the
// overlay, since tamsel_busy_draw returns false once running is 0.
void tamsel_busy_stop(void)
{
    g_busy.running = 0;
    g_busy.pending = 0;
    if (g_busy.parent)
        KillTimer(g_busy.parent, kBusyId);
    if (g_busy.pane)
        InvalidateRect(g_busy.pane, nullptr, FALSE);
}

// Ignored when nothing runs; otherwise it marks pending work and recomposes at once rather than
// waiting for the next tick.
void tamsel_busy_mark_dirty(void)
{
    if (!g_busy.running)
        return;
    g_busy.pending = 1;
    tamsel_progress_text();
}

void tamsel_busy_clear_text(void) { g_busy.text[0] = L'\0'; }

const wchar_t* tamsel_busy_text(void) { return g_busy.text; }

int tamsel_busy_running(void) { return g_busy.running; }

// Returns false, drawing nothing, unless a job runs for this very pane with a non-empty line. Each
// side is inset by 16 px only when at least 41 px are there, leaving 9 px or more. The wrapped
// text is centred vertically: an area 300 tall with text 40 tall gets top moved down by 130.
bool tamsel_busy_draw(HWND pane, HDC dc, const RECT* rect)
{
    if (!g_busy.running || pane != g_busy.pane || !g_busy.text[0] || !rect)
        return false;
    RECT area = *rect;
    if (area.right - area.left >= 41) {
        area.left += 16;
        area.right -= 16;
    }
    SetTextColor(dc, RGB(0xE8, 0xE8, 0xE8));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, g_tamsel_font);
    RECT measure = area;
    DrawTextW(dc, g_busy.text, -1, &measure, DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    const int free_height = (area.bottom - area.top) - (measure.bottom - measure.top);
    if (free_height > 1)
        area.top += free_height / 2;
    DrawTextW(dc, g_busy.text, -1, &area, DT_NOPREFIX | DT_WORDBREAK | DT_CENTER);
    SelectObject(dc, old_font);
    return true;
}

// Only timer kBusyId is consumed, returning 0. On WM_NCDESTROY the busy state drops its handles to
// the dying window and the subclass is removed before the message goes on.
LRESULT CALLBACK tamsel_busy_subclass_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                               DWORD_PTR)
{
    if (message == WM_TIMER && wparam == kBusyId) {
        if (g_busy.running)
            tamsel_progress_text();
        return 0;
    }
    if (message == WM_NCDESTROY) {
        KillTimer(window, kBusyId);
        g_busy.running = 0;
        g_busy.parent = nullptr;
        g_busy.pane = nullptr;
        RemoveWindowSubclass(window, tamsel_busy_subclass_wnd_proc, kBusyId);
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

// ---- RAM display ----------------------------------------------------------

LRESULT CALLBACK tamsel_ram_display_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_NCCREATE stores the creation parameter, hence the null checks below.
    RamThreadState* s = reinterpret_cast<RamThreadState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // The creation parameter is the RAM thread's own RamThreadState.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // Copies only the drawn width of the strip from the memory DC.
        if (s && s->dc)
            BitBlt(dc, 0, 0, s->width, TAMSEL_RAM_STRIP_HEIGHT, s->dc, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        if (s)
            ram_redraw(s);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    // The window can also die with its parent; clearing s->window and setting stop makes the
    // thread's loop end either way.
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (s)
            s->window = nullptr;
        if (g_ram.stop)
            SetEvent(g_ram.stop);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Builds a 32-bit top-down DIB, registers the strip class and creates a hidden, disabled child of
// the main window owned by this thread. The loop polls when woken, when not yet shown, or when a
// poll is due, then places the strip; while hidden it hides the window once. It then waits for
// stop, wake, a message or the next poll. Any setup failure posts TAMSEL_ID_RAM_FAILED.
DWORD WINAPI tamsel_ram_display_thread(void*)
{
    RamThreadState state;
    RamThreadState* s = &state;
    HWND parent = g_ram.parent;
    HINSTANCE instance = main_instance(parent);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = TAMSEL_RAM_STRIP_WIDTH;
    info.bmiHeader.biHeight = -TAMSEL_RAM_STRIP_HEIGHT;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    s->dc = CreateCompatibleDC(nullptr);
    s->dib = s->dc ? CreateDIBSection(s->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool ok = s->dib && bits;
    if (ok) {
        s->pixels = static_cast<uint32_t*>(bits);
        s->old_bitmap = SelectObject(s->dc, s->dib);
        ok = register_class(instance, L"Tamsel.RamPixels", tamsel_ram_display_wnd_proc);
    }
    if (ok) {
        // Disabled, non-activating and without parent notification, so the strip takes no input
        // and sends the main window nothing. Width 1 until ram_place sets the drawn width.
        s->window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOPARENTNOTIFY, L"Tamsel.RamPixels", L"RAM",
                                    WS_CHILD | WS_DISABLED, 12, 0, 1, TAMSEL_RAM_STRIP_HEIGHT, parent, nullptr,
                                    instance, s);
        ok = s->window != nullptr;
    }
    if (ok) {
        int woken = 1;
        DWORD next_poll = GetTickCount();
        for (;;) {
            if (WaitForSingleObject(g_ram.stop, 0) == WAIT_OBJECT_0 || !s->window)
                break;
            const int visible = g_ram.visible.load();
            if (visible) {
                // The signed difference survives a tick wrap: next_poll 0xFFFFFFF0 against now
                // 0x10 gives 32, so the poll is due.
                if (woken || !s->shown || static_cast<LONG>(GetTickCount() - next_poll) >= 0) {
                    ram_poll(s);
                    next_poll = GetTickCount() + kRamPollMs;
                }
                ram_place(s);
            } else if (s->shown) {
                ShowWindow(s->window, SW_HIDE);
                s->shown = 0;
            }
            woken = 0;
            DWORD timeout = INFINITE;
            if (visible) {
                // Milliseconds to the next poll, 0 if already late; hidden, it waits with no
                // timeout for an event or message.
                const LONG left = static_cast<LONG>(next_poll - GetTickCount());
                timeout = left > 0 ? static_cast<DWORD>(left) : 0;
            }
            HANDLE events[2] = {g_ram.stop, g_ram.wake};
            // QS_ALLINPUT lets the strip window's own messages, such as paint and colour changes,
            // end the wait. A set stop event is seen at the loop's top.
            const DWORD result = MsgWaitForMultipleObjects(2, events, FALSE, timeout, QS_ALLINPUT);
            if (result == WAIT_FAILED)
                break;
            if (result == WAIT_OBJECT_0 + 1)
                woken = 1;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // WM_QUIT becomes a stop request; the queue is still drained before the loop
                // checks stop.
                if (msg.message == WM_QUIT) {
                    SetEvent(g_ram.stop);
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    } else if (parent) {
        PostMessageW(parent, WM_COMMAND, TAMSEL_ID_RAM_FAILED, 0);
    }
    // Tears down in reverse order; the old bitmap is selected back first because a DIB still
    // selected into a DC cannot be deleted.
    if (s->window)
        DestroyWindow(s->window);
    if (s->old_bitmap)
        SelectObject(s->dc, s->old_bitmap);
    if (s->dib)
        DeleteObject(s->dib);
    if (s->dc)
        DeleteDC(s->dc);
    return 0;
}

// Sets stop and waits for the thread, handling only sent messages meanwhile. The strip's parent
// belongs to this thread, so the RAM thread's SetWindowPos and DestroyWindow calls send messages
// here; a plain wait could block both threads.
void tamsel_ram_display_stop(void)
{
    if (!g_ram.thread)
        return;
    if (g_ram.stop)
        SetEvent(g_ram.stop);
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, &g_ram.thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (result != WAIT_OBJECT_0 + 1)
            break;  // ended, or a failed wait
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    // Clearing visibility too leaves a later toggle starting from a fresh, visible state.
    tamsel_ram_display_close();
    g_ram.visible.store(0);
}

// Closes the handles only; it never stops a running thread.
void tamsel_ram_display_close(void)
{
    close_handle(&g_ram.thread);
    close_handle(&g_ram.stop);
    close_handle(&g_ram.wake);
}

// True only while a handle exists and the thread has not ended.
int tamsel_ram_display_alive(void) { return g_ram.thread && WaitForSingleObject(g_ram.thread, 0) == WAIT_TIMEOUT; }

int tamsel_ram_display_visible(void) { return g_ram.visible.load(); }

// ---- the extra controls ---------------------------------------------------

LRESULT CALLBACK tamsel_format_group_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The caption is painted by hand, so a new text repaints the whole box.
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    // The etched frame starts half a text height down so the caption sits on its top line. The
    // strip from x 8 to the text width plus 12 blanks the frame behind the caption drawn at x 10.
    // At most 256 caption characters are shown.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old_font = SelectObject(dc, g_tamsel_font);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        wchar_t caption[257] = {};
        GetWindowTextW(window, caption, 257);
        SIZE extent = {};
        GetTextExtentPoint32W(dc, caption, static_cast<int>(wcslen(caption)), &extent);
        RECT frame = client;
        frame.top += metrics.tmHeight / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        RECT strip = {8, 0, extent.cx + 12, metrics.tmHeight};
        FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 10, 0, caption, static_cast<int>(wcslen(caption)));
        SelectObject(dc, old_font);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Draws the language glyph pixel by pixel in the button-text colour. A toggle happens only when a
// press began here and the release lands within x 0..19, y 0..4 of the client area.
LRESULT CALLBACK tamsel_pixel_language_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The pressed mark lives in the window's user data.
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        for (int y = 0; y < UI_LANGUAGE_GLYPH_HEIGHT; ++y) {
            for (int x = 0; x < UI_LANGUAGE_GLYPH_WIDTH; ++x) {
                if (ui_language_glyph_bit(x, y))
                    SetPixel(dc, x, y, ink);
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        // Capture lets the release arrive even outside the window, where the range test rejects
        // it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 1);
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP: {
        const bool pressed = GetWindowLongPtrW(window, GWLP_USERDATA) != 0;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (GetCapture() == window)
            ReleaseCapture();
        const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
        if (pressed && x >= 0 && y >= 0 && x <= 19 && y <= 4)
            tamsel_set_language(tamsel_toggle_target(tamsel_language_index()));
        return 0;
    }
    // Losing capture drops the pressed mark, so a later release toggles nothing.
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (message == WM_CANCELMODE && GetCapture() == window)
            ReleaseCapture();
        return 0;
    case WM_SYSCOLORCHANGE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Creates the format group, about button, language toggle, CPU label and combo box, and the AVIF
// radio. The group is sent to the bottom of the z-order, then the frame skin is applied, keeping
// the window rectangle.
void tamsel_create_extra_controls(HWND main)
{
    HINSTANCE instance = main_instance(main);
    if (register_class(instance, L"Tamsel.FormatGroup", tamsel_format_group_wnd_proc)) {
        g_tamsel_format_group =
            create_extra(main, L"Tamsel.FormatGroup", tamsel_text(31), WS_CLIPSIBLINGS, TAMSEL_ID_FORMAT_GROUP);
    }
    g_ram.parent = main;
    tamsel_update_decimal_separator();

    g_tamsel_about_button = create_extra(main, L"BUTTON", tamsel_text(26), WS_TABSTOP | BS_PUSHBUTTON, TAMSEL_ID_ABOUT);

    WNDCLASSEXW language = {};
    language.cbSize = sizeof language;
    language.lpfnWndProc = tamsel_pixel_language_wnd_proc;
    language.hInstance = instance;
    language.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    language.lpszClassName = L"Tamsel.PixelLanguage";
    if (RegisterClassExW(&language) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        g_tamsel_language_toggle = create_extra(main, L"Tamsel.PixelLanguage", L"DE|EN", 0, TAMSEL_ID_LANGUAGE_TOGGLE,
                                                UI_LANGUAGE_GLYPH_WIDTH, UI_LANGUAGE_GLYPH_HEIGHT);

    g_cpu_label = create_extra(main, L"STATIC", L"CPU:", SS_LEFT, TAMSEL_ID_CPU_LABEL);
    g_cpu_box = create_extra(main, L"COMBOBOX", L"", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, TAMSEL_ID_CPU_BOX,
                             78, 160);
    if (g_cpu_box) {
        SendMessageW(g_cpu_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Auto"));
        // Entry i stands for i CPUs, after entry 0 "Auto".
        for (int i = 1; i <= tamsel_cpu_count(); ++i) {
            wchar_t number[8];
            text_format(number, 8, L"%d", i);
            SendMessageW(g_cpu_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
        }
        // The stored choice is used as the combo index, with 0 for Auto.
        SendMessageW(g_cpu_box, CB_SETCURSEL, g_tamsel_cpu_choice, 0);
    }

    if (HWND avif = create_extra(main, L"BUTTON", L"AVIF", WS_TABSTOP | BS_AUTORADIOBUTTON, TAMSEL_ID_AVIF)) {
        // Checks AVIF and unchecks the other radios in the JPEG..AVIF id range. Placing AVIF right
        // after PNG in the z-order puts it last in the tab order after PNG.
        CheckRadioButton(main, TAMSEL_ID_JPEG, TAMSEL_ID_AVIF, TAMSEL_ID_AVIF);
        if (HWND png = GetDlgItem(main, TAMSEL_ID_PNG))
            SetWindowPos(avif, png, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The group box is the backdrop of the radio buttons and the CPU box:
    // below every sibling, also those made after it, so that its painting
    // (clipped by its siblings above it) never covers them.
    if (g_tamsel_format_group)
        SetWindowPos(g_tamsel_format_group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The frame may change the window's styles (under Wine it trades the
    // caption for a pop-up window), and with them its rectangle: the window
    // keeps the place and size it was created with, as the viewer's does.
    RECT before;
    const bool placed = GetWindowRect(main, &before) != 0;
    ui_skin_init(main);
    RECT after;
    if (placed && GetWindowRect(main, &after) && !EqualRect(&before, &after))
        SetWindowPos(main, nullptr, before.left, before.top, before.right - before.left, before.bottom - before.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tells the RAM thread the new height only when it changed. The group sits at x 540, 168 px above
// the bottom, 86 tall, w - 552 wide. The radios are w - 656 wide but at least 58: a client width
// of 780 gives 124.
void tamsel_layout_extra_controls(HWND main)
{
    RECT client;
    GetClientRect(main, &client);
    const int w = client.right, h = client.bottom;
    if (g_ram.parent_height.exchange(h) != h && g_ram.wake)
        SetEvent(g_ram.wake);
    if (g_tamsel_format_group) {
        MoveWindow(g_tamsel_format_group, 540, h - 168, w - 552, 86, TRUE);
        InvalidateRect(g_tamsel_format_group, nullptr, TRUE);
    }
    const int ids[4] = {TAMSEL_ID_JPEG, TAMSEL_ID_WEBP, TAMSEL_ID_PNG, TAMSEL_ID_AVIF};
    const bool avif = GetDlgItem(main, TAMSEL_ID_AVIF) != nullptr;
    const int width = w - 656 > 58 ? w - 656 : 58;
    for (int i = 0; i < 4; ++i) {
        HWND button = GetDlgItem(main, ids[i]);
        if (!button)
            continue;
        // Four radios at 17 px spacing take 68 px inside the 86 px group; without AVIF the three
        // use 21 px.
        if (avif)
            MoveWindow(button, 550, h - 152 + i * 17, width, 16, TRUE);
        else
            MoveWindow(button, 550, h - 152 + i * 21, width, 20, TRUE);
    }
    if (g_cpu_label)
        MoveWindow(g_cpu_label, w - 98, h - 150, 78, 18, TRUE);
    if (g_cpu_box)
        MoveWindow(g_cpu_box, w - 98, h - 129, 78, 160, TRUE);
    if (g_tamsel_language_toggle)
        MoveWindow(g_tamsel_language_toggle, w - 24, 3, UI_LANGUAGE_GLYPH_WIDTH, UI_LANGUAGE_GLYPH_HEIGHT, TRUE);
    if (g_tamsel_about_button)
        MoveWindow(g_tamsel_about_button, w - 100, h - 33, 88, 25, TRUE);
}

// Returns 0 when not handled, 1 when handled, or 2 from a CPU change whose affinity was applied.
// Apart from the CPU box's selection change, only notification code 0 is handled.
int tamsel_on_extra_command(WPARAM wparam)
{
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == TAMSEL_ID_CPU_BOX && code == CBN_SELCHANGE)
        return cpu_selection_changed();
    if (code != 0)
        return 0;
    switch (id) {
    case TAMSEL_ID_LANGUAGE_TOGGLE:
        // Index 0 becomes 1 and any other index becomes 0.
        tamsel_set_language(1 - (tamsel_language_index() != 0));
        return 1;
    case TAMSEL_ID_RAM_FAILED:
        ui_modal_message_box(g_tamsel_main_window, L"RAM display could not be started.", L"Tamsel",
                             MB_OK | MB_ICONERROR);
        return 1;
    case TAMSEL_ID_ABOUT:
        // A negative key state means Shift is down; a Shift-click on About toggles the RAM strip
        // instead of opening the dialog.
        if (GetKeyState(VK_SHIFT) < 0)
            ram_display_toggle(g_tamsel_main_window);
        else
            run_about(g_tamsel_main_window);
        return 1;
    default:
        return 0;
    }
}
