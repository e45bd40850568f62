// The settings dialog's values: loaded at opening, checked and written on
// OK in a fixed order, the registration button and the log folder button.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

#include "core/settings.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "decode/pdf_winrt.h"
#include "diag/diag_win.h"
#include "video/video_settings_page.h"
#include "video/video_tools.h"
#include "viewer/filetype_registration.h"
#include "viewer/viewer_settings_dialog.h"
#include "viewer/viewer_settings_internal.h"

namespace {

// Caption of the undo-steps message shown on OK.
const wchar_t kCaption[] = L"Velisk - Einstellungen";

// When set, settings_open_log_folder passes the folder here instead of opening it in the shell.
void (*g_open_folder_for_test)(const wchar_t* folder) = nullptr;

// The combo row index is the stored SETTING_DISPLAY_RESAMPLE_MODE value, so this order fixes what
// 0 to 2 mean. Each text is translated as it is added.
const wchar_t* const kResampleModes[3] = {
    L"Hohe Qualität (bikubisch, Standard)",
    L"Schnell (einfache Skalierung)",
    L"Schnell anzeigen, anschließend glätten",
};

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void set_check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Any nonzero stored value checks the box.
void load_check(HWND dialog, int id, int setting) { set_check(dialog, id, settings_read_catalog(setting) != 0); }

// Stores exactly 1 or 0.
void write_check(HWND dialog, int id, int setting) { settings_write_catalog(setting, checked(dialog, id) ? 1 : 0); }

void program_value_name(int index, wchar_t* name)
{
    // Index 0 gives ExternalProgram1 and index 4 gives ExternalProgram5. name must hold 32 units.
    swprintf(name, 32, L"ExternalProgram%d", index + 1);
}

void load_programs(HWND dialog, wchar_t* text)
{
    // text is one caller-owned buffer of SETTINGS_STRING_UNITS reused for each value, so each read
    // overwrites the one before.
    wchar_t name[32];
    for (int i = 0; i < 5; ++i) {
        program_value_name(i, name);
        settings_read_string(name, text);
        SetDlgItemTextW(dialog, SETTINGS_PROGRAM_FIRST + i, text);
    }
    // Only the GIMP value is read with environment variables expanded.
    settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"GimpProgram", 0, text);
    // The edit limit is raised to 32767 units so long paths fit.
    SendDlgItemMessageW(dialog, SETTINGS_GIMP_PATH, EM_LIMITTEXT, 32767, 0);
    SetDlgItemTextW(dialog, SETTINGS_GIMP_PATH, text);
}

void load_file_types(HWND dialog)
{
    // filetype_read_boxes fills the array in the order of filetype_boxes, so boxes[i] belongs to
    // list[i].id.
    bool boxes[kFileTypeBoxCount];
    filetype_read_boxes(boxes);
    const FileTypeBox* list = filetype_boxes();
    for (size_t i = 0; i < kFileTypeBoxCount; ++i)
        set_check(dialog, list[i].id, boxes[i]);
    // PDF pages need the system's PDF support, which came with Windows 10.
    if (!settings_dialog_is_windows10()) {
        // The PDF box is also disabled, and set_all_types skips disabled boxes, so it stays off.
        set_check(dialog, SETTINGS_PDF_BOX, false);
        EnableWindow(GetDlgItem(dialog, SETTINGS_PDF_BOX), FALSE);
    }
    load_check(dialog, SETTINGS_VIDEO_OPEN_WITH, SETTING_VIDEO_OPEN_WITH);
    // In portable mode the register button is disabled and the note says why.
    // settings_dialog_register also returns early there.
    if (settings_is_portable()) {
        EnableWindow(GetDlgItem(dialog, SETTINGS_REGISTER), FALSE);
        SetDlgItemTextW(dialog, SETTINGS_REGISTER_NOTE,
                        ui_lang_is_english() ? L"Portable mode: file associations are not registered."
                                             : L"Portabler Modus: Dateitypen werden nicht registriert.");
    }
}

void load_edit_page(HWND dialog)
{
    load_check(dialog, SETTINGS_PASTE_APPEND_FIT, SETTING_PASTE_APPEND_FIT);
    load_check(dialog, SETTINGS_PASTE_SELECTION_ASPECT, SETTING_PASTE_SELECTION_ASPECT);
    load_check(dialog, SETTINGS_CUT_TRANSPARENT, SETTING_CUT_TRANSPARENT);
    EnableWindow(GetDlgItem(dialog, SETTINGS_CHOOSE_FILL), !checked(dialog, SETTINGS_CUT_TRANSPARENT));
    // This needs the state that WM_INITDIALOG attaches first. The colour stays in the state until
    // OK writes it.
    settings_dialog_state(dialog)->fill_colour = settings_read_catalog(SETTING_CUT_FILL_COLOR);
    // The field takes three digits at most. The up-down control keeps arrow changes within 1 to
    // 20, while typed values are checked on OK.
    SendDlgItemMessageW(dialog, SETTINGS_UNDO_STEPS, EM_LIMITTEXT, 3, 0);
    SetDlgItemInt(dialog, SETTINGS_UNDO_STEPS, settings_read_catalog(SETTING_UNDO_STEPS), FALSE);
    ui_attach_updown_id(dialog, SETTINGS_UNDO_STEPS, SETTINGS_UNDO_UPDOWN, 1, 20);
}

