/*
 * Computes index-sheet layout in whole pixels: the cells share what the margins and gaps leave of
 * the sheet, and each picture is fitted inside its cell above the caption band.
 */
#include "print/index_geometry.h"

#include <cmath>

namespace {

constexpr int32_t kA4Short = 2480;
constexpr int32_t kA4Long = 3508;
constexpr int32_t kMargin = 60;
constexpr int32_t kGap = 28;
// c cells have c - 1 gaps between them: 2 x 60 - 28.
constexpr int32_t kCellReserve = 92;
constexpr int32_t kBand = 72;

}  // namespace

bool print_index_geometry(uint32_t columns, uint32_t rows, bool file_names, bool landscape, IndexSheetGeometry* out)
{
    if (columns < 1 || columns > 10 || rows < 1 || rows > 10) return false;
    IndexSheetGeometry g;
    g.sheet_width = landscape ? kA4Long : kA4Short;
    g.sheet_height = landscape ? kA4Short : kA4Long;
    g.columns = columns;
    g.rows = rows;
    // Portrait with 4 columns: (2480 - 112 - 92) / 4 = 569, and 4 x 569 + 3 x 28 + 2 x 60 = 2480.
    // Any remainder of the division stays unused at the right or bottom.
    g.cell_width = (g.sheet_width - kGap * static_cast<int32_t>(columns) - kCellReserve) / static_cast<int32_t>(columns);
    g.cell_height = (g.sheet_height - (kGap * static_cast<int32_t>(rows) + kCellReserve)) / static_cast<int32_t>(rows);
    g.band = file_names ? kBand : 0;
    *out = g;
    return true;
}

uint32_t print_index_sheet_count(const IndexSheetGeometry& g, uint32_t count)
{
    uint64_t per_sheet = static_cast<uint64_t>(g.columns) * g.rows;
    // The sum is done in 64 bits, so it cannot overflow. 0 images give 0 sheets, and a zero-filled
    // geometry gives 0 instead of a division by zero.
    return per_sheet == 0 ? 0 : static_cast<uint32_t>((count + per_sheet - 1) / per_sheet);
}

IndexRect print_index_cell(const IndexSheetGeometry& g, uint32_t slot)
{
    // slot must be below columns x rows; a larger slot gives a row past the sheet's last.
    int32_t i = static_cast<int32_t>(slot % g.columns), j = static_cast<int32_t>(slot / g.columns);
    return {kMargin + i * (g.cell_width + kGap), kMargin + j * (g.cell_height + kGap), g.cell_width, g.cell_height};
}

IndexRect print_index_picture(const IndexSheetGeometry& g, const IndexRect& cell, uint32_t width, uint32_t height)
{
    // A 569 x 655 cell with band 72 leaves 583. A 4000 x 3000 image takes min(0.194, 0.142) and
    // becomes 569 x 427, placed (583 - 427) / 2 = 78 pixels down.
    double area_h = cell.height - g.band;
    double scale = std::fmin(area_h / height, static_cast<double>(cell.width) / width);
    int32_t w = static_cast<int32_t>(std::lround(width * scale));
    int32_t h = static_cast<int32_t>(std::lround(height * scale));
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    return {cell.x + (cell.width - w) / 2, cell.y + (static_cast<int32_t>(area_h) - h) / 2, w, h};
}
