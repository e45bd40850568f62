// The hooks that batch rename, single rename and delete call around their
// work: before it, every image held on a listed file lets go of the file;
// after it, the document's paths follow their files.
#include "viewer/viewer_open.h"

#include <cwchar>

#include "catalog/catalog.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_statusbar.h"

namespace {

bool same_path_ignoring_case(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

void rename_stack(UndoStack* stack, const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count)
{
    for (uint32_t i = 0; i < stack->count; ++i)
        if (stack->entries[i])
            viewer_rename_path_if_listed(stack->entries[i]->path, old_paths, new_paths, count);
}

void suspend_continuous_pdf(void)
{
    g_viewer.pdf_reload_pending = 1;
    pdf_view_reset();
    g_viewer.pdf_view_active = 0;
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_PDF_VIEW);
}

// Restarts a view that a rename suspended, on the shown page. Only a shown
// PDF document has a view to restart; in every case the request ends here.
void resume_continuous_pdf(void)
{
    if (!g_viewer.pdf_reload_pending)
        return;
    g_viewer.pdf_reload_pending = 0;
    if (!g_viewer.image || g_viewer.doc_kind != VIEWER_DOC_PDF)
        return;
    if (pdf_view_begin(g_viewer.main_window, g_viewer.instance, static_cast<uint32_t>(g_viewer.pdf_dpi), g_viewer.image,
                       g_viewer.page_index)) {
        g_viewer.pdf_view_active = 1;
        if (g_viewer.main_window)
            SetTimer(g_viewer.main_window, VIEWER_TIMER_PDF_VIEW, kPdfViewTimerMs, nullptr);
    }
}

}  // namespace

int viewer_release_paths(const wchar_t* const* paths, int count)
{
    int ok = 1;
    for (int i = 0; i < count && ok; ++i) {
        if (!edit_undo_detach_path(paths[i], true)) {
            ok = 0;
            break;
        }
        if (g_viewer.image && same_path_ignoring_case(g_viewer.path, paths[i])) {
            if (g_viewer.pdf_view_active)
                suspend_continuous_pdf();
            if (!image_to_argb32(&g_viewer.image))
                ok = 0;
        }
    }
    // The rename will not run, so its after-hook will not either: a view
    // suspended above must come back now.
    if (!ok)
        resume_continuous_pdf();
    return ok;
}

void viewer_apply_renamed_paths(const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count)
{
    catalog_stop_scan();
    if (catalog_open())
        catalog_apply_renames(old_paths, new_paths, count);
    viewer_rename_path_if_listed(g_viewer.path, old_paths, new_paths, count);
    viewer_rename_path_if_listed(g_viewer.capture_path, old_paths, new_paths, count);
    resume_continuous_pdf();
    rename_stack(&g_viewer.undo, old_paths, new_paths, count);
    rename_stack(&g_viewer.redo, old_paths, new_paths, count);
    viewer_update_title(g_viewer.path);
    viewer_update_status_bar();
    viewer_update_command_states();
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

void viewer_replace_path_in_lists(const wchar_t* old_path, const wchar_t* new_path)
{
    rename_stack(&g_viewer.undo, &old_path, &new_path, 1);
    rename_stack(&g_viewer.redo, &old_path, &new_path, 1);
}

int viewer_rename_path_if_listed(wchar_t* text, const wchar_t* const* old_paths, const wchar_t* const* new_paths,
                                 int count)
{
    if (!text[0])
        return 0;
    // Exact first: in a case-sensitive folder a.jpg and A.jpg are different
    // files, and a batch may rename both.
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (wcscmp(text, old_paths[i]) == 0)
            found = i;
    for (int i = 0; i < count && found < 0; ++i)
        if (same_path_ignoring_case(text, old_paths[i]))
            found = i;
    if (found < 0)
        return 0;
    const size_t length = wcsnlen(new_paths[found], FILE_PATH_CAPACITY - 1);
    wmemmove(text, new_paths[found], length);
    text[length] = 0;
    return 1;
}
