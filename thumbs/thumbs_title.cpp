/*
 * Builds the window title from a ThumbTitleState. One main text is chosen by priority: taking a
 * result, scanning, inserting, search counts, thumbnail progress, then the file count. Optional
 * suffixes follow for the tag scan, the catalog state and the drive. Each text is looked up in the
 * text table for the chosen language and appended through a bounded builder that stops at the
 * first overflow.
 */
#include "thumbs/thumbs_title.h"

#include <cwchar>

#include "core/text_format.h"
#include "core/text_table.h"

namespace {

struct Builder {
    wchar_t* out;
    size_t capacity;
    size_t length;
    bool fits;
};

const wchar_t* tr(const wchar_t* german, int english) { return text_table_lookup(german, english); }

// After one failed append every later one is skipped, and length is re-measured with wcslen from
// what out holds.
void append(Builder* b, const wchar_t* format, ...)
{
    if (!b->fits)
        return;
    va_list args;
    va_start(args, format);
    const int written = text_vformat(b->out + b->length, b->capacity - b->length, format, args);
    va_end(args);
    if (written < 0) {
        b->fits = false;
        b->length = std::wcslen(b->out);
        return;
    }
    b->length += static_cast<size_t>(written);
}

}  // namespace

bool thumbs_progress_title(const ThumbTitleState* s, int english, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return false;
    out[0] = 0;
    Builder b = {out, capacity, 0, true};
    // Example: scanning and consuming with consumed 40 and total 300 fills in (40 / 300).
    if (s->scanning && s->consuming) {
        append(&b, tr(L"Velisk Thumbnails – Dateiliste wird aufgebaut (%d / %d)", english), s->consumed, s->total);
    } else if (s->scanning) {
        append(&b, L"%s", tr(s->include_subfolders ? L"Velisk Thumbnails – Unterordner werden eingelesen..."
                                                   : L"Velisk Thumbnails – Ordner wird eingelesen...",
                             english));
    } else if (s->inserting) {
        append(&b, tr(L"Velisk Thumbnails – Ansicht wird angeordnet (%d / %d)", english), s->shown, s->to_insert);
    } else if (s->search_active) {
        append(&b, tr(L"Velisk Thumbnails (%d Treffer / %d Dateien)", english), s->shown, s->item_count);
    } else if (s->thumbs_done < s->thumbs_total) {
        append(&b, tr(L"Velisk Thumbnails – Vorschauen werden geladen (%d / %d)", english), s->thumbs_done,
               s->thumbs_total);
    } else if (s->shown == 1) {
        append(&b, L"%s", tr(L"Velisk Thumbnails (1 Datei)", english));
    } else if (s->shown > 0) {
        append(&b, tr(L"Velisk Thumbnails (%d Dateien)", english), s->shown);
    } else {
        append(&b, L"%s", tr(L"Velisk Thumbnails (0 Dateien)", english));
    }
    if (s->keyword_scan_running)
        append(&b, L"%s", tr(L" – Tags werden eingelesen...", english));
    // At most one catalog note is added: not saved comes before the tag-memory error, and both
    // come before the count of unreadable files.
    if (s->catalog_flags & THUMBS_CATALOG_NOT_SAVED)
        append(&b, L"%s", tr(L" – Katalog NICHT gespeichert", english));
    else if (s->catalog_flags & THUMBS_CATALOG_TAG_MEMORY)
        append(&b, L"%s", tr(L" – Speicherfehler beim Tagimport", english));
    else if (s->unreadable_files > 0)
        append(&b, tr(L" – Tags nicht lesbar: %u Dateien", english), s->unreadable_files);
    // Several drives win over the single drive text; an empty drive text adds nothing.
    if (s->multi_drive)
        append(&b, L"  |  %s", tr(L"Mehrere Laufwerke", english));
    else if (s->drive_text && *s->drive_text)
        append(&b, L"  |  %s", s->drive_text);
    return b.fits;
}
