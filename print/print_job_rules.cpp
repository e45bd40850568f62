/*
 * Implements the print job's platform-free checks and conversions as independent functions that
 * share no state. They cover a limit on pixel count, the expansion of header and footer templates
 * into a fixed buffer, the compositing of BGRA rows over white in place, the parsing of the copies
 * field, and a comparison of two page geometries within 0.2 mm.
 */
#include "print/print_job_rules.h"

#include <cmath>
#include <cwchar>

#include "core/text_number.h"

bool print_page_too_large(uint32_t width, uint32_t height)
{
    // Widened to 64 bits before multiplying: 70,000 x 70,000 is 4.9 billion, which would wrap in
    // 32 bits and slip under the limit.
    return uint64_t(width) * height > kPrintMaxPagePixels;
}

void print_expand_header_footer(const wchar_t* file_name, const wchar_t* text_template, const wchar_t* untitled,
                                wchar_t* out)
{
    const wchar_t* name = file_name;
    size_t folder_length = 0;
    // Each '\' or '/' moves the split, so only the last separator counts: for C:\a\b.png the name
    // is b.png and folder_length is 5 (C:\a\).
    if (file_name) {
        for (const wchar_t* p = file_name; *p; ++p)
            if (*p == L'\\' || *p == L'/') {
                folder_length = static_cast<size_t>(p - file_name) + 1;
                name = p + 1;
            }
    }
    // A path that ends in a separator leaves the name empty, which also falls back to untitled.
    if (!name || !*name) name = untitled ? untitled : L"";
    size_t n = 0;
    auto put = [&](const wchar_t* text, size_t length) {
        // Stops one unit short of the capacity so that out[n] = 0 at the end always has room;
        // characters past that are dropped.
        for (size_t i = 0; i < length && n + 1 < kPrintHeaderCapacity; ++i) out[n++] = text[i];
    };
    // A '$' followed by any other character, or by the terminator, takes the last branch and is
    // copied as it is.
    for (const wchar_t* p = text_template ? text_template : L""; *p; ++p) {
        if (p[0] == L'$' && p[1] == L'F') {
            put(name, std::wcslen(name));
            // Skips the placeholder's letter; the loop's ++p then moves on to the next unit.
            ++p;
        } else if (p[0] == L'$' && p[1] == L'D') {
            put(file_name ? file_name : L"", folder_length);
            ++p;
        } else if (p[0] == L'$' && p[1] == L'$') {
            put(L"$", 1);
            ++p;
        } else {
            put(p, 1);
        }
    }
    out[n] = 0;
}

void print_composite_row(uint8_t* bgra, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, bgra += 4) {
        int a = bgra[3];
        // The numerator is never negative (its lowest, at c = 0 and a = 255, is 127), so integer
        // division rounds down. With a = 0 the result is 65152 / 255 = 255, white; with c = 0 and
        // a = 255 it is 0.
        for (int c = 0; c < 3; ++c) bgra[c] = static_cast<uint8_t>(((bgra[c] - 255) * a + 65152) / 255);
        bgra[3] = 0;
    }
}

bool print_read_copies(const wchar_t* text, int32_t* copies)
{
    double value = 0;
    // isfinite runs before the range checks, and comparing with floor refuses fractions such as
    // 2.5.
    if (!text || !text_parse_number_field(text, &value) || !std::isfinite(value) || value < 1 || value > 999 ||
        value != std::floor(value))
        return false;
    *copies = static_cast<int32_t>(value);
    return true;
}

bool print_metrics_match(const PageGeometry& m, const PageGeometry& e)
{
    const double pairs[][2] = {{m.paper_width, e.paper_width}, {m.paper_height, e.paper_height},
                               {m.edge_left, e.edge_left},     {m.edge_top, e.edge_top},
                               {m.edge_right, e.edge_right},   {m.edge_bottom, e.edge_bottom}};
    for (const auto& p : pairs)
        if (!(std::fabs(p[0] - p[1]) <= 0.2)) return false;
    return true;
}
