// The print dialog's page preview: an owner-drawn static control painted
// into an off-screen bitmap of its size.
#include <cstdio>

#include "core/ui_text.h"
#include "image/image_gdiplus.h"
#include "print/print_dialog.h"
#include "print/print_job.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

void centred_text(HDC dc, const RECT& area, const wchar_t* text)
{
    // Draws the text through ui_tr on one centred line, grey on a transparent background.
    RECT box = area;
    SetTextColor(dc, RGB(80, 90, 105));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, ui_tr(text), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void frame_rect(HDC dc, const RECT& r, COLORREF colour)
{
    // The brush is created and deleted within each call, so these helpers leave no GDI object
    // behind.
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

void fill_rect(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

RECT to_rect(const DeviceRect& d)
{
    return {d.left, d.top, d.right, d.bottom};
}

}  // namespace

void print_preview_render_page(PrintSession* s, HDC dc, double sx, double sy, double ox, double oy)
{
    // Draws one page with sx and sy device units per mm and the origin at ox, oy, the same mapping
    // the header and footer use.
    const PagePlacement& p = s->placement;
    const PageGeometry& g = s->geometry;
    DeviceRect content, image;
    print_mm_to_device(&content, p.content_left, p.content_top, p.content_width, p.content_height, sx, sy, ox, oy);
    double left = p.image_left, top = p.image_top, width = p.image_width, height = p.image_height;
    // When pages are packed on sheets, the first item's rectangle replaces the single-page
    // placement, so the first page appears where packing put it.
    if (s->own_page_sizes && s->sheet_items) {
        left = s->sheet_items[0].left;
        top = s->sheet_items[0].top;
        width = s->sheet_items[0].width;
        height = s->sheet_items[0].height;
    }
    print_mm_to_device(&image, left, top, width, height, sx, sy, ox, oy);
    int32_t r[4];
    // r holds left, top, right and bottom in source pixels; the draw call converts it to a width
    // and a height.
    print_source_rect(s, r);
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) == Ok) {
        GdipSetPageUnit(graphics, UnitPixel);
        // Clipping to the content area crops the overflow of Fill, or of an image that was not
        // shrunk, as it would be on paper.
        GdipSetClipRectI(graphics, content.left, content.top, content.right - content.left,
                         content.bottom - content.top, CombineModeReplace);
        GdipSetInterpolationMode(graphics, s->layout.high_quality ? InterpolationModeHighQualityBicubic
                                                                  : InterpolationModeNearestNeighbor);
        GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf);
        GdipDrawImageRectRectI(graphics, s->image, image.left, image.top, image.right - image.left,
                               image.bottom - image.top, r[0], r[1], r[2] - r[0], r[3] - r[1], UnitPixel, nullptr,
                               nullptr, nullptr);
        GdipDeleteGraphics(graphics);
    }
    // Uses the same maximum of margin and edge as print_compute_layout, so the header band ends at
    // content_top and the footer band sits just above the bottom margin.
    double band_top = g.margin_top > g.edge_top ? g.margin_top : g.edge_top;
    double band_bottom = g.margin_bottom > g.edge_bottom ? g.margin_bottom : g.edge_bottom;
    print_draw_header_footer(s, dc, s->layout.header, p.content_left, band_top, p.content_width, g.header_band, sx, sy,
                             ox, oy);
    print_draw_header_footer(s, dc, s->layout.footer, p.content_left, g.paper_height - band_bottom - g.footer_band,
                             p.content_width, g.footer_band, sx, sy, ox, oy);
}

