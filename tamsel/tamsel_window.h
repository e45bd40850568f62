// Tamsel's compare window: the main window with its controls, the two panes
// that show the source (left) and the encoded result (right) at one shared
// zoom and pan, opening and loading the source, and re-labelling after a
// language switch. The encode job (tamsel_job.h) and the extra controls
// (tamsel_extras.h) work on the same state.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "image/source_bytes.h"
#include "tamsel/tamsel_compare_rules.h"

#define TAMSEL_MAIN_CLASS L"VL_IMAGE_COMPARE_X64_V01"
#define TAMSEL_PANE_CLASS L"VL_COMPARE_PANE_X64_V01"
#define TAMSEL_TITLE L"Tamsel v0.4 build 10 - x64"

extern HFONT g_tamsel_font;          // stock DEFAULT_GUI_FONT
extern HBRUSH g_tamsel_pane_brush;   // RGB(72, 72, 72), tamsel_open_window .. tamsel_release
extern HWND g_tamsel_main_window;
extern int g_tamsel_avif_available;

// Control ids of the main window.
enum {
    TAMSEL_ID_OPEN = 100,
    TAMSEL_ID_SAVE = 101,
    TAMSEL_ID_ACTUAL_SIZE = 102,
    TAMSEL_ID_FIT = 103,
    TAMSEL_ID_ZOOM_OUT = 104,
    TAMSEL_ID_ZOOM_IN = 105,
    TAMSEL_ID_QUALITY = 106,
    TAMSEL_ID_QUALITY_MINUS = 107,
    TAMSEL_ID_QUALITY_PLUS = 108,
    TAMSEL_ID_JPEG = 109,
    TAMSEL_ID_LOSSLESS = 110,
    TAMSEL_ID_LEVEL = 111,
    TAMSEL_ID_LEVEL_MINUS = 112,
    TAMSEL_ID_LEVEL_PLUS = 113,
    TAMSEL_ID_WEBP = 117,
    TAMSEL_ID_PNG = 118,
    TAMSEL_ID_AVIF = 120,
    TAMSEL_ID_PANE_LEFT = 200,
    TAMSEL_ID_PANE_RIGHT = 201,
};

// The window's state; one instance, owned by the user-interface thread.
struct TamselCompareState {
    int format = TAMSEL_FORMAT_AVIF;
    int lossless = 0;
    TamselLevels levels = {TAMSEL_FORMAT_AVIF, 2, 2, 6};  // format mirrors `format`
    int quality = 40;
    // Zoom, fit mode, shared pan, pane size, the source's size and where the
    // source is shown inside a pane.
    TamselView view = {1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Gdiplus::GpBitmap* source_image = nullptr;  // 32 bpp ARGB copy of the loaded file
    HBITMAP source_bitmap = nullptr;            // the source over opaque white
    uint64_t source_file_size = 0;              // 0 when unknown
    wchar_t source_path[MAX_PATH] = {};
    SourceBytes* source_bytes = nullptr;        // the file's bytes when it was a PNG
    int dragging = 0, drag_x = 0, drag_y = 0;
    int error = 0;                              // the last encode failed
};
extern TamselCompareState g_tamsel;

// The controls the window keeps at TamselPlace positions, in that order;
// null before WM_CREATE.
extern HWND g_tamsel_controls[TAMSEL_PLACE_COUNT];

LRESULT CALLBACK tamsel_main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK tamsel_pane_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A child of the main window at 0,0 size 10 x 10 with the GUI font.
HWND tamsel_create_child(const wchar_t* class_name, const wchar_t* text, DWORD style, int id);

void tamsel_layout(void);
void tamsel_update_enabled(void);
void tamsel_invalidate_panes(void);
void tamsel_compute_placement(void);
void tamsel_clamp_pan(void);
void tamsel_set_zoom(int64_t percent);
void tamsel_zoom_to_fit(void);
void tamsel_zoom_step(bool in);
void tamsel_choose_file(void);

// Loads `path` as the new source: PNG, AVIF, still WebP, then GDI+ for JPEG
// and PNG (upright by its EXIF orientation), 1..32768 pixels a side and at
// most 64,000,000 in all. A path of MAX_PATH characters or more, a folder,
// a damaged or unsupported file: the load message, and the previous source
// stays. False then.
bool tamsel_load_source(const wchar_t* path);
// The loaded file's path; "" without a source.
const wchar_t* tamsel_source_path(void);
// Frees the source (the window's end).
void tamsel_release_source(void);

// Sets every translated text of the window again (message 0x8002).
void tamsel_relabel(void);
