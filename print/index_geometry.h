// Integer geometry of index sheets (contact sheets): A4 at 300 dpi, an outer
// margin of 60 pixels, 28 pixels between cells, a 72-pixel caption band under
// each picture when file names are shown. No Win32 here.
#pragma once

#include <cstdint>

struct IndexSheetGeometry {
    int32_t sheet_width, sheet_height;  // 2480 x 3508, or landscape 3508 x 2480
    int32_t cell_width, cell_height;
    int32_t band;                       // caption band, 0 without file names
    uint32_t columns, rows;
};

struct IndexRect {
    int32_t x, y, width, height;
};

// False for columns or rows outside 1..10.
bool print_index_geometry(uint32_t columns, uint32_t rows, bool file_names, bool landscape, IndexSheetGeometry* out);

// Number of sheets for count images: ceil(count / (columns x rows)).
uint32_t print_index_sheet_count(const IndexSheetGeometry& g, uint32_t count);

// Cell of the picture at position `slot` (0-based, row by row) on its sheet.
IndexRect print_index_cell(const IndexSheetGeometry& g, uint32_t slot);

// Where an image of width x height goes in `cell`: scaled (up or down) to
// fit cell width x (cell height - band), each side rounded and at least 1,
// centred horizontally in the cell and vertically in the picture area.
IndexRect print_index_picture(const IndexSheetGeometry& g, const IndexRect& cell, uint32_t width, uint32_t height);
