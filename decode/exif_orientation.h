// Facts read from a JPEG file's own bytes before any decoder sees it: its
// frame size, which decides the large-JPEG path without creating a decoder,
// the sizes of all its frame headers, which decide whether a system decoder
// may see it (decode/header_guard.h), and the rotate/flip steps of an EXIF
// orientation. The orientation itself (tag 274) comes from the metadata
// reader's EXIF walk (meta_exif_orientation in metadata/meta_exif.h, and
// decode_file_exif_orientation for a file), for the paths where no GDI+
// property carries it. No Win32 here: the bytes come through a read
// callback, so a caller can hand in a file without reading it whole.
#pragma once

#include <cstdint>

// Random access to the bytes of one file. read copies n bytes from offset
// into dst and answers false when they are not all there.
struct DecodeByteSource {
    void* context;
    bool (*read)(void* context, uint64_t offset, uint8_t* dst, uint32_t n);
    uint64_t size;
};

// A source over bytes in memory (kept by the caller).
struct DecodeMemorySource {
    const uint8_t* bytes;
    uint64_t size;
};
DecodeByteSource decode_memory_byte_source(DecodeMemorySource* memory);

// The most bytes a walk over a JPEG's header takes from its source: the
// markers, lengths and fill bytes it reads (segment payloads it skips cost
// nothing). Real files reach their frame header within a few of their
// first kilobytes; runs of fill bytes or of empty segments are only bounded
// by this.
constexpr uint64_t kDecodeJpegHeaderReadLimit = 4ull * 1024 * 1024;

// Buffered reading of a JPEG's marker bytes through a byte source, bounded
// by the bytes taken from the source rather than by a count of steps, so
// that thousands of fill bytes or empty segments neither end a walk early
// nor cost a read each. The source must outlive the reader.
struct DecodeJpegReader {
    const DecodeByteSource* source;
    uint64_t budget;  // bytes the reader may still take from the source
    uint64_t start;   // file offset of buffer[0]
    uint32_t filled;  // valid bytes in buffer
    uint8_t buffer[4096];
};
void decode_jpeg_reader_init(DecodeJpegReader* reader, const DecodeByteSource* source, uint64_t budget);

// Copies n bytes (at most the buffer's size) from offset into dst; false
// when they are not all there or the budget ran out.
bool decode_jpeg_reader_get(DecodeJpegReader* reader, uint64_t offset, uint8_t* dst, uint32_t n);

// Moves *offset past the 0xFF bytes that start there; false when the data
// or the budget ends first.
bool decode_jpeg_reader_skip_fill(DecodeJpegReader* reader, uint64_t* offset);

// A limit on an announced size, such as image_size_ok or
// image_viewer_size_ok (image/image_limits.h).
using DecodeSizeCheck = bool (*)(uint32_t width, uint32_t height);

// The headers before a JPEG's first scan are read as a decoder's marker
// scan reads them: the file starts FF D8; between segments, bytes up to the
// next 0xFF that begins a marker are stray and skipped (0xFF fill bytes and
// FF 00 begin none); a segment's length covers itself, and a length under 2
// covers only the length bytes. Cameras and editors write stray bytes after
// short segments and decoders read past them, so the reader must too.

// What the header of a file says about its JPEG frame.
enum DecodeJpegFrame {
    DECODE_JPEG_NOT_JPEG,  // the bytes do not start FF D8
    DECODE_JPEG_NO_FRAME,  // a JPEG whose frame size could not be read
    DECODE_JPEG_FRAME,     // *width and *height hold the frame's size
};

// The frame size of a JPEG file: width and height from the first
// start-of-frame segment (any SOF marker) that the marker scan meets.
// DECODE_JPEG_NO_FRAME when no frame header comes before the first scan
// within kDecodeJpegHeaderReadLimit bytes, or the header is cut off, too
// short or gives a side of 0 (a height of 0 follows the scan).
DecodeJpegFrame decode_jpeg_frame(const DecodeByteSource& source, uint32_t* width, uint32_t* height);

// Whether a JPEG may be handed to a system decoder, which allocates for the
// frame it meets before anything can refuse it.
enum DecodeJpegCheck {
    DECODE_JPEG_CHECK_NOT_JPEG,  // the bytes do not start FF D8
    DECODE_JPEG_CHECK_REFUSED,   // a frame over the limit, or no readable frame
    DECODE_JPEG_CHECK_ALLOWED,   // every frame header before the first scan passes size_ok
};

// Reads every frame header up to the first scan (a decoder may take any of
// them: most refuse a second one, some let it replace the first). ALLOWED
// only when the scan is reached within kDecodeJpegHeaderReadLimit bytes, at
// least one frame header was read and size_ok accepts each of them.
DecodeJpegCheck decode_jpeg_check_frames(const DecodeByteSource& source, DecodeSizeCheck size_ok);

// The GDI+ rotate/flip steps (RotateFlipType codes, applied in order) that
// turn an image stored with this orientation upright; the count (0..2) is
// returned. 2 -> flip X (4), 3 -> rotate 180 (2), 4 -> flip Y (6),
// 6 -> rotate 90 (1), 8 -> rotate 270 (3). The transposing orientations take
// two plain steps instead of GDI+'s combined codes 5 and 7, whose order of
// rotation and flip Wine's GDI+ gets the other way round (a mirror across
// the wrong diagonal): 5 -> flip Y, rotate 90; 7 -> flip X, rotate 90.
// 1 and anything outside 2..8 need no step.
int decode_orientation_steps(int orientation, int steps[2]);

// Orientations 5..8 exchange width and height (and the resolutions).
bool decode_orientation_swaps_axes(int orientation);
