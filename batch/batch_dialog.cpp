/*
 * Shared message plumbing for the batch dialogs: attaching the state record and routing the timer,
 * plus writing single list-view cells.
 */
#include "batch/batch_dialog.h"

#include <commctrl.h>

#include "core/ui_text.h"

bool batch_dialog_frame(const BatchDialogFrame* frame, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                        void** state)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        *state = reinterpret_cast<void*>(lparam);
        frame->init(*state, dialog);
        return true;
    }
    *state = reinterpret_cast<void*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Every message after WM_INITDIALOG reads the record back from DWLP_USER. Before it, the slot
    // is still 0, so *state is null.
    if (message != WM_TIMER)
        return false;
    // WM_TIMER returns true even for a foreign timer id or a null state, so the dialog procedure
    // never sees a WM_TIMER.
    if (*state && wparam == frame->timer)
        frame->tick(*state);
    return true;
}

void batch_list_set_cell(HWND list, int row, int column, const wchar_t* text, bool translate)
{
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    if (translate)
        ui_send_message_tr(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    else
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
