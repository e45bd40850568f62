/*
 * Renders a text request into a standalone 32-bit layer placed around a click point, through
 * either GDI+ or GDI. edit_text_render clears the layer, computes a margin covering shadow offset,
 * blur and font overhang, and hands off to one renderer. Each renderer measures the text without
 * wrapping, allocates a zeroed layer of text size plus the margin on every side, draws the
 * optional shadow and then the text over it, and frees the layer on any failure. Created objects
 * are released in reverse order on every path.
 */
#include "edit/edit_text_render.h"

#include <gdiplus.h>

#include <cmath>
#include <cstring>
#include <cwchar>

#include "edit/edit_draw_pixels.h"
#include "image/image_alloc.h"
#include "image/image_blit.h"
#include "image/image_limits.h"

namespace G = Gdiplus::DllExports;

namespace {

// Font heights above this many pixels are refused by both renderers before anything is created.
constexpr int64_t kMaxFontPixels = 4096;

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

PixelView packed(uint8_t* pixels, uint32_t width, uint32_t height)
{
    PixelView view;
    view.data = pixels;
    view.width = width;
    view.height = height;
    // Rows are tightly packed at four bytes per pixel with no padding, the layout both renderers
    // index and the GDI+ target bitmap wraps.
    view.stride = static_cast<int64_t>(width) * 4;
    return view;
}

// A COLORREF carries no alpha, so the text colour is always fully opaque while the shadow colour
// brings its own alpha.
uint32_t argb_of(COLORREF colour)
{
    return 0xFF000000u | static_cast<uint32_t>(GetRValue(colour)) << 16 |
           static_cast<uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
}

// Allocates the zeroed layer for a text block of text_w x text_h pixels.
bool alloc_layer(int64_t text_w, int64_t text_h, int64_t margin, POINT click, TextLayer* out)
{
    // The margin is added on both sides, e.g. text 200 x 30 with margin 45 gives a 290 x 120 layer
    // whose top-left lies 45 pixels left of and above the click.
    const int64_t width = text_w + 2 * margin, height = text_h + 2 * margin;
    // Checked before the multiply and the casts, so non-positive or oversized sizes fail instead
    // of wrapping into a smaller allocation.
    if (!edit_text_layer_size_ok(width, height))
        return false;
    out->pixels = static_cast<uint8_t*>(image_alloc_array_zeroed(static_cast<uint64_t>(width * height), 4));
    if (!out->pixels)
        return false;
    out->width = static_cast<uint32_t>(width);
    out->height = static_cast<uint32_t>(height);
    out->x = static_cast<int32_t>(click.x - margin);
    out->y = static_cast<int32_t>(click.y - margin);
    return true;
}

bool render_gdiplus(const TextRequest& r, int64_t margin, POINT click, TextLayer* out)
{
    // wcsnlen bounds the scan at the text capacity, so the length never exceeds the request's
    // buffer.
    const int length = static_cast<int>(wcsnlen(r.text, kEditTextCapacity));
    const int64_t size = abs64(r.font.lfHeight);
    if (length == 0 || size < 1 || size > kMaxFontPixels)
        return false;
    Gdiplus::GpFontFamily* family = nullptr;
    Gdiplus::GpFont* font = nullptr;
    Gdiplus::GpStringFormat* format = nullptr;
    Gdiplus::GpBitmap* probe = nullptr;
    Gdiplus::GpGraphics* graphics = nullptr;
    Gdiplus::GpBitmap* target = nullptr;
    Gdiplus::GpGraphics* drawing = nullptr;
    Gdiplus::GpSolidFill* brush = nullptr;
    bool ok = true;

    // An unknown face name falls back to the generic sans-serif family; rendering stops only if
    // that also fails.
    if (G::GdipCreateFontFamilyFromName(r.font.lfFaceName, nullptr, &family) != Gdiplus::Ok) {
        family = nullptr;
        ok = G::GdipGetGenericFontFamilySansSerif(&family) == Gdiplus::Ok;
    }
    INT style = Gdiplus::FontStyleRegular;
    if (r.font.lfWeight >= FW_BOLD)
        style |= Gdiplus::FontStyleBold;
    if (r.font.lfItalic)
        style |= Gdiplus::FontStyleItalic;
    if (r.font.lfUnderline)
        style |= Gdiplus::FontStyleUnderline;
    if (r.font.lfStrikeOut)
        style |= Gdiplus::FontStyleStrikeout;
    ok = ok && G::GdipCreateFont(family, static_cast<Gdiplus::REAL>(size), style, Gdiplus::UnitPixel, &font) ==
                   Gdiplus::Ok;
    // No wrapping means line breaks come only from the text itself, so measuring and drawing lay
    // out the same lines.
    ok = ok && G::GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, LANG_NEUTRAL, &format) == Gdiplus::Ok;
    const Gdiplus::StringAlignment align = r.alignment == 1   ? Gdiplus::StringAlignmentCenter
                                           : r.alignment == 2 ? Gdiplus::StringAlignmentFar
                                                              : Gdiplus::StringAlignmentNear;
    ok = ok && G::GdipSetStringFormatAlign(format, align) == Gdiplus::Ok;
    // A 1 x 1 bitmap provides a graphics context with the same hints and unit as the real target,
    // used only to measure before the target size is known.
    ok = ok && G::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &probe) == Gdiplus::Ok;
    ok = ok && G::GdipGetImageGraphicsContext(probe, &graphics) == Gdiplus::Ok;
    ok = ok && G::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias) == Gdiplus::Ok &&
         G::GdipSetPageUnit(graphics, Gdiplus::UnitPixel) == Gdiplus::Ok;
    Gdiplus::RectF box;
    INT fitted = 0, lines = 0;
    if (ok) {
        const Gdiplus::RectF layout(0, 0, 32768, 32768);
        // Every character must fit the 32768 square and the box must be finite, positive and below
        // 1e9, so the ceilings below convert safely and the layer check sees real sizes.
        ok = G::GdipMeasureString(graphics, r.text, length, font, &layout, format, &box, &fitted, &lines) ==
                 Gdiplus::Ok &&
             fitted == length && std::isfinite(box.Width) && std::isfinite(box.Height) && box.Width > 0 &&
             box.Height > 0 && box.Width < 1e9 && box.Height < 1e9;
    }
    const int64_t text_w = ok ? static_cast<int64_t>(std::ceil(box.Width)) : 0;
    const int64_t text_h = ok ? static_cast<int64_t>(std::ceil(box.Height)) : 0;
    ok = ok && alloc_layer(text_w, text_h, margin, click, out);
    // The target bitmap wraps out->pixels directly with stride width x 4, so drawing on it writes
    // straight into the layer without a copy.
    ok = ok && G::GdipCreateBitmapFromScan0(static_cast<INT>(out->width), static_cast<INT>(out->height),
                                             static_cast<INT>(out->width * 4), PixelFormat32bppARGB, out->pixels,
                                             &target) == Gdiplus::Ok;
    ok = ok && G::GdipGetImageGraphicsContext(target, &drawing) == Gdiplus::Ok &&
         G::GdipSetTextRenderingHint(drawing, Gdiplus::TextRenderingHintAntiAlias) == Gdiplus::Ok &&
         G::GdipSetPageUnit(drawing, Gdiplus::UnitPixel) == Gdiplus::Ok;
    const Gdiplus::REAL m = static_cast<Gdiplus::REAL>(margin);
    // The drawing rectangle is one pixel wider and taller than the ceiled measurement.
    const Gdiplus::REAL w = static_cast<Gdiplus::REAL>(text_w + 1), h = static_cast<Gdiplus::REAL>(text_h + 1);
    if (ok && r.shadow) {
        // The shadow is drawn first at its offset and edit_draw_brush_mask runs on the whole layer
        // with the blur and shadow colour, all before the text is drawn into the layer.
        const Gdiplus::RectF place(m + r.offset_x, m + r.offset_y, w, h);
        ok = G::GdipCreateSolidFill(r.shadow_colour, &brush) == Gdiplus::Ok &&
             G::GdipDrawString(drawing, r.text, length, font, &place, format, brush) == Gdiplus::Ok &&
             G::GdipFlush(drawing, Gdiplus::FlushIntentionSync) == Gdiplus::Ok &&
             edit_draw_brush_mask(packed(out->pixels, out->width, out->height), r.blur, r.shadow_colour);
        // Deleted and reset here so the shared cleanup below does not delete the shadow brush a
        // second time.
        if (brush)
            G::GdipDeleteBrush(brush);
        brush = nullptr;
    }
    if (ok) {
        const Gdiplus::RectF place(m, m, w, h);
        ok = G::GdipCreateSolidFill(argb_of(r.colour), &brush) == Gdiplus::Ok &&
             G::GdipDrawString(drawing, r.text, length, font, &place, format, brush) == Gdiplus::Ok &&
             G::GdipFlush(drawing, Gdiplus::FlushIntentionSync) == Gdiplus::Ok;
    }

    // Cleanup runs on every path; each handle is still null if its creation was skipped, and the
    // layer is freed only when some step failed.
    if (brush)
        G::GdipDeleteBrush(brush);
    if (drawing)
        G::GdipDeleteGraphics(drawing);
    if (target)
        G::GdipDisposeImage(target);
    if (graphics)
        G::GdipDeleteGraphics(graphics);
    if (probe)
        G::GdipDisposeImage(probe);
    if (format)
        G::GdipDeleteStringFormat(format);
    if (font)
        G::GdipDeleteFont(font);
    if (family)
        G::GdipDeleteFontFamily(family);
    if (!ok)
        edit_text_layer_free(out);
    return ok;
}

