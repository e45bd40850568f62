// What the metadata dialog shows, decided without Win32: which rows a
// filter shows, the status line, the text report (copied and exported), the
// web-map address of a GPS position and the placement of the controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "metadata/meta_list.h"

enum : int { META_FILTER_COUNT = 8 };

// The filter entries in their order (German; shown through the text table).
extern const wchar_t* const meta_filter_names[META_FILTER_COUNT];

// 1 when filter (0..7) shows a row of area: 0 all, 1 "EXIF" and "EXIF ..."
// areas, 2 "GPS", 3 "IPTC", 4 "XMP", 5 "Kommentar", 6 "PNG", 7 every other
// area.
int meta_filter_shows(int filter, const char* area);

struct MetaStatusFacts {
    int busy;
    int ok;
    unsigned long error;  // Windows error of a failed read
    int32_t container_kind;
    uint64_t row_count;   // all rows, whatever the filter
    int32_t problem_count;
    int32_t truncated;
};

// The status line in the language english (1) or German (0), cut to
// capacity units with a NUL.
void meta_status_format(const MetaStatusFacts* facts, int english, wchar_t* out, size_t capacity);

// The report: a title, per row "[area] tag  label", the value and a blank
// line, then the count of problems (and "; Anzeige begrenzt" when
// truncated); areas and labels in German. CR LF line ends. A new text (free
// with image_free), null without memory.
char* meta_build_report(const MetaList* list);

// The web-map address of a position: the query keys mlat and mlon and the
// fragment map=17/lat/lon, numbers as "%.8f" with a dot whatever the locale.
// false when it does not fit capacity bytes.
bool meta_map_address(double latitude, double longitude, char* out, size_t capacity);

struct MetaRect {
    int x, y, width, height;
};

struct MetaDialogLayout {
    MetaRect path, filter, list, value, status;
    MetaRect buttons[5];  // "Alles kopieren" .. "JPEG-Vorschaubild...", left to right
    MetaRect close;
};

// Smallest size of the dialog window in pixels.
enum : int { META_DIALOG_MIN_WIDTH = 760, META_DIALOG_MIN_HEIGHT = 420 };

// The controls' places for a client area of the size at dpi (lengths given
// for 96 DPI, scaled).
void meta_dialog_layout(int client_width, int client_height, int dpi, MetaDialogLayout* layout);
