// Size rules of PDF pages as pure functions: the pixel size a page renders
// at, the sizes collected for the continuous view, and the canvas of all
// pages stacked into one image. No Win32 here, so the rules are tested
// natively; decode/pdf_winrt.cpp and decode/pdf_pages.cpp apply them.
//
// Page sizes come from the PDF component in device-independent pixels
// (1/96 inch) as floats and may be anything a file declares, so every step
// works in double and checks the range before converting to integers.
#pragma once

#include <cstdint>

// Resolution of rendered pages in dots per inch: PDF_DPI_DEFAULT, PDF_DPI_MIN
// and PDF_DPI_MAX, the default and range of the setting PdfDpi.
#include "core/settings_catalog.h"

struct PdfPageSize {
    uint32_t width;
    uint32_t height;
};

// Gap between stacked pages, in pixels (merged image and continuous view).
constexpr uint32_t kPdfPageGap = 16;
// Collect mode: page counts and page sides accepted.
constexpr uint32_t kPdfMaxPages = 100000;
constexpr uint32_t kPdfMaxCollectSide = 1000000;
// The merged canvas: each side below this, at most kImageMaxPixels pixels.
constexpr uint32_t kPdfMergeSideLimit = 32768;

// The render size of a page of page_width x page_height device-independent
// pixels at dpi: each side ceil(side x dpi / 96); then, when pixel_cap is not
// 0 and the area exceeds it, both sides scaled by sqrt(cap / area) and
// rounded down (at least 1); then, when max_side is not 0, both scaled so the
// longer one is max_side (never enlarged) and rounded up, but never beyond
// max_side. True with the size when both sides are 1..32768 and the area at
// most 64,000,000 pixels; false (the page is too large, or the size is not a
// finite positive number) otherwise.
bool pdf_render_size(double page_width, double page_height, uint32_t dpi, uint32_t pixel_cap, uint32_t max_side,
                     uint32_t* width, uint32_t* height);

// The size of a page for collect mode: ceil(side x dpi / 96), each side
// 1..1,000,000. False when outside that range or not finite.
bool pdf_collect_size(double page_width, double page_height, uint32_t dpi, PdfPageSize* out);

// The canvas that holds all pages one below another: the widest page wide,
// the sum of the heights plus 16 between pages high. Sums are formed in 64
// bits, so heights that would wrap 32 bits are refused rather than wrapped
// to a small canvas. False when count is 0 or above kPdfMaxPages, a page
// has a zero side, a side reaches 32768 or the area exceeds 64,000,000.
bool pdf_merge_canvas_size(const PdfPageSize* sizes, uint32_t count, uint32_t* width, uint32_t* height);

// Left edge of a page of page_width centred on a canvas (rounded down; 0
// when the page is wider).
uint32_t pdf_merge_page_x(uint32_t canvas_width, uint32_t page_width);
