/*
 * Takes and replays whole-document snapshots on the viewer's undo and redo stacks, and installs
 * edited images behind one undo step. edit_undo_push wraps the current image and document fields
 * into an entry, pushes it after making room, and empties the redo stack. edit_replace_image and
 * edit_replace_image_reset call edit_undo_push before installing their image. edit_undo_redo pops
 * the newest entry of one stack, swaps its contents with the live document and places it on the
 * other stack. Entries own their images, and dropping an entry disposes its image.
 */
#include "edit/edit_undo.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "image/image_gdiplus.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// Accepts null. The entry's image is disposed with it, since the entry owns it.
void dispose_entry(UndoEntry* entry)
{
    if (!entry)
        return;
    image_dispose(entry->image);
    delete entry;
}

// The paint caches key on image and generation; both change here, and the
// back buffer and the high-quality rescale must not outlive the old pixels.
void invalidate_display_caches(void)
{
    // Any cache keyed on the previous generation misses from here on.
    g_viewer.generation += 1;
    viewer_backbuffer_mark_invalid();
    viewer_hq_bitmap_drop();
}

// No selection, and no rubber band, move or edge drag left running.
void clear_selection(void) { g_viewer.selection = ViewSelection{}; }

// What every install of another image stops first: playback of the old
// image and a pending load-time measurement, and the file bytes kept for it.
void leave_old_image(void)
{
    viewer_stop_slideshow();
    viewer_stop_animation();
    g_viewer.load_time_pending = 0;
    image_bytes_release(g_viewer.source_bytes);
    g_viewer.source_bytes = nullptr;
}

void invalidate_window(BOOL erase)
{
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, erase);
}

// Stores entry on stack after making room: the limit is applied again and
// the oldest entry dropped when the stack is full.
void place_with_room(UndoStack* stack, UndoEntry* entry)
{
    // Re-applying the limit turns a value outside 1..UNDO_STACK_CAPACITY into 1 and trims an
    // over-full stack, so the place below finds room. Example: limit 5 with five entries drops
    // entry 0, and the new entry becomes the fifth.
    edit_undo_set_limit(stack, stack->limit);
    if (stack->count >= stack->limit)
        edit_undo_drop_oldest(stack);
    edit_undo_place(stack, entry);
}

// GDI+ keeps the file of an image it loaded open; a detached 32-bit copy
// does not.
bool detach_stack(UndoStack* stack, const wchar_t* path, bool ignore_case)
{
    // Entries without an image are skipped. A failed conversion stops the loop, and entries
    // converted before it stay detached.
    for (uint32_t i = 0; i < stack->count; ++i) {
        UndoEntry* entry = stack->entries[i];
        if (!entry || !entry->image)
            continue;
        // Lengths of -1 compare up to the terminators; TRUE ignores case ordinally, not by locale.
        const bool same = ignore_case ? CompareStringOrdinal(entry->path, -1, path, -1, TRUE) == CSTR_EQUAL
                                      : wcscmp(entry->path, path) == 0;
        if (same && !image_to_argb32(&entry->image))
            return false;
    }
    return true;
}

}  // namespace

bool edit_undo_detach_path(const wchar_t* path, bool ignore_case)
{
    // The redo stack is only tried once the undo stack succeeded.
    return detach_stack(&g_viewer.undo, path, ignore_case) && detach_stack(&g_viewer.redo, path, ignore_case);
}

void edit_undo_drop_oldest(UndoStack* stack)
{
    dispose_entry(edit_undo_take_oldest(stack));
}

void edit_undo_clear(UndoStack* stack)
{
    // Each drop takes entry 0, so entries go oldest first.
    while (stack->count)
        edit_undo_drop_oldest(stack);
}

void edit_undo_set_limit(UndoStack* stack, uint32_t limit)
{
    stack->limit = edit_undo_normal_limit(limit);
    while (stack->count > stack->limit)
        edit_undo_drop_oldest(stack);
}

