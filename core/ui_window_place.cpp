/*
 * Centres a window over its owner, kept within the work area of the owner's monitor, and repaints
 * the main window's menu bar and its direct visible children.
 */
#include "core/ui_window_place.h"

#include "core/ui_place_rules.h"

void ui_center_on_owner(HWND window, HWND owner)
{
    RECT own = {};
    RECT owner_rect = {};
    if (!window || !owner || !GetWindowRect(window, &own) || !GetWindowRect(owner, &owner_rect))
        return;
    // If the monitor query fails, the owner's own rectangle serves as the limit.
    UiRect work = {owner_rect.left, owner_rect.top, owner_rect.right, owner_rect.bottom};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    HMONITOR handle = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    if (handle && GetMonitorInfoW(handle, &monitor))
        work = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
    const UiRect placed = ui_center_rect(own.right - own.left, own.bottom - own.top,
                                         {owner_rect.left, owner_rect.top, owner_rect.right, owner_rect.bottom}, work);
    // The window's size is kept; SWP_NOACTIVATE and SWP_NOZORDER leave focus and stacking alone.
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

BOOL CALLBACK ui_redraw_child_enum_proc(HWND window, LPARAM parameter)
{
    // EnumChildWindows visits all descendants. Only direct children are redrawn here, and
    // RDW_ALLCHILDREN covers the rest beneath them.
    if (GetParent(window) == reinterpret_cast<HWND>(parameter) && IsWindowVisible(window))
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return TRUE;
}

void ui_redraw_main_window(HWND main)
{
    if (!main || !IsWindowVisible(main) || IsIconic(main))
        return;
    DrawMenuBar(main);
    EnumChildWindows(main, ui_redraw_child_enum_proc, reinterpret_cast<LPARAM>(main));
    // Sends any GDI drawing still batched on this thread.
    GdiFlush();
}
