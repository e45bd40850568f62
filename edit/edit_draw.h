// The drawing panel's working state as the viewer sees it.
#pragma once
#include <windows.h>
#include <gdiplus.h>

// Drops a running stroke's preview and the working pixel cache.
void edit_draw_drop_working_copy(void);

// The working bitmap painted instead of the image while a stroke runs, or
// null.
Gdiplus::GpImage* edit_draw_stroke_image(void);

// The placed layer's rectangle in image pixels; false when none is placed.
bool edit_draw_canvas_rect(RECT* rect);