bool edit_undo_push(Gdiplus::GpImage* image, uint32_t width, uint32_t height)
{
    // This runs before the allocation, so the generation has moved even when the push fails.
    invalidate_display_caches();
    UndoEntry* entry = new (std::nothrow) UndoEntry;
    if (!entry) {
        ui_message_box_tr(g_viewer.main_window,
                          L"Für diesen Rückgängig-Schritt ist nicht genügend Arbeitsspeicher verfügbar. Das Bild "
                          L"bleibt unverändert.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
        return false;
    }
    entry->image = image;
    entry->width = width;
    entry->height = height;
    entry->doc_kind = g_viewer.doc_kind;
    entry->page_index = g_viewer.page_index;
    entry->page_count = g_viewer.page_count;
    entry->load_time_ms = g_viewer.load_time_ms;
    edit_undo_set_path(entry, g_viewer.path);
    // Lets undo and redo tell whether the drawing working copy still matches the pixels being
    // restored.
    entry->working_copy_generation = edit_draw_cache_generation();
    place_with_room(&g_viewer.undo, entry);
    // A new edit discards the redo history with its images.
    edit_undo_clear(&g_viewer.redo);
    return true;
}

void edit_undo_redo(int direction)
{
    // Any direction other than 0 acts as redo.
    UndoStack* source = direction == 0 ? &g_viewer.undo : &g_viewer.redo;
    UndoStack* target = direction == 0 ? &g_viewer.redo : &g_viewer.undo;
    if (source->count == 0)
        return;
    // Dropped before the swap, so no preview made for the current image remains once another is
    // shown.
    edit_draw_discard_preview();

    // The popped record carries the current state over to the other stack.
    UndoEntry* entry = edit_undo_take_newest(source);
    // The restored values are saved before the entry is overwritten with the live document.
    Gdiplus::GpImage* image = entry->image;
    const uint32_t width = entry->width, height = entry->height;
    const int32_t doc_kind = entry->doc_kind;
    const uint32_t page_index = entry->page_index, page_count = entry->page_count;
    const double load_time_ms = entry->load_time_ms;
    const uint64_t working_generation = entry->working_copy_generation;
    const uint64_t live_generation = edit_draw_cache_generation();
    entry->image = g_viewer.image;
    entry->width = g_viewer.width;
    entry->height = g_viewer.height;
    entry->doc_kind = g_viewer.doc_kind;
    entry->page_index = g_viewer.page_index;
    entry->page_count = g_viewer.page_count;
    entry->load_time_ms = g_viewer.load_time_ms;
    // Stepping back the other way without a working-copy change then finds equal generations and
    // keeps the working copy.
    entry->working_copy_generation = live_generation;
    // The whole buffers are swapped, and both terminators are forced so neither path is left
    // unterminated.
    std::swap_ranges(entry->path, entry->path + FILE_PATH_CAPACITY, g_viewer.path);
    entry->path[FILE_PATH_CAPACITY - 1] = 0;
    g_viewer.path[FILE_PATH_CAPACITY - 1] = 0;
    // The previously live image now belongs to the target stack. Making room there may dispose
    // that stack's oldest entry.
    place_with_room(target, entry);

    // The working copy survives only when the entry was taken at the same working-copy generation
    // as now.
    if (live_generation != working_generation)
        edit_draw_drop_working_copy();
    // Runs after the old image moved into the entry. It releases the kept file bytes and stops
    // playback; it does not dispose the image.
    leave_old_image();

    g_viewer.image = image;
    g_viewer.load_time_ms = load_time_ms;
    g_viewer.width = width;
    g_viewer.height = height;
    // Invalidated again, now that the restored image and size are in place.
    invalidate_display_caches();
    g_viewer.doc_kind = doc_kind;
    g_viewer.page_index = page_index;
    g_viewer.page_count = page_count;
    viewer_update_title(g_viewer.path);
    clear_selection();

    // An entry can hold a null image, since a push stores whatever image was shown.
    if (!image) {
        viewer_hide_scrollbars();
    } else if (g_viewer.fit_mode) {
        viewer_compute_fit_zoom();
    } else {
        g_viewer.scroll_x = 0;
        g_viewer.scroll_y = 0;
        viewer_layout_scrollbars();
    }
    viewer_update_command_states();
    viewer_update_status_bar();
    invalidate_window(TRUE);
}

bool edit_undo_release_file(void)
{
    // Exact-case comparison against the shown file's path.
    if (edit_undo_detach_path(g_viewer.path, false))
        return true;
    ui_message_box_tr(g_viewer.main_window,
                      L"Ein Rückgängig-Bild konnte nicht vom Dateizugriff gelöst werden. Die Datei bleibt "
                      L"unverändert.",
                      viewer_app_title(), MB_OK | MB_ICONERROR);
    return false;
}

void edit_replace_image(Gdiplus::GpImage* image, uint32_t width, uint32_t height, int new_document,
                        int own_resolution)
{
    if (!image)
        return;
    // Dropped unconditionally here, unlike in edit_replace_image_reset.
    edit_draw_drop_working_copy();
    Gdiplus::GpImage* old = g_viewer.image;
    if (!edit_undo_push(old, g_viewer.width, g_viewer.height)) {
        // The image was handed over, so it is disposed here; the shown image stays.
        image_dispose(image);
        return;
    }
    leave_old_image();
    // The old image lives on in the undo entry just pushed.
    if (!new_document && !own_resolution)
        image_copy_dpi(old, image);
    g_viewer.image = image;
    g_viewer.width = width;
    g_viewer.height = height;
    // An unsaved image: the path and capture path are cleared, so the title shows no file.
    if (new_document) {
        g_viewer.load_time_ms = -1.0;
        g_viewer.doc_kind = VIEWER_DOC_IMAGE;
        g_viewer.page_index = 0;
        g_viewer.page_count = 0;
        g_viewer.path[0] = 0;
        g_viewer.capture_path[0] = 0;
    }
    clear_selection();
    viewer_update_title(g_viewer.path);
    // The new size may differ, so the window is fitted again.
    viewer_fit_window_to_image();
    viewer_update_command_states();
    viewer_update_status_bar();
    invalidate_window(TRUE);
}

void edit_replace_image_reset(Gdiplus::GpImage* image)
{
    if (!image)
        return;
    // The width and height stay as they are; the new image is taken to have the shown size.
    Gdiplus::GpImage* old = g_viewer.image;
    if (!edit_undo_push(old, g_viewer.width, g_viewer.height)) {
        image_dispose(image);
        // On failure the drawing preview is discarded as well, and the unchanged image is
        // repainted.
        edit_draw_discard_preview();
        invalidate_window(FALSE);
        return;
    }
    leave_old_image();
    // The resolution always carries over here.
    image_copy_dpi(old, image);
    g_viewer.image = image;
    clear_selection();
    viewer_update_command_states();
    viewer_update_status_bar();
    // Repainted without erasing the background, as the size and position stay the same.
    invalidate_window(FALSE);
}
