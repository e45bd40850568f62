// Tamsel's own start when the process runs as Tamsel: its window classes,
// its main window, its message loop with the keys it takes before
// translation, and the pane brush and text buffers it keeps for the life of
// the process. The process-wide start and every exit stay with the caller:
//
//   tamsel_startup(tamsel_text_slots());          // every process mode
//   ...
//   if (!tamsel_open_window(instance, file))      // file may be null
//       ... error box, exit code 1 ...
//   // `file` may be freed now: Tamsel keeps its own copy
//   tamsel_run_message_loop();
//   ... tamsel_release() on the normal exit path ...
#pragma once
#include <windows.h>

// The array of TAMSEL_SLOT_COUNT pointers to Tamsel's runtime text buffers
// (TAMSEL_SLOT_CHARS wide characters each), ready for tamsel_startup. The
// buffers live as long as the process.
wchar_t** tamsel_text_slots(void);

// Fetches the GUI font, creates the pane brush, registers Tamsel's two
// window classes with `instance`, creates and shows the main window and,
// when `file` is not null, hands it to tamsel_load_source (which copies it).
// False when a class could not be registered or the window not be created;
// the caller then ends the process with Tamsel's start-failure box.
bool tamsel_open_window(HINSTANCE instance, const wchar_t* file);

// Runs the message loop of the thread until WM_QUIT or an error of
// GetMessageW. Tamsel's keys are sent to its main window as commands and
// not translated or dispatched; every other message goes on normally.
void tamsel_run_message_loop(void);

// Deletes the pane brush. Nothing to do when Tamsel never opened its window
// (the viewer's exit calls it as well).
void tamsel_release(void);
