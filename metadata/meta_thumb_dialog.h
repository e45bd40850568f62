// The EXIF preview dialog (230): the JPEG preview stored in IFD1 of the
// file the metadata dialog shows. The preview can be saved unchanged,
// copied, edited with the effects dialog or replaced by another small JPEG;
// a new preview goes into a JPEG copy of the whole file beside the
// untouched original (metadata/meta_exif_thumb.h lays out the EXIF block).
// Every output is a new file, written whole through a temporary file and a
// move, or not at all.
//
//   metathumb_open_dialog(job, offset, length);   // declared in metadata/meta_dialog.h
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include <cstdint>

#include "metadata/meta_read_job.h"
#include "save/atomic_write.h"

// Control ids of dialog 230 (resources/resource_ids.h has the same).
enum : int {
    METATHUMB_DIALOG_ID = 230,
    METATHUMB_ID_PICTURE = 4600,
    METATHUMB_ID_INFO = 4601,
    METATHUMB_ID_SAVE_ORIGINAL = 4602,
    METATHUMB_ID_COPY = 4603,
    METATHUMB_ID_EDIT = 4604,
    METATHUMB_ID_REPLACE = 4605,
    METATHUMB_ID_SAVE_COPY = 4606,
    METATHUMB_ID_NOTE = 4607,
};

// The dialog's record, owned by metathumb_open_dialog.
struct MetaThumbJob {
    MetaReadJob* job;           // source path and the mapped file (read only)
    HWND dialog;
    uint64_t original_offset;   // the preview in the mapped file
    uint64_t original_length;   // 0: the file has none
    uint8_t* preview;           // new preview (image_alloc_array), null until edited or replaced
    uint64_t preview_length;
    Gdiplus::GpImage* image;    // shown; null when there is nothing to show
    uint32_t width, height;
};

INT_PTR CALLBACK metaedit_exif_thumb_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The info line and the buttons' states for the record's image and previews.
void metaedit_thumb_info_text(HWND dialog, const MetaThumbJob* thumb);

// Draws image into box on dc: white, then the image scaled by the smaller
// of the two ratios (small previews enlarged), centred, nearest neighbour.
// image may be null (white only).
void metathumb_draw(HDC dc, const RECT* box, Gdiplus::GpImage* image);

// The image's rectangle inside a box of box_width x box_height.
RECT metathumb_fit_rect(int box_width, int box_height, uint32_t image_width, uint32_t image_height);

// Save (save 1) or open dialog for a JPEG; path holds 32768 units, its
// text on entry is the proposed name. 1 when a name was chosen.
int metaedit_exif_thumb_file_dialog(HWND owner, wchar_t* path, int save, const wchar_t* title);

// 1 when a and b are equal without regard to case or name one file (volume
// serial number and file index); 0 when either cannot be opened.
int metaedit_same_file(const wchar_t* a, const wchar_t* b);

// A stream on movable global memory holding a copy of the bytes, positioned
// at its start; the caller releases it. Null for 4 GiB or more or no memory.
IStream* metaedit_memory_stream(const uint8_t* bytes, uint64_t length);

// The bytes as the whole new content of path, through a temporary file and
// a move (save/atomic_write.h). 1 written; 0 and path as it was otherwise.
int metaedit_write_bytes_atomic(const wchar_t* path, const uint8_t* bytes, uint64_t length);

// Error box titled "JPEG-Vorschaubild".
void metaedit_thumb_error_box(HWND owner, const wchar_t* text);

// Test seam: the file calls of metaedit_write_bytes_atomic (null: the system's).
void metathumb_set_file_calls(const AtomicFileCalls* calls);
