/*
 * Renders one contact sheet. print_render_index_page derives the grid from the options, takes the
 * slice of paths that belongs to the requested sheet, and draws each picture into its cell on a
 * white 300-dpi bitmap, with an optional caption. The caption font and brush are built once per
 * sheet and freed on every way out. Progress goes to options->done, and the index of a picture
 * that fails goes to options->current_index.
 */
#include "print/index_sheet.h"

#include "core/file_path.h"
#include "decode/decode_load.h"
#include "image/image_gdiplus.h"
#include "print/index_geometry.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Every sheet reads this, so change it only while no sheet renders.
const wchar_t* g_caption_family = L"Segoe UI";

// The text resources of the captions; all null without file names.
struct CaptionTools {
    GpFontFamily* family = nullptr;
    GpFont* font = nullptr;
    GpSolidFill* brush = nullptr;
    GpStringFormat* format = nullptr;
};

// Stops at the first failure and leaves the members already made for caption_tools_free to delete.
// If the named family is missing, a clone of the generic sans-serif family is used instead, so the
// record owns every object it deletes. The 30-pixel font on the 300-dpi sheet is 7.2 pt.
bool caption_tools_create(CaptionTools* t)
{
    if (GdipCreateFontFamilyFromName(g_caption_family, nullptr, &t->family) != Ok) {
        t->family = nullptr;
        GpFontFamily* generic = nullptr;
        if (GdipGetGenericFontFamilySansSerif(&generic) != Ok || GdipCloneFontFamily(generic, &t->family) != Ok)
            return false;
    }
    return GdipCreateFont(t->family, 30.0f, FontStyleRegular, UnitPixel, &t->font) == Ok &&
           GdipCreateSolidFill(0xFF000000, &t->brush) == Ok &&
           GdipCreateStringFormat(StringFormatFlagsNoWrap, LANG_NEUTRAL, &t->format) == Ok &&
           GdipSetStringFormatTrimming(t->format, StringTrimmingEllipsisWord) == Ok;
}

// Deletes in reverse order of creation; zeroing the record makes a second call do nothing.
void caption_tools_free(CaptionTools* t)
{
    if (t->format) GdipDeleteStringFormat(t->format);
    if (t->brush) GdipDeleteBrush(t->brush);
    if (t->font) GdipDeleteFont(t->font);
    if (t->family) GdipDeleteFontFamily(t->family);
    *t = CaptionTools{};
}

// The decoded image is released before the caption is drawn, so only one picture is held at a
// time. The caption box spans the cell's bottom band, lowered 5 pixels. Names too long for it are
// cut at a word and end in an ellipsis.
bool draw_picture(GpGraphics* graphics, const IndexSheetGeometry& g, const IndexRect& cell, const wchar_t* path,
                  const CancelFlag* cancel, const CaptionTools* captions)
{
    GpImage* image = nullptr;
    uint32_t width = 0, height = 0;
    bool ok = decode_load_upright_for_output(path, cancel, &image) && image_get_size_checked(image, &width, &height);
    if (ok) {
        IndexRect r = print_index_picture(g, cell, width, height);
        ok = GdipDrawImageRectI(graphics, image, r.x, r.y, r.width, r.height) == Ok;
    }
    image_dispose(image);
    if (ok && captions) {
        RectF box(static_cast<REAL>(cell.x), static_cast<REAL>(cell.y + cell.height - g.band + 5),
                  static_cast<REAL>(cell.width), static_cast<REAL>(g.band));
        ok = GdipDrawString(graphics, file_name_part(path), -1, captions->font, &box, captions->format,
                            captions->brush) == Ok;
    }
    return ok;
}

}  // namespace

int print_index_page_callback(void* options, uint32_t sheet, const CancelFlag* cancel, GpImage** out)
{
    return print_render_index_page(static_cast<IndexPrintOptions*>(options), sheet, cancel, out) ? 1 : 0;
}

void print_index_set_caption_family(const wchar_t* family)
{
    g_caption_family = family ? family : L"Segoe UI";
}

bool print_render_index_page(IndexPrintOptions* options, uint32_t sheet_index, const CancelFlag* cancel,
                             GpImage** out)
{
    *out = nullptr;
    IndexSheetGeometry g;
    if (!options || !options->paths ||
        !print_index_geometry(options->columns, options->rows, options->file_names != 0, options->landscape != 0, &g))
        return false;
    // Example: a 4 x 5 grid gives 20 per sheet, so sheet 2 starts at index 40. With 45 paths, end
    // becomes 45 and the sheet holds 5 pictures.
    const uint64_t per_sheet = static_cast<uint64_t>(g.columns) * g.rows;
    const uint64_t first = sheet_index * per_sheet;
    if (first >= options->count) return false;
    const uint64_t end = first + per_sheet < options->count ? first + per_sheet : options->count;

    GpBitmap* sheet = nullptr;
    GpGraphics* graphics = nullptr;
    CaptionTools captions;
    // Pixel units at 300 dpi let the geometry's pixel sizes map straight onto the page.
    bool ok = GdipCreateBitmapFromScan0(g.sheet_width, g.sheet_height, 0, PixelFormat32bppARGB, nullptr, &sheet) ==
                  Ok &&
              GdipBitmapSetResolution(sheet, 300.0f, 300.0f) == Ok &&
              GdipGetImageGraphicsContext(sheet, &graphics) == Ok && GdipSetPageUnit(graphics, UnitPixel) == Ok &&
              GdipGraphicsClear(graphics, 0xFFFFFFFF) == Ok &&
              GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic) == Ok;
    if (ok && options->file_names)
        ok = caption_tools_create(&captions) &&
             GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias) == Ok;
    for (uint64_t index = first; ok && index < end; ++index) {
        if (util_flag_test(cancel)) {
            ok = false;
            break;
        }
        IndexRect cell = print_index_cell(g, static_cast<uint32_t>(index - first));
        if (!draw_picture(graphics, g, cell, options->paths[index], cancel,
                          options->file_names ? &captions : nullptr)) {
            options->current_index = static_cast<int32_t>(index);
            ok = false;
            break;
        }
        // done counts across sheets, since index is global.
        options->done.store(static_cast<int32_t>(index + 1));
    }
    // A cancel raised during the last picture still fails the sheet.
    if (ok && util_flag_test(cancel)) ok = false;
    caption_tools_free(&captions);
    if (graphics) GdipDeleteGraphics(graphics);
    if (!ok) {
        image_dispose(sheet);
        return false;
    }
    *out = sheet;
    return true;
}
