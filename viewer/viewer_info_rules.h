// Decisions of the image information dialog that need no window: the format
// name shown for a path, whether an image is small enough to have its
// colours counted, and the count itself over 32-bit pixels.
//
//   wchar_t ext[VIEWER_INFO_EXT_CAPACITY];
//   const wchar_t* format = viewer_info_format_name(path, ext);  // a literal or ext
//   if (viewer_info_count_allowed(width, height)) { ...clone, count... }
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    VIEWER_INFO_EXT_CAPACITY = 64,          // an unknown extension is shown cut to 63 characters
    VIEWER_INFO_COUNT_MAX_SIDE = 32768,
    VIEWER_INFO_COUNT_MAX_PIXELS = 64000000,
    VIEWER_INFO_BITSET_BYTES = 2097152,     // one bit per 24-bit RGB value
};

// The format name of `path` (null or empty: an unsaved image). The
// extension is taken from the name part only, so a dotted folder
// ("C:\my.photos\scan") gives no extension. Known extensions (any case) give
// a program literal in German ("GIMP XCF (Vorschau)", "PDF (Seitenbild)",
// "Unbekannt" without an extension) that the caller translates; any other
// extension is copied as it stands, without its dot, into `ext` and `ext` is
// returned.
const wchar_t* viewer_info_format_name(const wchar_t* path, wchar_t ext[VIEWER_INFO_EXT_CAPACITY]);

// 1 when the colours of a width x height image get counted: both sides
// 1..32768 and at most 64,000,000 pixels. Checked before any clone is made,
// so an image that will not be counted is never copied.
int viewer_info_count_allowed(int64_t width, int64_t height);

// Counts the distinct RGB values (alpha ignored) of 32-bit BGRA rows.
// `bitset` holds VIEWER_INFO_BITSET_BYTES zeroed bytes (the caller's).
// `cancel` (may be null) is read atomically before each row; a non-zero value
// stops the count. Returns 1 with *count set when every row was counted, 0
// when cancelled or the arguments do not fit (size not allowed, stride below
// width x 4).
int viewer_info_count_colours(const uint8_t* pixels, int64_t stride, int32_t width, int32_t height,
                              uint8_t* bitset, const int32_t* cancel, uint32_t* count);