void load_thumbnail_page(HWND dialog)
{
    // 256 colours forces compact on when loading: a stored compact of 0 with 256 on shows both
    // boxes checked.
    const bool colors256 = settings_read_catalog(SETTING_THUMBNAIL_256_COLORS) != 0;
    set_check(dialog, SETTINGS_THUMB_COMPACT, colors256 || settings_read_catalog(SETTING_THUMBNAIL_COMPACT) != 0);
    set_check(dialog, SETTINGS_THUMB_256, colors256);
    load_check(dialog, SETTINGS_THUMB_COMPRESSION, SETTING_THUMBNAIL_CACHE_COMPRESSION);
    load_check(dialog, SETTINGS_THUMB_HOVER, SETTING_THUMBNAIL_HOVER);
    SetDlgItemInt(dialog, SETTINGS_THUMB_HOVER_SECONDS, settings_read_catalog(SETTING_THUMBNAIL_HOVER_SECONDS), FALSE);
    // The arrows keep hover seconds within 1 to 30.
    ui_attach_updown_id(dialog, SETTINGS_THUMB_HOVER_SECONDS, SETTINGS_THUMB_HOVER_UPDOWN, 1, 30);
    load_check(dialog, SETTINGS_THUMB_JPEG_EMBEDDED, SETTING_JPEG_EMBEDDED_THUMBNAIL);
    load_check(dialog, SETTINGS_THUMB_VIDEOS, SETTING_THUMBNAIL_SHOW_VIDEOS);
    load_check(dialog, SETTINGS_THUMB_ALL_FOLDERS, SETTING_THUMBNAIL_CACHE_ALL_FOLDERS);
}

void load_video_page(HWND dialog, wchar_t* text)
{
    set_check(dialog, VIDEO_PAGE_EXTERNAL_TOOLS, video_tools_enabled());
    video_tool_path_read(VIDEO_TOOL_FFMPEG, text);
    SetDlgItemTextW(dialog, VIDEO_PAGE_FFMPEG_PATH, text);
    video_tool_path_read(VIDEO_TOOL_FFPLAY, text);
    SetDlgItemTextW(dialog, VIDEO_PAGE_FFPLAY_PATH, text);
    // 2 (the default) means automatic: ffplay when a verified one is there.
    const DWORD prefer = settings_read_catalog(SETTING_VIDEO_PREFER_FFPLAY);
    // A stored 1 always checks the box, and 2 checks it only when video_ffplay_available agrees.
    // Any other value, such as 0, leaves it clear.
    set_check(dialog, VIDEO_PAGE_PREFER_FFPLAY, prefer == 1 || (prefer == 2 && video_ffplay_available()));
    load_check(dialog, SETTINGS_VIDEO_REMEMBER, SETTING_VIDEO_REMEMBER_POSITION);
}

void load_display_page(HWND dialog)
{
    for (const wchar_t* mode : kResampleModes)
        ui_send_dlg_item_msg_tr(dialog, SETTINGS_RESAMPLE_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
    // A stored index outside 0 to 2 leaves no row selected, and OK then saves 0: a stored 5 reads
    // back as 0 after OK.
    SendDlgItemMessageW(dialog, SETTINGS_RESAMPLE_MODE, CB_SETCURSEL,
                        settings_read_catalog(SETTING_DISPLAY_RESAMPLE_MODE), 0);
    load_check(dialog, SETTINGS_CENTER_WINDOW, SETTING_CENTER_VIEWER_WINDOW);
    load_check(dialog, SETTINGS_SMOOTH_PAN, SETTING_SMOOTH_PAN);
    load_check(dialog, SETTINGS_PDF_CONTINUOUS, SETTING_PDF_CONTINUOUS);
    // The diagnostics boxes sit on the troubleshooting page but are loaded here.
    load_check(dialog, SETTINGS_DIAGNOSTICS, SETTING_DIAGNOSTICS_ENABLED);
    load_check(dialog, SETTINGS_KEEP_LOGS, SETTING_DIAGNOSTICS_KEEP_LOGS);
    // Keep-logs is usable only with diagnostics on, matching the toggle in on_command.
    EnableWindow(GetDlgItem(dialog, SETTINGS_KEEP_LOGS), checked(dialog, SETTINGS_DIAGNOSTICS));
}

void focus_field(HWND dialog, int id)
{
    HWND field = GetDlgItem(dialog, id);
    // Focus goes to the field with all its text selected, so the refused value can be retyped at
    // once.
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
}

}  // namespace