bool render_gdi(const TextRequest& r, int64_t margin, POINT click, TextLayer* out)
{
    const int length = static_cast<int>(wcsnlen(r.text, kEditTextCapacity));
    const int64_t size = abs64(r.font.lfHeight);
    if (length == 0 || size < 1 || size > kMaxFontPixels)
        return false;
    LOGFONTW logfont = r.font;
    // A negative LOGFONT height requests character height in pixels, matching the GDI+ path's
    // pixel em size; antialiased quality gives the grey edges the alpha is later taken from.
    logfont.lfHeight = -static_cast<LONG>(size);
    logfont.lfQuality = ANTIALIASED_QUALITY;
    const UINT align = r.alignment == 1 ? DT_CENTER : r.alignment == 2 ? DT_RIGHT : DT_LEFT;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = dc ? CreateFontIndirectW(&logfont) : nullptr;
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    void* bits = nullptr;
    bool ok = old_font != nullptr;
    RECT measured = {0, 0, 0, 0};
    // DT_CALCRECT only measures into measured; the draw below uses the same flags and alignment.
    ok = ok && DrawTextW(dc, r.text, length, &measured, DT_NOPREFIX | DT_EXPANDTABS | DT_CALCRECT | align) != 0;
    const int64_t text_w = measured.right - measured.left, text_h = measured.bottom - measured.top;
    ok = ok && text_w >= 1 && text_h >= 1 && alloc_layer(text_w, text_h, margin, click, out);
    if (ok) {
        dib = image_create_dib32(static_cast<int32_t>(out->width), static_cast<int32_t>(out->height), &bits);
        ok = dib != nullptr;
    }
    if (ok) {
        // Cleared explicitly because the coverage read below treats every untouched pixel as
        // black.
        std::memset(bits, 0, static_cast<size_t>(out->width) * out->height * 4);
        old_bitmap = SelectObject(dc, dib);
        // White text on a transparent background makes each pixel's brightness equal its glyph
        // coverage.
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        RECT place = {static_cast<LONG>(margin), static_cast<LONG>(margin), static_cast<LONG>(out->width),
                      static_cast<LONG>(out->height)};
        // GdiFlush makes queued GDI drawing reach the DIB bits before they are read directly.
        ok = DrawTextW(dc, r.text, length, &place, DT_NOPREFIX | DT_EXPANDTABS | align) != 0 && GdiFlush();
    }
    if (ok) {
        uint8_t* text = static_cast<uint8_t*>(bits);
        const PixelView layer = packed(out->pixels, out->width, out->height);
        const uint64_t count = static_cast<uint64_t>(out->width) * out->height;
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* p = text + i * 4;
            // Alpha becomes the rounded average of the three channels: white gives (255 x 3 + 1) /
            // 3 = 255 and untouched black gives 0.
            p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2] + 1) / 3);
        }
        if (r.shadow) {
            // The shadow colour is ARGB: its top byte is the opacity, and its lower three bytes
            // are written in blue, green, red byte order.
            const uint32_t shadow_alpha = r.shadow_colour >> 24;
            for (uint32_t y = 0; y < out->height; ++y) {
                for (uint32_t x = 0; x < out->width; ++x) {
                    const uint32_t c = text[(static_cast<size_t>(y) * out->width + x) * 4 + 3];
                    const int64_t sx = static_cast<int64_t>(x) + r.offset_x, sy = static_cast<int64_t>(y) + r.offset_y;
                    // Each covered text pixel is copied to its offset position; targets outside
                    // the layer are skipped.
                    if (c == 0 || sx < 0 || sy < 0 || sx >= out->width || sy >= out->height)
                        continue;
                    uint8_t* s = out->pixels + (static_cast<size_t>(sy) * out->width + static_cast<size_t>(sx)) * 4;
                    s[0] = static_cast<uint8_t>(r.shadow_colour);
                    s[1] = static_cast<uint8_t>(r.shadow_colour >> 8);
                    s[2] = static_cast<uint8_t>(r.shadow_colour >> 16);
                    // Coverage scales the shadow opacity, e.g. coverage 128 with shadow alpha 200
                    // gives 128 x 200 / 255 = 100.
                    s[3] = static_cast<uint8_t>(c * shadow_alpha / 255);
                }
            }
            ok = edit_draw_brush_mask(layer, r.blur, r.shadow_colour);
        }
        const uint32_t colour = argb_of(r.colour);
        // Every DIB pixel takes the text colour and keeps its coverage alpha, turning the white
        // mask into coloured text.
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* p = text + i * 4;
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
        // The coloured text is blended over the layer, on top of any shadow, at offset 0,0 since
        // both buffers have the same size.
        ok = ok && edit_draw_blend_layer(layer, packed(text, out->width, out->height), 0, 0, false, 0) !=
                       EDIT_DRAW_FAILED;
    }
    // Bitmap and font are selected back out before deletion, since GDI objects still selected into
    // a DC cannot be deleted.
    if (old_bitmap)
        SelectObject(dc, old_bitmap);
    if (dib)
        DeleteObject(dib);
    if (old_font)
        SelectObject(dc, old_font);
    if (font)
        DeleteObject(font);
    if (dc)
        DeleteDC(dc);
    if (!ok)
        edit_text_layer_free(out);
    return ok;
}

}  // namespace

