/*
 * Decides, without Win32, what the metadata dialog shows and where. meta_filter_shows matches a
 * row's area against the filter list, and meta_status_format picks one status sentence from the
 * read facts. meta_build_report sizes one buffer from the rows and then fills it. meta_map_address
 * prints the GPS position with a fixed decimal dot. meta_dialog_layout places the controls from
 * the bottom up, so the list takes whatever height is left.
 */
#include "metadata/meta_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text_format.h"
#include "core/text_table.h"
#include "image/image_alloc.h"

// Indexed by the filter number that meta_filter_shows takes; kNamedAreas below must stay aligned
// with entries 2..6.
const wchar_t* const meta_filter_names[META_FILTER_COUNT] = {
    L"Alle Metadaten", L"EXIF / Kamera", L"GPS", L"IPTC", L"XMP", L"JPEG-Kommentar", L"PNG-Text / Angaben",
    L"Farbprofil",
};

namespace {

// The area each of filters 2..6 shows.
const char* const kNamedAreas[] = {"GPS", "IPTC", "XMP", "Kommentar", "PNG"};

// Matches "EXIF" itself and sub-areas such as "EXIF GPS"; the space keeps an area like "EXIFX"
// out.
bool is_exif_area(const char* area)
{
    return std::strcmp(area, "EXIF") == 0 || std::strncmp(area, "EXIF ", 5) == 0;
}

// Fixed-point text of v with eight decimals, built from integers: the C
// runtime's "%f" follows the locale's decimal comma once a program has
// called setlocale, and the map address needs a dot.
int format_degrees(double v, char* out, size_t capacity)
{
    // The 1000 bound keeps v * 1e8 well inside unsigned long long, and NaN or infinity give -1,
    // which makes meta_map_address fail.
    if (!std::isfinite(v) || std::fabs(v) > 1000.0)
        return -1;
    const unsigned long long scaled = static_cast<unsigned long long>(std::llround(std::fabs(v) * 1e8));
    // For example, -12.5 gives scaled 1250000000 and "-12.50000000". A value that rounds to 0,
    // such as -1e-9, drops the sign and prints "0.00000000".
    return std::snprintf(out, capacity, "%s%llu.%08llu", v < 0 && scaled != 0 ? "-" : "", scaled / 100000000ull,
                         scaled % 100000000ull);
}

// Rounds to the nearest pixel, for example scale(10, 120) = (1200 + 48) / 96 = 13.
int scale(int length, int dpi)
{
    return (length * dpi + 48) / 96;
}

}  // namespace

int meta_filter_shows(int filter, const char* area)
{
    if (!area)
        return 0;
    if (filter == 0)
        return 1;
    if (filter == 1)
        return is_exif_area(area);
    // Filters 2..6 index kNamedAreas from 0, so filter 5 compares with "Kommentar".
    if (filter >= 2 && filter <= 6)
        return std::strcmp(area, kNamedAreas[filter - 2]) == 0;
    // Filter 7 is the remainder: an area shows only when neither filter 1 nor any of filters 2..6
    // would show it.
    if (filter == 7) {
        if (is_exif_area(area))
            return 0;
        for (const char* named : kNamedAreas)
            if (std::strcmp(area, named) == 0)
                return 0;
        return 1;
    }
    return 0;
}

void meta_status_format(const MetaStatusFacts* facts, int english, wchar_t* out, size_t capacity)
{
    if (!capacity)
        return;
    auto tr = [english](const wchar_t* german) { return text_table_lookup(german, english); };
    out[0] = 0;
    // The checks run in priority order: a running read, then a failed read, then an unknown
    // format, then an empty result, then the count.
    if (facts->busy) {
        text_format(out, capacity, L"%s", tr(L"Metadaten werden gelesen …"));
    } else if (!facts->ok) {
        text_format(out, capacity, tr(L"Datei konnte nicht gelesen werden (Windows-Fehler %lu)."), facts->error);
    } else if (facts->container_kind == META_CONTAINER_NONE) {
        text_format(out, capacity, L"%s", tr(L"Für dieses Dateiformat ist hier kein Metadaten-Leser verfügbar."));
    } else if (facts->row_count == 0 && facts->problem_count == 0) {
        text_format(out, capacity, L"%s", tr(L"Keine unterstützten Metadaten gefunden."));
    } else {
        text_format(out, capacity, tr(L"%zu Einträge%s%s. Metadaten stammen aus der gespeicherten Datei."),
                    static_cast<size_t>(facts->row_count),
                    facts->problem_count ? tr(L"; fehlerhafte oder nicht vollständig unterstützte Daten") : L"",
                    facts->truncated ? tr(L"; Anzeige begrenzt") : L"");
    }
    // Terminates the text even when text_format has cut it.
    out[capacity - 1] = 0;
}

