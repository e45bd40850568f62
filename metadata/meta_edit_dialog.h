// The JPEG metadata editor (dialog 208): the comment and the 21 IPTC fields
// of the file the metadata dialog shows, saved as a new JPEG file beside the
// untouched original (metadata/meta_jpeg_edit.h writes it).
//
//   metaedit_open_dialog(job, 0);   // declared in metadata/meta_dialog.h
#pragma once
#include <windows.h>

#include "metadata/meta_jpeg_edit.h"
#include "metadata/meta_read_job.h"
#include "save/atomic_write.h"

enum : int {
    METAEDIT_DIALOG_ID = 208,
    METAEDIT_ID_FIELD = 3720,
    METAEDIT_ID_TEXT = 3721,
    METAEDIT_ID_LIMIT = 3722,
    METAEDIT_ID_SAVE = 3723,
    METAEDIT_TEXT_LIMIT = 262144,  // characters in the edit control
};

struct MetaEditor {
    MetaReadJob* job;
    HWND dialog;
    int shown;        // field shown, -1 before the first
    int first;        // field to show first
    int suppress;     // set while the program sets the text
    int dirty;        // any unsaved change
    int edited;       // the shown text was edited
    char* texts[METAEDIT_FIELD_COUNT];  // UTF-8, never null while open
    uint64_t lengths[METAEDIT_FIELD_COUNT];
    int32_t changed[METAEDIT_FIELD_COUNT];
};

INT_PTR CALLBACK metaedit_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Takes the shown field's text over when it was edited; 0 on invalid UTF-16
// or no memory.
int metaedit_get_field_utf8(MetaEditor* editor);

// Shows field and its limit text.
void metaedit_show_limits(MetaEditor* editor, int field);

// The save: 1 when the copy was written.
int metaedit_save_jpeg_copy(MetaEditor* editor);

// Test seam: the file calls of the save (null: the system's).
void metaedit_set_file_calls(const AtomicFileCalls* calls);
