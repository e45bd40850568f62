/*
 * Computes the about dialog's pixel layout from measured widths. For example, language widths 120
 * and 140, credit 300 and frame 16 give columns 148 and 168 and text width 308. The wanted client
 * width is 682, and two columns fit because 325 < 682 − 308 − 48 = 326.
 */
#include "tamsel/tamsel_about_rules.h"

TamselAboutColumns tamsel_about_columns(int widest_first, int widest_second, int credit_width, int frame_width)
{
    TamselAboutColumns out = {};
    const int first = widest_first + 28;
    const int second = widest_second + 28;
    // The text column is never narrower than 265 pixels and widens to fit the credit line plus 8.
    out.text_width = credit_width + 8 > 265 ? credit_width + 8 : 265;
    const int wanted = first + second + out.text_width + 58;
    const int most = TAMSEL_ABOUT_MAX_WIDTH - frame_width;
    out.client_width = wanted < most ? wanted : most;
    if (first + second + 9 < out.client_width - out.text_width - 48) {
        out.two_columns = 1;
        out.column_width[0] = first;
        out.column_width[1] = second;
        out.rows = TAMSEL_ABOUT_ROWS_TWO;
    } else {
        out.two_columns = 0;
        // In one column the text takes two fifths of the client width; for example, 874 gives 349
        // for the text and 477 for the column.
        out.text_width = out.client_width * 2 / 5;
        out.column_width[0] = out.client_width - out.text_width - 48;
        out.column_width[1] = 0;
        out.rows = TAMSEL_ABOUT_ROWS_ONE;
    }
    return out;
}

int tamsel_about_content_bottom(int t, int rows, int last_link_bottom)
{
    const int below_rows = t + rows * (t + 5) + 41;
    const int below_links = last_link_bottom + 12;
    return below_links > below_rows ? below_links : below_rows;
}
