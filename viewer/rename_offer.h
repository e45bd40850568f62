// Whether the viewer offers to correct a file's extension after it opened
// the file and recognised its content as another type, and what the new
// path would be. A pure decision: the question, the rename and its error
// message live in viewer/viewer_sniff_open.cpp.
#pragma once

#include <cstddef>

#include "core/file_path.h"

enum { DECODE_RENAME_MAX_NAME = 255 };

// Decides the offer for the document path `path` whose content was
// recognised as `recognised` (".png", ".jpg", ".gif", ".bmp", ".webp" or
// ".ico", see decode/sniff.h).
//
// True, with the new path in new_path (capacity units, terminated) and the
// offset of its file name in *new_name_offset, when renaming should be
// offered. False (new_path untouched) when the file name is empty or holds
// ':' (an alternate data stream), when the extension already fits (ignoring
// ASCII case; also ".jpeg"/".jpe"/".jfif" for JPEG, ".dib" for BMP and
// ".apng" for PNG), when the new path would exceed 32767 units or the new
// name 255, when the new name fails batch_valid_file_name, or when the new
// path does not fit into capacity.
//
// An extension is the text from the last '.' of the file name when that '.'
// is not its first character; it is replaced. A name without one gets the
// recognised extension appended.
bool decode_rename_target(const wchar_t* path, const wchar_t* recognised, wchar_t* new_path, size_t capacity,
                          size_t* new_name_offset);
