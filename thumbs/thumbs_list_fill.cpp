/*
 * Keeps a list control in step with the ThumbItem model, sending every message through one
 * hookable path. thumbs_rebuild_begin saves each shown item's selection and focus into the model,
 * empties the control and fills order. thumbs_insert_pending_items then appends order entries in
 * timed slices. thumbs_place_failed_videos later inserts videos at their sorted place, keeping
 * order and each item's list_position equal to the control's indices.
 * thumbs_add_failed_video_group assigns group ids in a list view, or the second group's start in
 * the grid.
 */
#include "thumbs/thumbs_list_fill.h"

#include <commctrl.h>

#include <cstring>

#include "thumbs/thumbs_grid.h"

namespace {

// The clock is only used through unsigned differences, so a tick wrap still measures correctly.
uint32_t now(const ThumbListFill* f) { return f->now_ms ? f->now_ms() : GetTickCount(); }

LRESULT send(const ThumbListFill* f, UINT message, WPARAM wparam, LPARAM lparam)
{
    return (f->send ? f->send : SendMessageW)(f->list, message, wparam, lparam);
}

// A preview_state of 0 counts as not yet known; only a negative state marks a failed video.
bool is_failed_video(const ThumbItem* item) { return item->video && item->preview_state < 0; }

// The grid keeps no list-view groups; it takes its group start through THUMBS_GRID_SET_GROUP
// instead.
bool uses_list_groups(const ThumbListFill* f) { return !thumbs_is_grid(f->list); }

int32_t insert_item(ThumbListFill* f, int32_t position, int32_t number, UINT state)
{
    const ThumbItem* item = &f->items[number];
    LVITEMW it = {};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    it.iItem = position;
    it.pszText = item->display_name;
    // The control stores this pointer itself, so each item's path must stay valid while the item
    // is shown.
    it.lParam = reinterpret_cast<LPARAM>(item->path);
    it.iImage = item->image_index;
    it.state = state;
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Before the groups exist, items go in without a group id; thumbs_add_failed_video_group
    // assigns ids once it makes the groups.
    if (f->groups_made && uses_list_groups(f)) {
        it.mask |= LVIF_GROUPID;
        it.iGroupId = is_failed_video(item) ? THUMBS_GROUP_FAILED_VIDEOS : 0;
    }
    // LVM_INSERTITEMW answers the new index, or -1 when the insertion failed.
    return static_cast<int32_t>(send(f, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

void groups_off(ThumbListFill* f)
{
    send(f, LVM_ENABLEGROUPVIEW, FALSE, 0);
    send(f, LVM_REMOVEALLGROUPS, 0, 0);
    f->groups_made = 0;
    f->group_view_on = 0;
}

bool make_group(const ThumbListFill* f, int id, const wchar_t* header)
{
    LVGROUP g = {};
    g.cbSize = sizeof g;
    g.mask = LVGF_GROUPID;
    g.iGroupId = id;
    if (header) {
        g.mask |= LVGF_HEADER;
        g.pszHeader = const_cast<wchar_t*>(header);
    }
    return send(f, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&g)) >= 0;
}

}  // namespace

void thumbs_list_begin_update(ThumbListFill* f)
{
    if (f->redraw_off)
        return;
    send(f, WM_SETREDRAW, FALSE, 0);
    f->redraw_off = 1;
}

void thumbs_invalidate_list(ThumbListFill* f)
{
    if (!f->redraw_off)
        return;
    f->redraw_off = 0;
    send(f, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(f->list, nullptr, TRUE);
}

int32_t thumbs_rebuild_begin(ThumbListFill* f)
{
    // Items that are not shown keep their earlier selected flag, because only shown positions are
    // read back here.
    f->focused_item = -1;
    for (int32_t i = 0; i < f->count; ++i) {
        ThumbItem* item = &f->items[i];
        if (item->list_position >= 0) {
            const UINT state = static_cast<UINT>(
                send(f, LVM_GETITEMSTATE, item->list_position, LVIS_SELECTED | LVIS_FOCUSED));
            item->selected = (state & LVIS_SELECTED) != 0;
            if (state & LVIS_FOCUSED)
                f->focused_item = i;
        }
        item->list_position = -1;
    }
    groups_off(f);
    send(f, LVM_DELETEALLITEMS, 0, 0);
    f->shown = 0;
    // Every list_position is now -1 and shown is 0, matching the emptied control.
    f->to_insert = thumbs_build_order(f->items, f->count, f->order, f->filter, f->by_date, f->compare);
    return f->to_insert;
}

bool thumbs_insert_pending_items(ThumbListFill* f, uint32_t budget_ms)
{
    const uint32_t start = now(f);
    const int32_t first = f->shown;
    while (f->shown < f->to_insert) {
        // The shown > first test lets each call insert at least one item, even with a budget of 0.
        if (f->shown > first && now(f) - start >= budget_ms)
            return false;
        const int32_t number = f->order[f->shown];
        const ThumbItem* item = &f->items[number];
        const UINT state = (item->selected ? LVIS_SELECTED : 0) | (number == f->focused_item ? LVIS_FOCUSED : 0);
        const int32_t position = insert_item(f, f->shown, number, state);
        // A failed insertion shortens the list to what is shown, so the loop ends and the call
        // reports it is finished.
        if (position < 0) {
            f->to_insert = f->shown;
            break;
        }
        f->items[number].list_position = position;
        ++f->shown;
    }
    // Scrolling waits until the whole order is inserted, so it runs once and at the focused item's
    // final index.
    if (f->focused_item >= 0 && f->items[f->focused_item].list_position >= 0)
        send(f, LVM_ENSUREVISIBLE, f->items[f->focused_item].list_position, FALSE);
    return true;
}

int32_t thumbs_place_failed_videos(ThumbListFill* f)
{
    // Above THUMBS_LIST_VIEW_MAX nothing is placed, and the pending flag is dropped so its timer
    // can stop.
    if (f->count <= 0 || f->count > THUMBS_LIST_VIEW_MAX) {
        f->place_pending = 0;
        return 0;
    }
    const uint32_t start = now(f);
    int32_t placed = 0;
    bool failed_placed = false;
    int32_t visited = 0;
    for (; visited < f->count && placed < THUMBS_PLACE_MAX; ++visited) {
        // The first item is always looked at, so each call makes progress.
        if (visited > 0 && now(f) - start >= static_cast<uint32_t>(THUMBS_PLACE_BUDGET_MS))
            break;
        if (f->video_cursor < 0 || f->video_cursor >= f->count)
            f->video_cursor = 0;
        const int32_t number = f->video_cursor++;
        ThumbItem* item = &f->items[number];
        // Skips non-videos, videos whose preview state is still unknown, items already shown and
        // items the filter hides.
        if (!item->video || item->preview_state == 0 || item->list_position >= 0 ||
            !thumbs_item_matches_filter(item, f->filter))
            continue;
        const int32_t at =
            thumbs_order_insert_position(f->items, f->order, f->shown, number, f->by_date, f->compare);
        const int32_t position = insert_item(f, at, number, 0);
        // The item stays unshown and is tried again when the cursor comes round.
        if (position < 0)
            continue;
        // This opens a slot at `at`. The item was unshown, so shown < count and order has room.
        // For example, shown 5 and at 2 move three entries.
        std::memmove(&f->order[at + 1], &f->order[at], static_cast<size_t>(f->shown - at) * sizeof(int32_t));
        f->order[at] = number;
        ++f->shown;
        // The control shifted every later item down by one, so indices from `at` onward are
        // renumbered.
        for (int32_t p = at; p < f->shown; ++p)
            f->items[f->order[p]].list_position = p;
        ++placed;
        failed_placed |= is_failed_video(item);
    }
    // Only a sweep that looked at every item clears the pending flag.
    if (visited >= f->count)
        f->place_pending = 0;
    if (failed_placed || f->groups_made)
        thumbs_add_failed_video_group(f, 0);
    return placed;
}

void thumbs_add_failed_video_group(ThumbListFill* f, int rebuild_pending)
{
    if (!uses_list_groups(f)) {
        // A start at or past shown is sent as -1, meaning no second group.
        int32_t start = rebuild_pending ? -1 : thumbs_first_failed_video(f->items, f->order, f->shown);
        if (start >= f->shown)
            start = -1;
        send(f, THUMBS_GRID_SET_GROUP, static_cast<WPARAM>(start),
                     reinterpret_cast<LPARAM>(f->group_header));
        return;
    }
    bool any_failed = false;
    for (int32_t p = 0; p < f->shown && !any_failed; ++p)
        any_failed = is_failed_video(&f->items[f->order[p]]);
    // The groups are made lazily, on the first shown failed video. Both groups must be made, or
    // grouping is turned off entirely.
    if (!f->groups_made) {
        if (!any_failed)
            return;
        if (!make_group(f, 0, nullptr) || !make_group(f, THUMBS_GROUP_FAILED_VIDEOS, f->group_header)) {
            groups_off(f);
            return;
        }
        f->groups_made = 1;
    } else {
        // Also the language switch's way to re-label the header.
        LVGROUP g = {};
        g.cbSize = sizeof g;
        g.mask = LVGF_HEADER;
        g.pszHeader = const_cast<wchar_t*>(f->group_header);
        send(f, LVM_SETGROUPINFO, THUMBS_GROUP_FAILED_VIDEOS, reinterpret_cast<LPARAM>(&g));
    }
    // Every shown item is given its group again, so a new failure moves a video into group 1.
    // LVM_SETITEMW answers FALSE on failure.
    for (int32_t p = 0; p < f->shown; ++p) {
        LVITEMW it = {};
        it.mask = LVIF_GROUPID;
        it.iItem = p;
        it.iGroupId = is_failed_video(&f->items[f->order[p]]) ? THUMBS_GROUP_FAILED_VIDEOS : 0;
        if (!send(f, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it))) {
            groups_off(f);
            return;
        }
    }
    // Group view is switched only when it differs from the wanted state. LVM_ENABLEGROUPVIEW
    // answers -1 on failure.
    if (any_failed != (f->group_view_on != 0)) {
        if (send(f, LVM_ENABLEGROUPVIEW, any_failed ? TRUE : FALSE, 0) < 0) {
            groups_off(f);
            return;
        }
        f->group_view_on = any_failed ? 1 : 0;
    }
}
