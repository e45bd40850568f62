// The save formats of the viewer and the pure decisions of the save dialog:
// which format a name's extension means, which name the dialog proposes,
// and how the typed name follows a change of the file type. No Win32 here.
//
//   int format = encode_format_from_extension(L"C:\\pics\\photo.JPG");  // 2
//   EncodeProposal p = {...}; wchar_t name[ENCODE_SAVE_PATH_UNITS];
//   int format = encode_save_proposal(p, name);                       // 0: nothing to save
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file_path.h"

// Values of the setting SaveFormat.
enum EncodeSaveFormat {
    ENCODE_FORMAT_UNKNOWN = 0,
    ENCODE_FORMAT_PNG = 1,
    ENCODE_FORMAT_JPEG = 2,
    ENCODE_FORMAT_BMP = 3,
    ENCODE_FORMAT_GIF = 4,
    ENCODE_FORMAT_TIFF = 5,
    ENCODE_FORMAT_WEBP = 6,
    ENCODE_FORMAT_AVIF = 7,
    ENCODE_FORMAT_HEIC = 8,
    ENCODE_FORMAT_COUNT = 8,
};

// Capacity of the dialog's file-name buffer and of proposed names.
enum { ENCODE_SAVE_PATH_UNITS = FILE_PATH_CAPACITY };

struct EncodeFormatInfo {
    const wchar_t* written;      // extension written, without dot: "png"
    const wchar_t* filter_text;  // the file type as the dialog lists it (German; translated on display)
    const wchar_t* filter_mask;  // "*.png"
};

// The row of format 1..8; null for anything else.
const EncodeFormatInfo* encode_format_info(int format);

// 1..8 from the extension of the path's file name (from its last dot,
// ignoring ASCII case: .png, .jpg .jpeg .jpe, .bmp .dib, .gif, .tif .tiff,
// .webp, .avif, .heic .heif); 0 without a dot, for any other extension, a
// dot only in a folder name, or null.
int encode_format_from_extension(const wchar_t* path);

// What the save dialog starts with.
struct EncodeProposal {
    const wchar_t* shown_path;  // the shown file's path; null or empty: no file
    int32_t document_kind;      // viewer document kind: 1, 4 icons; 2, 3 pages; 0 other
    uint32_t page_index;        // shown page or icon, 0-based
    bool save_in_place;         // Save (current folder and type) rather than Save as
    const wchar_t* folder;      // the remembered folder, already checked (else desktop or current)
    int32_t remembered_format;  // SaveFormat as stored; outside 1..8 counts as PNG
};

// Writes the proposed full name into out (ENCODE_SAVE_PATH_UNITS units) and
// returns its format 1..8; 0 (out untouched) when nothing can be proposed:
// the shown name is 951 units or longer, or the name would not fit 32767
// units.
//  - Save in place of a single-image file whose extension is known: that
//    very path and its format.
//  - Save in place otherwise: the shown file's folder and PNG.
//  - Save as: `folder` and the remembered format.
// The base is the shown name without its extension ("Bild" without a file),
// followed by "_Symbol_N" (icon documents) or "_Seite_N" (page documents)
// with N = page_index + 1, then "." and the format's extension.
int encode_save_proposal(const EncodeProposal& proposal, wchar_t* out);

// The typed name after the file type changed to `format`: everything from
// the last dot of its file name replaced by "." and the format's extension,
// or that appended when the file name has no dot; a dot in a folder name
// does not count. False (out untouched) for an empty name, an unknown
// format, or a result that would not fit `capacity` units.
bool encode_swap_extension(const wchar_t* typed, int format, wchar_t* out, size_t capacity);
