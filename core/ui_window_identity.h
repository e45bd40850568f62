// Taskbar identity and DWM transitions of the program's own top-level windows.
#pragma once
#include <windows.h>
#include <propsys.h>

// Sets the large and small icon (IDI_TAMSEL for Tamsel, IDI_VIDEO for the video
// window, IDI_VIEWER for the thumbnail browser) and the window's application
// identity "Marnoth.Velisk.Tamsel", "Marnoth.Velisk.Video" or
// "Marnoth.Velisk.Thumbnails", so these windows group apart from the viewer.
// is_video: 0 Tamsel, 1 the video window, UI_IDENTITY_THUMBNAILS the browser.
enum { UI_IDENTITY_THUMBNAILS = 2 };
void ui_set_window_identity(HWND window, int is_video);

// DWMWA_TRANSITIONS_FORCEDISABLED = 1; nothing when dwmapi is missing.
void ui_dwm_disable_transitions(HWND window);
// The custom frame's compositor settings: non-client rendering disabled,
// transitions off, corners not rounded. Nothing when dwmapi is missing.
void ui_dwm_disable_frame_effects(HWND window);

// How the property store of a window is obtained: SHGetPropertyStoreForWindow
// from shell32, looked up at run time. Tests install a store of their own
// (Wine's shell32 answers this call with a stub).
typedef HRESULT (*UiWindowStoreGetter)(HWND window, REFIID iid, void** out);
void ui_set_window_store_getter(UiWindowStoreGetter getter);