bool settings_dialog_system_is_windows10(void) { return decode_is_windows10_or_later(); }

void settings_dialog_load(HWND dialog)
{
    // One zeroed buffer serves the program and video paths. If it cannot be allocated, those
    // fields stay as the resource left them while the other pages still load.
    wchar_t* text = static_cast<wchar_t*>(calloc(SETTINGS_STRING_UNITS, sizeof(wchar_t)));
    load_file_types(dialog);
    load_edit_page(dialog);
    load_thumbnail_page(dialog);
    load_display_page(dialog);
    if (text) {
        load_programs(dialog, text);
        load_video_page(dialog, text);
    }
    free(text);
}

void settings_save_external_programs(HWND dialog)
{
    // Nothing is written when the buffer cannot be allocated. An empty field is written as an
    // empty string.
    wchar_t* text = static_cast<wchar_t*>(calloc(SETTINGS_STRING_UNITS, sizeof(wchar_t)));
    if (!text)
        return;
    GetDlgItemTextW(dialog, SETTINGS_GIMP_PATH, text, SETTINGS_STRING_UNITS);
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", text);
    wchar_t name[32];
    for (int i = 0; i < 5; ++i) {
        program_value_name(i, name);
        GetDlgItemTextW(dialog, SETTINGS_PROGRAM_FIRST + i, text, SETTINGS_STRING_UNITS);
        settings_write_string(SETTINGS_KEY_SETTINGS, name, text);
    }
    free(text);
}

void settings_dialog_ok(HWND dialog)
{
    // Both fields are read as text of at most 15 units and judged together by settings_ok_check
    // before anything is stored.
    wchar_t hover[16] = {}, undo[16] = {};
    GetDlgItemTextW(dialog, SETTINGS_THUMB_HOVER_SECONDS, hover, 16);
    GetDlgItemTextW(dialog, SETTINGS_UNDO_STEPS, undo, 16);
    const SettingsOkVerdict verdict = settings_ok_check(hover, undo);
    // A bad hover value stops OK before any write and switches to the page the verdict names.
    if (verdict.stage == SETTINGS_OK_BAD_HOVER) {
        settings_select_page(dialog, verdict.page);
        ui_message_box_tr(dialog, verdict.message, L"Velisk", MB_OK | MB_ICONINFORMATION);
        focus_field(dialog, SETTINGS_THUMB_HOVER_SECONDS);
        return;
    }
    // These thumbnail values and the hover seconds are written before the undo check, so a bad
    // undo value leaves them stored while the dialog stays open.
    write_check(dialog, SETTINGS_THUMB_VIDEOS, SETTING_THUMBNAIL_SHOW_VIDEOS);
    write_check(dialog, SETTINGS_THUMB_ALL_FOLDERS, SETTING_THUMBNAIL_CACHE_ALL_FOLDERS);
    write_check(dialog, SETTINGS_THUMB_COMPRESSION, SETTING_THUMBNAIL_CACHE_COMPRESSION);
    write_check(dialog, SETTINGS_THUMB_HOVER, SETTING_THUMBNAIL_HOVER);
    settings_write_catalog(SETTING_THUMBNAIL_HOVER_SECONDS, verdict.hover_seconds);
    // A bad undo value shows its page and message, focuses the field and returns without ending
    // the dialog.
    if (verdict.stage == SETTINGS_OK_BAD_UNDO) {
        settings_select_page(dialog, verdict.page);
        ui_message_box_tr(dialog, verdict.message, kCaption, MB_OK | MB_ICONINFORMATION);
        focus_field(dialog, SETTINGS_UNDO_STEPS);
        return;
    }
    settings_write_catalog(SETTING_UNDO_STEPS, verdict.undo_steps);
    // The colour kept in the state since choose_fill is written only here.
    settings_write_catalog(SETTING_CUT_FILL_COLOR, settings_dialog_state(dialog)->fill_colour);
    write_check(dialog, SETTINGS_CUT_TRANSPARENT, SETTING_CUT_TRANSPARENT);
    write_check(dialog, SETTINGS_PASTE_APPEND_FIT, SETTING_PASTE_APPEND_FIT);
    write_check(dialog, SETTINGS_PASTE_SELECTION_ASPECT, SETTING_PASTE_SELECTION_ASPECT);
    // When the video page refuses its values, that page is shown and the dialog stays open, with
    // the earlier writes kept.
    if (!video_settings_page_apply(dialog)) {
        settings_select_page(dialog, SETTINGS_PAGE_VIDEO);
        return;
    }
    write_check(dialog, SETTINGS_VIDEO_REMEMBER, SETTING_VIDEO_REMEMBER_POSITION);
    write_check(dialog, SETTINGS_THUMB_COMPACT, SETTING_THUMBNAIL_COMPACT);
    write_check(dialog, SETTINGS_THUMB_256, SETTING_THUMBNAIL_256_COLORS);
    settings_save_external_programs(dialog);
    write_check(dialog, SETTINGS_THUMB_JPEG_EMBEDDED, SETTING_JPEG_EMBEDDED_THUMBNAIL);
    write_check(dialog, SETTINGS_SMOOTH_PAN, SETTING_SMOOTH_PAN);
    write_check(dialog, SETTINGS_PDF_CONTINUOUS, SETTING_PDF_CONTINUOUS);
    write_check(dialog, SETTINGS_CENTER_WINDOW, SETTING_CENTER_VIEWER_WINDOW);
    const LRESULT mode = SendDlgItemMessageW(dialog, SETTINGS_RESAMPLE_MODE, CB_GETCURSEL, 0, 0);
    // No selection (-1) or any index above 2 is saved as 0.
    settings_write_catalog(SETTING_DISPLAY_RESAMPLE_MODE, mode >= 0 && mode <= 2 ? static_cast<DWORD>(mode) : 0);
    write_check(dialog, SETTINGS_DIAGNOSTICS, SETTING_DIAGNOSTICS_ENABLED);
    write_check(dialog, SETTINGS_KEEP_LOGS, SETTING_DIAGNOSTICS_KEEP_LOGS);
    // The dialog ends with IDOK only after every write above has run.
    EndDialog(dialog, IDOK);
}

