/*
 * Reads and writes the numeric fields of dialogs through the text_number parser and formatter, and
 * adds two one-line wrappers for checkbox state and window user data.
 */
#include "core/ui_dialog_fields.h"

#include <cmath>

#include "core/text_number.h"
#include "core/ui_text.h"

int ui_get_dlg_item_double(HWND dialog, int control, double* out)
{
    wchar_t text[48];
    // An empty field or a failed read returns 0 before any parsing.
    if (!GetDlgItemTextW(dialog, control, text, 48))
        return 0;
    double value = 0.0;
    if (!text_parse_number_field(text, &value) || !std::isfinite(value) || value < 0.0 || value > 1000000.0)
        return 0;
    *out = value;
    return 1;
}

int ui_get_dlg_item_positive_double(HWND dialog, int control, double* out)
{
    wchar_t text[64];
    // The read's result is not checked, so the buffer is cleared first and the parser always gets
    // a terminated text.
    text[0] = 0;
    GetDlgItemTextW(dialog, control, text, 64);
    double value = 0.0;
    const bool parsed = text_parse_number_field(text, &value);
    *out = value;
    return parsed && std::isfinite(value) && value > 0.0;
}

void text_set_dlg_item_decimal(HWND dialog, int control, double value)
{
    wchar_t text[TEXT_DECIMAL_CAPACITY];
    // When formatting fails, the translated placeholder replaces whatever the field showed.
    if (text_format_decimal(value, text, TEXT_DECIMAL_CAPACITY))
        SetDlgItemTextW(dialog, control, text);
    else
        ui_set_dlg_item_text_tr(dialog, control, L"zu groß");
}

int ui_is_checked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

LONG_PTR ui_get_user_data(HWND window) { return GetWindowLongPtrW(window, GWLP_USERDATA); }
