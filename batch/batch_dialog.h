// What the batch dialogs (conversion 215, rename 231) share: the state
// record that hangs off the dialog from WM_INITDIALOG on, the one timer that
// drives each, and the cells of their list views.
//
//   const BatchDialogFrame kFrame = {kTimer, init_dialog, on_timer};
//   void* state = nullptr;
//   if (batch_dialog_frame(&kFrame, dialog, message, wparam, lparam, &state))
//       return TRUE;
#pragma once
#include <windows.h>

struct BatchDialogFrame {
    UINT_PTR timer;                          // the id of the dialog's timer
    void (*init)(void* state, HWND dialog);  // WM_INITDIALOG: the state learns its dialog
    void (*tick)(void* state);               // each WM_TIMER of that timer
};

// Handles WM_INITDIALOG (lparam is the state record, kept in DWLP_USER) and
// WM_TIMER through the frame's functions and returns true for them; any
// other message returns false. *state gets the dialog's state record, null
// before WM_INITDIALOG.
bool batch_dialog_frame(const BatchDialogFrame* frame, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam,
                        void** state);

// Sets the text of one cell of a report-view list; with translate, a German
// program text goes through the text table (core/ui_text.h).
void batch_list_set_cell(HWND list, int row, int column, const wchar_t* text, bool translate);
