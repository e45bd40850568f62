// Resampling for the resize command and batch conversion: what the user
// asked for (ResizeOptions), the target size it gives for a source size,
// and the separable filters that produce the new pixels. No Win32 here;
// image_resize (image/image_resize.h) locks the GDI+ bitmaps around
// image_resample_view.
//
//   uint32_t w, h;
//   if (!image_resize_target(src_w, src_h, &options, &w, &h))
//       ...no valid target: the dialog's message...
//   uint8_t* out = ...w x h x 4 bytes...
//   int status = image_resample_view(src_view, out, w, h, options.filter, options.linear_light, &job->cancel);
//
// Filtering always runs on alpha-weighted (premultiplied) values, so the
// colour of transparent pixels never bleeds into their neighbours; the
// display rescale (image/image_rescale.h) has its own kernel and tables.
#pragma once

#include <cstdint>

#include "core/cancel_flag.h"
#include "image/pixel_view.h"

enum {
    RESIZE_MODE_SIZE = 0,       // value 1 x value 2 pixels
    RESIZE_MODE_PERCENT = 1,    // value 1 (and value 2 without aspect) percent
    RESIZE_MODE_LONG_SIDE = 2,  // the long side becomes value 1
    RESIZE_MODE_SHORT_SIDE = 3, // the short side becomes value 1
    RESIZE_MODE_BOX = 4,        // fit within value 1 x value 2
    RESIZE_MODE_MEGAPIXELS = 5, // value 1 megapixels
};

enum {
    RESIZE_FILTER_NEAREST = 0,
    RESIZE_FILTER_TRIANGLE = 1,
    RESIZE_FILTER_MITCHELL = 2,
    RESIZE_FILTER_LANCZOS3 = 3,
};

// Filled by the resize dialog and batch conversion; copied as a whole.
struct ResizeOptions {
    double value1;         // width, percent, long side, short side, box width or megapixels by mode
    double value2;         // height, height percent (without aspect) or box height; else unused but above 0
    int32_t mode;          // RESIZE_MODE_*
    int32_t filter;        // RESIZE_FILTER_*
    int32_t keep_aspect;   // modes 0 and 1
    int32_t leading_side;  // mode 0 with aspect: 0 width decides, 1 height, else the smaller scale
    int32_t shrink_only;   // no axis grows
    int32_t enlarge_only;  // no axis shrinks
    int32_t linear_light;  // filter in linear light
    int32_t set_dpi;       // the result gets dpi below
    uint32_t dpi;          // 1..9600 when set_dpi is on
};

// The target size for a source of width x height. False when the source
// fails the common limit, an option is out of range (mode, filter, values
// not finite or not above 0, both shrink only and enlarge only, dpi outside
// 1..9600 with set dpi on), or a side is not finite or above 32768.49, or
// the rounded size fails the common limit. Sides round half up; 0 becomes 1.
bool image_resize_target(uint32_t width, uint32_t height, const ResizeOptions* options, uint32_t* out_width,
                         uint32_t* out_height);

// The kernel of filter 1..3 at a distance in (scaled) source pixels:
// triangle (support 1), Mitchell-Netravali B = C = 1/3 (support 2),
// Lanczos-3 (support 3). 0 for any other filter.
double image_filter_kernel(double distance, int32_t filter);

// Per-axis weights: output i reads taps count[i] source samples from
// first[i], with weights weights[offset[i] ...], which sum to 1.
struct ResampleWeights {
    uint32_t* first = nullptr;
    uint32_t* count = nullptr;
    uint64_t* offset = nullptr;
    float* weights = nullptr;
    uint32_t length = 0;    // number of outputs
    uint32_t max_taps = 0;  // the largest count of the axis
};

// Builds the table for source length n spread over target length m with
// filter 1..3 (the kernel is widened by n / m when shrinking). False, with
// the table empty, for a length of 0, another filter, a failed allocation
// or an output whose weights sum to nearly 0.
bool image_resample_weights(ResampleWeights* table, uint32_t source_length, uint32_t target_length,
                            int32_t filter);
// Frees a table (an empty one is fine) and empties it.
void image_resample_weights_free(ResampleWeights* table);

// Resamples the valid view src into out (tightly packed rows of 4 x width
// bytes, height rows, same layout as the view) with filter 0..3, in linear
// light when linear_light is set. The same size copies the rows; filter 0
// picks the nearest pixel. 1 success, 0 failure (bad arguments, memory),
// -1 when *cancel became non-zero; it is polled before every output line
// and every intermediate line. Nothing stays allocated in any case.
int image_resample_view(const PixelView& src, uint8_t* out, uint32_t width, uint32_t height, int32_t filter,
                        bool linear_light, const CancelFlag* cancel);

// Told of each output line (a row, or a column when the columns are filtered
// first: the cheaper order) just before the cancel flag is polled for it, so
// that a test can raise the flag at a known line instead of after a time.
struct ResampleLineHook {
    void (*before_line)(void* context, uint32_t line);
    void* context;
};
// image_resample_view with the hook (may be null).
int image_resample_view_with(const PixelView& src, uint8_t* out, uint32_t width, uint32_t height, int32_t filter,
                             bool linear_light, const CancelFlag* cancel, const ResampleLineHook* hook);
