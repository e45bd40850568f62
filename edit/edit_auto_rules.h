// The pixel decisions of the three automatic corrections (commands
// 1044-1046): statistics of a region, one lookup table per colour channel
// built from them, and the tables applied to the region. No Win32 here; the
// command (edit/edit_auto_adjust.h) clones and locks the image and hands the
// region in as a view.
//
//   PixelRect region;
//   if (edit_auto_region(width, height, true, sel.left, sel.top, sel.right, sel.bottom, &region)) {
//       PixelView part = ...;                              // region of the locked clone
//       edit_auto_adjust_view(part, EDIT_AUTO_CONTRAST);   // tables built and applied
//   }
//
// Every histogram weighs a pixel by its alpha and counts in 64 bits, so no
// image within the common limit (64e6 pixels x 255) can wrap a counter.
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

// The modes, numbered as command id - 1044.
enum EditAutoMode : int32_t {
    EDIT_AUTO_LUCKY = 0,     // contrast per channel, partly balanced; the outer twentieth ignored
    EDIT_AUTO_CONTRAST = 1,  // one common stretch for all channels
    EDIT_AUTO_COLOUR = 2,    // colour cast of the mid-tones removed
};

// One table per channel, indexed by the channel's old value.
struct EditAutoTables {
    uint8_t blue[256];
    uint8_t green[256];
    uint8_t red[256];
};

// Gains of the colour-cast estimate, each within 0.75..4/3.
struct EditColourGains {
    double blue = 1.0;
    double green = 1.0;
    double red = 1.0;
};

// Sets all three tables to the identity.
void edit_auto_identity(EditAutoTables* tables);

// The region of a width x height image that a correction works on: the
// whole image without a selection, else the selection's edges (right and
// bottom exclusive) clamped to the image. False when the image fails
// image_size_ok or the clamped region is empty.
bool edit_auto_region(uint32_t width, uint32_t height, bool has_selection, int64_t left, int64_t top, int64_t right,
                      int64_t bottom, PixelRect* region);

// The part of whole that region covers, as a view of its own (same rows and
// stride). False, *part empty, when whole is invalid or region not inside it.
bool edit_auto_region_view(const PixelView& whole, const PixelRect& region, PixelView* part);

// Adds every pixel of area (inside view) with alpha above 0 to the three
// histograms (index 0 blue, 1 green, 2 red), weighted by its alpha; returns
// the sum of the weights. Nothing is counted for an invalid view or an area
// not inside it.
uint64_t edit_auto_histograms(const PixelView& view, const PixelRect& area, uint64_t histograms[3][256]);

// Modes 0 and 1: the contrast stretch from the histograms of the region
// (view), mode 0 leaving out width / 20 columns and height / 20 rows at each
// side. The tables stay the identity when nothing counts or the region's
// spread is 15 levels or less.
void edit_auto_contrast_tables(const PixelView& view, int32_t mode, EditAutoTables* tables);

// Mode 2: the gains that take the cast out of the region's weakly coloured
// mid-tones. False (gains 1) when no pixel of the region counts.
bool edit_colour_cast_gains(const PixelView& view, EditColourGains* gains);

// Mode 2's tables: value x gain per channel (edit_colour_cast_gains),
// rounded and clamped; the identity when nothing counts.
void effect_estimate_colour_cast(const PixelView& view, EditAutoTables* tables);

// Maps blue, green and red of every pixel of view whose alpha is not 0
// through the tables; alpha stays.
void edit_auto_apply_tables(const PixelView& view, const EditAutoTables& tables);

// Builds the tables of mode (0..2) from view and applies them to it. False,
// nothing changed, for an invalid view or another mode.
bool edit_auto_adjust_view(const PixelView& view, int32_t mode);
