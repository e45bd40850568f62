// Rendering one index sheet (contact sheet) of the selected images: a grid
// of pictures with their file names on an A4 page at 300 dpi.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"
#include "print/index_options.h"

// Sheet `sheet_index` of options' images into a new 32-bit ARGB bitmap
// (*out, owned by the caller). Stores done = index + 1 after each picture.
// False, *out null, when the sheet has no images, when cancelled (the flag
// may be null), or when an image cannot be loaded or drawn: then
// options->current_index names it.
bool print_render_index_page(IndexPrintOptions* options, uint32_t sheet_index, const CancelFlag* cancel,
                             Gdiplus::GpImage** out);

// The print dialog's page callback for index prints (context: the
// IndexPrintOptions): sheet `sheet` as a new image, 1 on success. The
// browser opens the dialog with the first sheet, "Index-Print" as file
// name, the sheet count and this callback.
int print_index_page_callback(void* options, uint32_t sheet, const CancelFlag* cancel, Gdiplus::GpImage** out);

// Test hook: the caption font family tried first (null: "Segoe UI"). Wine
// has neither Segoe UI nor a generic sans-serif family for GDI+; its tests
// name a family it has. Set it only while no sheet is rendered.
void print_index_set_caption_family(const wchar_t* family);
