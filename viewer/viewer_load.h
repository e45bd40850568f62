// The viewer's way into image loading: recognising a file, loading it in its
// load mode with the viewer's messages, and committing it into the document.
//
//   decode_sniff_and_open(path);                 // the viewer opens a file
//   decode_load_for_viewer(path, page, mode);    // reopen, page steps
#pragma once

#include <cstdint>

// Opens a file in the viewer: recognises its type from the first 32 bytes,
// chooses the load mode (decode/sniff.h), loads it with
// decode_load_for_viewer and, when the content was recognised and the load
// succeeded, offers to correct an extension that does not match. Returns
// what decode_load_for_viewer returned. User-interface thread.
bool decode_sniff_and_open(const wchar_t* path);

// Loads page/frame/icon `index` of path in load mode `mode` (DecodeLoadMode),
// applies the EXIF orientation (modes 0 and 3) and the viewer limits (each
// side 1..65535, at most 512,000,000 pixels), prepares animation playback
// and commits the result into the viewer's document. On failure shows one
// message (none for a cancelled PDF page) and leaves the previous document
// as it was. User-interface thread.
bool decode_load_for_viewer(const wchar_t* path, uint32_t index, int mode);
