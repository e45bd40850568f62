// A JPEG copy whose EXIF block carries a new JPEG preview (IFD1), made from
// the source bytes without touching the image data: the EXIF TIFF data are
// checked (no IFD or value may overlap the old preview), laid out anew in
// the stream's byte order and written with the rest of the file through a
// sink. No Win32.
//
//   const MetaEditSink sink = {...};
//   if (metaedit_replace_exif_thumbnail(view, size, jpeg, jpeg_length, &sink) != 1) ...refused...
#pragma once

#include <cstdint>

#include "metadata/meta_exif.h"
#include "metadata/meta_jpeg_edit.h"

enum : uint64_t {
    METAEDIT_THUMB_MIN_BYTES = 4,
    METAEDIT_THUMB_MAX_BYTES = 65000,
    METAEDIT_TIFF_MAX = 65527,  // the APP1 length (TIFF + 8) stays within 65535
};

// The overlap check from the IFD at ifd_offset: at most 13 chained or
// nested levels and 64 IFDs in all (*ifd_counter counts them), every IFD
// and every value outside its entry inside the data and clear of the
// preview the walk located (none when its length is 0), entry types 1 to
// 13, and the SubIFD, EXIF, GPS and interoperability pointers (330, 34665,
// 34853, 40965) LONG or IFD, each followed. 1 safe.
int metaedit_walk_ifd(const MetaExifThumbWalk* walk, uint32_t ifd_offset, int* ifd_counter, int depth);

// Width and height of a JPEG from its first SOFn segment; false when there
// is none before the scan or either is 0.
bool metaedit_jpeg_size(const uint8_t* jpeg, uint64_t length, uint32_t* width, uint32_t* height);

// The copy of source with preview as its EXIF thumbnail: 1 written, 0
// refused before the sink saw a byte (preview not 4 to 65,000 bytes from
// FF D8 to FF D9 or without a size, a damaged or second EXIF APP1, an
// unsafe EXIF structure, an uncompressed preview, TIFF data past 65527
// bytes), -1 the sink failed.
int metaedit_replace_exif_thumbnail(const uint8_t* source, uint64_t size, const uint8_t* preview, uint64_t preview_length,
                                    const MetaEditSink* sink);
