/*
 * Hooks a search edit control through a comctl32 subclass that carries the apply callback, and
 * debounces typing with the parent's timer. Each change restarts the timer, and Enter applies at
 * once and kills it. Esc clears the field; SetWindowTextW raises a change, which applies at once
 * because the field is then empty.
 */
#include "thumbs/thumbs_search_edit.h"

#include <commctrl.h>

#include <new>

namespace {

const UINT_PTR kSubclassId = 0x13F1;

struct SearchHook {
    ThumbSearchApply apply;
    void* context;
};

LRESULT CALLBACK thumbs_search_edit_subclass_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                                  DWORD_PTR data)
{
    SearchHook* hook = reinterpret_cast<SearchHook*>(data);
    switch (message) {
    // Dialog-style navigation would take Enter and Esc; asking for those key messages lets them
    // reach this procedure.
    case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(edit, message, wparam, lparam);
        const MSG* msg = reinterpret_cast<const MSG*>(lparam);
        if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wparam == VK_RETURN) {
            // The typing delay of the parent has nothing left to do.
            KillTimer(GetParent(edit), THUMBS_TIMER_SEARCH);
            if (hook && hook->apply)
                hook->apply(hook->context);
            return 0;
        }
        if (wparam == VK_ESCAPE) {
            SetWindowTextW(edit, L"");
            return 0;
        }
        break;
    case WM_CHAR:
        // A single-line edit answers these characters with a beep.
        if (wparam == L'\r' || wparam == 0x1B)
            return 0;
        break;
    case WM_NCDESTROY:
        // The hook belongs to the subclass and is freed with the window.
        RemoveWindowSubclass(edit, thumbs_search_edit_subclass_proc, id);
        delete hook;
        break;
    default: break;
    }
    return DefSubclassProc(edit, message, wparam, lparam);
}

}  // namespace

bool thumbs_search_edit_attach(HWND edit, ThumbSearchApply apply, void* context)
{
    SearchHook* hook = new (std::nothrow) SearchHook{apply, context};
    if (!hook)
        return false;
    if (!SetWindowSubclass(edit, thumbs_search_edit_subclass_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(hook))) {
        delete hook;
        return false;
    }
    return true;
}

bool thumbs_search_changed(HWND window, HWND edit)
{
    // Killing the timer first makes each keystroke restart the full delay.
    KillTimer(window, THUMBS_TIMER_SEARCH);
    if (GetWindowTextLengthW(edit) == 0)
        return true;
    // SetTimer returns 0 on failure, which turns into an immediate apply.
    return SetTimer(window, THUMBS_TIMER_SEARCH, THUMBS_SEARCH_DELAY_MS, nullptr) == 0;
}

void thumbs_read_search_text(HWND edit, wchar_t text[THUMBS_SEARCH_TEXT_MAX + 1])
{
    // A null edit leaves an empty string.
    text[0] = 0;
    if (edit)
        GetWindowTextW(edit, text, THUMBS_SEARCH_TEXT_MAX + 1);
}
