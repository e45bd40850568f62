// Decisions of the slideshow and the animation timer that need no window:
// the interval typed into the slideshow dialog, the folder text it lists,
// the first file it opens, whether a timer tick may step the animation, and
// which GIF frame comes next.
//
//   int seconds = viewer_slideshow_interval_from_text(L"5000");   // 3600
//   AnimationTickFacts facts = {...};  if (viewer_animation_may_step(facts)) ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file_path.h"
#include "thumbs/folder_file_list.h"

struct AnimationFrameTable;

enum {
    VIEWER_SLIDESHOW_MIN_SECONDS = 1,
    VIEWER_SLIDESHOW_MAX_SECONDS = 3600,
    VIEWER_SLIDESHOW_DEFAULT_SECONDS = 5,
    VIEWER_SLIDESHOW_INTERVAL_UNITS = 16,  // the interval field is read with this many units
    VIEWER_SLIDESHOW_PATH_UNITS = FILE_PATH_CAPACITY,  // the folder field's capacity
};

// The interval field's text as whole seconds, 1..3600. Read like _wtoi:
// leading blanks, an optional sign, then decimal digits up to the first
// other character; no digits is 0. Values beyond the 32-bit range saturate
// instead of wrapping, so "99999999999" is the longest interval, not a
// negative one. Anything below 1 (0, "", "abc", "-3") becomes 1.
int32_t viewer_slideshow_interval_from_text(const wchar_t* text);

// The folder field's text as a folder with a trailing separator in `out`
// (FILE_PATH_CAPACITY units): a backslash is appended unless the
// text ends in "\" or "/". Returns its length, or 0 when it is empty or
// 32766 units and longer (no room left to list it with "*").
size_t viewer_slideshow_folder_prefix(const wchar_t* text, wchar_t* out);

// The file a slideshow starts with: the first entry of the folder list as
// the viewer's file steps order it (so the timer's next step is the list's
// second file), written as folder + name into `out`
// (FILE_PATH_CAPACITY units). False when the list is empty or the
// path would need more than 32767 units.
bool viewer_slideshow_first_path(const wchar_t* folder, size_t folder_length, const FolderFileList* sorted,
                                 wchar_t* out);

// What the animation timer looks at before it shows another frame.
struct AnimationTickFacts {
    int has_source;         // a frame table or an AVIF or WebP animation exists
    int panel_open;         // the drawing panel is open
    int load_time_pending;  // the first paint of the image has not happened yet
    int window_enabled;     // the main window is enabled (no modal dialog)
    int selection_active;
    int selecting;          // rubber band
    int moving;             // selection moved
    int edge_drag;          // selection edge dragged
    int panning;
};

// 1 when this tick may show the next frame; 0 pauses (the timer keeps its
// period and the next tick tries again).
int viewer_animation_may_step(const AnimationTickFacts& facts);

// The GIF frame to select next: 1 with *next set; 0 when playback stops
// here, because no image is shown, the table belongs to another image, it
// has ended, or the loop limit is used up (the table is then marked ended).
// A loop count n in the file makes the table's limit n + 1 plays, so a table
// with limit 2 over 3 frames steps 1, 2, 0, 1, 2 and then stops on frame 2.
int viewer_gif_next_frame(AnimationFrameTable* table, const void* shown_image, uint32_t* next);
