// WM_COMMAND of the main window: the pre-processing every command gets, the
// {id, handler} table, and the enable states of menu items and tool-bar
// buttons.
#pragma once
#include <windows.h>

#include "viewer/viewer_commands_rules.h"

// Runs command `id`. 0 when the id is not the viewer's (the caller passes
// the message to DefWindowProcW), else 1.
int viewer_on_command(HWND window, int id);

// The enable rules' input, gathered from the viewer's state and the clipboard.
CommandStateInput viewer_command_state_input(void);

// Enables or greys menu items and tool-bar buttons. Called after every
// change of image, selection, page, undo stacks or clipboard.
void viewer_update_command_states(void);

// The answer file of the open dialog for automated runs: when the
// environment variable VELISK_FILE_DIALOG_SCRIPT names a file, the N-th
// file dialog of the process takes its N-th line (UTF-8) as the chosen path
// instead of showing itself; an empty or missing line is Cancel. Every
// answer is appended to "<script>.log" as "title<TAB>path". 1 when the
// script answered (*result then holds the dialog's result).
int viewer_file_dialog_script(const wchar_t* title, wchar_t* path, DWORD capacity, BOOL* result);
