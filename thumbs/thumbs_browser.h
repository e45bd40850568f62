// The thumbnail browser as the rest of the viewer sees it: a top-level
// window beside the viewer with a folder tree, a search field, the date
// switch, the thumbnail list and the cache controls. UI thread only.
//
//   g_viewer.thumbs_window = thumbs_open_browser(instance, viewer, shown_path);  // command 1021
//   thumbs_refresh_tree();                          // F5 inside the browser
//   thumbs_refresh();                               // after files of the shown folder changed
//
// Closing the browser posts 0x81FF to the viewer window.
#pragma once
#include <windows.h>

// Creates the browser showing the folder of viewer_path (null or empty: the
// current directory), or restores and activates the existing one. Null when
// the window cannot be made.
HWND thumbs_open_browser(HINSTANCE instance, HWND viewer, const wchar_t* viewer_path);

// True while the browser window exists.
bool thumbs_window_exists(void);
// The browser window, or null.
HWND thumbs_browser_window(void);

// Lists the shown folder again (same sub-folder choice, the search kept),
// or opens the shown album again (its files looked at anew), after files of
// it were renamed, deleted or corrected. Nothing without a browser, or
// without a folder or album shown.
void thumbs_refresh(void);

// After the settings changed: the thumbnail settings are read again, and
// when one the shown thumbnails depend on changed (show videos, embedded
// JPEG thumbnails, colour mode) the open browser takes the colour mode and
// refreshes (thumbs_refresh).
void thumbs_apply_settings(void);

// Refresh command and F5: lists the shown folder's tree node again, then
// thumbs_refresh. Only while the browser exists and is enabled.
void thumbs_refresh_tree(void);

// After the interface language changed: the standard-folder labels, the
// search field's cue banner, the videos-without-preview header and the
// title. Nothing without a browser.
void thumbs_retranslate(void);

// Opens a file chosen in the browser: a video in the video player, anything
// else in the viewer, which is then restored and brought to the front.
void thumbs_open_selected(const wchar_t* path);

// True when the viewer window is missing or enabled; otherwise brings its
// last active popup (a modal dialog) to the front and returns false.
bool thumbs_viewer_window_free(void);

// Tests: what a double-click opens with (null: thumbs_open_selected).
typedef void (*ThumbOpenRoutine)(const wchar_t* path);
void thumbs_set_open_routine(ThumbOpenRoutine routine);

// Tests: what makes the thumbnails, for the worker pool the browser starts
// and for its own production without workers (null: thumbcache_pool_work).
// The hooks are copied.
struct ThumbPoolHooks;
void thumbs_set_production_hooks(const ThumbPoolHooks* hooks);
