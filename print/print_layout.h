// The print layout: the stored record (value "Layout" under the Print key),
// its defaults and validation, and the computation that turns a layout, the
// printer's paper and an image size into the rectangles that the preview and
// the print job use, including the packing of several pages onto sheets.
// Every length is in millimetres. No Win32 here: the settings side is
// print/print_layout_store.h, the printer side print/print_session.h.
//
//   PrintLayout layout;
//   print_layout_defaults(&layout);
//   PageGeometry g{};
//   print_device_metrics_from(device, &g);             // paper and edges
//   print_fill_geometry(layout, 3000, 2000, 300, 300, &g);
//   PagePlacement p;
//   if (print_compute_layout(g, &p)) ...p.image_* is where the image goes...
#pragma once

#include <cstddef>
#include <cstdint>

// The layout of a LOGFONTW, kept here without Win32 (the Windows side copies
// it into a LOGFONTW of the same 92 bytes).
struct PrintLogFont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strike_out, char_set, out_precision, clip_precision, quality, pitch_and_family;
    char16_t face_name[32];
};
static_assert(sizeof(PrintLogFont) == 92);

// The stored record, exactly as the 1216 bytes of the value (little-endian).
struct PrintLayout {
    int32_t version;       // 1 or 2; written as 2
    uint32_t size_mode;    // kPrintMode*
    int32_t unit;          // kPrintUnit*: the unit the dialog shows
    int32_t keep_aspect;
    int32_t centre_horizontally;
    int32_t centre_vertically;
    int32_t shrink;        // shrink an oversized image onto the page
    int32_t high_quality;
    int32_t auto_orientation;
    int32_t reserved;
    double width, height;  // custom size (mode 3)
    double scale;          // percent (mode 4)
    double margin_left, margin_top, margin_right, margin_bottom;
    int32_t caption_size;  // tenths of a point, 40..720
    PrintLogFont font;     // header and footer font
    char16_t header[256];  // zero-terminated
    char16_t footer[256];
};
static_assert(sizeof(PrintLayout) == 1216);
static_assert(offsetof(PrintLayout, version) == 0 && offsetof(PrintLayout, size_mode) == 4 &&
              offsetof(PrintLayout, unit) == 8 && offsetof(PrintLayout, keep_aspect) == 12 &&
              offsetof(PrintLayout, centre_horizontally) == 16 && offsetof(PrintLayout, centre_vertically) == 20 &&
              offsetof(PrintLayout, shrink) == 24 && offsetof(PrintLayout, high_quality) == 28 &&
              offsetof(PrintLayout, auto_orientation) == 32 && offsetof(PrintLayout, reserved) == 36);
static_assert(offsetof(PrintLayout, width) == 40 && offsetof(PrintLayout, height) == 48 &&
              offsetof(PrintLayout, scale) == 56 && offsetof(PrintLayout, margin_left) == 64 &&
              offsetof(PrintLayout, margin_top) == 72 && offsetof(PrintLayout, margin_right) == 80 &&
              offsetof(PrintLayout, margin_bottom) == 88 && offsetof(PrintLayout, caption_size) == 96);
static_assert(offsetof(PrintLayout, font) == 100 && offsetof(PrintLayout, font.face_name) == 128 &&
              offsetof(PrintLayout, header) == 192 && offsetof(PrintLayout, footer) == 704);

constexpr size_t kPrintLayoutBytes = 1216;

// Size modes, in the order of the dialog's list.
constexpr uint32_t kPrintModeFit = 0;       // largest proportional size inside the content area
constexpr uint32_t kPrintModeFill = 1;      // smallest proportional size covering it (cropped)
constexpr uint32_t kPrintModeOriginal = 2;  // pixels / image dpi
constexpr uint32_t kPrintModeCustom = 3;    // the stored width and height
constexpr uint32_t kPrintModeScaled = 4;    // original size x scale / 100
constexpr uint32_t kPrintModeStretch = 5;   // exactly the content area
constexpr uint32_t kPrintModeCount = 6;

constexpr int32_t kPrintUnitMm = 0;
constexpr int32_t kPrintUnitCm = 1;
constexpr int32_t kPrintUnitInch = 2;

