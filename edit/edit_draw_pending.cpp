// Stand-in: the drawing panel and its tools (the edit_draw_* hooks the viewer calls).
// With no panel there is never a tool, a layer or a stroke: every query
// answers "none" and every action does nothing.
#include "edit/edit_draw.h"

using Gdiplus::GpImage;

uint64_t edit_draw_cache_generation(void) { return 0; }
void edit_draw_drop_working_copy(void) {}
GpImage* edit_draw_stroke_image(void) { return nullptr; }
bool edit_draw_canvas_rect(RECT*) { return false; }
int edit_draw_tool(void) { return 0; }
bool edit_draw_stroke_running(void) { return false; }
void edit_draw_stop_stroke(void) {}
bool edit_draw_hit_test(POINT) { return false; }
bool edit_draw_begin_layer_drag(POINT) { return false; }
void edit_draw_begin_at(GpImage*, uint32_t, uint32_t, POINT) {}
void edit_draw_apply(POINT) {}
void edit_draw_commit(void) {}
void edit_draw_discard_preview(void) {}
void edit_draw_error(void) {}
