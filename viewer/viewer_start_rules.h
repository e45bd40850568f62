// Decisions of the viewer's start that need no window: language and the
// first window size. (The PDF resolution is read through the settings
// catalogue: settings_read_catalog(SETTING_PDF_DPI).)
#pragma once

// 1 for English. `ui_language_is_german`: the user's default UI language has
// the primary language German. `stored`: the REG_SZ `Language` setting, or
// null when it is missing or not a string; "de"/"en" in any case decide,
// anything else keeps the guess.
int viewer_choose_english(int ui_language_is_german, const wchar_t* stored);

struct ViewerSize {
    int width;
    int height;
};

// 780 × 500 scaled by dpi / 96 (MulDiv rounding), each cut to the work area.
ViewerSize viewer_initial_size(int dpi, int work_width, int work_height);
