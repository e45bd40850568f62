#include "batch/batch_rename_files.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_rename_rules.h"
#include "core/settings.h"
#include "core/text_chars.h"
#include "core/text_format.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"

namespace {

RenameOpsHook g_ops_hook = nullptr;
wchar_t g_journal_folder[FILE_PATH_CAPACITY];

bool disk_exists(void*, const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool disk_identity(void*, const wchar_t* path, BatchFileId* out)
{
    FileIdentity id = {};
    if (!file_get_identity(path, &id))
        return false;
    *out = batch_rename_batch_id(id);
    return true;
}

bool disk_move(void*, const wchar_t* from, const wchar_t* to)
{
    // No MOVEFILE_REPLACE_EXISTING: an existing name is never overwritten;
    // no MOVEFILE_COPY_ALLOWED: every move stays a rename in one folder.
    return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}

bool disk_journal_write(void* context, const uint8_t* bytes, size_t size)
{
    RenameDisk* disk = static_cast<RenameDisk*>(context);
    if (!disk->folder[0] || disk->journal != INVALID_HANDLE_VALUE)
        return false;
    wchar_t name[96];
    if (text_format(name, 96, L"Velisk_Umbenennung_%lu_%lu.vlrj", GetCurrentProcessId(), GetTickCount()) < 0 ||
        !file_path_join_nonempty(disk->folder, name, disk->journal_path))
        return false;
    // Held open without delete sharing for the whole run: a recovery in
    // another process cannot open it and leaves a live run alone.
    HANDLE file = CreateFileW(disk->journal_path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        disk->journal_path[0] = 0;
        return false;
    }
    disk->journal = file;
    if (!file_write_all(file, bytes, size) || !FlushFileBuffers(file)) {
        // Nothing has moved: a journal cut short would only say so again.
        CloseHandle(file);
        disk->journal = INVALID_HANDLE_VALUE;
        DeleteFileW(disk->journal_path);
        disk->journal_path[0] = 0;
        return false;
    }
    return true;
}

void disk_journal_remove(void* context)
{
    RenameDisk* disk = static_cast<RenameDisk*>(context);
    if (disk->journal != INVALID_HANDLE_VALUE) {
        CloseHandle(disk->journal);
        disk->journal = INVALID_HANDLE_VALUE;
    }
    if (disk->journal_path[0])
        DeleteFileW(disk->journal_path);
    disk->journal_path[0] = 0;
}

// Beside a journal whose recovery list is written stands its mark: the
// journal's name with ".vlrl" for ".vlrj". A journal that cannot be rolled
// back is tried again at every start; its list is written only once.
bool list_mark_path(const wchar_t* journal, wchar_t* out)
{
    const size_t length = std::wcslen(journal);
    if (length < 5 || length >= FILE_PATH_CAPACITY || !batch_name_equal(journal + length - 5, L".vlrj"))
        return false;
    std::wcscpy(out, journal);
    out[length - 1] = L'l';
    return true;
}

bool list_is_marked(const wchar_t* journal)
{
    wchar_t mark[FILE_PATH_CAPACITY];
    return list_mark_path(journal, mark) && GetFileAttributesW(mark) != INVALID_FILE_ATTRIBUTES;
}

void mark_list_written(const wchar_t* journal)
{
    wchar_t mark[FILE_PATH_CAPACITY];
    if (!list_mark_path(journal, mark))
        return;
    HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(file);
        CloseHandle(file);
    }
}

void remove_list_mark(const wchar_t* journal)
{
    wchar_t mark[FILE_PATH_CAPACITY];
    if (list_mark_path(journal, mark))
        DeleteFileW(mark);
}

}  // namespace

FileIdentity batch_rename_file_identity(const BatchFileId& id)
{
    return {id.volume_serial, id.file_index, id.creation_time};
}

BatchFileId batch_rename_batch_id(const FileIdentity& id)
{
    return {id.volume_serial, id.file_index, id.creation_time};
}

void batch_rename_disk_ops(RenameDisk* disk, RenameOps* ops)
{
    disk->journal = INVALID_HANDLE_VALUE;
    disk->journal_path[0] = 0;
    *ops = {disk, disk_exists, disk_identity, disk_move, disk_journal_write, disk_journal_remove};
    if (g_ops_hook)
        g_ops_hook(ops);
}

void batch_rename_disk_release(RenameDisk* disk)
{
    if (disk->journal != INVALID_HANDLE_VALUE)
        CloseHandle(disk->journal);
    disk->journal = INVALID_HANDLE_VALUE;
}

void batch_rename_set_ops_hook(RenameOpsHook hook)
{
    g_ops_hook = hook;
}

