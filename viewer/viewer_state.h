// The viewer's process-wide document and view: which image is shown, where
// it came from, which page, how it is zoomed and scrolled, what is selected,
// and the windows and caches around it. One instance, g_viewer, written and
// read on the user-interface thread only; workers get copies or clones.
//
// Invariants: `image` is null exactly when `width` and `height` are 0;
// `page_index` < `page_count` whenever `page_count` > 0; at most one of the
// three animation sources is set; `selection.rect` lies inside the image.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <cstdint>

#include "core/file_path.h"
#include "edit/edit_undo.h"
#include "image/source_bytes.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_paint.h"

#define VIEWER_WINDOW_CLASS L"VELISK_WINDOW_V01"

// Timers of the main window.
enum ViewerTimer : UINT_PTR {
    VIEWER_TIMER_SLIDESHOW = 77,
    VIEWER_TIMER_ANIMATION = 78,
    VIEWER_TIMER_HQ_POLL = 9135,
    VIEWER_TIMER_PDF_VIEW = 9136,
};

// Document kinds (the load modes of the loader).
enum ViewerDocKind : int32_t {
    VIEWER_DOC_IMAGE = 0,
    VIEWER_DOC_ICON_FILE = 1,  // counts symbols
    VIEWER_DOC_PDF = 2,
    VIEWER_DOC_TIFF = 3,
    VIEWER_DOC_PROGRAM_ICONS = 4,  // counts symbols
};

// Frame sources of an animated image, owned by the document.
struct AnimationFrameTable;
struct AvifAnimation;
struct WebpAnimation;

// The selection, in image pixels (right and bottom exclusive).
struct ViewSelection {
    RECT rect;
    POINT anchor;            // where the rubber band started
    POINT current;           // its moving corner
    int32_t active;          // shown and used by commands
    int32_t selecting;       // rubber band running (left button)
    int32_t moving;          // being moved (right button)
    RECT move_start_rect;
    POINT move_start_pixel;
    int32_t edge_flags;      // 1 left, 2 right, 4 top, 8 bottom
    RECT edge_start_rect;
};

struct ViewerState {
    HINSTANCE instance;
    HWND main_window;
    HHOOK cbt_hook;
    int pdf_dpi;  // dots per inch for PDF pages, 36..1200
    int dpi;      // the main window's DPI as last recorded, 0 until then

    // Windows the message loop routes keys to; null while they do not exist.
    HWND menubar;          // compact menu bar, a child of the main window
    HWND language_toggle;  // DE/EN toggle on the menu bar
    HWND language_notify;  // window told about language switches
    HWND thumbs_window;
    // No copy of the video window: the browser opens videos too, so only
    // video_window_handle() knows whether one exists.
    HWND drawing_panel;
    int fullscreen;

    // Document.
    wchar_t path[FILE_PATH_CAPACITY];          // shown file; empty for an unsaved image
    wchar_t capture_path[FILE_PATH_CAPACITY];  // automatic capture file while `path` is empty
    Gdiplus::GpImage* image;                   // owned; null when nothing is shown
    uint32_t width, height;
    uint64_t generation;         // grows whenever the shown pixels may change
    uint64_t loaded_generation;  // `generation` when the image was committed
    int32_t doc_kind;            // ViewerDocKind
    uint32_t page_index, page_count;
    SourceBytes* source_bytes;   // the file's bytes, kept for PNG files
    int32_t pdf_view_active;     // continuous PDF view shows the document
    int32_t pdf_view_declined;   // the user left it for this document
    int32_t pdf_reload_pending;  // stopped for a rename; restart afterwards

    // Animation.
    AnimationFrameTable* gif_frames;
    AvifAnimation* avif_animation;
    WebpAnimation* webp_animation;
    uint32_t frame_delay_ms;

    // Load time, from the start of loading to the first complete paint.
    int64_t load_start_ticks;
    int64_t counter_frequency;  // <= 0: no measurement
    int32_t load_time_pending;
    double load_time_ms = -1.0;

    // View.
    int32_t zoom_percent = 100;
    int32_t fit_mode;
    int32_t fit_width, fit_height;  // 0 when the display follows the zoom
    int32_t scroll_x, scroll_y;
    int32_t slideshow_running;
    int32_t wheel_remainder;
    int32_t pdf_wheel_remainder;
    int32_t resample_mode;          // DisplayResampleMode 0..2
    int32_t smooth_pan = 1;         // SmoothPan 0/1
    int32_t smooth_pan_state = -1;  // -1 unknown, 0 off, 1 allowed
    uint32_t smooth_pan_checked;    // tick of the last memory check
    ViewSelection selection;
    int32_t panning;
    POINT pan_start;
    int32_t pan_start_scroll_x, pan_start_scroll_y;
    DisplayBackBuffer back_buffer;
    HqScaleState hq_job;

    // Windows, menus and stacks.
    HWND status_bar;
    HWND tool_bar;
    HIMAGELIST tool_bar_images;
    HWND hscroll, vscroll;
    HMENU menu;
    HMENU popup_menus[6];
    int32_t gimp_found;  // GIMP was found (tool bar and Image menu)
    UndoStack undo, redo;
};

extern ViewerState g_viewer;

// "Velisk Portable" in portable mode, else "Velisk".
const wchar_t* viewer_app_title(void);

// True while any of the three animation sources exists.
bool viewer_has_animation(void);
