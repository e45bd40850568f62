/*
 * Runs the modal editor for the JPEG comment and the IPTC fields, and saves the result as a
 * separate JPEG copy. metaedit_open_dialog copies each field's current text from the read job into
 * a MetaEditor, which the dialog procedure keeps in DWLP_USER. One edit box shows one field at a
 * time. metaedit_get_field_utf8 takes the box's text back into that field before another field is
 * shown or the copy is saved, and it marks a field changed only when its bytes differ.
 * metaedit_save_jpeg_copy hands all texts and flags to metaedit_rewrite_jpeg, which streams the
 * new file through write_to_file into a temporary file that is then moved onto the chosen name.
 */
#include "metadata/meta_edit_dialog.h"

#include <commdlg.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/file_path.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_window_place.h"
#include "image/image_alloc.h"
#include "metadata/meta_dialog.h"

namespace {

constexpr wchar_t kTitle[] = L"Velisk – Metadaten";
constexpr DWORD kSaveNameUnits = 32768;

const AtomicFileCalls* g_edit_calls = nullptr;

// Uses the file calls set by metaedit_set_file_calls, or the system's when none are set.
const AtomicFileCalls* edit_calls() { return g_edit_calls ? g_edit_calls : encode_atomic_system_calls(); }

// The editor's field names: the comment, then the IPTC table's.
const wchar_t* field_name(int field, wchar_t* buffer, size_t capacity)
{
    // Field 0 is the comment; a field f above 0 is entry f - 1 of meta_iptc_fields, so field 1 is
    // the table's first entry. A name that is not valid UTF-8 comes back empty.
    if (field == 0)
        return L"JPEG-Kommentar";
    wchar_t* wide = meta_utf8_to_wide(meta_iptc_fields[field - 1].name);
    buffer[0] = 0;
    if (wide) {
        // At most capacity - 1 units are copied and the last unit is set to zero, because wcsncpy
        // adds no terminator when the source is that long.
        wcsncpy(buffer, wide, capacity - 1);
        buffer[capacity - 1] = 0;
        image_free(wide);
    }
    return buffer;
}

char* copy_text(const char* text, uint64_t length)
{
    // Uses malloc because these texts are released with std::free; a length of 0 still yields a
    // one-byte empty string.
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        if (length)
            std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

void free_texts(MetaEditor* editor)
{
    // Each pointer is reset to null after freeing; the null entries of a partly filled editor are
    // passed to free as they are.
    for (char*& text : editor->texts) {
        std::free(text);
        text = nullptr;
    }
}

bool has_jpeg_extension(const wchar_t* path)
{
    // Compares only the last extension of the name part, ignoring case, with .jpg, .jpeg and .jpe.
    const wchar_t* name = file_name_part(path);
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (!dot)
        return false;
    for (const wchar_t* ext : {L".jpg", L".jpeg", L".jpe"})
        if (CompareStringOrdinal(dot, -1, ext, -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

// Context for write_to_file: the file calls and the temporary file's handle.
struct FileSink {
    const AtomicFileCalls* calls;
    HANDLE file;
};

int write_to_file(void* context, const uint8_t* bytes, uint64_t length)
{
    auto* sink = static_cast<FileSink*>(context);
    while (length) {
        // Writes in chunks of at most 0x10000000 bytes so each fits a DWORD; 600 MiB goes out as
        // 256, 256 and 88 MiB. A short or failed write returns 0 at once, and a zero length
        // returns 1.
        const DWORD part = length > 0x10000000u ? 0x10000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!sink->calls->write(sink->calls->context, sink->file, bytes, part, &written) || written != part)
            return 0;
        bytes += part;
        length -= part;
    }
    return 1;
}

// The refusal of one answer of metaedit_rewrite_jpeg, in the dialog's words.
void show_refusal(HWND owner, int result, int32_t bad_field)
{
    // Kept for unknown results, and for an invalid field whose index is out of range.
    const wchar_t* text = L"Speichern fehlgeschlagen.";
    switch (result) {
    case METAEDIT_NOT_JPEG: text = L"Keine gültige JPEG-Datei."; break;
    case METAEDIT_COMMENT_INVALID: text = L"Der Kommentar ist zu lang (maximal 65530 UTF-8-Bytes) oder ungültig."; break;
    case METAEDIT_IPTC_IN_EXIF:
        text = L"Diese JPEG-Datei enthält IPTC innerhalb von EXIF/TIFF. Dieser Speicherort ist nur lesbar; die Datei "
               L"wurde nicht verändert.";
        break;
    case METAEDIT_IPTC_UNREADABLE:
        text = L"Die vorhandenen IPTC-Daten konnten nicht vollständig gelesen werden. Es wurde nichts gespeichert.";
        break;
    case METAEDIT_IPTC_CHARSET:
        text = L"Der vorhandene IPTC-Zeichensatz wird nicht unterstützt. Die Datei wurde nicht verändert.";
        break;
    case METAEDIT_IPTC_DAMAGED: text = L"Die vorhandenen IPTC-Daten sind beschädigt. Schreiben wurde abgebrochen."; break;
    case METAEDIT_IPTC_TOO_LARGE: text = L"IPTC-Daten sind zu groß."; break;
    case METAEDIT_CHAR_NOT_CP1252:
        text = L"Ein Zeichen passt nicht in den vorhandenen IPTC-Zeichensatz (angenommen: Windows-1252). Es wurde "
               L"nichts gespeichert.";
        break;
    case METAEDIT_FIELD_NOT_UTF8: text = L"Ein Feld enthält ungültigen UTF-8-Text."; break;
    case METAEDIT_FIELD_INVALID:
        // With a known field index, the message names the field and its byte limit and is shown
        // right here, so the shared box at the end is skipped.
        if (bad_field >= 0 && bad_field < META_IPTC_FIELD_COUNT) {
            wchar_t name[128], message[512];
            field_name(bad_field + 1, name, 128);
            ui_snformat_tr(message, 512, L"IPTC-Feld „%s“: Wert/Format ungültig oder länger als %u Bytes.", ui_tr(name),
                           meta_iptc_fields[bad_field].max_bytes);
            ui_modal_message_box(owner, message, ui_tr(kTitle), MB_OK | MB_ICONERROR);
            return;
        }
        break;
    case METAEDIT_IPTC_NO_FIT: text = L"Die neuen IPTC-Daten passen nicht in einen JPEG-Metadatenblock."; break;
    case METAEDIT_INCOMPLETE: text = L"Unvollständige JPEG-Datei. Es wurde nichts gespeichert."; break;
    case METAEDIT_SECOND_SOI: text = L"Unerwarteter JPEG-Dateianfang innerhalb der Datei."; break;
    case METAEDIT_PHOTOSHOP_DAMAGED: text = L"Beschädigter Photoshop/IPTC-Block. Es wurde nichts gespeichert."; break;
    case METAEDIT_WRITE_FAILED: text = L"Die Ausgabedatei konnte nicht vollständig geschrieben werden."; break;
    case METAEDIT_NO_MEMORY: text = L"Nicht genügend Speicher."; break;
    default: break;
    }
    meta_window_title(owner, text);
}

void on_init(HWND dialog, MetaEditor* editor)
{
    // Stored first so the dialog procedure finds the editor for every later message.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(editor));
    editor->dialog = dialog;
    wchar_t name[128];
    // Names are added in field order, so the combo index equals the field number used for texts,
    // lengths and changed.
    for (int f = 0; f < METAEDIT_FIELD_COUNT; ++f)
        ui_send_dlg_item_msg_tr(dialog, METAEDIT_ID_FIELD, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(field_name(f, name, 128)));
    SendDlgItemMessageW(dialog, METAEDIT_ID_FIELD, CB_SETCURSEL, static_cast<WPARAM>(editor->first), 0);
    // METAEDIT_TEXT_LIMIT also caps how many units metaedit_get_field_utf8 reads back.
    SendDlgItemMessageW(dialog, METAEDIT_ID_TEXT, EM_SETLIMITTEXT, METAEDIT_TEXT_LIMIT, 0);
    // Shows the first field and sets shown, which metaedit_get_field_utf8 needs before it takes
    // any text.
    metaedit_show_limits(editor, editor->first);
    ui_center_on_owner(dialog, GetWindow(dialog, GW_OWNER));
    SetFocus(GetDlgItem(dialog, METAEDIT_ID_TEXT));
    // The whole text starts selected, so typing replaces it.
    SendDlgItemMessageW(dialog, METAEDIT_ID_TEXT, EM_SETSEL, 0, -1);
}

void on_close(MetaEditor* editor)
{
    // Asks only when text was typed since the last save; No keeps the dialog open.
    if (editor->dirty && ui_message_box_tr(editor->dialog, L"Nicht gespeicherte Änderungen verwerfen?", kTitle,
                                           MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    editor->dirty = 0;  // discarded
    EndDialog(editor->dialog, IDCANCEL);
}

void on_save(MetaEditor* editor)
{
    // Takes the visible box's text into its field first, so the latest typing is part of the save.
    if (!metaedit_get_field_utf8(editor)) {
        meta_window_title(editor->dialog, L"Nicht genügend Speicher.");
        return;
    }
    // The dialog closes only on success; a refused or failed save keeps it open with the edits.
    if (metaedit_save_jpeg_copy(editor)) {
        editor->dirty = 0;
        EndDialog(editor->dialog, IDOK);
    }
}

}  // namespace

void metaedit_set_file_calls(const AtomicFileCalls* calls) { g_edit_calls = calls; }

int metaedit_get_field_utf8(MetaEditor* editor)
{
    // There is nothing to take when the box was not typed in since it was last shown or taken, or
    // when no field is shown yet; both count as success.
    if (!editor->edited || editor->shown < 0)
        return 1;
    HWND edit = GetDlgItem(editor->dialog, METAEDIT_ID_TEXT);
    int units = GetWindowTextLengthW(edit);
    if (units > METAEDIT_TEXT_LIMIT)
        units = METAEDIT_TEXT_LIMIT;
    auto* wide = static_cast<wchar_t*>(image_alloc_array(static_cast<uint64_t>(units) + 1, sizeof(wchar_t)));
    if (!wide)
        return 0;
    const int got = GetWindowTextW(edit, wide, units + 1);
    int ok = 0;
    // WC_ERR_INVALID_CHARS makes text with a lone surrogate fail the size query, which gives 0
    // bytes and a return of 0; an empty box skips conversion and stores an empty string.
    const int bytes = got > 0 ? WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, got, nullptr, 0, nullptr, nullptr)
                              : 0;
    if (got == 0 || bytes > 0) {
        char* text = static_cast<char*>(std::malloc(static_cast<size_t>(bytes) + 1));
        if (text) {
            if (bytes)
                WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, got, text, bytes, nullptr, nullptr);
            text[bytes] = 0;
            const int f = editor->shown;
            // Only a real difference replaces the stored text and sets changed; typing back the
            // stored text leaves the flag as it was.
            if (editor->lengths[f] != static_cast<uint64_t>(bytes) || std::memcmp(editor->texts[f], text, bytes) != 0) {
                std::free(editor->texts[f]);
                editor->texts[f] = text;
                editor->lengths[f] = static_cast<uint64_t>(bytes);
                editor->changed[f] = 1;
            } else {
                std::free(text);
            }
            editor->edited = 0;
            ok = 1;
        }
    }
    image_free(wide);
    return ok;
}

void metaedit_show_limits(MetaEditor* editor, int field)
{
    HWND dialog = editor->dialog;
    // suppress stops the EN_CHANGE caused by setting the text from marking the editor dirty or
    // edited.
    editor->suppress = 1;
    meta_set_dialog_text(dialog, METAEDIT_ID_TEXT, editor->texts[field]);
    editor->suppress = 0;
    editor->shown = field;
    editor->edited = 0;
    wchar_t limit[512];
    if (field == 0) {
        ui_set_dlg_item_text_tr(dialog, METAEDIT_ID_LIMIT,
                                L"JPEG-Kommentar: UTF-8, maximal 65530 Bytes. Leerer Text entfernt den Kommentar.");
        return;
    }
    wchar_t name[128];
    field_name(field, name, 128);
    // The field with dataset 25 gets the per-keyword suffix, so its limit reads as applying to
    // each keyword.
    ui_snformat_tr(limit, 512, L"%s: maximal %u Bytes%s. Leerer Text entfernt das Feld.", ui_tr(name),
                   meta_iptc_fields[field - 1].max_bytes,
                   meta_iptc_fields[field - 1].dataset == 25 ? ui_tr(L" je Stichwort") : L"");
    SetDlgItemTextW(dialog, METAEDIT_ID_LIMIT, limit);
}

int metaedit_save_jpeg_copy(MetaEditor* editor)
{
    HWND dialog = editor->dialog;
    MetaReadJob* job = editor->job;
    bool any = false;
    // Saving needs at least one changed field; otherwise an info box and a return of 0.
    for (int32_t c : editor->changed)
        any = any || c;
    if (!any) {
        ui_message_box_tr(dialog, L"Es wurden keine Felder geändert.", kTitle, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    auto* target = static_cast<wchar_t*>(image_alloc_array(kSaveNameUnits, sizeof(wchar_t)));
    if (!target) {
        meta_window_title(dialog, L"Nicht genügend Speicher.");
        return 0;
    }
    if (!ui_file_dialog_save_proposed(dialog, job->path, L"_metadaten.jpg",
                                      L"JPEG-Datei (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0", L"jpg",
                                      L"JPEG-Kopie mit Metadaten speichern", target, kSaveNameUnits)) {
        image_free(target);
        return 0;
    }
    // Refuses a target that names the open original, either as the same text ignoring case or by
    // file identity, because the rewrite reads from that file's mapped view.
    if (CompareStringOrdinal(target, -1, job->path, -1, TRUE) == CSTR_EQUAL || metaedit_file_identity(job->file, target)) {
        meta_window_title(dialog, L"Bitte einen anderen Dateinamen wählen. Die geöffnete Originaldatei wird hier nicht "
                                  L"überschrieben.");
        image_free(target);
        return 0;
    }
    // The copy must carry a JPEG extension.
    if (!has_jpeg_extension(target)) {
        meta_window_title(dialog, L"Bitte eine JPEG-Endung (.jpg oder .jpeg) verwenden.");
        image_free(target);
        return 0;
    }
    const AtomicFileCalls* calls = edit_calls();
    wchar_t temp[FILE_PATH_CAPACITY];
    HANDLE file = encode_create_temp_beside_with(calls, target, temp);
    if (file == INVALID_HANDLE_VALUE) {
        meta_window_title(dialog, L"Die temporäre Ausgabedatei konnte nicht angelegt werden.");
        image_free(target);
        return 0;
    }
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    MetaEditRequest request = {};
    // The request points at the editor's own buffers and carries each field's length and changed
    // flag.
    for (int f = 0; f < METAEDIT_FIELD_COUNT; ++f) {
        request.texts[f] = editor->texts[f];
        request.lengths[f] = editor->lengths[f];
        request.changed[f] = editor->changed[f];
    }
    FileSink sink_state = {calls, file};
    const MetaEditSink sink = {&sink_state, write_to_file};
    int32_t bad_field = -1;
    // bad_field starts at -1 and is read by show_refusal only for METAEDIT_FIELD_INVALID.
    const int result = metaedit_rewrite_jpeg(job->view, job->file_size, &request, &sink, &bad_field);
    const wchar_t* failure = nullptr;
    // A flush is attempted only after a successful rewrite; close always runs so the handle is
    // released whatever the result.
    const bool flushed = result == METAEDIT_OK && calls->flush(calls->context, file);
    if (result == METAEDIT_OK && !flushed)
        failure = L"Die Datei konnte nicht vollständig gespeichert werden.";
    const bool closed = calls->close(calls->context, file);
    if (result == METAEDIT_OK && flushed && !closed)
        failure = L"Die Datei konnte nicht vollständig gespeichert werden.";
    bool moved = false;
    if (result == METAEDIT_OK && !failure) {
        moved = calls->move(calls->context, temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!moved)
            failure = L"Die fertige Datei konnte nicht an das gewählte Ziel verschoben werden.";
    }
    SetCursor(cursor);
    // The temporary file is removed whenever it was not moved onto the target, including after a
    // refusal.
    if (!moved)
        calls->remove(calls->context, temp);
    image_free(target);
    // Refusals are reported only after cleanup, with the previous cursor restored.
    if (result != METAEDIT_OK) {
        show_refusal(dialog, result, bad_field);
        return 0;
    }
    if (failure) {
        meta_window_title(dialog, failure);
        return 0;
    }
    ui_message_box_tr(dialog,
                      L"Die JPEG-Kopie wurde gespeichert. Bilddaten wurden nicht neu komprimiert. Die geöffnete "
                      L"Originaldatei bleibt unverändert.",
                      kTitle, MB_OK | MB_ICONINFORMATION);
    return 1;
}

INT_PTR CALLBACK metaedit_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        on_init(dialog, reinterpret_cast<MetaEditor*>(lparam));
        return FALSE;
    }
    auto* editor = reinterpret_cast<MetaEditor*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Only WM_COMMAND is handled; everything else gets default dialog handling.
    if (!editor || message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == METAEDIT_ID_TEXT && code == EN_CHANGE) {
        if (!editor->suppress)
            editor->dirty = editor->edited = 1;
    } else if (id == METAEDIT_ID_FIELD && code == CBN_SELCHANGE) {
        // The new choice is read before the old field is taken. If taking fails, the combo goes
        // back to the shown field, so box and selection still match.
        const int chosen = static_cast<int>(SendDlgItemMessageW(dialog, METAEDIT_ID_FIELD, CB_GETCURSEL, 0, 0));
        if (!metaedit_get_field_utf8(editor)) {
            SendDlgItemMessageW(dialog, METAEDIT_ID_FIELD, CB_SETCURSEL, static_cast<WPARAM>(editor->shown), 0);
            meta_window_title(dialog, L"Der Text konnte nicht übernommen werden.");
        } else if (chosen >= 0 && chosen < METAEDIT_FIELD_COUNT) {
            metaedit_show_limits(editor, chosen);
        }
    } else if (id == METAEDIT_ID_SAVE || id == IDOK) {
        on_save(editor);
    } else if (id == IDCANCEL) {
        on_close(editor);
    }
    return TRUE;
}

void metaedit_open_dialog(MetaReadJob* job, int field)
{
    auto* editor = static_cast<MetaEditor*>(std::calloc(1, sizeof(MetaEditor)));
    bool ok = editor != nullptr;
    if (ok) {
        editor->job = job;
        editor->shown = -1;
        // An out-of-range field opens on the comment; shown -1 keeps metaedit_get_field_utf8 idle
        // until on_init shows a field.
        editor->first = field >= 0 && field < METAEDIT_FIELD_COUNT ? field : 0;
        for (int f = 0; f < METAEDIT_FIELD_COUNT && ok; ++f) {
            // Field 0 copies the comment and field f the IPTC text f - 1; a null text becomes an
            // empty copy with length 0.
            const char* text = f == 0 ? job->list.comment_text : job->list.iptc_texts[f - 1];
            const uint64_t length = f == 0 ? job->list.comment_length : job->list.iptc_lengths[f - 1];
            editor->texts[f] = copy_text(text ? text : "", text ? length : 0);
            editor->lengths[f] = text ? length : 0;
            ok = editor->texts[f] != nullptr;
        }
    }
    if (!ok) {
        // On a failed copy, the texts made so far are freed; calloc had zeroed the remaining
        // pointers.
        if (editor)
            free_texts(editor);
        std::free(editor);
        meta_window_title(job->owner, L"Nicht genügend Speicher.");
        return;
    }
    ui_modal_dialog_box(job->instance, MAKEINTRESOURCEW(METAEDIT_DIALOG_ID), job->owner, metaedit_dlg_proc,
                        reinterpret_cast<LPARAM>(editor));
    // The editor and its texts are released once the modal dialog has ended.
    free_texts(editor);
    std::free(editor);
}
