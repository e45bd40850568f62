/*
 * Runs the Save and Save as file dialog. The start folder comes from settings, the desktop or the
 * current directory. encode_save_proposal fills path_out with a proposed name and picks the filter
 * index. A hook, installed with OFN_ENABLEHOOK, rewrites the typed name's extension whenever
 * another file type is picked. After the dialog, the format comes from the chosen name's
 * extension, and the format and folder are stored in settings for the next call.
 */
#include "save/save_dialog.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cwchar>

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_file_dialog.h"
#include "core/ui_text.h"
#include "save/encode_formats.h"

namespace {

constexpr int kFileNameControl = 1152;  // the explorer dialog's file-name box (cmb13/edt1)

// "PNG-Bild (*.png)\0*.png\0...\0\0": the eight save formats in their order.
void build_filter(wchar_t* out, size_t capacity)
{
    size_t at = 0;
    for (int format = 1; format <= ENCODE_FORMAT_COUNT; ++format) {
        const EncodeFormatInfo* info = encode_format_info(format);
        for (const wchar_t* part : {info->filter_text, info->filter_mask}) {
            const size_t length = std::wcslen(part);
            // The + 2 keeps room for this part's terminator and the zero that closes the list.
            if (at + length + 2 > capacity)
                break;
            std::wmemcpy(out + at, part, length + 1);
            at += length + 1;
        }
    }
    out[at] = 0;
}

// The remembered folder when it still exists, else the desktop, else the
// current directory.
void start_folder(wchar_t* folder)
{
    // A remembered folder that was deleted since is skipped.
    if (settings_read_string(L"SaveFolder", folder) && folder[0] && file_is_folder(folder))
        return;
    folder[0] = 0;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)) &&
        folder[0])
        return;
    // GetCurrentDirectoryW returns the needed size when the buffer is too small, so a length at or
    // above the buffer holds no path.
    const DWORD length = GetCurrentDirectoryW(ENCODE_SAVE_PATH_UNITS, folder);
    if (length == 0 || length >= ENCODE_SAVE_PATH_UNITS)
        folder[0] = 0;
}

void remember(const wchar_t* chosen, int format)
{
    // The format is stored even when no folder part can be taken from the chosen path.
    settings_write_catalog(SETTING_SAVE_FORMAT, static_cast<DWORD>(format));
    static wchar_t folder[ENCODE_SAVE_PATH_UNITS];
    if (file_path_folder_part(chosen, folder, ENCODE_SAVE_PATH_UNITS))
        settings_write_string(SETTINGS_KEY_SETTINGS, L"SaveFolder", folder);
}

}  // namespace

int encode_save_as_dialog(HWND owner, int32_t document_kind, uint32_t page_index, int save_in_place,
                          const wchar_t* shown_path, wchar_t* path_out)
{
    static wchar_t folder[ENCODE_SAVE_PATH_UNITS];
    start_folder(folder);
    EncodeProposal proposal = {};
    proposal.shown_path = shown_path;
    proposal.document_kind = document_kind;
    proposal.page_index = page_index;
    proposal.save_in_place = save_in_place != 0;
    proposal.folder = folder;
    proposal.remembered_format = static_cast<int32_t>(settings_read_catalog(SETTING_SAVE_FORMAT));
    // Zero means no name could be proposed, so the dialog is not shown.
    const int proposed = encode_save_proposal(proposal, path_out);
    if (!proposed)
        return 0;

    wchar_t filter[512];
    build_filter(filter, sizeof filter / sizeof filter[0]);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    // Filter indices count from 1 like the format numbers, and build_filter lists the formats in
    // order, so this selects the proposed format's entry.
    dialog.nFilterIndex = static_cast<DWORD>(proposed);
    dialog.lpstrFile = path_out;
    dialog.nMaxFile = ENCODE_SAVE_PATH_UNITS;
    dialog.lpstrDefExt = encode_format_info(proposed)->written;
    dialog.lpstrTitle = save_in_place ? L"Speichern – aktueller Ordner und Dateityp" : L"Speichern unter";
    // OFN_NOCHANGEDIR leaves the process's current directory as it was, and OFN_OVERWRITEPROMPT
    // asks before an existing file is replaced.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    dialog.lpfnHook = encode_save_dialog_hook;
    if (!ui_file_dialog(&dialog, 1) || !path_out[0])
        return 0;

    // The extension decides, not the filter the user left selected.
    const int format = encode_format_from_extension(path_out);
    // Zero means the chosen extension names no save format.
    if (!format) {
        ui_message_box_tr(owner, L"Bitte eine zum Ausgabeformat passende Dateiendung verwenden.", L"Velisk",
                          MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    remember(path_out, format);
    return format;
}

void encode_save_dialog_set_extension(HWND dialog, int format)
{
    const EncodeFormatInfo* info = encode_format_info(format);
    if (!dialog || !info)
        return;
    SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(info->written));
    static wchar_t typed[ENCODE_SAVE_PATH_UNITS];
    // CDM_GETSPEC gives only the typed file name, without its folder.
    const LRESULT length = SendMessageW(dialog, CDM_GETSPEC, ENCODE_SAVE_PATH_UNITS, reinterpret_cast<LPARAM>(typed));
    // The length counts the terminator; 1 is an empty name, and a longer
    // name than the buffer holds was not copied.
    if (length <= 1 || length > ENCODE_SAVE_PATH_UNITS)
        return;
    // The extension is swapped in place, with the same buffer as source and target.
    if (encode_swap_extension(typed, format, typed, ENCODE_SAVE_PATH_UNITS))
        SendMessageW(dialog, CDM_SETCONTROLTEXT, kFileNameControl, reinterpret_cast<LPARAM>(typed));
}

UINT_PTR CALLBACK encode_save_dialog_hook(HWND hook_window, UINT message, WPARAM, LPARAM lparam)
{
    if (message != WM_NOTIFY)
        return 0;
    const OFNOTIFYW* notify = reinterpret_cast<const OFNOTIFYW*>(lparam);
    if (!notify || notify->hdr.code != CDN_TYPECHANGE || !notify->lpOFN)
        return 0;
    // On CDN_TYPECHANGE, nFilterIndex already holds the newly chosen type.
    const int format = static_cast<int>(notify->lpOFN->nFilterIndex);
    if (format >= 1 && format <= ENCODE_FORMAT_COUNT)
        encode_save_dialog_set_extension(GetParent(hook_window), format);
    // Returning 0 leaves the dialog's default handling in place.
    return 0;
}
