/*
 * Runs process startup. Each special mode (diagnostic monitor, self-test, video preview child) is
 * tried in turn, and any answer other than -1 ends the process with that code. Otherwise COM, GDI+
 * and the common controls are set up, the command line is split once into g_app, and
 * app_choose_mode picks Tamsel or the viewer. Every path ends in ExitProcess. exit_normally undoes
 * the setup before the exit callbacks run, while exit_with_error only shows the failure text and
 * runs the callbacks.
 */
#include "app/app_entry.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/app_modes.h"
#include "app/exit_callbacks.h"
#include "app/selftest.h"
#include "core/file_path.h"
#include "diag/diag.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "video/video_preview_child.h"
#include "viewer/viewer_main.h"

namespace {

struct AppEntryState {
    wchar_t** argv;
    int argc;
    HINSTANCE instance;
    ULONG_PTR gdiplus_token;
};

// Shared by app_entry, the exit helpers and run_tamsel. argv is owned here and released with
// LocalFree by free_arguments.
AppEntryState g_app;

void free_arguments(void)
{
    if (g_app.argv)
        LocalFree(g_app.argv);
    g_app.argv = nullptr;
    g_app.argc = 0;
}

// Splits its own copy of the command line because it runs before g_app.argv is filled, and frees
// it at once, keeping only the yes/no answer.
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
    // Static, so the path buffer is not on the stack. A length equal to the capacity means the
    // path was truncated, so that case counts as no tool word.
    static wchar_t path[FILE_PATH_CAPACITY];
    const DWORD length = GetModuleFileNameW(nullptr, path, FILE_PATH_CAPACITY);
    if (length == 0 || length >= FILE_PATH_CAPACITY)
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
    tamsel_release();
    CoUninitialize();
    app_run_exit_callbacks();
    diag_mark_clean_exit(0);
    ExitProcess(0);
}

[[noreturn]] void run_tamsel(const wchar_t* file)
{
    if (!tamsel_open_window(g_app.instance, file))
        exit_with_error();
    free_arguments();  // `file` points into the argument vector: Tamsel copied it above
    tamsel_run_message_loop();
    exit_normally();
}

}  // namespace

void app_entry(void)
{
    // Before anything can load a library: never search the program's folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    // Each mode check answers -1 when it does not apply; any other value is the exit code of a run
    // that has already done its work.
    int code = diag_monitor_main();
    if (code != -1)
        ExitProcess(static_cast<UINT>(code));

    // diag_start is told whether this is a self-test run before diag_run_selftest reads the same
    // command line again.
    diag_start(command_line_is_selftest());

    code = diag_run_selftest();
    if (code != -1)
        ExitProcess(static_cast<UINT>(code));

    code = video_preview_child_main();
    if (code != -1) {
        // Of the three mode checks, only the preview child's marks a clean exit here before
        // exiting.
        diag_mark_clean_exit(static_cast<uint32_t>(code));
        ExitProcess(static_cast<UINT>(code));
    }

    g_tamsel_avif_available = app_avif_available();
    tamsel_startup(tamsel_text_slots());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    Gdiplus::GdiplusStartupInput gdiplus_input;  // version 1, no callback, background thread
    if (Gdiplus::GdiplusStartup(&g_app.gdiplus_token, &gdiplus_input, nullptr) != Gdiplus::Ok)
        exit_with_error();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);

    g_app.instance = GetModuleHandleW(nullptr);
    g_app.argv = CommandLineToArgvW(GetCommandLineW(), &g_app.argc);
    // A failed split leaves argc at 0, so app_choose_mode sees no arguments and a null argv is
    // never indexed.
    if (!g_app.argv)
        g_app.argc = 0;

    const AppModeChoice choice = app_choose_mode(exe_name_has_tool_word(), g_app.argc, g_app.argv);
    if (choice.tamsel)
        run_tamsel(choice.tamsel_file >= 0 ? g_app.argv[choice.tamsel_file] : nullptr);

    viewer_main(g_app.instance, choice.viewer_file >= 0 ? g_app.argv[choice.viewer_file] : nullptr);
    exit_normally();
}