void print_preview_paint(PrintSession* s, const DRAWITEMSTRUCT* item)
{
    // Everything is drawn into an off-screen bitmap in the control's own coordinates, then copied
    // onto the control in a single BitBlt.
    RECT area = {0, 0, item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top};
    // A control of zero width or height draws nothing.
    if (area.right <= 0 || area.bottom <= 0) return;
    HDC memory = CreateCompatibleDC(item->hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, area.right, area.bottom);
    if (!memory || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        return;
    }
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    // Selects the control's own font so the status text and the page numbers use it.
    HGDIOBJ old_font = SelectObject(memory, reinterpret_cast<HGDIOBJ>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0)));
    fill_rect(memory, area, RGB(228, 232, 237));
    const PageGeometry& g = s->geometry;
    if (s->printing) {
        centred_text(memory, area, L"Druckauftrag wird übertragen …");
    } else if (!s->printable) {
        centred_text(memory, area, L"Keine Seitenvorschau");
    } else {
        // Pixels per mm, leaving 30 px vertically and 36 px across for the border and shadow;
        // taking the smaller ratio keeps the whole paper visible. For a 300 x 400 area and A4, 370
        // / 297 = 1.246 against 264 / 210 = 1.257, so e is 1.246 and the paper is 261.6 x 370 at
        // (19.2, 15).
        double e = (area.bottom - 30.0) / g.paper_height;
        double ex = (area.right - 36.0) / g.paper_width;
        if (ex < e) e = ex;
        double paper_w = g.paper_width * e, paper_h = g.paper_height * e;
        double ox = (area.right - paper_w) / 2, oy = (area.bottom - paper_h) / 2;
        DeviceRect paper_d;
        print_mm_to_device(&paper_d, 0, 0, g.paper_width, g.paper_height, e, e, ox, oy);
        RECT paper = to_rect(paper_d);
        // The shadow is offset 4 px down and right and drawn first, so the paper covers all of it
        // except the lower and right strips.
        RECT shadow = {paper.left + 4, paper.top + 4, paper.right + 4, paper.bottom + 4};
        fill_rect(memory, shadow, RGB(160, 166, 174));
        fill_rect(memory, paper, RGB(255, 255, 255));
        frame_rect(memory, paper, RGB(128, 128, 128));
        // Clipped to the paper while the page renders, so nothing spills onto the grey surround.
        int saved = SaveDC(memory);
        IntersectClipRect(memory, paper.left, paper.top, paper.right, paper.bottom);
        print_preview_render_page(s, memory, e, e, ox, oy);
        if (s->own_page_sizes && s->sheet_items) {
            const PagePlacement& p = s->placement;
            DeviceRect content;
            print_mm_to_device(&content, p.content_left, p.content_top, p.content_width, p.content_height, e, e, ox,
                               oy);
            // Only sheet 0 is shown, and the loop stops at the first item of a later sheet, which
            // relies on the items being ordered by sheet.
            for (uint32_t i = 0; i < s->page_count && s->sheet_items[i].sheet == 0; ++i) {
                const SheetItem& it = s->sheet_items[i];
                DeviceRect r;
                print_mm_to_device(&r, it.left, it.top, it.width, it.height, e, e, ox, oy);
                int inner = SaveDC(memory);
                IntersectClipRect(memory, content.left, content.top, content.right, content.bottom);
                // Only the first page is rendered as an image; the other pages on the sheet appear
                // as white framed boxes.
                if (i > 0) {
                    fill_rect(memory, to_rect(r), RGB(255, 255, 255));
                    frame_rect(memory, to_rect(r), RGB(128, 128, 128));
                }
                wchar_t number[16];
                // Numbers start at 1 and are drawn opaque at each box's top-left corner.
                swprintf(number, 16, L"%u", i + 1);
                SetTextColor(memory, RGB(0, 0, 0));
                SetBkColor(memory, RGB(255, 255, 255));
                SetBkMode(memory, OPAQUE);
                TextOutW(memory, r.left, r.top, number, static_cast<int>(wcslen(number)));
                RestoreDC(memory, inner);
            }
        }
        // The outer clip is lifted before the dotted frame of the printable area is drawn.
        RestoreDC(memory, saved);
        DeviceRect printable_d;
        const PagePlacement& p = s->placement;
        print_mm_to_device(&printable_d, p.printable_left, p.printable_top, p.printable_width, p.printable_height, e, e,
                           ox, oy);
        HPEN pen = CreatePen(PS_DOT, 1, RGB(120, 132, 146));
        HGDIOBJ old_pen = SelectObject(memory, pen);
        // The null brush makes Rectangle draw only the outline.
        HGDIOBJ old_brush = SelectObject(memory, GetStockObject(NULL_BRUSH));
        SetBkMode(memory, TRANSPARENT);
        Rectangle(memory, printable_d.left, printable_d.top, printable_d.right, printable_d.bottom);
        SelectObject(memory, old_brush);
        SelectObject(memory, old_pen);
        DeleteObject(pen);
    }
    BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, area.right, area.bottom, memory, 0, 0, SRCCOPY);
    // The original font and bitmap go back into the memory DC before the bitmap and the DC are
    // deleted.
    SelectObject(memory, old_font);
    SelectObject(memory, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