// Millimetres per unit: 1, 10, 25.4; 1 for an unknown unit.
double print_unit_factor(int32_t unit);

// The defaults (also the dialog's reset).
void print_layout_defaults(PrintLayout* layout);

// True when the record may be used: version 1 or 2, mode 0..5, unit 0..2,
// caption size 40..720, width, height, scale and margins finite, not
// negative and at most 5000, width and height above 0, scale at least 0.1.
bool print_layout_validate(const PrintLayout& layout);

// Reads a stored value. False, with *out holding the defaults, unless the
// value is exactly kPrintLayoutBytes long and valid. A version-1 record
// becomes version 2 with both centring flags cleared; face name, header and
// footer always end with a zero unit.
bool print_layout_from_bytes(const uint8_t* bytes, size_t length, PrintLayout* out);

// The kPrintLayoutBytes bytes to store (version written as 2).
void print_layout_to_bytes(const PrintLayout& layout, uint8_t* out);

// Input of the computation.
struct PageGeometry {
    double paper_width, paper_height;
    double edge_left, edge_top, edge_right, edge_bottom;  // not printable
    double margin_left, margin_top, margin_right, margin_bottom;
    double header_band, footer_band;
    double pixel_width, pixel_height;
    double dpi_x, dpi_y;
    double custom_width, custom_height;
    double scale;  // percent
    uint32_t size_mode;
    uint32_t centre_horizontally, centre_vertically, shrink;
};

// Output: millimetres from the paper's top-left corner.
struct PagePlacement {
    double printable_left, printable_top, printable_width, printable_height;
    double content_left, content_top, content_width, content_height;
    double image_left, image_top, image_width, image_height;
    uint32_t overflow;  // the image exceeds the content area and is clipped
};

// One page of a multi-page job on its sheet.
struct SheetItem {
    double left, top, width, height;
    int32_t sheet;
};

// What a printer device context reports (GetDeviceCaps).
struct DeviceCaps {
    int32_t dpi_x, dpi_y;                   // LOGPIXELSX, LOGPIXELSY
    int32_t physical_width, physical_height;  // PHYSICALWIDTH, PHYSICALHEIGHT
    int32_t printable_width, printable_height;  // HORZRES, VERTRES
    int32_t offset_x, offset_y;             // PHYSICALOFFSETX, PHYSICALOFFSETY
};

// Paper size and non-printable edges into g; false (g untouched) unless all
// sizes and both dpi values are above 0.
bool print_device_metrics_from(const DeviceCaps& caps, PageGeometry* g);

// Height of a header or footer band: max(6, caption size x 25.4 / 720 + 2)
// when the text is not empty, else 0.
double print_band_height(int32_t caption_size, const char16_t* text);

// Fills the image, layout and band fields of g (paper and edges stay).
void print_fill_geometry(const PrintLayout& layout, double pixel_width, double pixel_height, double dpi_x,
                         double dpi_y, PageGeometry* g);

// The placement of one page; false at the first failed check (bad numbers,
// no room for the content, an image size that is not finite or outside
// 0..1,000,000 mm, an unknown mode).
bool print_compute_layout(const PageGeometry& g, PagePlacement* out);

struct DeviceRect {
    int32_t left, top, right, bottom;
};

// A rectangle in millimetres to device units: sx, sy device units per mm,
// the origin in device units.
void print_mm_to_device(DeviceRect* out, double x, double y, double w, double h, double sx, double sy, double ox,
                        double oy);

// Puts count pages, each already laid out alone (pages[i]), onto sheets:
// in modes 0, 1 and 5 one sheet per page at its own place; in modes 2, 3 and
// 4 packed in rows with 2-mm gaps, a page larger than the content area
// ending its sheet, and each sheet's group centred when the flags ask.
// items receives count entries; *sheet_count the number of sheets. False
// for a page whose size is not finite and above 0, or no room.
bool print_pack_sheets(const PagePlacement* pages, uint32_t count, uint32_t size_mode, uint32_t centre_horizontally,
                       uint32_t centre_vertically, SheetItem* items, uint32_t* sheet_count);
