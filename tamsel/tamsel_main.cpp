/*
 * Sets up and runs Tamsel's main window: registers the main and pane window classes, creates and
 * shows the window, loads an optional file and pumps messages until the quit. Keyboard shortcuts
 * are taken in the loop before translation and sent as WM_COMMAND to the main window.
 * tamsel_release frees the brush that registration created.
 */
#include "tamsel/tamsel_main.h"

#include "core/ui_window_identity.h"
#include "resources/resource_ids.h"
#include "save/encode_progress.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"

namespace {

wchar_t g_tamsel_slot_text[TAMSEL_SLOT_COUNT][TAMSEL_SLOT_CHARS];
wchar_t* g_tamsel_slots[TAMSEL_SLOT_COUNT];

int register_tamsel_classes(HINSTANCE instance)
{
    // The font is a stock object and needs no deletion; the brush is created here and deleted only
    // by tamsel_release.
    g_tamsel_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    g_tamsel_pane_brush = CreateSolidBrush(RGB(72, 72, 72));

    WNDCLASSEXW main_class = {};
    main_class.cbSize = sizeof main_class;
    main_class.style = CS_HREDRAW | CS_VREDRAW;
    main_class.lpfnWndProc = tamsel_main_wnd_proc;
    main_class.hInstance = instance;
    main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_TAMSEL));
    main_class.hIconSm = main_class.hIcon;
    main_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    main_class.lpszClassName = TAMSEL_MAIN_CLASS;
    if (!RegisterClassExW(&main_class))
        return 0;

    WNDCLASSEXW pane_class = {};
    pane_class.cbSize = sizeof pane_class;
    pane_class.style = CS_HREDRAW | CS_VREDRAW;
    pane_class.lpfnWndProc = tamsel_pane_wnd_proc;
    pane_class.hInstance = instance;
    pane_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The pane class has no background brush, so the system erases nothing for panes.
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
    // Ctrl+O and Ctrl+S give commands 100 and 101; with Ctrl held no other key is mapped. Without
    // Ctrl, 1, F and keypad minus and plus give 102 to 105, whichever window has focus.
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
    // SendMessageW runs the command before the loop takes its next message; the key is then
    // consumed and never translated.
    SendMessageW(g_tamsel_main_window, WM_COMMAND, static_cast<WPARAM>(command), 0);
    return 1;
}

}  // namespace

wchar_t** tamsel_text_slots(void)
{
    // Re-pointing on every call changes nothing: each pointer always names the same fixed row.
    for (int i = 0; i < TAMSEL_SLOT_COUNT; ++i)
        g_tamsel_slots[i] = g_tamsel_slot_text[i];
    return g_tamsel_slots;
}

bool tamsel_open_window(HINSTANCE instance, const wchar_t* file)
{
    if (!register_tamsel_classes(instance))
        return false;
    // The PNG writer takes no options record: it publishes its trials here.
    encode_progress_set_publisher(tamsel_progress_set);
    g_tamsel_main_window = CreateWindowExW(WS_EX_APPWINDOW, TAMSEL_MAIN_CLASS, TAMSEL_TITLE,
                                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                           1120, 760, nullptr, nullptr, instance, nullptr);
    if (!g_tamsel_main_window)
        return false;
    ui_set_window_identity(g_tamsel_main_window, 0);
    ui_dwm_disable_transitions(g_tamsel_main_window);
    ShowWindow(g_tamsel_main_window, SW_SHOWNORMAL);
    UpdateWindow(g_tamsel_main_window);
    // The file is loaded only after the window is shown and painted, so the source arrives in a
    // window that already exists.
    if (file)
        tamsel_load_source(file);
    return true;
}

void tamsel_run_message_loop(void)
{
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT, which WM_DESTROY posts, and -1 on error; both end the
    // loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (tamsel_pre_translate(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void tamsel_release(void)
{
    // Clearing the handle makes a second call do nothing.
    if (g_tamsel_pane_brush)
        DeleteObject(g_tamsel_pane_brush);
    g_tamsel_pane_brush = nullptr;
}
