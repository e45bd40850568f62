// The pixel layout of Tamsel's about dialog, from the measured widths of its
// texts. No Win32: built natively as well.
#pragma once

// The widest dialog (frame included) the layout allows.
enum { TAMSEL_ABOUT_MAX_WIDTH = 890, TAMSEL_ABOUT_ROWS_TWO = 17, TAMSEL_ABOUT_ROWS_ONE = 34 };

struct TamselAboutColumns {
    int text_width;      // w: the about text and links column
    int client_width;    // W
    int two_columns;     // 1: 17 rows in two columns; 0: 34 rows in one
    int column_width[2]; // the language columns (the second 0 with one column)
    int rows;            // 17 or 34
};

// `widest_first` and `widest_second`: the widest language name of the first
// and the last 17 in the dialog font; `credit_width`: the credit line of the
// about text in the bold font; `frame_width`: window width minus client
// width. The client width never makes the window wider than 890 pixels.
TamselAboutColumns tamsel_about_columns(int widest_first, int widest_second, int credit_width, int frame_width);

// The bottom of the content: below the last link and below the last radio
// row. `t` is the dialog font's text height.
int tamsel_about_content_bottom(int t, int rows, int last_link_bottom);
