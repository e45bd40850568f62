/*
 * Links the Win32 side of file-type registration to the Win32-free rules. The registry is read
 * into a snapshot that decides the check boxes, and the box states with the program path become a
 * plan that is applied. Writes go through kStoreWriter, which forwards to the settings store,
 * unless a test installed its own writer. A successful run ends with the shell's association
 * notice and the default-apps page.
 */
#include "viewer/filetype_registration.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include "core/settings.h"
#include "core/ui_text.h"

namespace {

// Null in the product; when set, filetype_register hands it to regplan_apply instead of
// kStoreWriter.
const RegWriter* g_test_writer = nullptr;

// Longest association value that can still match a ProgID; longer ones are
// someone else's.
constexpr DWORD kAssociationUnits = 48;

long store_write_string(void*, const wchar_t* key, const wchar_t* name, const wchar_t* text)
{
    return settings_write_string(key, name, text);
}

// Deleting a marker and setting one are the same store call, told apart by its last argument: 0
// deletes, 1 sets.
long store_delete_value(void*, const wchar_t* key, const wchar_t* name)
{
    return settings_set_or_delete_marker(key, name, 0);
}

long store_set_marker(void*, const wchar_t* key, const wchar_t* name)
{
    return settings_set_or_delete_marker(key, name, 1);
}

const RegWriter kStoreWriter = {nullptr, store_write_string, store_delete_value, store_set_marker};

const wchar_t kCaption[] = L"Velisk - Einstellungen";

}  // namespace

void filetype_read_boxes(bool* boxes)
{
    FileTypeSnapshot snapshot = {};
    wchar_t values[kFileTypeRowCount][kAssociationUnits] = {};
    SettingsKey key = nullptr;
    // The Capabilities key is opened only to learn whether it exists; without it every box starts
    // checked.
    snapshot.capabilities_exist =
        settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_CAPABILITIES, KEY_READ, &key) == ERROR_SUCCESS;
    settings_close_key(key);
    key = nullptr;
    if (snapshot.capabilities_exist &&
        settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_CAPABILITIES L"\\FileAssociations", KEY_QUERY_VALUE, &key) ==
            ERROR_SUCCESS) {
        const FileTypeRow* rows = filetype_rows();
        for (size_t i = 0; i < kFileTypeRowCount; ++i) {
            // Asking for 47 units leaves one unit for the terminator written below, because a
            // REG_SZ read need not end in 0.
            DWORD type = 0, size = (kAssociationUnits - 1) * sizeof(wchar_t);
            // A failed read or a value of another type leaves the row null, which unchecks its
            // box.
            if (settings_query_value(key, rows[i].extension, &type, values[i], &size) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;
            // size is in bytes, so a 38-byte value puts the 0 at unit 19.
            values[i][size / sizeof(wchar_t)] = 0;
            snapshot.association[i] = values[i];
        }
        settings_close_key(key);
    }
    filetype_boxes_from_snapshot(&snapshot, boxes);
}

void filetype_report_failure(HWND owner, DWORD error)
{
    wchar_t text[512];
    ui_snformat_tr(text, 512,
                   L"Die Dateitypen konnten nicht vollständig registriert werden.\r\n\r\nWindows-Fehler: %lu",
                   static_cast<unsigned long>(error));
    ui_message_box_tr(owner, text, kCaption, MB_OK | MB_ICONERROR);
}

bool filetype_register(HWND owner, const bool* boxes, bool video_checked)
{
    wchar_t* program = static_cast<wchar_t*>(calloc(32768, sizeof(wchar_t)));
    RegPlan* plan = regplan_build(boxes, video_checked);
    // Each later step runs only while error is still 0, so the first failure is the one reported
    // and the rest are skipped; both buffers are freed either way.
    DWORD error = program && plan ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    if (!error) {
        const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
        // GetModuleFileNameW returns the full buffer size when it had to cut the path, so 32768
        // counts as a failure.
        if (length == 0 || length >= 32768)
            error = ERROR_INSUFFICIENT_BUFFER;
    }
    if (!error)
        error = regplan_apply(plan, program, g_test_writer ? g_test_writer : &kStoreWriter, nullptr);
    if (!error)
        error = static_cast<DWORD>(settings_write_catalog(SETTING_VIDEO_OPEN_WITH, video_checked ? 1 : 0));
    regplan_free(plan);
    free(program);
    if (error) {
        filetype_report_failure(owner, error);
        return false;
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    const HINSTANCE shown = ShellExecuteW(owner, L"open", L"ms-settings:defaultapps", nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW signals success with a value above 32. Otherwise registration still counts as
    // done, and only the manual hint is shown.
    if (reinterpret_cast<INT_PTR>(shown) <= 32)
        ui_message_box_tr(owner,
                          L"Velisk wurde registriert. Die Windows-Seite „Standard-Apps“ konnte jedoch nicht geöffnet "
                          L"werden.\r\n\r\nBitte öffnen Sie Einstellungen > Apps > Standard-Apps und wählen Sie dort "
                          L"Velisk.",
                          kCaption, MB_OK | MB_ICONINFORMATION);
    return true;
}

void filetype_registration_set_writer_for_test(const RegWriter* writer) { g_test_writer = writer; }
