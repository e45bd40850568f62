/*
 * Starts the viewer and runs it. It picks the interface language from the stored Language setting
 * or the user's interface language, and installs a hook on this thread that retranslates each top
 * window when it is activated. It then registers the class, creates the main window sized for the
 * primary work area and opens the command-line path. After that it runs the batch rename recovery
 * and the message loop, which hands every message to viewer_process_message. viewer_unhook_cbt
 * removes the hook, including on the path where window creation fails.
 */
#include "viewer/viewer_main.h"

#include <commctrl.h>

#include "batch/batch_rename_files.h"
#include "core/settings.h"
#include "core/ui_dpi.h"
#include "core/ui_frame.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "video/video_extension.h"
#include "video/video_window.h"
#include "viewer/viewer_menubar.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_start_rules.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

namespace {

void viewer_choose_language(void)
{
    // Only a flag is taken from the system language; viewer_choose_english weighs it against the
    // stored text.
    const int german_ui = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
    wchar_t stored[8] = {};
    const wchar_t* stored_text = nullptr;
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ, &key) == ERROR_SUCCESS) {
        // The size is in bytes: 8 wchar_t give 16.
        DWORD type = 0, size = sizeof stored;
        if (settings_query_value(key, L"Language", &type, stored, &size) == ERROR_SUCCESS && type == REG_SZ) {
            // The value read need not end in a terminator, so the last slot is forced to zero; the
            // text is then at most 7 characters long.
            stored[7] = 0;
            stored_text = stored;
        }
        settings_close_key(key);
    }
    // stored_text stays null when the key or the value is missing, or when the value is not
    // REG_SZ.
    g_ui_english.exchange(viewer_choose_english(german_ui, stored_text));
}

// Returns 1 when the class was registered now or was already registered; any other failure gives
// 0.
int viewer_register_class(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = viewer_wnd_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // Registered classes own their brush until the process ends.
    wc.hbrBackground = CreateSolidBrush(VIEWER_BACKGROUND_COLOR);
    wc.lpszClassName = VIEWER_WINDOW_CLASS;
    if (RegisterClassExW(&wc))
        return 1;
    // The error is read before DeleteObject, which could overwrite it.
    const DWORD error = GetLastError();
    // A failed registration does not own the brush, so it is freed here.
    if (wc.hbrBackground)
        DeleteObject(wc.hbrBackground);
    return error == ERROR_CLASS_ALREADY_EXISTS;
}

RECT viewer_primary_work_area(void)
{
    // The whole primary screen is the fallback when the monitor's work area cannot be read.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    const POINT origin = {0, 0};
    // The point (0, 0) always lies on the primary monitor.
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    return area;
}

void viewer_show_main_window(HWND window)
{
    ShowWindow(window, SW_SHOWNORMAL);
    // The bar is painted first; then the frame and every child are painted at once, so the window
    // is drawn before a file is opened.
    if (g_viewer.menubar)
        RedrawWindow(g_viewer.menubar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The custom frame, the menu bar laid out for the client width, and the
// window put back on the computed rectangle around the frame's insets.
void viewer_frame_window(HWND window, int x, int y, int width, int height)
{
    ui_skin_init(window);
    RECT client = {};
    GetClientRect(window, &client);
    viewer_layout_menubar(client.right);
    RECT insets = {};
    ui_frame_insets(window, &insets);
    // Example: a requested client box at (0, 0) of 1000x700 with insets 8, 31, 8, 8 gives a window
    // at (-8, -31) of 1016x739.
    SetWindowPos(window, nullptr, x - insets.left, y - insets.top, width + insets.left + insets.right,
                 height + insets.top + insets.bottom, SWP_NOACTIVATE | SWP_NOZORDER);
}

}  // namespace

LRESULT CALLBACK viewer_cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    // For HCBT_ACTIVATE, wparam is the window being activated.
    if (code == HCBT_ACTIVATE)
        ui_retranslate_top_window(reinterpret_cast<HWND>(wparam), 0);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Clears the language windows as well as the hook, so nothing keeps notifying a window after the
// hook is gone.
void viewer_unhook_cbt(void)
{
    if (g_viewer.cbt_hook)
        UnhookWindowsHookEx(g_viewer.cbt_hook);
    g_viewer.cbt_hook = nullptr;
    g_viewer.language_toggle = nullptr;
    g_viewer.language_notify = nullptr;
    ui_language_set_windows(nullptr, nullptr);
}

int viewer_main(HINSTANCE instance, const wchar_t* path)
{
    g_viewer.instance = instance;
    ui_text_set_module(instance);
    viewer_choose_language();
    settings_apply_thread_ui_language();
    // The hook is bound to this thread only, so it sees only this thread's windows.
    g_viewer.cbt_hook = SetWindowsHookExW(WH_CBT, viewer_cbt_hook_proc, nullptr, GetCurrentThreadId());
    g_viewer.pdf_dpi = static_cast<int>(settings_read_catalog(SETTING_PDF_DPI));

    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
    InitCommonControlsEx(&controls);

    // Fails before any window exists; the hook is not removed on this path.
    if (!viewer_register_class(instance))
        return 1;

    const RECT area = viewer_primary_work_area();
    // The initial size is derived from the screen DPI and the work area's width and height.
    const ViewerSize size = viewer_initial_size(ui_screen_dpi(), area.right - area.left, area.bottom - area.top);
    HWND window = ui_create_window_tr(0, VIEWER_WINDOW_CLASS, viewer_app_title(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                      area.left, area.top, size.width, size.height, nullptr, nullptr, instance,
                                      nullptr);
    if (!window) {
        viewer_unhook_cbt();
        return 1;
    }
    g_viewer.main_window = window;
    viewer_frame_window(window, area.left, area.top, size.width, size.height);
    viewer_apply_undo_limit();

    const bool has_path = path && *path;
    // An ordinary file is opened after the window is shown. A video is opened first, and the main
    // window is shown only when opening failed and no video window exists.
    if (!has_path || !video_has_video_extension(path)) {
        viewer_show_main_window(window);
        if (has_path)
            viewer_open_path(path);
    } else if (!viewer_open_path(path) && !video_window_handle()) {
        // A video that cannot be played must not leave the user without a window.
        viewer_show_main_window(window);
    }
    // A batch rename cut short by a crash, kill or power cut left a journal:
    // once the window is painted its files get their names back.
    batch_rename_recover(window, true, nullptr);

    MSG msg = {};
    for (;;) {
        // GetMessageW returns 0 for WM_QUIT and -1 on error; either ends the loop.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0)
            break;
        viewer_process_message(&msg);
    }
    return static_cast<int>(msg.wParam);
}
