/*
 * Starts a second process of this same executable in Tamsel mode, passing the viewer's language
 * through the settings store and the shown file on the command line.
 */
#include "tamsel/tamsel_launch.h"

#include <shellapi.h>

#include <cwchar>

#include "core/file_path.h"
#include "core/settings.h"
#include "core/text_format.h"

namespace {

// Room for the switch, a blank, two quotes and the longest path.
enum { LAUNCH_PARAMETER_CHARS = FILE_PATH_CAPACITY + 16 };

wchar_t g_launch_program[FILE_PATH_CAPACITY];
wchar_t g_launch_folder[FILE_PATH_CAPACITY];
wchar_t g_launch_parameters[LAUNCH_PARAMETER_CHARS];

}  // namespace

void tamsel_launch(HWND owner, int viewer_english, const wchar_t* shown_path)
{
    // The language is stored first, so it is written even when the start below does not happen.
    settings_write_string(SETTINGS_KEY_TAMSEL, L"Language", viewer_english ? L"en" : L"de");

    const DWORD length = GetModuleFileNameW(nullptr, g_launch_program, FILE_PATH_CAPACITY);
    // GetModuleFileNameW returns the buffer size when it cuts the path, hence the >= test.
    if (length == 0 || length >= FILE_PATH_CAPACITY)
        return;  // empty, or cut to the buffer: no path to start
    if (!file_path_folder_part(g_launch_program, g_launch_folder, FILE_PATH_CAPACITY))
        g_launch_folder[0] = L'\0';

    if (shown_path && shown_path[0])
        text_format(g_launch_parameters, LAUNCH_PARAMETER_CHARS, L"-tamsel \"%s\"", shown_path);
    else
        wcscpy(g_launch_parameters, L"-tamsel");

    ShellExecuteW(owner, L"open", g_launch_program, g_launch_parameters, g_launch_folder[0] ? g_launch_folder : nullptr,
                  SW_SHOWNORMAL);
}
