// The hover preview of the thumbnail browser: with `ThumbnailHover` on,
// resting the pointer on a thumbnail of the browser's list (list view or
// grid) for `ThumbnailHoverSeconds` shows the picture at most 500 x 500 in a
// borderless popup beside the cursor. A short-lived loader thread makes the
// picture; moving to another item, scrolling, a key or click, or the browser
// losing the foreground cancels it.
//
//   thumbs_hover_attach(list);   // the browser made its list, or swapped list view and grid
//   ...                          // the subclasses and timer 9134 do the rest
//   thumbs_hover_stop(wait_ms);  // the viewer's WM_DESTROY, before GDI+ ends
//
// The list's item parameter is the file's full path (a string the browser
// keeps alive while the item exists); items of the list view's group 1
// (videos without a preview) show nothing.
//
// Locking: the enabled flag, the generation, the pending bitmap and the
// loader's running flag and handle are process-wide under one slim
// reader/writer lock; the hovered path, the popup and its bitmap belong to
// the user-interface thread.
#pragma once
#include <windows.h>

#include <cstdint>

enum : UINT_PTR { THUMBS_HOVER_TIMER = 9134 };
enum : UINT { THUMBS_HOVER_TIMER_MS = 100 };

// One picture to load: the generation when it started, the browser's root
// window and the path (heap copy, freed with the job).
struct ThumbHoverJob {
    int32_t generation;
    HWND root;
    wchar_t* path;
};

// Subclasses the list and its root window, enables the preview, advances
// the generation and starts timer 9134 (100 ms) on the list. The preview
// follows the list most recently attached.
void thumbs_hover_attach(HWND list);

// Drops what is pending (generation advanced, a finished bitmap deleted),
// forgets the hovered item and hides the popup. UI thread.
void thumbs_hover_hide(void);

// True when `window`'s root window is the foreground window, visible,
// enabled and not minimised.
bool thumbs_hover_allowed(HWND window);

// True while the preview is enabled, the job's generation is current and
// its root window is in the foreground. Any thread.
bool thumbs_hover_is_current(const ThumbHoverJob* job);

// The loader thread: takes over the job (a ThumbHoverJob*), makes the
// picture in a multithreaded apartment of its own, and leaves it pending
// for the timer when the job is still current at the end; else deletes it.
DWORD WINAPI thumbs_hover_load_thread(void* job);

// For the end of the program: disables the preview and waits up to wait_ms
// for a loader still running (it uses GDI+ and WIC). True when none runs.
bool thumbs_hover_stop(DWORD wait_ms);

// The preview picture of the file at `path`: a 32-bit DIB at most 500 x 500,
// upright (EXIF orientation from the file's own bytes), sizes in *width and
// *height. WIC decodes and scales; when WIC cannot read the file the
// system's own decoders serve, drawn over 0xFFEEEEEE. A frame whose size
// fails image_size_ok gives no preview at all. `still_wanted` (null: always)
// is asked before the work and before the fallback. COM must be
// initialised on the calling thread and GDI+ started. Null when there is
// none.
typedef bool (*ThumbHoverWanted)(void* context);
HBITMAP thumbs_hover_make_preview(const wchar_t* path, ThumbHoverWanted still_wanted, void* context, uint32_t* width,
                                  uint32_t* height);

// Seams for tests: the clock the delay is counted with (null: GetTickCount)
// and the picture maker the loader calls (null: thumbs_hover_make_preview).
typedef DWORD (*ThumbHoverClock)(void);
typedef HBITMAP (*ThumbHoverMaker)(const wchar_t* path, ThumbHoverWanted still_wanted, void* context,
                                   uint32_t* width, uint32_t* height);
void thumbs_hover_set_seams(ThumbHoverClock clock, ThumbHoverMaker maker);

// The popup window, null before the first preview (tests look at it).
HWND thumbs_hover_popup(void);
