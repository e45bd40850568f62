// Placement rules of windows, as plain arithmetic on rectangles.
#pragma once
#include <cstdint>

struct UiRect {
    int32_t left, top, right, bottom;
};

// Where a window of the given size goes when centred on owner: width and
// height are cut to the work area, and the window is moved inside it.
// Returns the new rectangle.
UiRect ui_center_rect(int32_t width, int32_t height, UiRect owner, UiRect work);
