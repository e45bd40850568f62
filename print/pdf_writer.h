// The multi-page PDF writer: one RGB image per page, written object by
// object through an output callback, with the image rows deflated (zlib,
// level 6) through one 32 KiB buffer, so that no page is ever held whole in
// memory. No Win32 here: the export (print/print_export.h) hands in an
// IStream through print_pdf_stream_write_cb; tests hand in a memory buffer.
//
//   PdfWriter writer;
//   if (print_pdf_writer_begin(&writer, write_cb, stream, page_count)) {
//       for (uint32_t k = 0; k < page_count && ok; ++k)
//           ok = print_pdf_write_page(&writer, view_of_page_k, dpi_x, dpi_y, choice, cancel);
//       ok = ok && print_pdf_writer_finish(&writer);
//   }
//   print_pdf_writer_free(&writer);       // always, also after a failed begin
//
// Layout of the file for N pages: header; object 1 the catalog; object 2 the
// page tree; for page k (P = 4k + 3) the page P, its content stream P + 1, its
// image P + 2 and the image's length P + 3 (known only after the rows are
// deflated); the cross-reference table; the trailer.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/pixel_view.h"

// Writes exactly `length` bytes; false on any failure.
typedef bool (*PdfOutputFn)(void* stream, const uint8_t* bytes, uint64_t length);

// A PDF bigger than this cannot be written: offsets in the file are read as
// signed 32-bit numbers by too many programs.
constexpr uint64_t kPdfMaxBytes = 2147483647;
constexpr uint32_t kPdfMaxPages = 100000;
// The page-size choices of the export.
constexpr uint32_t kPdfPageA4Portrait = 0;
constexpr uint32_t kPdfPageA4Landscape = 1;
constexpr uint32_t kPdfPageImageSize = 2;

struct PdfWriter {
    PdfOutputFn out = nullptr;
    void* stream = nullptr;
    uint64_t total = 0;          // bytes written so far
    uint64_t* offsets = nullptr; // byte offset per object number, 4 x pages + 3 entries
    uint32_t offset_count = 0;
    uint32_t page_count = 0;     // pages announced by begin
    uint32_t pages_written = 0;  // pages completely written
    bool failed = false;         // once set, every further write fails
};

// Where a page puts its image, in points (1/72 inch).
struct PdfPageGeometry {
    double page_width = 0, page_height = 0;
    double image_width = 0, image_height = 0;
    double left = 0, bottom = 0;  // offsets of the image from the page's bottom-left corner
};

// Starts a document of page_count pages (1..kPdfMaxPages): allocates the
// offset table and writes the header, the catalog and the page tree. False
// when page_count is out of range, the table cannot be allocated, or a write
// fails; print_pdf_writer_free is still to be called.
bool print_pdf_writer_begin(PdfWriter* writer, PdfOutputFn out, void* stream, uint32_t page_count);

// Writes the cross-reference table and the trailer. Only when the writer has
// not failed and all announced pages were written; false otherwise.
bool print_pdf_writer_finish(PdfWriter* writer);

// Frees the offset table; the record may be half built or zero.
void print_pdf_writer_free(PdfWriter* writer);

// Writes bytes. Fails, and marks the writer failed, when it already failed,
// when total + length would pass kPdfMaxBytes, or when the callback fails.
bool print_pdf_out_write(PdfWriter* writer, const void* bytes, uint64_t length);

// printf into a 1024-byte buffer and writes the result; a result of more
// than 1023 bytes (or a formatting error) marks the writer failed.
bool print_pdf_printf(PdfWriter* writer, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Records the current total as the offset of object `number` and writes
// "<number> 0 obj\n". False for a number outside 1 .. offset_count - 1.
bool print_pdf_begin_object(PdfWriter* writer, uint32_t number);

// round(value x 100) printed as "<v / 100>.<v mod 100, two digits>": 595.28
// stays "595.28", 0.005 becomes "0.01". Values below 0, not finite or too
// large for 32 bits are written as "0.00". out holds at least 16 chars.
void print_pdf_format_hundredths(double value, char* out);

// Page and image rectangle for an image of pixel_width x pixel_height at
// dpi_x x dpi_y (each taken as 96 when not finite or outside 1..100000):
// choice 0 A4 portrait and 1 A4 landscape fit the image inside a 14.17-pt
// border (small images are enlarged), choice 2 makes the page the image's
// size, at most 14400 pt a side. False for another choice or a zero size.
bool print_pdf_page_geometry(uint32_t pixel_width, uint32_t pixel_height, double dpi_x, double dpi_y,
                             uint32_t choice, PdfPageGeometry* out);

// Composites one BGRA row over white into RGB (3 x width bytes):
// c' = (a x (c - 255) + 65152) / 255 per channel.
void print_pdf_row_to_rgb(const uint8_t* bgra, uint32_t width, uint8_t* rgb);

// Writes the next page (objects P .. P + 3) with the pixels of `view` (which
// must be valid), placed by print_pdf_page_geometry. `cancel` (may be null)
// is tested before every row; a set flag fails the page. False on any
// failure; the writer is then marked failed.
bool print_pdf_write_page(PdfWriter* writer, const PixelView& view, double dpi_x, double dpi_y, uint32_t choice,
                          const std::atomic<int32_t>* cancel);
