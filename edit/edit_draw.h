// The drawing panel's working state as the viewer sees it.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

// Drops a running stroke's preview and the working pixel cache.
void edit_draw_drop_working_copy(void);

// The working bitmap painted instead of the image while a stroke runs, or
// null.
Gdiplus::GpImage* edit_draw_stroke_image(void);

// The placed layer's rectangle in image pixels; false when none is placed.
bool edit_draw_canvas_rect(RECT* rect);

// The panel's tool, 0 (pen) .. 9 (selection); 1 is the eraser.
int edit_draw_tool(void);

// True while a stroke or a drag of the placed layer runs.
bool edit_draw_stroke_running(void);

// Clears the running flag before the viewer commits a finished stroke.
void edit_draw_stop_stroke(void);

// True when the panel is open, its tool is not the eraser and the client
// point of the main window lies on the placed layer.
bool edit_draw_hit_test(POINT point);

// Starts dragging the placed layer from image pixel `pixel`: a working
// bitmap of the image's size, the drag armed and running. False when that
// could not be set up.
bool edit_draw_begin_layer_drag(POINT pixel);

// Starts the current tool at an image pixel. Tools that act at once (fill,
// picker, text) leave no stroke running; the viewer then commits.
void edit_draw_begin_at(Gdiplus::GpImage* image, uint32_t width, uint32_t height, POINT pixel);

// Continues a running stroke or layer drag to an image pixel.
void edit_draw_apply(POINT pixel);

// Ends the stroke or drag and installs the result.
void edit_draw_commit(void);

// Cancels a running stroke and drops the working bitmap, backup and layer.
void edit_draw_discard_preview(void);

// Fixes the last element (Enter, Esc, "Übernehmen"): it can no longer be
// moved. While a stroke runs it only discards the preview.
void edit_draw_reset(void);

// The drawing error box.
void edit_draw_error(void);

// Generation of the cached working pixel copy; 0 while there is none. An
// undo snapshot keeps it, so that undoing to another state drops the cache.
uint64_t edit_draw_cache_generation(void);