char* meta_build_report(const MetaList* list)
{
    static const char kTitle[] = "Velisk – Metadaten der gespeicherten Datei\r\n\r\n";
    // 256 bytes cover the title, the problem line (at most 128) and the NUL. Each row adds its
    // four texts plus 16, which covers the 11 bytes of brackets, spaces and CR LF pairs that the
    // row writes.
    uint64_t size = 256;
    for (uint64_t i = 0; i < list->row_count; ++i) {
        const MetaRow& r = list->rows[i];
        size += std::strlen(r.area) + std::strlen(r.tag) + std::strlen(r.label) +
                (r.value ? std::strlen(r.value) : 0) + 16;
    }
    auto* text = static_cast<char*>(image_alloc_array(1, size));
    if (!text)
        return nullptr;
    uint64_t used = 0;
    // Writes without bounds checks, so it relies on the size computed above.
    auto put = [&](const char* s) {
        const uint64_t n = std::strlen(s);
        std::memcpy(text + used, s, n);
        used += n;
    };
    put(kTitle);
    for (uint64_t i = 0; i < list->row_count; ++i) {
        const MetaRow& r = list->rows[i];
        put("[");
        put(r.area);
        put("] ");
        put(r.tag);
        put("  ");
        put(r.label);
        put("\r\n");
        put(r.value ? r.value : "");
        put("\r\n\r\n");
    }
    char tail[128];
    std::snprintf(tail, sizeof tail, "Hinweise auf begrenzte/fehlerhafte Daten: %d%s\r\n", list->problem_count,
                  list->truncated ? "; Anzeige begrenzt" : "");
    put(tail);
    text[used] = 0;
    return text;
}

bool meta_map_address(double latitude, double longitude, char* out, size_t capacity)
{
    char lat[40], lon[40];
    if (format_degrees(latitude, lat, sizeof lat) < 0 || format_degrees(longitude, lon, sizeof lon) < 0)
        return false;
    const int n = std::snprintf(out, capacity, "https://www.openstreetmap.org/?mlat=%s&mlon=%s#map=17/%s/%s", lat, lon,
                                lat, lon);
    // snprintf returns the full length it wanted, so n equal to or above capacity means the
    // address was cut.
    return n > 0 && static_cast<size_t>(n) < capacity;
}

void meta_dialog_layout(int client_width, int client_height, int dpi, MetaDialogLayout* layout)
{
    if (dpi <= 0)
        dpi = 96;
    // At 96 DPI and a 760 × 420 client area: margin 10, height 24, w 740, and b = 420 − 48 − 40 =
    // 332.
    const int m = scale(10, dpi), h = scale(24, dpi), half = scale(5, dpi);
    const int w = client_width - 2 * m;
    layout->path = {m, m, w, h};
    layout->filter = {m, m + h + half, scale(210, dpi), scale(220, dpi)};
    // The button row sits one margin above the bottom, at y 386 in the 760 × 420 example.
    const int row = client_height - h - m;
    static const int kWidths[5] = {100, 110, 130, 90, 135};
    int x = m;
    for (int i = 0; i < 5; ++i) {
        layout->buttons[i] = {x, row, scale(kWidths[i], dpi), h};
        x += layout->buttons[i].width + m;
    }
    const int close_width = scale(80, dpi);
    layout->close = {client_width - m - close_width, row, close_width, h};
    const int b = client_height - 2 * h - 4 * m;
    layout->status = {m, b + m, w, h + half};
    // 760 × 420 example: (332 − 20 − 48 − 10) / 2 = 127, capped to 100, so the value box spans y
    // 232..332 and the list gets 332 − 100 − 68 = 164.
    int value_height = (b - 2 * m - 2 * h - m) / 2;
    if (value_height > scale(100, dpi))
        value_height = scale(100, dpi);
    if (value_height < 0)
        value_height = 0;
    layout->value = {m, b - value_height, w, value_height};
    const int list_top = 2 * m + 2 * h;
    const int list_height = b - value_height - list_top;
    layout->list = {m, list_top, w, list_height > 0 ? list_height : 0};
}
