// The arithmetic of Tamsel's compare window, without Win32: where every
// control goes for a client size, how the source sits in a pane (fit, zoom,
// shared pan), the zoom steps, the level each format remembers and which
// controls a format leaves enabled. The window (tamsel_window.cpp) applies
// these; they are also built natively and tested under the sanitizers.
//
//   TamselView v = {...};  // fit on, source 4000 x 3000, pane 542 x 500
//   tamsel_view_place(&v); // v.shown_width == 542, v.shown_height == 406
#pragma once
#include <cstdint>

// The controls the window moves itself, in creation (and tab) order. The
// format group and the controls around it are placed by the extra controls.
enum TamselPlace {
    TAMSEL_PLACE_OPEN,
    TAMSEL_PLACE_SAVE,
    TAMSEL_PLACE_ACTUAL_SIZE,
    TAMSEL_PLACE_FIT,
    TAMSEL_PLACE_ZOOM_OUT,
    TAMSEL_PLACE_ZOOM_IN,
    TAMSEL_PLACE_ZOOM_LABEL,
    TAMSEL_PLACE_INFO_LEFT,
    TAMSEL_PLACE_INFO_RIGHT,
    TAMSEL_PLACE_PANE_LEFT,
    TAMSEL_PLACE_PANE_RIGHT,
    TAMSEL_PLACE_QUALITY_LABEL,
    TAMSEL_PLACE_QUALITY_MINUS,
    TAMSEL_PLACE_QUALITY_PLUS,
    TAMSEL_PLACE_QUALITY_SLIDER,
    TAMSEL_PLACE_QUALITY_VALUE,
    TAMSEL_PLACE_LOSSLESS,
    TAMSEL_PLACE_LEVEL_LABEL,
    TAMSEL_PLACE_LEVEL_MINUS,
    TAMSEL_PLACE_LEVEL_SLIDER,
    TAMSEL_PLACE_LEVEL_PLUS,
    TAMSEL_PLACE_LEVEL_VALUE,
    TAMSEL_PLACE_HINT,
    TAMSEL_PLACE_STATUS,
    TAMSEL_PLACE_COUNT
};

struct TamselRect {
    int x, y, width, height;
};

// Width of each pane for client width `client_width`: (W - 36) / 2, never
// below 0.
int tamsel_pane_width(int client_width);
// Height of each pane for client height `client_height`: H - 258, never
// below 0.
int tamsel_pane_height(int client_height);
// Where control `place` goes in a client area of W x H; all zero for a
// place outside the table.
TamselRect tamsel_place_rect(int place, int client_width, int client_height);

// The smallest tracking size of the main window.
enum { TAMSEL_MIN_TRACK_WIDTH = 780, TAMSEL_MIN_TRACK_HEIGHT = 480 };

enum { TAMSEL_ZOOM_MIN = 1, TAMSEL_ZOOM_MAX = 1600 };

// The shared view of both panes.
struct TamselView {
    int fit;                              // 1 = fit mode
    uint32_t zoom;                        // percent, 1..1600
    int pan_x, pan_y;                     // shared offset in pixels
    int pane_width, pane_height;
    uint32_t source_width, source_height; // 0 without a source
    int shown_width, shown_height, shown_x, shown_y;  // results of tamsel_view_place
};

// Fills the shown size and position. Fit mode shrinks an image larger than
// the pane to fit it, keeping the aspect ratio, and never enlarges; zoom
// mode scales by zoom percent. Each side is at least 1; the image is
// centred and moved by the pan. Without a source the shown size is 0.
void tamsel_view_place(TamselView* view);
// Limits the pan to half the overhang on each axis (0 where the image fits),
// then places again.
void tamsel_view_clamp_pan(TamselView* view);
// A zoom request clamped to 1..1600 (0 or less becomes 1).
uint32_t tamsel_zoom_clamp(int64_t percent);
// One step in: (zoom x 5 + 3) / 4, out: zoom x 4 / 5; both clamped.
uint32_t tamsel_zoom_step_of(uint32_t zoom, bool in);
// The fit zoom: min(P x 100 / w, Q x 100 / h), at most 100, clamped; the
// zoom unchanged without a source.
uint32_t tamsel_zoom_fit_of(const TamselView* view);

enum { TAMSEL_FORMAT_JPEG = 0, TAMSEL_FORMAT_WEBP = 1, TAMSEL_FORMAT_PNG = 2, TAMSEL_FORMAT_AVIF = 3 };

// The level (effort) of the current format and the two kept ones: AVIF's own
// and the one JPEG, WebP and PNG share.
struct TamselLevels {
    int format;
    int level;
    int saved_avif;
    int saved_other;
};
// Switches to `format`: the current level goes into its format's slot, the
// new format's slot becomes the level. False, nothing changed, when the
// format is already chosen or outside 0..3.
bool tamsel_levels_choose_format(TamselLevels* levels, int format);

// Which controls the format and lossless state leave enabled, and the hint
// line's runtime slot.
struct TamselEnabled {
    bool lossless;  // the lossless box
    bool level;     // the level slider and its "-"/"+"
    bool quality;   // the quality slider and its "-"/"+"
    int hint_slot;  // 30 for PNG, else 7
};
TamselEnabled tamsel_enabled_for(int format, int lossless);

// A slider step of the "-"/"+" buttons: value + delta kept within low..high.
int tamsel_step_within(int value, int delta, int low, int high);
