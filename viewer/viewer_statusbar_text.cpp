/*
 * Turns facts the window gathers into status-bar and title strings without touching any window.
 * Sizes are formatted from byte counts, and pixel memory from width, height and bits per pixel.
 * Part 0 is built in up to three appends into one buffer, with format strings that the text table
 * knows looked up for the requested language first. The zoom text, the part edges and the
 * staleness test for the folder position are separate small rules that the status-bar code calls.
 */
#include "viewer/viewer_statusbar_text.h"

#include <algorithm>
#include <cwchar>

#include "core/text_format.h"
#include "core/text_table.h"

void viewer_format_file_size(wchar_t* buffer, uint64_t bytes)
{
    // The cut-off is exactly 1 MiB: 1,048,575 bytes rounds to "1024.0 KiB", while 1,048,576 shows
    // as "1.00 MiB".
    if (bytes < 1048576ull)
        text_format(buffer, VIEWER_SIZE_TEXT_UNITS, L"%.1f KiB", static_cast<double>(bytes) / 1024.0);
    else
        text_format(buffer, VIEWER_SIZE_TEXT_UNITS, L"%.2f MiB", static_cast<double>(bytes) / 1048576.0);
}

uint32_t viewer_bits_per_pixel(uint32_t gdiplus_pixel_format)
{
    // The bit count sits in bits 8..15 of the format, so 0x1800 gives 0x18 = 24; a zero byte falls
    // back to 32.
    const uint32_t bits = (gdiplus_pixel_format >> 8) & 0xFF;
    return bits ? bits : 32;
}

uint64_t viewer_image_memory_bytes(uint32_t width, uint32_t height, uint32_t bits_per_pixel)
{
    // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes per row; the 64-bit products keep huge images from wrapping.
    const uint64_t row_words = (static_cast<uint64_t>(width) * bits_per_pixel + 31) / 32;
    return static_cast<uint64_t>(height) * row_words * 4;
}

void viewer_status_image_text(wchar_t* out, const StatusImageFacts* f, int english)
{
    const size_t cap = VIEWER_STATUS_TEXT_UNITS;
    if (f->has_selection)
        text_format(out, cap, text_table_lookup(L"%u x %u Pixel   Auswahl: %ld x %ld Pixel", english), f->width,
                    f->height, static_cast<long>(f->selection_width), static_cast<long>(f->selection_height));
    else
        text_format(out, cap, text_table_lookup(L"%u x %u Pixel", english), f->width, f->height);

    // The page or symbol text is appended after the size text, so the current length is taken
    // first.
    size_t length = std::wcslen(out);
    if (f->doc_kind != 0) {
        // Kinds 1 and 4 use the symbol format as a literal without a table lookup, and other
        // non-zero kinds use the looked-up page format; shown_page is 0-based, so index 2 of 5
        // prints 3/5.
        const wchar_t* format = (f->doc_kind == 1 || f->doc_kind == 4) ? L"   Symbol %u/%u"
                                                                       : text_table_lookup(L"   Seite %u/%u", english);
        text_format(out + length, cap - length, format, f->shown_page + 1, f->page_count);
        length = std::wcslen(out);
    }

    wchar_t file_size[VIEWER_SIZE_TEXT_UNITS];
    wchar_t memory_size[VIEWER_SIZE_TEXT_UNITS];
    viewer_format_file_size(file_size, f->file_bytes);
    viewer_format_file_size(memory_size, f->memory_bytes);
    // The pixel count is multiplied in 64 bits: 40000 × 40000 = 1.6e9 pixels shows as 1600.00 MP.
    const double megapixels = static_cast<double>(static_cast<uint64_t>(f->width) * f->height) / 1000000.0;
    wchar_t facts[VIEWER_STATUS_TEXT_UNITS];
    const int n = text_format(facts, cap, L"   %u/%u   %s / %s   %.2f MP", static_cast<unsigned>(f->folder_position),
                              static_cast<unsigned>(f->folder_count), file_size, memory_size, megapixels);
    // The folder facts are appended only when they fit whole, so part 0 never ends in a cut-off
    // figure; a negative n drops just this tail, and n + 1 units copy the terminator too.
    if (n >= 0 && length + static_cast<size_t>(n) <= cap - 1)
        std::wmemcpy(out + length, facts, static_cast<size_t>(n) + 1);
}

void viewer_status_zoom_text(wchar_t* out, int fit_mode, int zoom_percent, int english)
{
    if (fit_mode)
        text_format(out, VIEWER_SIZE_TEXT_UNITS, text_table_lookup(L"Einpassen (%d %%)", english), zoom_percent);
    else
        text_format(out, VIEWER_SIZE_TEXT_UNITS, L"Zoom: %d %%", zoom_percent);
}

void viewer_status_part_edges(int client_width, int max_mid, int right_w, int edges[3])
{
    // The middle part takes a third of the width, capped at max_mid: width 1200, max_mid 300 and
    // right_w 170 give edges 730, 1030 and −1.
    edges[0] = client_width - std::min(client_width / 3, max_mid) - right_w;
    edges[1] = client_width - right_w;
    edges[2] = -1;
}

int viewer_folder_position_stale(int has_cached, int same_path, uint32_t now_ms, uint32_t cached_ms)
{
    // Unsigned subtraction keeps working across the 49.7-day wrap of the tick.
    return !has_cached || !same_path || now_ms - cached_ms > 2000u;
}

const wchar_t* viewer_compose_title(wchar_t* out, const wchar_t* name, int has_path, int has_image, int portable)
{
    const wchar_t* app = portable ? L"Velisk Portable" : L"Velisk";
    // Only this branch writes into out; the other two return literals and leave out untouched, so
    // callers must use the return value.
    if (has_path) {
        text_format(out, VIEWER_TITLE_UNITS, L"%s - %s", name, app);
        return out;
    }
    if (has_image)
        return portable ? L"Ungespeichertes Bild - Velisk Portable" : L"Ungespeichertes Bild - Velisk";
    return app;
}
