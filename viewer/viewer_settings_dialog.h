// The settings dialog (resource IDD_SETTINGS): seven pages chosen from a list
// at its left. Values are loaded when it opens and written to the settings
// store only on OK, after its checks; the registration button writes the
// per-user file associations at once (viewer/filetype_registration.h).
//
//   if (viewer_settings_dialog_run(main, instance, SETTINGS_PAGE_EDIT) == IDOK)
//       apply the new values;
#pragma once
#include <windows.h>

enum SettingsPage : int {
    SETTINGS_PAGE_FILE_TYPES = 0,
    SETTINGS_PAGE_PROGRAMS = 1,
    SETTINGS_PAGE_EDIT = 2,
    SETTINGS_PAGE_THUMBNAILS = 3,
    SETTINGS_PAGE_VIDEO = 4,
    SETTINGS_PAGE_DISPLAY = 5,
    SETTINGS_PAGE_TROUBLESHOOTING = 6,
    SETTINGS_PAGE_COUNT = 7,
};

enum SettingsControl : int {
    SETTINGS_PAGE_LIST = 3050,
    SETTINGS_PAGE_TITLE = 3051,
    // File types (the 28 type boxes are in viewer/filetype_registration_rules.h).
    SETTINGS_ALL_TYPES = 3020,
    SETTINGS_NO_TYPES = 3021,
    SETTINGS_REGISTER = 3022,
    SETTINGS_PDF_BOX = 3024,
    SETTINGS_REGISTER_NOTE = 3063,
    SETTINGS_CODEC_STATUS = 3065,
    SETTINGS_VIDEO_OPEN_WITH = 3096,
    // External programs: fields 3030-3034 (Shift+1..5), browse 3040-3044.
    SETTINGS_PROGRAM_FIRST = 3030,
    SETTINGS_PROGRAM_BROWSE_FIRST = 3040,
    SETTINGS_GIMP_PATH = 3078,
    SETTINGS_GIMP_BROWSE = 3079,
    // Edit.
    SETTINGS_PASTE_APPEND_FIT = 3081,
    SETTINGS_PASTE_SELECTION_ASPECT = 3082,
    SETTINGS_CHOOSE_FILL = 3084,
    SETTINGS_FILL_SWATCH = 3085,
    SETTINGS_CUT_TRANSPARENT = 3086,
    SETTINGS_UNDO_STEPS = 3089,
    SETTINGS_UNDO_UPDOWN = 4550,
    // Thumbnails.
    SETTINGS_THUMB_COMPACT = 4510,
    SETTINGS_THUMB_256 = 4511,
    SETTINGS_THUMB_COMPRESSION = 4514,
    SETTINGS_THUMB_HOVER = 4515,
    SETTINGS_THUMB_HOVER_SECONDS = 4517,
    SETTINGS_THUMB_JPEG_EMBEDDED = 4549,
    SETTINGS_THUMB_HOVER_UPDOWN = 4551,
    SETTINGS_THUMB_VIDEOS = 4552,
    SETTINGS_THUMB_ALL_FOLDERS = 4570,
    // Video (the page's own controls are in video/video_settings_page.h).
    SETTINGS_VIDEO_SEARCH_ROOT = 4530,
    SETTINGS_VIDEO_SEARCH = 4531,
    SETTINGS_VIDEO_HITS = 4532,
    SETTINGS_VIDEO_REMEMBER = 4537,
    // Display.
    SETTINGS_RESAMPLE_MODE = 4542,
    SETTINGS_CENTER_WINDOW = 4544,
    SETTINGS_SMOOTH_PAN = 4545,
    SETTINGS_PDF_CONTINUOUS = 4547,
    // Troubleshooting.
    SETTINGS_DIAGNOSTICS = 4561,
    SETTINGS_KEEP_LOGS = 4562,
    SETTINGS_OPEN_LOG_FOLDER = 4565,
};

// Runs the dialog modally on `start_page`; IDOK or IDCANCEL (-1 when it
// could not be created).
INT_PTR viewer_settings_dialog_run(HWND owner, HINSTANCE instance, int start_page);

INT_PTR CALLBACK settings_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Shows the page's controls and hides the others, sets the title and, on
// page 0, the codec status line.
void settings_show_page(HWND dialog, int page);
// Shows or hides one control when it exists.
void settings_show_item(HWND dialog, int id, bool show);
// The open dialog for program field 3030 + index.
void settings_choose_program(HWND dialog, int index);
// Writes GimpProgram (3078) and ExternalProgram1..5 (3030-3034) as REG_SZ.
void settings_save_external_programs(HWND dialog);

// Tests only: called with the folder the log-folder button would open in
// the shell (null: the shell again).
void settings_dialog_set_folder_opener_for_test(void (*open)(const wchar_t* folder));

// Tests only: the answer of the Windows-10 check (1 or 0); -1 asks the
// system again.
void settings_dialog_set_windows10_for_test(int answer);
