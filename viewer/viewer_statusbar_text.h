// The texts of the viewer's status bar and title, as pure formatting of the
// facts the window gathers. Sizes are 64-bit: files above 4 GiB and images
// whose pixel memory exceeds 4 GiB show their true figures.
//
// Formats that the text table knows are looked up in the requested language
// before formatting; a formatted text is no program literal any more, so the
// translating wrappers would leave it alone afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    VIEWER_SIZE_TEXT_UNITS = 48,       // file and memory size texts
    VIEWER_STATUS_TEXT_UNITS = 1024,   // part 0; the folder facts only when they fit in 1023
    VIEWER_TITLE_UNITS = 600,
};

// Below 1 MiB "%.1f KiB" of bytes / 1024, else "%.2f MiB" of bytes / 1,048,576.
void viewer_format_file_size(wchar_t* buffer, uint64_t bytes);

// Bits per pixel of a GDI+ pixel format: its second byte, 32 when that is 0.
uint32_t viewer_bits_per_pixel(uint32_t gdiplus_pixel_format);

// height × ((width × bits + 31) / 32) × 4 bytes.
uint64_t viewer_image_memory_bytes(uint32_t width, uint32_t height, uint32_t bits_per_pixel);

struct StatusImageFacts {
    uint32_t width, height;
    int has_selection;
    int32_t selection_width, selection_height;
    int doc_kind;           // 0: no page text; 1 and 4 count symbols, others pages
    uint32_t shown_page;    // 0-based
    uint32_t page_count;
    int folder_position;    // 1-based, 0 when unknown
    int folder_count;
    uint64_t file_bytes;
    uint64_t memory_bytes;
};

// Part 0 with an image: size (and selection), page or symbol, then folder
// position, file size, memory size and megapixels when the whole text stays
// within 1023 characters. `out` holds VIEWER_STATUS_TEXT_UNITS units.
void viewer_status_image_text(wchar_t* out, const StatusImageFacts* facts, int english);

// Part 2: "Einpassen (%d %%)" in fit mode (translated), else "Zoom: %d %%".
// `out` holds VIEWER_SIZE_TEXT_UNITS units.
void viewer_status_zoom_text(wchar_t* out, int fit_mode, int zoom_percent, int english);

// Right edges of the three parts for a client width: width − min(width / 3,
// max_mid) − right_w, width − right_w, and −1 (to the edge). max_mid and
// right_w are 300 and 170 pixels scaled by the screen DPI.
void viewer_status_part_edges(int client_width, int max_mid, int right_w, int edges[3]);

// The folder position is listed again only for another path (compared
// without case) or after more than 2000 ms.
int viewer_folder_position_stale(int has_cached, int same_path, uint32_t now_ms, uint32_t cached_ms);

// The window title. With a path: "<name> - <application title>" into `out`
// (VIEWER_TITLE_UNITS units), returned. Without a path: the literal for an
// unsaved image, or with no image the application title itself (both
// program literals, which the translating wrappers translate).
const wchar_t* viewer_compose_title(wchar_t* out, const wchar_t* name, int has_path, int has_image, int portable);
