/*
 * Applies the Video page of the settings dialog. Apply first rejects "prefer ffplay" unless
 * external tools are on and an ffplay path is filled in. With tools on, it then runs the version
 * check on each filled path field. Only after that does it write the two path strings and two
 * flags to the settings key and clear the tool cache. The check button runs the same check and
 * reports into the status line, and each browse button fills one path edit from a file dialog.
 */
#include "video/video_settings_page.h"

#include <cstdlib>
#include <cwchar>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_file_dialog.h"
#include "core/ui_text.h"
#include "video/video_tools.h"

namespace {

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool field_empty(HWND dialog, int id) { return GetWindowTextLengthW(GetDlgItem(dialog, id)) == 0; }

// Reads the edit into a heap buffer of kVideoToolPathUnits units, so longer text is cut to fit.
// The text is stored as REG_SZ with its terminator counted in the byte size, and an allocation
// failure counts as a failed write.
bool write_string(SettingsKey key, HWND dialog, int id, const wchar_t* name)
{
    wchar_t* text = static_cast<wchar_t*>(calloc(kVideoToolPathUnits, sizeof(wchar_t)));
    if (!text)
        return false;
    GetDlgItemTextW(dialog, id, text, kVideoToolPathUnits);
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    const bool ok = settings_set_value(key, name, REG_SZ, text, bytes) == ERROR_SUCCESS;
    free(text);
    return ok;
}

bool write_dword(SettingsKey key, const wchar_t* name, DWORD value)
{
    return settings_set_value(key, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

}  // namespace

bool video_settings_check_tool(HWND dialog)
{
    struct Field {
        int id;
        int kind;
    } fields[] = {{VIDEO_PAGE_FFMPEG_PATH, VIDEO_TOOL_FFMPEG}, {VIDEO_PAGE_FFPLAY_PATH, VIDEO_TOOL_FFPLAY}};
    wchar_t* path = static_cast<wchar_t*>(calloc(kVideoToolPathUnits, sizeof(wchar_t)));
    if (!path)
        return false;
    bool any = false, ok = true;
    // Fields are checked in order and the loop stops at the first failure, focusing that edit, so
    // a failing ffmpeg path leaves ffplay unchecked. Empty fields are skipped and do not count
    // toward `any`.
    for (const Field& f : fields) {
        GetDlgItemTextW(dialog, f.id, path, kVideoToolPathUnits);
        if (!path[0])
            continue;
        any = true;
        if (!video_tool_check_version(path, f.kind)) {
            ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS,
                                    L"Prüfung fehlgeschlagen: Programm, Versionsausgabe oder Abhängigkeiten passen nicht.");
            SetFocus(GetDlgItem(dialog, f.id));
            ok = false;
            break;
        }
    }
    free(path);
    if (!ok)
        return false;
    if (!any) {
        ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS, L"Bitte zuerst FFmpeg oder ffplay auswählen.");
        return false;
    }
    ui_set_dlg_item_text_tr(dialog, VIDEO_PAGE_STATUS,
                            L"Prüfung erfolgreich: ausführbares Programm und passende FFmpeg-Versionsausgabe.");
    return true;
}

bool video_settings_page_apply(HWND dialog)
{
    const bool tools = checked(dialog, VIDEO_PAGE_EXTERNAL_TOOLS);
    const bool prefer = checked(dialog, VIDEO_PAGE_PREFER_FFPLAY);
    // This runs before the tool check, so this message is shown instead of a check failure.
    if (prefer && (!tools || field_empty(dialog, VIDEO_PAGE_FFPLAY_PATH))) {
        ui_message_box_tr(dialog,
                          L"Für die bevorzugte ffplay-Wiedergabe bitte externe Werkzeuge aktivieren und eine ffplay.exe "
                          L"auswählen.",
                          L"Velisk", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (tools && !video_settings_check_tool(dialog))
        return false;
    // Writing starts only after every validation passed; the && chain stops at the first failed
    // write and leaves the later values unwritten.
    SettingsKey key = nullptr;
    if (settings_create_key(SETTINGS_KEY_SETTINGS, KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    const bool ok = write_string(key, dialog, VIDEO_PAGE_FFMPEG_PATH, L"VideoFFmpeg") &&
                    write_string(key, dialog, VIDEO_PAGE_FFPLAY_PATH, L"VideoFFplay") &&
                    write_dword(key, L"VideoPreferFFplay", prefer ? 1 : 0) &&
                    write_dword(key, L"VideoExternalTools", tools ? 1 : 0);
    settings_close_key(key);
    // Runs whether or not the writes succeeded, as long as the key could be opened.
    video_tool_cache_clear();
    return ok;
}

void video_settings_browse_tool(HWND dialog, int which)
{
    // Any value other than 0 selects the ffplay field.
    const int field = which == 0 ? VIDEO_PAGE_FFMPEG_PATH : VIDEO_PAGE_FFPLAY_PATH;
    ui_file_dialog_pick_into(dialog, field, kVideoToolPathUnits, L"Programme (*.exe)\0*.exe\0", nullptr,
                             OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
}
