// Filling the browser's list control - the list view or, above 2048 items,
// the grid, which answer the same messages - from the ThumbItem model: the
// rebuild with its remembered selection and focus, insertion in 8 ms
// slices (timer 8), the placement of videos once their preview state is
// known (8 insertions or 7 ms per call) and the videos-without-preview group.
//
//   ThumbListFill f = {list, items, count, order, ...};
//   thumbs_list_begin_update(&f);
//   thumbs_rebuild_begin(&f);                               // order holds f.to_insert items now
//   timer 8: if (thumbs_insert_pending_items(&f, 8)) { kill timer 8; thumbs_add_failed_video_group(&f, 0);
//            thumbs_invalidate_list(&f); ... }
//   after collecting thumbnails: thumbs_place_failed_videos(&f);
#pragma once
#include <windows.h>

#include <cstdint>

#include "thumbs/thumbs_scan_rules.h"

enum : int32_t {
    THUMBS_INSERT_BUDGET_MS = 8,
    THUMBS_PLACE_MAX = 8,
    THUMBS_PLACE_BUDGET_MS = 7,
    THUMBS_GROUP_FAILED_VIDEOS = 1,  // list-view group of the failed videos; the others are in group 0
};

struct ThumbListFill {
    HWND list;
    ThumbItem* items;
    int32_t count;
    int32_t* order;       // order[position] = item number of the shown list (capacity: count)
    int32_t shown;        // positions in the list
    int32_t to_insert;    // rebuild: entries of order to insert
    int32_t focused_item; // remembered across a rebuild, -1 none
    int32_t redraw_off;
    int32_t video_cursor; // where the round-robin video placement goes on
    int32_t groups_made;
    int32_t group_view_on;
    int32_t by_date;
    const ThumbFilter* filter;
    ThumbNameCompare compare;
    const wchar_t* group_header;  // "Videos ohne Vorschaubild" in the interface language
    uint32_t (*now_ms)(void);     // null: GetTickCount
    // Every message to the list goes through here (null: SendMessageW).
    // Tests put in a recorder: Wine's list view keeps no groups.
    LRESULT (*send)(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
    // A video's preview state became known and it may still wait for its
    // place: set by whoever learns the state, cleared by a placement that
    // looked at every item. The timer that places keeps running while set.
    int32_t place_pending;
};

// Redraw off once / on again with a full invalidation, only when it was off.
void thumbs_list_begin_update(ThumbListFill* fill);
void thumbs_invalidate_list(ThumbListFill* fill);

// Remembers for every shown item whether it is selected and which one is
// focused, switches group view off, deletes all items and groups, and fills
// order with the items to show (thumbs_build_order). Returns to_insert.
int32_t thumbs_rebuild_begin(ThumbListFill* fill);
// Inserts order[shown..to_insert) for up to budget_ms with image, text,
// parameter and the remembered states. A failed insertion ends the list
// there. True when nothing is left (the focused item is then scrolled into
// view).
bool thumbs_insert_pending_items(ThumbListFill* fill, uint32_t budget_ms);

// At most 2048 items: walks the items round-robin from the cursor and
// inserts each video of known preview state that passes the filter and is
// not shown at its sorted place; at most 8 insertions or 7 ms. Returns how
// many were placed; place_pending stays set when the call stopped before it
// had looked at every item (more may wait).
int32_t thumbs_place_failed_videos(ThumbListFill* fill);

// The videos-without-preview group. List view: on the first shown failed
// video makes group 0 (no header) and group 1 (the header), gives every
// shown item its group and turns group view on exactly while a failed video
// is shown; any failure turns grouping off. Grid: the second group starts at
// the first failed video of the order, or none while a rebuild is pending.
void thumbs_add_failed_video_group(ThumbListFill* fill, int rebuild_pending);
