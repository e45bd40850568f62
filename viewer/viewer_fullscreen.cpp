// Full screen of the main window: no frame, no bars, the whole monitor.
#include <windows.h>

#include "core/ui_frame.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

namespace {

// What full screen changes, so that leaving puts it back as it was.
struct FullScreenMemory {
    WINDOWPLACEMENT placement;
    LONG_PTR style;
    LONG_PTR ex_style;
    HMENU menu;  // a window menu taken off while full screen
    int menubar_visible, tool_bar_visible, status_bar_visible;
};

FullScreenMemory g_memory;

void show_child(HWND child, int visible)
{
    if (child)
        ShowWindow(child, visible ? SW_SHOWNA : SW_HIDE);
}

void enter(HWND window)
{
    g_memory.placement = WINDOWPLACEMENT{};
    g_memory.placement.length = sizeof g_memory.placement;
    GetWindowPlacement(window, &g_memory.placement);
    g_memory.style = GetWindowLongPtrW(window, GWL_STYLE);
    g_memory.ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    g_memory.menubar_visible = viewer_is_window_visible(g_viewer.menubar);
    g_memory.tool_bar_visible = viewer_is_window_visible(g_viewer.tool_bar);
    g_memory.status_bar_visible = viewer_is_window_visible(g_viewer.status_bar);
    g_viewer.fullscreen = 1;

    g_memory.menu = GetMenu(window);
    if (g_memory.menu)
        SetMenu(window, nullptr);
    show_child(g_viewer.menubar, 0);
    show_child(g_viewer.tool_bar, 0);
    show_child(g_viewer.status_bar, 0);
    ui_frame_set_borderless(window, 1);
    SetWindowLongPtrW(window, GWL_STYLE, (g_memory.style & WS_VISIBLE) | WS_POPUP | WS_CLIPCHILDREN);
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      g_memory.ex_style & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE));

    // The monitor rectangle, not the work area: full screen covers the task
    // bar too.
    RECT target = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        target = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void leave(HWND window)
{
    g_viewer.fullscreen = 0;
    show_child(g_viewer.menubar, g_memory.menubar_visible);
    // The maximised and minimised bits come back through the placement: a
    // window whose style already says "maximised" would not be maximised
    // again and keep the monitor's size.
    SetWindowLongPtrW(window, GWL_STYLE, g_memory.style & ~static_cast<LONG_PTR>(WS_MAXIMIZE | WS_MINIMIZE));
    SetWindowLongPtrW(window, GWL_EXSTYLE, g_memory.ex_style);
    ui_frame_set_borderless(window, 0);
    if (g_memory.menu && !GetMenu(window))
        SetMenu(window, g_memory.menu);
    g_memory.menu = nullptr;
    show_child(g_viewer.tool_bar, g_memory.tool_bar_visible);
    show_child(g_viewer.status_bar, g_memory.status_bar_visible);
    SetWindowPlacement(window, &g_memory.placement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void viewer_toggle_full_screen(void)
{
    HWND window = g_viewer.main_window;
    if (!window)
        return;
    if (g_viewer.fullscreen)
        leave(window);
    else
        enter(window);
    if (g_viewer.fit_mode)
        viewer_compute_fit_zoom();
    else
        viewer_layout_scrollbars();
    InvalidateRect(window, nullptr, FALSE);
}

void viewer_leave_full_screen(void)
{
    if (g_viewer.fullscreen)
        viewer_toggle_full_screen();
}

void viewer_cmd_full_screen(HWND, int) { viewer_toggle_full_screen(); }
