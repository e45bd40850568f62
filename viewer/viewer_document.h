// The viewer's document: committing a freshly loaded image into g_viewer
// and dropping the shown one. User-interface thread only.
//
//   ViewerCommit commit = {};       // filled by the loader
//   commit.path = path; commit.image = image; ...
//   viewer_commit_image(commit);    // the viewer owns image, bytes, animation
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "viewer/viewer_commands.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

// A freshly decoded image, handed over by the loader.
struct ViewerCommit {
    const wchar_t* path;          // as the load was asked for; may be g_viewer.path itself
    int32_t kind;                 // ViewerDocKind
    uint32_t page, page_count;
    Gdiplus::GpImage* image;      // owned by the viewer from the commit on
    uint32_t width, height;
    SourceBytes* source_bytes;    // reference handed over, or null
    AnimationFrameTable* gif_frames;  // at most one of the three, handed over
    AvifAnimation* avif_animation;
    WebpAnimation* webp_animation;
    uint32_t first_delay_ms;
    int64_t load_start_ticks;     // performance counter when loading began
    int64_t counter_frequency;    // <= 0: no load-time measurement
};

// The last step of a successful load: closes the previous document, stores
// the new one (path resolved to a full path), fits the window, starts the
// continuous PDF view when asked for, and refreshes title, commands, status
// bar and window. Takes over everything the record hands over; cannot fail.
//
// The path is copied before the previous document is closed: reopen, page
// steps and leaving the continuous view load the shown path itself, which
// closing empties.
void viewer_commit_image(const ViewerCommit& commit);

// Drops the shown image and everything derived from it (caches, rescale,
// continuous view, animation, undo and redo, selection, path). Zoom, fit
// mode, scroll offsets and the window stay.
void viewer_close_image(void);

// Copies path into out (FILE_PATH_CAPACITY units), cut to fit and terminated;
// out and path may overlap.
void viewer_copy_path(wchar_t* out, const wchar_t* path);

// Starts the continuous view for the shown PDF at `page` as a commit does
// (fit, scroll to the page, scroll bars). With `report`, a failure shows
// the information message. 1 when the view runs.
int viewer_begin_continuous_pdf(uint32_t page, int report);

// Replaces old_path by new_path in the paths of the undo and redo entries
// (a file renamed while shown).
void viewer_replace_path_in_lists(const wchar_t* old_path, const wchar_t* new_path);
