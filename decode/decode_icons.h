// Icons: entries of ICO files and the icons inside program files (EXE, DLL).
// GDI+ must be started. No function shows a message; on failure *out is
// null and nothing stays allocated.
//
// Program files are loaded as image-resource data files only
// (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE): none of their
// code runs. Their icons are numbered from 0 across all icon groups in the
// order Windows enumerates the groups.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// Most icons counted in one program file; one more fails the file.
constexpr uint32_t kDecodeMaxProgramIcons = 4096;

// Entry index of the ICO file at path (22 bytes to 64 MiB, opened with read,
// write and delete sharing) as a new 32-bit ARGB bitmap. On success
// *entry_count gets the file's number of entries (0 on failure).
bool decode_load_ico(const wchar_t* path, uint32_t index, Gdiplus::GpImage** out, uint32_t* entry_count);

// The same for ICO bytes held in memory: the whole directory is checked (one
// bad entry refuses the file), then the wanted entry's PNG or DIB data is
// decoded by GDI+ (with colour management) and must have the size the entry
// states.
bool decode_ico_entry(const uint8_t* bytes, uint64_t size, uint32_t index, Gdiplus::GpImage** out,
                      uint32_t* entry_count);

// Enumeration context of decode_icon_group_enum_proc. Start with the wanted
// index, nothing counted, no image and no failure. The wanted icon, once
// decoded, belongs to whoever set up the enumeration (it is left in image
// even when a later failure is flagged).
struct DecodeIconEnum {
    uint32_t wanted_index;
    uint32_t icons_counted;
    Gdiplus::GpImage* image;  // set when the wanted icon was decoded
    int32_t failed;
};

// EnumResourceNamesW callback for RT_GROUP_ICON (lparam: DecodeIconEnum*).
// Walks the group's entries, skipping those with a non-zero reserved byte
// and those whose RT_ICON resource is missing, empty, above 64 MiB or not
// exactly the stated size; every other entry is the next icon. A group with
// a damaged header is skipped. The wanted icon is rebuilt as a one-entry ICO
// and decoded. failed becomes 1, and the enumeration stops (FALSE), when the
// wanted icon does not decode or a 4097th icon is counted; otherwise the
// answer is TRUE, so that all icons are counted.
BOOL CALLBACK decode_icon_group_enum_proc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR lparam);

// Icon index of the program file at path as a new 32-bit ARGB bitmap;
// *icon_count gets the number of icons counted (also on failure, as far as
// counting went). True when nothing failed, the icon was made and index is
// below the count.
bool decode_load_program_icon(const wchar_t* path, uint32_t index, Gdiplus::GpImage** out,
                              uint32_t* icon_count);
