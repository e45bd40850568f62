// The viewer's process mode: language, hooks, main window and the one
// message loop of the user-interface thread.
#pragma once
#include <windows.h>

#include "viewer/key_router.h"

// Runs the viewer until its main window is destroyed. Result: wParam of the
// final WM_QUIT, or 1 when the window class or window could not be created.
// `path` (may be null) is the file from the command line.
int viewer_main(HINSTANCE instance, const wchar_t* path);

LRESULT CALLBACK viewer_cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam);
void viewer_unhook_cbt(void);

// Applies the UndoSteps setting to the undo and the redo stack (at start-up
// and after the settings dialog); both drop their oldest entries to fit.
void viewer_apply_undo_limit(void);

// Translates and dispatches one message of the loop, after key routing.
void viewer_process_message(MSG* msg);

// KEYMOD_* of Shift, Ctrl and Alt as the message being processed sees them.
uint32_t viewer_key_modifiers(void);

// Facts about a message for the key router, gathered from the live windows.
KeyRouteInput viewer_key_route_input(const MSG* msg);
