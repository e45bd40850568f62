/*
 * Provides the layout record's defaults, validation and byte conversion, plus the pure geometry of
 * printing in millimetres. A page's placement is built in steps that share one PageGeometry.
 * print_device_metrics_from fills in the paper and its edges, print_fill_geometry adds the image
 * and layout fields, and print_compute_layout derives the printable, content and image rectangles.
 * print_pack_sheets then arranges several such placements onto sheets, and print_mm_to_device
 * turns any rectangle into device units for drawing.
 */
#include "print/print_layout.h"

#include <cmath>
#include <cstring>

namespace {

// Tolerance in mm for the overflow test and the packing fits, so rounding noise does not count as
// too large.
constexpr double kEpsilon = 0.00001;
// Space left between pages packed on one sheet, both across and down.
constexpr double kGapMm = 2.0;

bool length_ok(double value)
{
    // 5000 is the upper limit for every stored length and for the scale percent.
    return std::isfinite(value) && value >= 0 && value <= 5000;
}

bool finite_positive(double value)
{
    return std::isfinite(value) && value > 0;
}

bool finite_not_negative(double value)
{
    return std::isfinite(value) && value >= 0;
}

}  // namespace

double print_unit_factor(int32_t unit)
{
    switch (unit) {
    case kPrintUnitCm: return 10.0;
    case kPrintUnitInch: return 25.4;
    default: return 1.0;
    }
}

void print_layout_defaults(PrintLayout* layout)
{
    // Zeroing first leaves the header, the footer and every flag not set below at 0, so both bands
    // start with a height of 0.
    std::memset(layout, 0, sizeof *layout);
    layout->version = 2;
    layout->size_mode = kPrintModeFit;
    layout->unit = kPrintUnitMm;
    layout->keep_aspect = 1;
    layout->shrink = 1;
    layout->high_quality = 1;
    layout->width = 150;
    layout->height = 100;
    layout->scale = 100;
    layout->margin_left = layout->margin_top = layout->margin_right = layout->margin_bottom = 5;
    layout->caption_size = 90;
    layout->font.weight = 400;
    layout->font.char_set = 1;
    const char16_t face[] = u"Segoe UI";
    // Copies the 8 characters and the terminator; the rest of face_name is already zero.
    std::memcpy(layout->font.face_name, face, sizeof face);
}

bool print_layout_validate(const PrintLayout& layout)
{
    // Every check must pass. size_mode is unsigned, so only its upper bound needs testing.
    return (layout.version == 1 || layout.version == 2) && layout.size_mode < kPrintModeCount && layout.unit >= 0 &&
           layout.unit <= 2 && layout.caption_size >= 40 && layout.caption_size <= 720 && length_ok(layout.width) &&
           length_ok(layout.height) && length_ok(layout.scale) && length_ok(layout.margin_left) &&
           length_ok(layout.margin_top) && length_ok(layout.margin_right) && length_ok(layout.margin_bottom) &&
           layout.width > 0 && layout.height > 0 && layout.scale >= 0.1;
}

bool print_layout_from_bytes(const uint8_t* bytes, size_t length, PrintLayout* out)
{
    // Defaults are set first so that every false return still leaves *out usable.
    print_layout_defaults(out);
    if (!bytes || length != kPrintLayoutBytes) return false;
    PrintLayout stored;
    // Copied into a local first, so an invalid record never reaches *out.
    std::memcpy(&stored, bytes, sizeof stored);
    if (!print_layout_validate(stored)) return false;
    // A version-1 record is accepted with its centring flags cleared, whatever those bytes held.
    if (stored.version == 1) {
        stored.version = 2;
        stored.centre_horizontally = 0;
        stored.centre_vertically = 0;
    }
    // Forces the text fields to end in a zero, which the stored bytes need not have.
    stored.font.face_name[31] = 0;
    stored.header[255] = 0;
    stored.footer[255] = 0;
    *out = stored;
    return true;
}

void print_layout_to_bytes(const PrintLayout& layout, uint8_t* out)
{
    // Works on a copy so that the caller's record keeps its own version.
    PrintLayout stored = layout;
    stored.version = 2;
    std::memcpy(out, &stored, sizeof stored);
}

bool print_device_metrics_from(const DeviceCaps& c, PageGeometry* g)
{
    if (c.dpi_x <= 0 || c.dpi_y <= 0 || c.physical_width <= 0 || c.physical_height <= 0 || c.printable_width <= 0 ||
        c.printable_height <= 0)
        return false;
    // Millimetres per device unit: at 600 dpi, a physical width of 4960 units gives 4960 x 25.4 /
    // 600 = 209.97 mm.
    double mx = 25.4 / c.dpi_x, my = 25.4 / c.dpi_y;
    g->paper_width = c.physical_width * mx;
    g->paper_height = c.physical_height * my;
    g->edge_left = std::fmax(0, c.offset_x) * mx;
    g->edge_top = std::fmax(0, c.offset_y) * my;
    // The right edge is whatever lies beyond the offset and the printable width. A physical width
    // of 4960, offset 100 and printable width 4760 leave 100 units, which is 4.23 mm at 600 dpi. A
    // negative remainder is clamped to 0.
    g->edge_right = std::fmax(0.0, double(c.physical_width) - c.offset_x - c.printable_width) * mx;
    g->edge_bottom = std::fmax(0.0, double(c.physical_height) - c.offset_y - c.printable_height) * my;
    return true;
}

