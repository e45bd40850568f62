// decode_sniff_and_open: recognition by content, then the offer to correct
// a file extension that does not match what was recognised.
#include "viewer/viewer_load.h"

#include <cwchar>

#include <shlobj.h>

#include "core/file_path.h"
#include "core/ui_text.h"
#include "decode/decode_file.h"
#include "decode/sniff.h"
#include "image/image_gdiplus.h"
#include "thumbs/thumbs_browser.h"
#include "viewer/rename_offer.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

constexpr size_t kQuestionUnits = 900;
const wchar_t kRenameCaption[] = L"Dateiendung korrigieren";
const wchar_t kRenameQuestion[] =
    L"Der Inhalt von \"%ls\" ist %ls, die Dateiendung stimmt jedoch nicht überein.\r\n\r\nIn \"%ls\" umbenennen?";
const wchar_t kRenameFailed[] =
    L"Die Datei konnte nicht umbenannt werden. Eine vorhandene Datei wird nicht überschrieben.";

const wchar_t* sniff_file(const wchar_t* path)
{
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    uint8_t head[DECODE_SNIFF_BYTES];
    uint32_t got = 0;
    const wchar_t* type = nullptr;
    if (file != INVALID_HANDLE_VALUE && decode_file_read_head(file, head, sizeof head, &got))
        type = decode_sniff_extension(head, got);
    decode_file_close(file);
    return type;
}

// Renames without replacing an existing file. GDI+ keeps a file it loaded
// open, so a refused rename is tried once more after the shown image was
// detached from its file; *detached tells whether that happened.
bool rename_shown_file(const wchar_t* old_path, const wchar_t* new_path, bool* detached)
{
    *detached = false;
    if (MoveFileExW(old_path, new_path, 0))
        return true;
    const DWORD error = GetLastError();
    if (GetFileAttributesW(new_path) != INVALID_FILE_ATTRIBUTES)
        return false;
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
        return false;
    if (!g_viewer.image || !image_to_argb32(&g_viewer.image))
        return false;
    *detached = true;
    return MoveFileExW(old_path, new_path, 0) != 0;
}

void offer_extension_fix(const wchar_t* recognised)
{
    static wchar_t old_path[FILE_PATH_CAPACITY];
    static wchar_t new_path[FILE_PATH_CAPACITY];
    size_t name_offset = 0;
    std::wcsncpy(old_path, g_viewer.path, FILE_PATH_CAPACITY - 1);
    old_path[FILE_PATH_CAPACITY - 1] = 0;
    if (!decode_rename_target(old_path, recognised, new_path, FILE_PATH_CAPACITY, &name_offset))
        return;

    wchar_t question[kQuestionUnits];
    std::swprintf(question, kQuestionUnits, ui_tr(kRenameQuestion), file_name_part(old_path), recognised + 1,
                  new_path + name_offset);
    question[kQuestionUnits - 1] = 0;
    if (ui_message_box_tr(g_viewer.main_window, question, kRenameCaption,
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    bool detached = false;
    const bool renamed = rename_shown_file(old_path, new_path, &detached);
    if (!renamed) {
        ui_message_box_tr(g_viewer.main_window, kRenameFailed, kRenameCaption, MB_OK | MB_ICONERROR);
        return;
    }
    std::wcscpy(g_viewer.path, new_path);
    viewer_replace_path_in_lists(old_path, new_path);
    SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, old_path, new_path);
    thumbs_refresh();
    if (detached && g_viewer.gif_frames) {
        // The detached copy holds one frame while the frame table still
        // names the GIF it came from: load the file again under its new
        // name, so the animation plays on.
        decode_load_for_viewer(g_viewer.path, g_viewer.page_index, g_viewer.doc_kind);
        return;
    }
    viewer_update_title(g_viewer.path);
    viewer_update_status_bar();
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, TRUE);
}

}  // namespace

bool decode_sniff_and_open(const wchar_t* path)
{
    const wchar_t* recognised = sniff_file(path);
    const bool loaded = decode_load_for_viewer(path, 0, decode_load_mode(recognised, path));
    if (recognised && loaded)
        offer_extension_fix(recognised);
    return loaded;
}
