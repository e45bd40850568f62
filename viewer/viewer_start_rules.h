// Decisions of the viewer's start that need no window: language, PDF
// resolution and the first window size.
#pragma once

// 1 for English. `ui_language_is_german`: the user's default UI language has
// the primary language German. `stored`: the REG_SZ `Language` setting, or
// null when it is missing or not a string; "de"/"en" in any case decide,
// anything else keeps the guess.
int viewer_choose_english(int ui_language_is_german, const wchar_t* stored);

// PdfDpi: the stored DWORD when it exists with 4 bytes in 36..1200, else 150.
int viewer_pdf_dpi_from_setting(int exists_as_dword, unsigned long value);

struct ViewerSize {
    int width;
    int height;
};

// 780 × 500 scaled by dpi / 96 (MulDiv rounding), each cut to the work area.
ViewerSize viewer_initial_size(int dpi, int work_width, int work_height);
