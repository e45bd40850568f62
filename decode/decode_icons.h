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
// write and delete sharing) as a new 32-bit ARGB bitmap. *entry_count gets
// the file's number of entries. True on success.
bool decode_load_ico(const wchar_t* path, uint32_t index, Gdiplus::GpImage** out, uint32_t* entry_count);

// The same for ICO bytes held in memory: the whole directory is checked (one
// bad entry refuses the file), then the wanted entry's PNG or DIB data is
// decoded by GDI+ and must have the size the entry states.
bool decode_ico_entry(const uint8_t* bytes, uint64_t size, uint32_t index, Gdiplus::GpImage** out,
                      uint32_t* entry_count);

// Enumeration context of decode_icon_group_enum_proc. Start with the wanted
// index, zero counted, no image and no failure.
struct IconGroupEnumContext {
    uint32_t wanted_index = 0;
    uint32_t icons_counted = 0;   // icons numbered so far, over all groups
    Gdiplus::GpImage* image = nullptr;  // the wanted icon, once decoded; the caller disposes it
    bool failed = false;          // the wanted icon did not decode, or more than 4096 icons
};

// EnumResourceNamesW callback for RT_GROUP_ICON (context: IconGroupEnumContext*).
// Walks the group's entries, skipping those with a non-zero reserved byte
// and those whose RT_ICON resource is missing, empty, above 64 MiB or not
// exactly the stated size; every other entry is the next icon. The wanted
// one is rebuilt as a one-entry ICO and decoded. Answers FALSE (stop) after
// a failure, TRUE otherwise, so that all icons are counted.
BOOL CALLBACK decode_icon_group_enum_proc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context);

// Icon index of the program file at path as a new 32-bit ARGB bitmap;
// *icon_count gets the number of icons counted (also on failure, as far as
// counting went). True when nothing failed, the icon was made and index is
// below the count.
bool decode_load_program_icon(const wchar_t* path, uint32_t index, Gdiplus::GpImage** out,
                              uint32_t* icon_count);
