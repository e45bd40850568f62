/*
 * Saves either the shown image or every page of a PDF merged into one tall image, through the save
 * dialog and the encoder. The single-image path asks for a target and a format, then lets go of
 * that file in every undo image. When the target is the shown file itself, the shown image is
 * converted first, and only then is it encoded. The PDF path collects page sizes and checks the
 * canvas against an estimate of the memory it needs before it asks for a target. It then builds
 * the image on a worker behind a progress dialog and encodes the result. Every failure ends in a
 * message box.
 */
#include "viewer/viewer_save.h"

#include <cwchar>

#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "decode/pdf_pages.h"
#include "edit/edit_undo.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "save/encode_formats.h"
#include "save/save_dialog.h"
#include "save/save_image.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

namespace {

// Every failure of the shown-image save goes through this one error box, owned by the main window.
void save_error(const wchar_t* text, const wchar_t* caption)
{
    ui_message_box_tr(g_viewer.main_window, text, caption, MB_OK | MB_ICONERROR);
}

bool same_path_ignoring_case(const wchar_t* a, const wchar_t* b)
{
    // Ordinal comparison with case ignored and lengths taken from the terminators (-1), so
    // C:\A.png and c:\a.PNG count as one file.
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Working bytes of the merge: the canvas and its copies while saving, and
// one page being drawn.
uint64_t merge_bytes_needed(const PdfPageSize* sizes, uint32_t count, uint32_t width, uint32_t height)
{
    uint64_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The cast comes before the multiply, so a 65535 × 65535 page does not overflow 32 bits.
        const uint64_t pixels = static_cast<uint64_t>(sizes[i].width) * sizes[i].height;
        if (pixels > largest)
            largest = pixels;
    }
    // 16 bytes per canvas pixel plus 12 per pixel of the largest page: a 1000×3000 canvas with a
    // largest page of 1000×1000 needs 16×3,000,000 + 12×1,000,000 = 60,000,000 bytes.
    return 16 * static_cast<uint64_t>(width) * height + 12 * largest;
}

}  // namespace

void encode_save_shown_image(int save_in_place)
{
    if (!g_viewer.image)
        return;
    viewer_stop_slideshow();
    static wchar_t path[ENCODE_SAVE_PATH_UNITS];
    // Emptied before each dialog so no earlier target carries into it.
    path[0] = 0;
    const int format = encode_save_as_dialog(g_viewer.main_window, g_viewer.doc_kind, g_viewer.page_index,
                                             save_in_place, g_viewer.path, path);
    // Format 0 means the dialog gave no target; nothing has changed yet.
    if (!format)
        return;
    // GDI+ keeps the file of an image it loaded open: every image taken from
    // the target lets go of it before the move onto it.
    if (!edit_undo_detach_path(path, true)) {
        save_error(L"Ein Rückgängig-Bild konnte nicht vom Dateizugriff gelöst werden. Die Datei bleibt unverändert.",
                   viewer_app_title());
        return;
    }
    // Only when the target is the shown file itself is the shown image converted with
    // image_to_argb32, so it stops holding that file; a new or different path skips this.
    if (g_viewer.path[0] && same_path_ignoring_case(path, g_viewer.path) && !image_to_argb32(&g_viewer.image)) {
        save_error(L"Das Bild konnte nicht vom Dateizugriff gelöst werden. Die Datei bleibt unverändert.",
                   viewer_app_title());
        return;
    }
    if (encode_save_image(g_viewer.main_window, g_viewer.instance, path, g_viewer.image, format) == 0)
        save_error(L"Das Bild konnte nicht gespeichert werden. Die bisherige Datei bleibt erhalten.",
                   viewer_app_title());
}

void viewer_save_whole_pdf(HWND window, int save_in_place)
{
    PdfPageSize* sizes = nullptr;
    uint32_t count = 0;
    // A failure while collecting the sizes returns without a message from this function.
    if (!pdf_collect_page_sizes(window, g_viewer.instance, g_viewer.path, static_cast<uint32_t>(g_viewer.pdf_dpi),
                                &sizes, &count))
        return;
    uint32_t width = 0, height = 0;
    // Both checks run before the dialog, so no path is asked for when the canvas cannot be sized
    // or the estimate is more than the memory status allows.
    if (!pdf_merge_canvas_size(sizes, count, &width, &height) ||
        !image_memory_status_allows(merge_bytes_needed(sizes, count, width, height))) {
        ui_message_box_tr(window,
                          L"Das Gesamtbild ist für den verfügbaren Speicher oder das Bildformat zu groß. Bitte "
                          L"einzelne PDF-Seiten speichern oder die PDF-Auflösung verringern.",
                          L"Velisk", MB_OK | MB_ICONINFORMATION);
        // The page sizes are freed on every exit from here on.
        image_free(sizes);
        return;
    }
    static wchar_t path[ENCODE_SAVE_PATH_UNITS];
    path[0] = 0;
    const int format =
        encode_save_as_dialog(window, g_viewer.doc_kind, g_viewer.page_index, save_in_place, g_viewer.path, path);
    if (!format) {
        image_free(sizes);
        return;
    }
    PdfMergePages merge;
    merge.path = g_viewer.path;
    merge.dpi = static_cast<uint32_t>(g_viewer.pdf_dpi);
    merge.canvas_width = width;
    merge.canvas_height = height;
    merge.sizes = sizes;
    merge.page_count = count;
    merge.image = nullptr;
    // The worker counts finished pages in done; the progress dialog sets its bar against count as
    // the total.
    merge.done.store(0);
    merge.success = 0;
    // The merge runs in pdf_merge_pages_work behind a progress dialog, which takes merge.cancel as
    // its cancel flag.
    const int ran = ui_run_with_progress(window, g_viewer.instance, L"PDF-Seiten zu einem Bild zusammenfügen",
                                         pdf_merge_pages_work, &merge, &merge.cancel, nullptr, &merge.done, count);
    // Freed only after the run, because the worker reads the sizes through merge.sizes.
    image_free(sizes);
    // A save happens only when the run, the merge and the merged image all succeeded.
    if (ran && merge.success && merge.image) {
        if (encode_save_image(window, g_viewer.instance, path, merge.image, format) == 0)
            ui_message_box_tr(window, L"Das Gesamtbild konnte nicht gespeichert werden.", L"Velisk",
                              MB_OK | MB_ICONERROR);
    } else if (!util_flag_test(&merge.cancel)) {
        // A cancelled merge ends without a message; any other failure reports that the target file
        // was not touched.
        ui_message_box_tr(window, L"Das Gesamtbild konnte nicht erstellt werden. Die Zieldatei bleibt unverändert.",
                          L"Velisk", MB_OK | MB_ICONERROR);
    }
    // The merged image is disposed of on every path after the run.
    image_dispose(merge.image);
}
