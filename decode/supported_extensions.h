// The file extensions the viewer opens, and the groups the loaders route by.
// Extensions are compared from the last '.' of a name, folding only A-Z.
#pragma once

enum { DECODE_SUPPORTED_EXTENSION_COUNT = 56 };

// The 56-entry table in its fixed order (".bmp" first, ".pdf" last).
extern const wchar_t* const g_decode_supported_extensions[DECODE_SUPPORTED_EXTENSION_COUNT];

// Two texts equal when A-Z are folded to a-z and nothing else.
bool decode_ext_equivalent(const wchar_t* a, const wchar_t* b);

// The text from the last '.' of `path`, or null when there is none.
const wchar_t* decode_last_extension(const wchar_t* path);

// The path's last extension equals `extension` (given with its dot).
bool decode_ext_equals(const wchar_t* path, const wchar_t* extension);

// The path's last extension is in the 56-entry table (folder position and slideshow).
bool viewer_is_supported_ext(const wchar_t* path);

bool decode_is_heic_ext(const wchar_t* path);  // ".heic", ".heif"
bool decode_is_wic_ext(const wchar_t* path);   // HEIC group + JPEG XR, DDS and the 27 camera RAW extensions