int64_t edit_text_margin(const TextRequest& request)
{
    // The shadow's reach is its offset on both axes plus twice the blur; font height and 8 pixels
    // are added, e.g. offset 3,4, blur 5 and height -20 give 3 + 4 + 10 + 20 + 8 = 45.
    const int64_t shadow =
        request.shadow ? abs64(request.offset_x) + abs64(request.offset_y) + 2 * static_cast<int64_t>(request.blur) : 0;
    return shadow + abs64(request.font.lfHeight) + 8;
}

bool edit_text_layer_size_ok(int64_t width, int64_t height)
{
    // Sides are checked against kImageMaxSide before the cast to uint32, so negative or huge
    // 64-bit values never wrap into an accepted size.
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
           image_size_ok(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

bool edit_text_render(const TextRequest& request, int renderer, POINT click, TextLayer* out)
{
    *out = TextLayer{};
    const int64_t margin = edit_text_margin(request);
    // Any renderer value other than EDIT_TEXT_GDIPLUS selects the GDI path.
    return renderer == EDIT_TEXT_GDIPLUS ? render_gdiplus(request, margin, click, out)
                                         : render_gdi(request, margin, click, out);
}

void edit_text_layer_free(TextLayer* layer)
{
    // Resetting after the free leaves no dangling pointer and a zero size, the same state
    // edit_text_render starts from.
    image_free(layer->pixels);
    *layer = TextLayer{};
}
