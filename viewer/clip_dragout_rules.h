// Size of the file drop list (DROPFILES block) that dragging files out of
// the thumbnail browser offers. No Win32 here, so the arithmetic is also
// built natively with the sanitizers.
#pragma once

#include <cstdint>

// The DROPFILES header: pFiles (4), pt (8), fNC (4), fWide (4).
constexpr uint32_t kClipDropFilesHeaderBytes = 20;

// Bytes of the block for paths of these lengths (UTF-16 units, without the
// terminator): 20 + 2 x (sum of (length + 1) + 1) - each name with its
// terminating 0, then one more 0 ending the list. Every step is checked in
// 64 bits; false (and *bytes untouched) when the total overflows or exceeds
// what one block may hold (2^62 bytes). A count of 0 gives the empty list.
bool clip_dropfiles_bytes(const uint64_t* lengths, uint32_t count, uint64_t* bytes);