void settings_dialog_register(HWND dialog)
{
    if (settings_is_portable())
        return;
    // The video page and the program fields are stored before registering, so they stay written
    // even if the dialog is cancelled afterwards.
    if (!video_settings_page_apply(dialog))
        return;
    settings_save_external_programs(dialog);
    const bool video = checked(dialog, SETTINGS_VIDEO_OPEN_WITH);
    // Video associations need ffplay to be available. Without it the user is told, and the failure
    // is reported with ERROR_INVALID_PARAMETER.
    if (video && !video_ffplay_available()) {
        ui_message_box_tr(dialog,
                          L"Für Video-Registrierungen bitte unter Video externe Werkzeuge aktivieren und eine gültige "
                          L"ffplay.exe auswählen.",
                          L"Velisk", MB_OK | MB_ICONINFORMATION);
        filetype_report_failure(dialog, ERROR_INVALID_PARAMETER);
        return;
    }
    bool boxes[kFileTypeBoxCount];
    const FileTypeBox* list = filetype_boxes();
    // Registration uses the boxes as they are checked now, not the stored values.
    for (size_t i = 0; i < kFileTypeBoxCount; ++i)
        boxes[i] = checked(dialog, list[i].id);
    filetype_register(dialog, boxes, video);
}

void settings_open_log_folder(HWND dialog)
{
    const DWORD units = 32768;
    wchar_t* folder = static_cast<wchar_t*>(calloc(units, sizeof(wchar_t)));
    if (!folder)
        return;
    // The folder is sought in three places: the diagnostics log folder, a CrashReports folder
    // beside the program, then a folder under the temp path.
    bool ready = diag_log_folder(folder, units) != 0;
    if (!ready) {
        const DWORD length = GetModuleFileNameW(nullptr, folder, units);
        // Room for "CrashReports" behind the program's folder.
        if (length > 0 && length <= 32702) {
            wchar_t* slash = wcsrchr(folder, L'\\');
            if (slash) {
                // The program's file name after the last backslash is replaced: C:\Apps\viewer.exe
                // becomes C:\Apps\CrashReports.
                wcscpy(slash + 1, L"CrashReports");
                // An existing folder counts as success, but the path must then be a directory and
                // not a file of that name.
                ready = CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
                const DWORD attributes = GetFileAttributesW(folder);
                ready = ready && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
                if (!ready) {
                    // 32 units stay free for the appended name. The temp path ends in a backslash,
                    // so the name is appended directly.
                    const DWORD temp = GetTempPathW(units - 32, folder);
                    if (temp > 0 && temp < units - 32) {
                        wcscat(folder, L"Velisk-CrashReports");
                        CreateDirectoryW(folder, nullptr);
                        ready = true;
                    }
                }
            }
        }
    }
    // When no folder was found or made, nothing opens. The test hook replaces the shell call.
    if (ready) {
        if (g_open_folder_for_test)
            g_open_folder_for_test(folder);
        else
            ShellExecuteW(dialog, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
    }
    free(folder);
}

// Passing null restores opening the folder in the shell.
void settings_dialog_set_folder_opener_for_test(void (*open)(const wchar_t* folder)) { g_open_folder_for_test = open; }
