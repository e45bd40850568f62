// Number fields and small accessors of dialogs.
#pragma once
#include <windows.h>

// Field holding a number from 0 to 1000000: reads at most 47 characters,
// ',' counts as '.', only spaces and tabs may follow the number. *out is
// written only on success.
int ui_get_dlg_item_double(HWND dialog, int control, double* out);

// Field holding a number above 0 (63 characters, same rule). *out gets the
// parsed value in any case; 1 only for a finite value above 0.
int ui_get_dlg_item_positive_double(HWND dialog, int control, double* out);

// "3", "2.50"; "zu groß" (translated) for a value that is not finite, below 0
// or above 32768. '.' is the separator in both languages.
void text_set_dlg_item_decimal(HWND dialog, int control, double value);

int ui_is_checked(HWND dialog, int control);  // IsDlgButtonChecked is BST_CHECKED
LONG_PTR ui_get_user_data(HWND window);       // GWLP_USERDATA
