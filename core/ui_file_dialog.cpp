/*
 * Runs the common open and save dialogs with filter descriptions and the title in the interface
 * language. ui_file_dialog copies the caller's record, puts in a translated heap copy of the
 * filter and a translated title, runs either the common dialog or the installed test hook, and
 * copies chosen output fields back. The two helpers build an OPENFILENAMEW around a caller's
 * buffer and go through ui_file_dialog. The hook and its context are process-wide and stay in
 * effect until ui_file_dialog_set_hook replaces them.
 */
#include "core/ui_file_dialog.h"

#include <cstdlib>
#include <cwchar>

#include "core/file_path.h"
#include "core/text_table.h"
#include "core/ui_text.h"

namespace {

// While null, every ui_file_dialog call runs the real common dialog.
UiFileDialogHook g_file_dialog_hook;
void* g_file_dialog_hook_context;

struct FilterBuffer {
    wchar_t* text;
    size_t length;
    size_t capacity;
};

bool filter_append(FilterBuffer* buffer, const wchar_t* entry)
{
    // Copying the terminator too keeps the entries NUL-separated inside the buffer.
    const size_t n = std::wcslen(entry) + 1;  // with its terminator
    if (buffer->length + n > buffer->capacity) {
        // Capacity starts at 64 units and doubles until the entry fits: length 60 plus an entry of
        // 10 grows 64 to 128.
        size_t capacity = buffer->capacity ? buffer->capacity : 64;
        while (buffer->length + n > capacity)
            capacity *= 2;
        wchar_t* grown = static_cast<wchar_t*>(std::realloc(buffer->text, capacity * sizeof(wchar_t)));
        // On failure the old block stays in the buffer, so translate_filter can still free it.
        if (!grown)
            return false;
        buffer->text = grown;
        buffer->capacity = capacity;
    }
    std::wmemcpy(buffer->text + buffer->length, entry, n);
    buffer->length += n;
    return true;
}

// Rebuilds a double-NUL-terminated list of description, pattern pairs with
// translated descriptions. Null when memory runs out. The descriptions go
// through the table lookup itself, not ui_tr: callers often assemble the
// filter in a buffer, and ui_tr leaves texts in writable memory alone.
wchar_t* translate_filter(const wchar_t* filter)
{
    FilterBuffer buffer = {nullptr, 0, 0};
    bool ok = true;
    bool description = true;
    // Entries alternate description and pattern; the empty entry of the double-NUL list stops the
    // loop, and ok stops it after a failed append.
    for (const wchar_t* entry = filter; ok && *entry; entry += std::wcslen(entry) + 1) {
        ok = filter_append(&buffer, description ? ui_tr_lookup(entry) : entry);
        description = !description;
    }
    if (ok)
        ok = filter_append(&buffer, L"");
    if (!ok) {
        std::free(buffer.text);
        return nullptr;
    }
    return buffer.text;
}

}  // namespace

void ui_file_dialog_set_hook(UiFileDialogHook hook, void* context)
{
    g_file_dialog_hook = hook;
    g_file_dialog_hook_context = context;
}

BOOL ui_file_dialog(OPENFILENAMEW* dialog, int save)
{
    // The copy shares lpstrFile with the caller, while its filter and title pointers change
    // without touching the caller's record.
    OPENFILENAMEW copy = *dialog;
    wchar_t* filter = nullptr;
    if (dialog->lpstrFilter) {
        filter = translate_filter(dialog->lpstrFilter);
        if (!filter)
            return FALSE;
        copy.lpstrFilter = filter;
    }
    if (dialog->lpstrTitle)
        copy.lpstrTitle = ui_tr(dialog->lpstrTitle);
    BOOL result;
    if (g_file_dialog_hook)
        result = g_file_dialog_hook(g_file_dialog_hook_context, &copy, save);
    else
        result = save ? GetSaveFileNameW(&copy) : GetOpenFileNameW(&copy);
    // Only these fields go back; the copy's filter points at memory freed below and must not reach
    // the caller.
    dialog->nFilterIndex = copy.nFilterIndex;
    dialog->Flags = copy.Flags;
    dialog->nFileOffset = copy.nFileOffset;
    dialog->nFileExtension = copy.nFileExtension;
    // With no filter this frees null, which does nothing.
    std::free(filter);
    return result;
}

int ui_file_dialog_pick_into(HWND dialog, int field, uint32_t units, const wchar_t* filter, const wchar_t* title,
                             DWORD flags)
{
    // calloc zero-fills, so the path is terminated even when reading the field fails.
    wchar_t* path = static_cast<wchar_t*>(std::calloc(units, sizeof(wchar_t)));
    if (!path)
        return 0;
    // The field's text, cut to units - 1 characters, becomes the dialog's starting file name.
    GetDlgItemTextW(dialog, field, path, static_cast<int>(units));
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = units;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    const int chosen = ui_file_dialog(&ofn, 0) ? 1 : 0;
    if (chosen)
        SetDlgItemTextW(dialog, field, path);
    std::free(path);
    return chosen;
}

int ui_file_dialog_save_proposed(HWND owner, const wchar_t* source, const wchar_t* suffix, const wchar_t* filter,
                                 const wchar_t* default_extension, const wchar_t* title, wchar_t* target,
                                 uint32_t units)
{
    if (!target || units == 0)
        return 0;
    target[0] = 0;
    wchar_t* proposed = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (proposed && source && file_replace_extension(source, proposed, suffix))
        std::wcsncpy(target, proposed, units - 1);
    target[units - 1] = 0;
    std::free(proposed);
    OPENFILENAMEW save = {};
    save.lStructSize = sizeof save;
    save.hwndOwner = owner;
    save.lpstrFilter = filter;
    save.nFilterIndex = 1;
    save.lpstrFile = target;
    save.nMaxFile = units;
    save.lpstrDefExt = default_extension;
    save.lpstrTitle = title;
    save.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_NOREADONLYRETURN;
    // A dialog that reports success but leaves an empty path still counts as nothing chosen.
    return ui_file_dialog(&save, 1) && target[0] ? 1 : 0;
}
