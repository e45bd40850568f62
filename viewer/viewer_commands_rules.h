// The viewer's command vocabulary and the decisions about it that need no
// window: which commands are enabled in which state, what the zoom steps do,
// which commands leave the continuous PDF view first, and what joining the
// pages of a PDF into one image costs.
//
//   CommandStateInput in = {};          // gathered from the viewer's state
//   in.has_image = 1;
//   const int state = viewer_command_state(&in, VCMD_SAVE);  // 1 enabled
#pragma once

#include <cstdint>

#include "decode/pdf_rules.h"

// WM_COMMAND ids of the main window (menu items, tool-bar buttons and keys).
enum ViewerCommandId : int {
    VCMD_OPEN = 1000,
    VCMD_SAVE_AS = 1001,
    VCMD_PRINT = 1002,
    VCMD_DELETE = 1003,
    VCMD_COPY = 1004,
    VCMD_UNDO = 1005,
    VCMD_INFO = 1006,
    VCMD_ABOUT = 1007,
    VCMD_CROP = 1008,
    VCMD_REOPEN = 1009,
    VCMD_ZOOM_IN = 1010,
    VCMD_ZOOM_OUT = 1011,
    VCMD_PREV_IMAGE = 1012,
    VCMD_NEXT_IMAGE = 1013,
    VCMD_FIT = 1014,
    VCMD_ZOOM_100 = 1015,
    VCMD_PREV_PAGE = 1016,
    VCMD_NEXT_PAGE = 1017,
    VCMD_FULL_SCREEN = 1018,
    VCMD_EFFECTS = 1019,
    VCMD_CAPTURE = 1020,
    VCMD_THUMBNAILS = 1021,
    VCMD_SLIDESHOW = 1022,
    VCMD_METADATA = 1023,
    VCMD_CUT = 1024,
    VCMD_PASTE = 1025,
    VCMD_APPEND_RIGHT = 1026,
    VCMD_APPEND_LEFT = 1027,
    VCMD_APPEND_BELOW = 1028,
    VCMD_APPEND_ABOVE = 1029,
    VCMD_EDIT_SETTINGS = 1030,
    VCMD_CLEAR_DISPLAY = 1031,
    VCMD_EMPTY_CLIPBOARD = 1032,
    VCMD_RENAME = 1033,
    VCMD_PDF_DPI = 1034,
    VCMD_DRAWING = 1035,
    VCMD_RESIZE = 1036,
    VCMD_BATCH_CONVERT = 1037,
    VCMD_SAVE = 1038,
    VCMD_ROTATE_LEFT = 1039,
    VCMD_ROTATE_RIGHT = 1040,
    VCMD_GIMP = 1041,
    VCMD_FUSION = 1042,
    VCMD_REDO = 1043,
    VCMD_AUTO_LUCKY = 1044,
    VCMD_AUTO_CONTRAST = 1045,
    VCMD_AUTO_COLOR = 1046,
    VCMD_SETTINGS = 1090,
    VCMD_TAMSEL = 1091,
    VCMD_EXIT = 1099,
    VCMD_BATCH_RENAME = 1210,
    VCMD_LANGUAGE = 1999,
};

// What the enable rules look at. Flags are 0 or 1.
struct CommandStateInput {
    int has_image;        // an image is shown
    int has_selection;    // a selection is active
    int doc_kind;         // 0 single image, else pages or symbols
    uint32_t page_index;
    uint32_t page_count;
    int file_exists;      // the shown image's path names an existing file
    int has_path;         // the shown image has a path
    int undo_available;   // the undo stack is not empty
    int redo_available;   // the redo stack is not empty
    int paste_available;  // the clipboard holds an image format
    int clipboard_any;    // the clipboard holds at least one format
    int gimp_found;
    int panel_open;       // the drawing panel is open
};

// 1 enabled, 0 greyed, -1 for a command these rules leave alone (always
// enabled). The same rules serve the menu items and the tool-bar buttons.
int viewer_command_state(const CommandStateInput* in, int command);

// Paste is possible when the clipboard holds CF_DIBV5 (17), CF_DIB (8),
// CF_BITMAP (2) or one of the registered formats "PNG" and "image/png"
// (their ids given; 0 when not registered).
int viewer_clipboard_has_image(const uint32_t* formats, int count, uint32_t png_format, uint32_t image_png_format);

// The integer zoom steps: zoom × 5 / 4 and zoom × 4 / 5 (truncated; the
// caller clamps). From 1, 2 or 3 % zoom in stays where it is.
int viewer_zoom_in_step(int zoom);
int viewer_zoom_out_step(int zoom);

// 1 for the commands that first leave the continuous PDF view, loading the
// page at its top as a single page.
int viewer_command_leaves_pdf_view(int command);

// The question a PDF document asks before a command: 0 none, 1 "print all
// pages?", 2 "save all pages as one tall image?". Print always asks for a
// PDF; save and save-as only in the continuous view.
enum { VIEWER_PDF_ASK_NONE = 0, VIEWER_PDF_ASK_PRINT = 1, VIEWER_PDF_ASK_SAVE = 2 };
int viewer_command_pdf_question(int command, int doc_kind, int pdf_view_active);

// 1 when an id outside the table (or 1047..1098 other than 1090 and 1091)
// goes to default processing.
int viewer_command_is_known(int command);

// Memory the joined image of a PDF's pages needs (the canvas sized by
// pdf_merge_canvas_size): 16 × canvas pixels + 12 × the largest page's
// pixels, in 64 bits, saturating, so no document wraps past the memory check.
uint64_t viewer_pdf_join_memory(const PdfPageSize* sizes, uint32_t count, uint32_t canvas_width,
                                uint32_t canvas_height);