double print_band_height(int32_t caption_size, const char16_t* text)
{
    if (!text || text[0] == 0) return 0;
    // 720 tenths of a point make an inch, so this is the font height in mm plus 2 mm. A caption
    // size of 90 gives 3.175 + 2 = 5.175, which is raised to the 6-mm minimum.
    return std::fmax(6.0, caption_size * 25.4 / 720.0 + 2.0);
}

void print_fill_geometry(const PrintLayout& layout, double pixel_width, double pixel_height, double dpi_x,
                         double dpi_y, PageGeometry* g)
{
    // Paper size and edges are left alone, so this may run before or after
    // print_device_metrics_from.
    g->pixel_width = pixel_width;
    g->pixel_height = pixel_height;
    g->dpi_x = dpi_x;
    g->dpi_y = dpi_y;
    g->size_mode = layout.size_mode;
    g->centre_horizontally = layout.centre_horizontally != 0;
    g->centre_vertically = layout.centre_vertically != 0;
    g->shrink = layout.shrink != 0;
    g->custom_width = layout.width;
    g->custom_height = layout.height;
    g->scale = layout.scale;
    g->margin_left = layout.margin_left;
    g->margin_top = layout.margin_top;
    g->margin_right = layout.margin_right;
    g->margin_bottom = layout.margin_bottom;
    g->header_band = print_band_height(layout.caption_size, layout.header);
    g->footer_band = print_band_height(layout.caption_size, layout.footer);
}

bool print_compute_layout(const PageGeometry& g, PagePlacement* out)
{
    if (!finite_positive(g.paper_width) || !finite_positive(g.paper_height) || !finite_positive(g.pixel_width) ||
        !finite_positive(g.pixel_height) || !finite_positive(g.dpi_x) || !finite_positive(g.dpi_y))
        return false;
    const double lengths[] = {g.edge_left,   g.edge_top,      g.edge_right,  g.edge_bottom,
                              g.margin_left, g.margin_top,    g.margin_right, g.margin_bottom,
                              g.header_band, g.footer_band};
    for (double value : lengths)
        if (!finite_not_negative(value)) return false;

    PagePlacement p{};
    p.printable_left = g.edge_left;
    p.printable_top = g.edge_top;
    p.printable_width = g.paper_width - g.edge_left - g.edge_right;
    p.printable_height = g.paper_height - g.edge_top - g.edge_bottom;
    // Each side uses the larger of its margin and its non-printable edge. A4 (210 x 297) with
    // 4.23-mm edges, 5-mm margins, a 6-mm header band and no footer puts the content at (5, 11),
    // sized 200 x 281.
    double top = std::fmax(g.margin_top, g.edge_top);
    p.content_left = std::fmax(g.margin_left, g.edge_left);
    p.content_top = top + g.header_band;
    p.content_width = g.paper_width - p.content_left - std::fmax(g.margin_right, g.edge_right);
    p.content_height =
        g.paper_height - top - std::fmax(g.margin_bottom, g.edge_bottom) - g.header_band - g.footer_band;
    if (!(p.printable_width > 0) || !(p.printable_height > 0) || !(p.content_width > 0) || !(p.content_height > 0))
        return false;

    double w, h;
    switch (g.size_mode) {
    case kPrintModeFit:
    case kPrintModeFill: {
        // Fit takes the smaller ratio and Fill the larger. For 3000 x 2000 pixels in 200 x 281 mm
        // the ratios are 0.0667 and 0.1405, so Fit gives 200 x 133.3 mm and Fill gives 421.5 x
        // 281, which overflows.
        double sx = p.content_width / g.pixel_width, sy = p.content_height / g.pixel_height;
        double s = g.size_mode == kPrintModeFit ? std::fmin(sx, sy) : std::fmax(sx, sy);
        w = g.pixel_width * s;
        h = g.pixel_height * s;
        break;
    }
    case kPrintModeOriginal:
    case kPrintModeScaled:
        // At 300 dpi, 3000 pixels are 254 mm.
        w = g.pixel_width * 25.4 / g.dpi_x;
        h = g.pixel_height * 25.4 / g.dpi_y;
        if (g.size_mode == kPrintModeScaled) {
            w = w * g.scale / 100;
            h = h * g.scale / 100;
        }
        break;
    case kPrintModeCustom:
        w = g.custom_width;
        h = g.custom_height;
        break;
    case kPrintModeStretch:
        w = p.content_width;
        h = p.content_height;
        break;
    default: return false;
    }
    if (!finite_positive(w) || !finite_positive(h) || w > 1000000 || h > 1000000) return false;
    // The factor is capped at 1, so shrinking never enlarges; Fill is exempt because it always
    // covers the area. The 254 x 169.3 original above becomes 200 x 133.3.
    if (g.shrink && g.size_mode != kPrintModeFill) {
        double factor = std::fmin(std::fmin(p.content_width / w, p.content_height / h), 1.0);
        w *= factor;
        h *= factor;
    }
    p.image_width = w;
    p.image_height = h;
    // When centred, an image larger than the content area gets a negative offset and reaches past
    // both sides equally.
    p.image_left = p.content_left + (g.centre_horizontally ? (p.content_width - w) / 2 : 0);
    p.image_top = p.content_top + (g.centre_vertically ? (p.content_height - h) / 2 : 0);
    // Overflow is only reported here; the image rectangle itself is not clipped.
    p.overflow = (w > p.content_width + kEpsilon || h > p.content_height + kEpsilon) ? 1 : 0;
    *out = p;
    return true;
}

