// Rendering of the text tool's text into a layer: one geometry, two
// renderers. GDI+ is the one used on Windows; GDI serves under Wine (whose
// GDI+ text output is poor) and whenever GDI+ fails. The renderer is a
// parameter so that both can be tested anywhere.
//
//   TextLayer layer;
//   if (edit_text_render(request, EDIT_TEXT_GDI, click, &layer)) {
//       ... layer.pixels: layer.width x layer.height at (layer.x, layer.y) ...
//       edit_text_layer_free(&layer);
//   }
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int kEditTextCapacity = 8192;  // UTF-16 units, terminator included

// What dialog 213 hands to the rendering.
struct TextRequest {
    wchar_t text[kEditTextCapacity];
    LOGFONTW font;
    COLORREF colour;
    int alignment;  // 0 left, 1 centre, 2 right
    bool shadow;
    int offset_x, offset_y;  // -100..100
    uint32_t blur;           // 0..20
    uint32_t shadow_colour;  // 0xAARRGGBB
};

enum EditTextRenderer : int { EDIT_TEXT_GDIPLUS = 0, EDIT_TEXT_GDI = 1 };

// A rendered layer: packed 32-bit BGRA pixels (image_alloc_array; free with
// edit_text_layer_free) and its place in the image.
struct TextLayer {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
};

// The empty margin around the text: (shadow ? |x offset| + |y offset| +
// 2 x blur : 0) + |font height| + 8.
int64_t edit_text_margin(const TextRequest& request);

// True when a layer of width x height may be allocated: each side 1..32768
// and the whole within the common pixel limit (64-bit products).
bool edit_text_layer_size_ok(int64_t width, int64_t height);

// Renders request's text (and shadow) into a new layer whose top-left
// corner is click minus the margin. False, nothing allocated, on any
// failure: font, measurement, a layer over the size rule, memory.
bool edit_text_render(const TextRequest& request, int renderer, POINT click, TextLayer* out);

void edit_text_layer_free(TextLayer* layer);
