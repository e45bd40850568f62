// The rules of the resize dialog (dialog 214) without the dialog: reading
// its fields into ResizeOptions, the start options of the resize command,
// the up-down steps, the mode presets and the labels by mode. No Win32; the
// dialog (edit/edit_resize.cpp) gathers the control states into
// ResizeFieldInput and applies what these functions answer.
#pragma once

#include <cstdint>

#include "image/image_resample.h"

// The filter list of the dialog, top to bottom: Lanczos, Mitchell,
// triangle, nearest. -1 for an index or filter outside 0..3.
int32_t edit_resize_filter_from_index(int32_t index);
int32_t edit_resize_index_from_filter(int32_t filter);

// What the dialog's controls hold when it reads them.
struct ResizeFieldInput {
    int32_t mode_index;      // selection of the mode list (-1 none)
    int32_t filter_index;    // selection of the filter list (-1 none)
    int32_t keep_aspect;     // the five check boxes
    int32_t linear_light;
    int32_t shrink_only;
    int32_t enlarge_only;
    int32_t set_dpi;
    const wchar_t* value1;   // field 4002
    const wchar_t* value2;   // field 4003
    const wchar_t* dpi;      // field 4010
};

// The largest value field 1 (and 2) may hold in a mode: 3200 percent, 64
// megapixels, else 32768 pixels.
double edit_resize_value_limit(int32_t mode);

// The field reader: starting from base (the options the dialog was given),
// the mode, filter and check boxes; the dpi (1..9600 required with set dpi,
// else a readable number is taken over); value 1 and, for modes 0, 1 and 4,
// value 2 - finite, above 0 and within the mode's limit, ',' counting as
// '.' - while modes 2, 3 and 5 get value 2 = 1; in batch mode the leading
// side becomes -1 (the smaller scale). False when anything does not read
// or shrink only and enlarge only are both on; *out is then untouched.
bool edit_resize_read_size(const ResizeFieldInput* in, const ResizeOptions* base, int batch, ResizeOptions* out);

// The dpi the command starts with: the image's horizontal resolution
// rounded when it is finite and 1..9600, else 96.
uint32_t edit_resize_start_dpi(double resolution);

// The command's start options for an image of width x height: that size in
// mode 0 with Lanczos, keep aspect on, width leading, everything else off,
// dpi from edit_resize_start_dpi.
ResizeOptions edit_resize_start_options(uint32_t width, uint32_t height, double resolution);

// One up-down step: current + step x delta clamped - dpi step 1 in
// 1..9600; megapixels 0.1 in 0.01..64; percent 1 in 0.01..3200; else 1 in
// 1..32768. An unreadable current value counts as the range's minimum.
double edit_resize_step(double current, bool current_ok, int32_t delta, int32_t mode, bool dpi_field);

// The two values a mode change sets: percent 100 x 100; megapixels 4 and 4;
// long and short side 1280 (value 2 unchanged: *set2 false); box 1280 x
// 1280; width/height the current size, 1280 each where it is 0.
void edit_resize_mode_preset(int32_t mode, uint32_t current_width, uint32_t current_height, double* value1,
                             double* value2, bool* set2);

// The labels of field 1 (4017) and field 2 (4016) in a mode.
const wchar_t* edit_resize_label1(int32_t mode);
const wchar_t* edit_resize_label2(int32_t mode);

// Standard sizes of list 4011 (index 1..7): false for any other index.
bool edit_resize_standard_size(int32_t index, uint32_t* width, uint32_t* height);

// Keeping the aspect while typing, for a typed value v in field 1
// (typed_height false) or 2: the other field's new value. False when the
// rule does not apply (keep aspect off, a mode other than 0 and 1, mode 0
// in batch mode or without a current size).
bool edit_resize_aspect_other(int32_t mode, int32_t keep_aspect, int batch, uint32_t current_width,
                              uint32_t current_height, bool typed_height, double value, double* other);