void batch_rename_set_journal_folder(const wchar_t* folder)
{
    g_journal_folder[0] = 0;
    if (folder && std::wcslen(folder) < FILE_PATH_CAPACITY)
        std::wcscpy(g_journal_folder, folder);
}

bool batch_rename_journal_folder(wchar_t* out)
{
    if (g_journal_folder[0]) {
        std::wcscpy(out, g_journal_folder);
        return true;
    }
    return settings_data_path(out, L"") != 0 && out[0];
}

bool batch_rename_make_items(const wchar_t* const* paths, const wchar_t* const* targets,
                             const FileIdentity* identities, uint32_t count, RenameItem** out)
{
    *out = nullptr;
    RenameItem* items = static_cast<RenameItem*>(std::calloc(count ? count : 1, sizeof(RenameItem)));
    if (!items)
        return false;
    const DWORD pid = GetCurrentProcessId();
    const DWORD tick = GetTickCount();
    for (uint32_t i = 0; i < count; ++i) {
        wchar_t name[80];
        items[i].original = text_wcsdup(paths[i]);
        items[i].target = text_wcsdup(targets[i]);
        if (text_format(name, 80, L".vlrename-%lu-%lu-%u.tmp", pid, tick, i) > 0)
            items[i].temporary = batch_path_with_name(paths[i], name);
        items[i].current = items[i].original;
        items[i].identity = batch_rename_batch_id(identities[i]);
        if (!items[i].original || !items[i].target || !items[i].temporary) {
            batch_rename_free_items(items, count);
            return false;
        }
    }
    *out = items;
    return true;
}

DWORD batch_rename_work(void* argument)
{
    return static_cast<DWORD>(batch_rename_execute(static_cast<RenameJob*>(argument)));
}

int batch_rename_run_items(HWND owner, HINSTANCE instance, RenameItem* items, uint32_t count, wchar_t* list_path)
{
    if (list_path)
        list_path[0] = 0;
    // Two paths of 32,768 units: on the heap, not the caller's stack.
    RenameDisk* disk = static_cast<RenameDisk*>(std::calloc(1, sizeof(RenameDisk)));
    RenameOps ops = {};
    if (!disk || !batch_rename_journal_folder(disk->folder) || !file_create_dir_tree(disk->folder)) {
        std::free(disk);
        return 0;  // no journal, no run
    }
    batch_rename_disk_ops(disk, &ops);
    RenameJob job = {};
    job.items = items;
    job.count = count;
    job.ops = &ops;
    job.result = 0;
    // Without the dialog nothing ran and the result stays 0; a dialog ended
    // some other way has waited for the work, whose result stands.
    ui_run_with_progress_simple(owner, instance, L"Dateien umbenennen", batch_rename_work, &job, &job.cancel,
                                nullptr);
    // The journal stays for the recovery at the next start, which then
    // knows that this list exists.
    if (job.result == -1 && batch_rename_write_recovery_list(items, count, list_path) && disk->journal_path[0])
        mark_list_written(disk->journal_path);
    batch_rename_disk_release(disk);
    std::free(disk);
    return job.result;
}

bool batch_rename_write_recovery_list(const RenameItem* items, uint32_t count, wchar_t* out_path)
{
    if (out_path)
        out_path[0] = 0;
    if (!count)
        return false;
    wchar_t name[96];
    wchar_t path[FILE_PATH_CAPACITY];
    if (text_format(name, 96, L"Velisk_Umbenennung_Wiederherstellung_%lu.txt", GetTickCount()) < 0)
        return false;
    wchar_t* full = batch_path_with_name(items[0].original, name);
    if (!full)
        return false;
    std::wcscpy(path, full);
    std::free(full);
    size_t size = 0;
    uint8_t* text = batch_rename_recovery_text(items, count, &size);
    if (!text)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = false;
    if (file != INVALID_HANDLE_VALUE) {
        ok = file_write_all(file, text, size) && FlushFileBuffers(file);
        CloseHandle(file);
    }
    std::free(text);
    if (ok && out_path)
        std::wcscpy(out_path, path);
    return ok;
}

namespace {

// Reads a whole journal through its handle; the handle is the recovery's
// exclusive hold. Journals above 256 MiB are no journal of ours.
uint8_t* read_journal(HANDLE file, size_t* size)
{
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(file, &length) || length.QuadPart < 0 || length.QuadPart > (256ll << 20))
        return nullptr;
    *size = static_cast<size_t>(length.QuadPart);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(*size ? *size : 1));
    if (bytes && *size && !file_read_exact(file, bytes, *size)) {
        std::free(bytes);
        return nullptr;
    }
    return bytes;
}

