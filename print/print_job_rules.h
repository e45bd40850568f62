// Platform-free rules of the print job: the largest page it prepares,
// header and footer placeholders, the page rows composited over white, the
// copies field and the check that the printer still measures as the preview
// assumed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "print/print_layout.h"

constexpr size_t kPrintHeaderCapacity = 2048;  // 2047 characters and the terminator

// The most pixels of one page's rows (4 bytes each) the job prepares.
constexpr uint64_t kPrintMaxPagePixels = 64000000;

// True when a source rectangle of width x height pixels is above
// kPrintMaxPagePixels: the job refuses it, so the dialog does not start one.
bool print_page_too_large(uint32_t width, uint32_t height);

// Expands a header or footer template for the file `file_name` (may be
// null): "$F" the name after the last '\' or '/' ("Unbenannt"/"Untitled" as
// `untitled` says, when empty or missing), "$D" the folder up to and
// including that separator, "$$" one '$'; any other '$' stays and the next
// character is read normally. Letters are case-sensitive. out holds
// kPrintHeaderCapacity units; longer results are cut.
void print_expand_header_footer(const wchar_t* file_name, const wchar_t* text_template, const wchar_t* untitled,
                                wchar_t* out);

// Page rows for StretchDIBits: every BGRA pixel composited over white,
// c' = ((c - 255) x a + 65152) / 255, and the fourth byte 0. In place.
void print_composite_row(uint8_t* bgra, uint32_t width);

// The copies field: a whole number 1..999 ("2.5" and "1000" are refused).
bool print_read_copies(const wchar_t* text, int32_t* copies);

// True when paper size and the four non-printable edges of the two
// geometries agree within 0.2 mm each.
bool print_metrics_match(const PageGeometry& measured, const PageGeometry& expected);