void print_mm_to_device(DeviceRect* out, double x, double y, double w, double h, double sx, double sy, double ox,
                        double oy)
{
    // Each edge is rounded on its own (half up, via floor of the value plus 0.5) instead of
    // rounding a width. Rectangles that share an edge in mm therefore share it in device units.
    out->left = static_cast<int32_t>(std::floor(x * sx + ox + 0.5));
    out->top = static_cast<int32_t>(std::floor(y * sy + oy + 0.5));
    out->right = static_cast<int32_t>(std::floor(ox + (x + w) * sx + 0.5));
    out->bottom = static_cast<int32_t>(std::floor(oy + (y + h) * sy + 0.5));
}

bool print_pack_sheets(const PagePlacement* pages, uint32_t count, uint32_t size_mode, uint32_t centre_horizontally,
                       uint32_t centre_vertically, SheetItem* items, uint32_t* sheet_count)
{
    *sheet_count = 0;
    if (count == 0) return true;
    // In these modes each page already fills its own content area, so every page is its own sheet,
    // numbered by its index.
    if (size_mode == kPrintModeFit || size_mode == kPrintModeFill || size_mode == kPrintModeStretch) {
        for (uint32_t i = 0; i < count; ++i)
            items[i] = {pages[i].image_left, pages[i].image_top, pages[i].image_width, pages[i].image_height,
                        static_cast<int32_t>(i)};
        *sheet_count = count;
        return true;
    }
    // Every page is packed into page 0's content area; the content rectangles of the other pages
    // are not read.
    const double cl = pages[0].content_left, ct = pages[0].content_top;
    const double W = pages[0].content_width, H = pages[0].content_height;
    if (!(W > 0) || !(H > 0)) return false;
    int32_t sheet = 0;
    // x and y are the next free position relative to the content origin, and r is the height of
    // the current row.
    double x = 0, y = 0, r = 0;
    bool sheet_ended = false;
    for (uint32_t i = 0; i < count; ++i) {
        double w = pages[i].image_width, h = pages[i].image_height;
        if (!finite_positive(w) || !finite_positive(h)) return false;
        if (sheet_ended) {
            ++sheet;
            x = y = r = 0;
            sheet_ended = false;
        }
        // The x > 0 test means a page wider than W is placed at x = 0 instead of opening an empty
        // row. With W = 200 and pages 90 wide, the first two pages go at x = 0 and x = 92, and the
        // third wraps to y = r + 2.
        if (x > 0 && x + w > W + kEpsilon) {
            x = 0;
            y = y + r + kGapMm;
            r = 0;
        }
        // Likewise, y > 0 keeps a page taller than H on a sheet that is still empty rather than
        // opening another sheet.
        if (y > 0 && y + h > H + kEpsilon) {
            ++sheet;
            x = y = r = 0;
        }
        items[i] = {cl + x, ct + y, w, h, sheet};
        r = std::fmax(r, h);
        x = x + w + kGapMm;
        // An oversized page closes its sheet: the next page starts on a fresh one.
        if (w > W + kEpsilon || h > H + kEpsilon) sheet_ended = true;
    }
    *sheet_count = static_cast<uint32_t>(sheet) + 1;
    if (centre_horizontally || centre_vertically) {
        uint32_t first = 0;
        // Sheet numbers only grow along items, so the pages of each sheet form one run from first
        // to end.
        while (first < count) {
            uint32_t end = first;
            double used_w = 0, used_h = 0;
            while (end < count && items[end].sheet == items[first].sheet) {
                // The extent is measured from the content origin. The leftover space is split
                // evenly, and the shift is clamped to 0 when a page overflows.
                used_w = std::fmax(used_w, items[end].left - cl + items[end].width);
                used_h = std::fmax(used_h, items[end].top - ct + items[end].height);
                ++end;
            }
            double dx = centre_horizontally ? std::fmax(0.0, (W - used_w) / 2) : 0;
            double dy = centre_vertically ? std::fmax(0.0, (H - used_h) / 2) : 0;
            for (uint32_t i = first; i < end; ++i) {
                items[i].left += dx;
                items[i].top += dy;
            }
            first = end;
        }
    }
    return true;
}