// Known to be gone, not merely unreadable at the moment.
bool journal_gone(const wchar_t* path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

enum RecoverResult { RECOVER_RESTORED, RECOVER_UNFINISHED, RECOVER_DAMAGED, RECOVER_SKIPPED, RECOVER_ENDED };

// Asks whether to give up a journal whose files cannot all be put back
// (a file deleted, a drive gone): true to end it.
bool ask_end(HWND owner)
{
    return ui_message_box_tr(owner,
                             L"Eine unterbrochene Batch-Umbenennung ließ sich nicht ganz zurücksetzen (Liste: "
                             L"Velisk_Umbenennung_Wiederherstellung_... im ersten Quellordner).\r\n\r\nAufgeben? Ja: "
                             L"vorhandene Dateien behalten ihre jetzigen Namen. Nein: der nächste Start versucht es "
                             L"erneut.",
                             L"Batch-Umbenennung", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// One journal. With ask, an unfinished one is put to the user (owner owns
// the question) while this process still holds the journal, so that no
// other recovery asks about it at the same time.
RecoverResult recover_one(const wchar_t* path, HWND owner, bool ask)
{
    // No sharing at all: a running batch rename holds its journal open, so
    // this fails for it and the live run is left alone.
    HANDLE file = CreateFileW(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? RECOVER_SKIPPED : RECOVER_DAMAGED;
    size_t size = 0;
    uint8_t* bytes = read_journal(file, &size);
    RenameItem* items = nullptr;
    uint32_t count = 0;
    const int kind = bytes ? batch_rename_journal_decode(bytes, size, &items, &count) : RENAME_JOURNAL_DAMAGED;
    std::free(bytes);
    RecoverResult result = RECOVER_DAMAGED;
    if (kind == RENAME_JOURNAL_TORN) {
        result = RECOVER_RESTORED;  // cut before the first move: nothing to put back
    } else if (kind == RENAME_JOURNAL_COMPLETE) {
        RenameDisk* disk = static_cast<RenameDisk*>(std::calloc(1, sizeof(RenameDisk)));
        RenameOps ops = {};
        if (disk) {
            batch_rename_disk_ops(disk, &ops);
            result = batch_rename_recover_items(items, count, &ops) == 0 ? RECOVER_RESTORED : RECOVER_UNFINISHED;
        }
        std::free(disk);
        if (result == RECOVER_UNFINISHED && !list_is_marked(path) &&
            batch_rename_write_recovery_list(items, count, nullptr))
            mark_list_written(path);
        batch_rename_free_items(items, count);
    }
    if (result == RECOVER_UNFINISHED && ask && ask_end(owner))
        result = RECOVER_ENDED;
    const bool remove = result == RECOVER_RESTORED || result == RECOVER_ENDED;
    // Marked for deletion through the handle we hold, so no other recovery
    // can open it in between.
    FILE_DISPOSITION_INFO dispose = {TRUE};
    const bool disposed =
        remove && SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose) != 0;
    CloseHandle(file);
    // The mark goes only with its journal: a journal that stays is tried
    // again at the next start, which must not write its list a second time.
    if (remove && (disposed ? journal_gone(path) : DeleteFileW(path) != 0))
        remove_list_mark(path);
    return result;
}

}  // namespace

void batch_rename_recover(HWND owner, bool show, RenameRecoveryReport* report)
{
    RenameRecoveryReport found = {};
    wchar_t folder[FILE_PATH_CAPACITY];
    wchar_t pattern[FILE_PATH_CAPACITY];
    if (batch_rename_journal_folder(folder) && file_path_join_nonempty(folder, L"*.vlrj", pattern)) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(pattern, &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                wchar_t path[FILE_PATH_CAPACITY];
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                    !file_path_join_nonempty(folder, data.cFileName, path))
                    continue;
                switch (recover_one(path, owner, show)) {
                case RECOVER_RESTORED: ++found.restored; break;
                case RECOVER_UNFINISHED: ++found.unfinished; break;
                case RECOVER_SKIPPED: ++found.skipped; break;
                case RECOVER_ENDED: ++found.ended; break;
                case RECOVER_DAMAGED: ++found.damaged; break;
                }
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    if (report)
        *report = found;
    if (!show)
        return;
    if (found.damaged)
        ui_message_box_tr(owner,
                          L"Das Protokoll einer unterbrochenen Batch-Umbenennung ist unlesbar. Es wurde keine Datei "
                          L"verschoben; das Protokoll bleibt im Datenordner.",
                          L"Batch-Umbenennung", MB_OK | MB_ICONWARNING);
    if (found.restored && !found.unfinished && !found.damaged && !found.ended)
        ui_message_box_tr(owner,
                          L"Eine unterbrochene Batch-Umbenennung wurde zurückgesetzt. Alle Dateien tragen wieder "
                          L"ihre ursprünglichen Namen.",
                          L"Batch-Umbenennung", MB_OK | MB_ICONINFORMATION);
}
