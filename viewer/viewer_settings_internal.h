// Shared between the two files of the settings dialog.
#pragma once
#include <windows.h>

struct ToolSearchJob;

// Hangs off the dialog (DWLP_USER) while it is open.
struct SettingsDialogState {
    int page;
    COLORREF fill_colour;  // CutFillColor, kept here until OK
    ToolSearchJob* search;
};

SettingsDialogState* settings_dialog_state(HWND dialog);
void settings_select_page(HWND dialog, int page);
// The Windows-10 answer (the test seam, else the system).
bool settings_dialog_is_windows10(void);
bool settings_dialog_system_is_windows10(void);

// viewer_settings_values.cpp
void settings_dialog_load(HWND dialog);
void settings_dialog_ok(HWND dialog);
void settings_dialog_register(HWND dialog);
void settings_open_log_folder(HWND dialog);
