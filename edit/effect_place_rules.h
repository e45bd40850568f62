// Where the effects dialog goes, as plain arithmetic on rectangles: beside
// the main window when it fits on that screen, else into the bottom-right
// corner of the image area, shrunk (and its contents scaled) when needed.
//
//   EffectMonitor screens[] = {{monitor, work}, ...};
//   EffectPlaceInput in = {main, dialog_w, dialog_h, image_area, screens, 2, effect_dialog_margin(dpi)};
//   EffectPlacement out = effect_dialog_place(in);
//   if (out.reduced) s = effect_dialog_scale(...);
//
// No Win32: the dialog code fills the rectangles from the system.
#pragma once
#include <cstdint>

#include "core/ui_place_rules.h"

struct EffectMonitor {
    UiRect monitor;  // the whole screen
    UiRect work;     // its work area
};

struct EffectPlaceInput {
    UiRect main;                    // the main window's rectangle
    int32_t dialog_width, dialog_height;
    UiRect image_area;              // in screen coordinates
    const EffectMonitor* monitors;  // at least one for a placement
    uint32_t monitor_count;
    int32_t margin;                 // effect_dialog_margin
};

struct EffectPlacement {
    UiRect rect;   // the dialog's window rectangle
    bool reduced;  // smaller than the dialog: its contents need scaling
};

// 8 pixels at dpi (96 when dpi is 0 or less); a negative result counts as 0.
int32_t effect_dialog_margin(int32_t dpi);

// The monitor that a rectangle overlaps most, or -1 when it overlaps none.
int32_t effect_monitor_overlapping_most(const EffectMonitor* monitors, uint32_t count, UiRect rect);

// The monitor nearest to rect: the one it overlaps most, else the one
// closest to it. -1 only without monitors.
int32_t effect_monitor_nearest(const EffectMonitor* monitors, uint32_t count, UiRect rect);

// The placement. Without monitors the dialog stays beside the main window.
EffectPlacement effect_dialog_place(const EffectPlaceInput& in);

// The factor for the dialog's contents when its window shrank from
// window_w x window_h (client client_w x client_h) to reduced_w x reduced_h:
// the smaller of the two axes' (reduced + client - window) / client, a
// client extent of 0 counting as 1. Used only when 0 < s < 1.
double effect_dialog_scale(int32_t reduced_w, int32_t reduced_h, int32_t client_w, int32_t client_h,
                           int32_t window_w, int32_t window_h);

// The scaled window: its frame plus the client area times s (truncated),
// keeping placed's right and bottom edges.
UiRect effect_dialog_scaled_rect(UiRect placed, int32_t client_w, int32_t client_h, int32_t window_w,
                                 int32_t window_h, double s);
