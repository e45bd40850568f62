// Opening, replacing, stepping through and dropping the shown image, and
// keeping the document's paths valid around renames. User-interface thread
// only; every function works on g_viewer (viewer/viewer_state.h).
//
//   viewer_open_path(L"C:\\pics\\a.png");   // loader -> viewer_commit_image
//   viewer_step_file(+1);                    // next file of the folder
//   viewer_step_page(+1);                    // next page of a TIFF or PDF
//   viewer_close_image();
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "viewer/viewer_document.h"
#include "viewer/viewer_state.h"

// Opens a file: logs "viewer-open-file", clears `pdf_view_declined`, hands
// a video to the video window and anything else to the loader
// (decode_sniff_and_open). Returns what that returned (1 opened).
int viewer_open_path(const wchar_t* path);

// Command 1031: stops the slideshow, closes the image, resets scrolling,
// hides the scroll bars, restores the title and repaints.
void viewer_clear_display(void);

// Previous (-1) or next (+1) supported file of the shown file's folder,
// wrapping around; nothing when there is none or it is the shown file.
void viewer_step_file(int direction);

// Previous (-1) or next (+1) page or symbol; in the continuous PDF view it
// scrolls to that page. Nothing at either end, for single images or
// without a path.
void viewer_step_page(int direction);

// Command 1009: loads the shown file again at the shown page, when it
// still exists. Returns the loader's result (0 when nothing was loaded).
int viewer_reopen(void);

// Leaves the continuous PDF view for the page at its top. 1 when nothing
// had to be done or the reload succeeded, else the loader's result.
int viewer_reload_continuous_pdf(void);
int viewer_reload_at_page(void);

// Before a rename or delete of `paths`: detaches the shown image and undo
// images held on those files (and suspends the continuous view). 1 when no
// listed file is held open any more; 0 leaves everything as it was shown
// (the suspended view restarted), and the rename must not run.
int viewer_release_paths(const wchar_t* const* paths, int count);

// After a rename: the document, capture, catalog and undo paths follow
// their files, and a suspended continuous view restarts.
void viewer_apply_renamed_paths(const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count);

// Replaces `text` (FILE_PATH_CAPACITY units) by the new path of the old path
// it names: an exact match first, else the first that equals it ignoring
// case. 1 when it was replaced.
int viewer_rename_path_if_listed(wchar_t* text, const wchar_t* const* old_paths, const wchar_t* const* new_paths,
                                 int count);

// Where the viewer's loads go. Tests put a stand-in here; null restores
// the loader (decode_sniff_and_open, decode_load_for_viewer).
struct ViewerImageSource {
    bool (*sniff_and_open)(const wchar_t* path);
    bool (*load_for_viewer)(const wchar_t* path, uint32_t index, int mode);
};
void viewer_set_image_source(const ViewerImageSource* source);
