// Loading images into the viewer.
#pragma once

#include <cstdint>

// Sniffs the file's first bytes for the load mode, loads and commits it
// (decode_load_for_viewer) and offers to correct a wrong extension.
bool decode_sniff_and_open(const wchar_t* path);
// Loads page or symbol `index` of `path` in load mode `mode` and commits it
// into the viewer; false (with a message) leaves the shown image alone.
bool decode_load_for_viewer(const wchar_t* path, uint32_t index, int mode);
