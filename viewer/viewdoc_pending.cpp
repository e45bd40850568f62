// Stand-ins for functions of neighbouring parts of the program that the
// document and painting code calls and that are not in the tree yet. Each
// does the least that keeps the viewer consistent; the real ones replace
// this file, section by section.
#include <windows.h>
#include <gdiplus.h>

#include <cwchar>

#include "catalog/catalog.h"
#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "thumbs/thumbs_browser.h"
#include "video/video_window.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// ---- Not yet in any part of the tree

// Thumbnail browser: nothing to refresh while it does not exist.
void thumbs_refresh(void) {}

// The drawing panel.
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

// Video window and catalog.
bool video_open_player(HWND, HINSTANCE, const wchar_t*) { return false; }
int catalog_open(void) { return 0; }
void catalog_stop_scan(void) {}
void catalog_apply_renames(const wchar_t* const*, const wchar_t* const*, int) {}
