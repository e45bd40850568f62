#include "app/app_entry.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/app_modes.h"
#include "app/exit_callbacks.h"
#include "app/selftest.h"
#include "diag/diag.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "video/video_preview_child.h"
#include "core/ui_window_identity.h"
#include "viewer/viewer_main.h"

namespace {

struct AppEntryState {
    wchar_t** argv;
    int argc;
    HINSTANCE instance;
    ULONG_PTR gdiplus_token;
};

AppEntryState g_app;
wchar_t g_tamsel_slot_text[TAMSEL_SLOT_COUNT][TAMSEL_SLOT_CHARS];
wchar_t* g_tamsel_slots[TAMSEL_SLOT_COUNT];

void free_arguments(void)
{
    if (g_app.argv)
        LocalFree(g_app.argv);
    g_app.argv = nullptr;
    g_app.argc = 0;
}

int command_line_is_selftest(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int selftest = app_selftest_kind(argc, argv) != APP_SELFTEST_NONE;
    if (argv)
        LocalFree(argv);
    return selftest;
}

int exe_name_has_tool_word(void)
{
    enum { kPathUnits = 32768 };
    static wchar_t path[kPathUnits];
    const DWORD length = GetModuleFileNameW(nullptr, path, kPathUnits);
    if (length == 0 || length >= kPathUnits)
        return 0;
    return app_name_has_tool_word(path);
}

[[noreturn]] void exit_with_error(void)
{
    MessageBoxW(nullptr, tamsel_start_failure_text(), TAMSEL_TITLE, MB_ICONERROR);
    app_run_exit_callbacks();
    diag_mark_clean_exit(1);
    ExitProcess(1);
}

[[noreturn]] void exit_normally(void)
{
    free_arguments();
    Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
    if (g_tamsel_pane_brush)
        DeleteObject(g_tamsel_pane_brush);
    g_tamsel_pane_brush = nullptr;
    CoUninitialize();
    app_run_exit_callbacks();
    diag_mark_clean_exit(0);
    ExitProcess(0);
}

int register_tamsel_classes(void)
{
    g_tamsel_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    g_tamsel_pane_brush = CreateSolidBrush(RGB(72, 72, 72));

    WNDCLASSEXW main_class = {};
    main_class.cbSize = sizeof main_class;
    main_class.style = CS_HREDRAW | CS_VREDRAW;
    main_class.lpfnWndProc = tamsel_main_wnd_proc;
    main_class.hInstance = g_app.instance;
    main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main_class.hIcon = LoadIconW(g_app.instance, MAKEINTRESOURCEW(102));
    main_class.hIconSm = main_class.hIcon;
    main_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    main_class.lpszClassName = TAMSEL_MAIN_CLASS;
    if (!RegisterClassExW(&main_class))
        return 0;

    WNDCLASSEXW pane_class = {};
    pane_class.cbSize = sizeof pane_class;
    pane_class.style = CS_HREDRAW | CS_VREDRAW;
    pane_class.lpfnWndProc = tamsel_pane_wnd_proc;
    pane_class.hInstance = g_app.instance;
    pane_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    pane_class.lpszClassName = TAMSEL_PANE_CLASS;
    return RegisterClassExW(&pane_class) != 0;
}

// Tamsel consumes a few keys before translation; the rest goes on normally.
int tamsel_pre_translate(const MSG* msg)
{
    if (msg->message != WM_KEYDOWN)
        return 0;
    const WPARAM key = msg->wParam;
    if (key == VK_ESCAPE) {
        ReleaseCapture();  // ends a pane drag
        return 1;
    }
    int command = 0;
    if (GetKeyState(VK_CONTROL) < 0) {
        if (key == 'O')
            command = 100;
        else if (key == 'S')
            command = 101;
    } else if (key == '1') {
        command = 102;
    } else if (key == 'F') {
        command = 103;
    } else if (key == VK_SUBTRACT) {
        command = 104;
    } else if (key == VK_ADD) {
        command = 105;
    }
    if (!command)
        return 0;
    SendMessageW(g_tamsel_main_window, WM_COMMAND, static_cast<WPARAM>(command), 0);
    return 1;
}

[[noreturn]] void run_tamsel(const wchar_t* file)
{
    if (!register_tamsel_classes())
        exit_with_error();
    g_tamsel_main_window = CreateWindowExW(WS_EX_APPWINDOW, TAMSEL_MAIN_CLASS, TAMSEL_TITLE,
                                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                           1120, 760, nullptr, nullptr, g_app.instance, nullptr);
    if (!g_tamsel_main_window)
        exit_with_error();
    ui_set_window_identity(g_tamsel_main_window, 0);
    ui_dwm_disable_transitions(g_tamsel_main_window);
    ShowWindow(g_tamsel_main_window, SW_SHOWNORMAL);
    UpdateWindow(g_tamsel_main_window);
    if (file)
        tamsel_load_source(file);
    free_arguments();  // `file` points into the argument vector: used up above

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (tamsel_pre_translate(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    exit_normally();
}

}  // namespace

void app_entry(void)
{
    // Before anything can load a library: never search the program's folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    int code = diag_monitor_main();
    if (code != -1)
        ExitProcess(static_cast<UINT>(code));

    diag_start(command_line_is_selftest());

    code = diag_run_selftest();
    if (code != -1)
        ExitProcess(static_cast<UINT>(code));

    code = video_preview_child_main();
    if (code != -1) {
        diag_mark_clean_exit(static_cast<uint32_t>(code));
        ExitProcess(static_cast<UINT>(code));
    }

    g_tamsel_avif_available = app_avif_available();
    for (int i = 0; i < TAMSEL_SLOT_COUNT; ++i)
        g_tamsel_slots[i] = g_tamsel_slot_text[i];
    tamsel_startup(g_tamsel_slots);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    Gdiplus::GdiplusStartupInput gdiplus_input;  // version 1, no callback, background thread
    if (Gdiplus::GdiplusStartup(&g_app.gdiplus_token, &gdiplus_input, nullptr) != Gdiplus::Ok)
        exit_with_error();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    g_app.instance = GetModuleHandleW(nullptr);
    g_app.argv = CommandLineToArgvW(GetCommandLineW(), &g_app.argc);
    if (!g_app.argv)
        g_app.argc = 0;

    const AppModeChoice choice = app_choose_mode(exe_name_has_tool_word(), g_app.argc, g_app.argv);
    if (choice.tamsel)
        run_tamsel(choice.tamsel_file >= 0 ? g_app.argv[choice.tamsel_file] : nullptr);

    viewer_main(g_app.instance, choice.viewer_file >= 0 ? g_app.argv[choice.viewer_file] : nullptr);
    exit_normally();
}
