// Readers that turn a file's bytes into MetaList rows: container detection,
// the JPEG segment walk, the RIFF (WebP) walk, and the block readers (EXIF,
// XMP, ICC, IPTC, Photoshop resources, PNG chunks). No Win32; every reader
// works on bytes the caller keeps, copies nothing but reassembled ICC
// chunks, inflated PNG text and the raw IPTC bytes, and counts damage in
// the list instead of failing.
//
//   MetaList list = {};
//   meta_read_container(&list, view, size);
//   ... list.container_kind, list.rows ...
//   meta_list_free(&list);
#pragma once

#include <cstdint>

#include "metadata/meta_list.h"

// Clears the list (all fields zero; a filled list must be freed first),
// detects the container and runs its readers. ISO BMFF files (kind 5) are
// only recognised here; their items are read by meta_read_isobmff.
void meta_read_container(MetaList* list, const uint8_t* data, uint64_t size);

enum MetaBlockKind : int { META_BLOCK_EXIF = 1, META_BLOCK_XMP = 2, META_BLOCK_ICC = 3 };

// Hands one block to its reader. A block above 4 MiB or an unknown kind
// counts one problem. meta_list_block is the same.
void meta_describe_block(MetaList* list, int kind, const uint8_t* bytes, uint64_t length);
void meta_list_block(MetaList* list, int kind, const uint8_t* bytes, uint64_t length);

// One JPEG marker segment: offsets into the data.
struct JpegSegment {
    uint64_t marker_pos;    // the marker's first 0xFF
    uint64_t end;           // position after the segment
    uint64_t payload_pos;
    uint64_t payload_length;
    uint8_t marker;
};

// Next segment at or after *position (scan data are crossed byte by byte):
// 1 found (position moved to its end), 0 end of data, -1 damaged.
int meta_next_jpeg_segment(const uint8_t* data, uint64_t end, uint64_t* position, JpegSegment* segment);

// The JPEG walk from offset 2: COM texts, EXIF and XMP APP1, APP13, and the
// ICC profile reassembled from its APP2 chunks.
void meta_list_jpeg_segments(MetaList* list, const uint8_t* data, uint64_t size);

// The one EXIF APP1 segment before the first scan: 1 with *start (its 0xFF)
// and *end, 0 none, -1 damaged or a second EXIF APP1.
int meta_find_exif_app1(const uint8_t* data, uint64_t size, uint64_t* start, uint64_t* end);

// First position at or after from where needle occurs; size when absent.
uint64_t meta_find_bytes(const uint8_t* data, uint64_t size, uint64_t from, const char* needle);

// The chunks of a WebP RIFF file: EXIF, XMP and ICCP to their readers.
void meta_read_riff(MetaList* list, const uint8_t* data, uint64_t size);

// One EXIF block (with or without its "Exif" 00 00 header) or a whole TIFF
// stream: IFD rows, embedded blocks, and the GPS position.
void meta_read_exif_tiff(MetaList* list, const uint8_t* bytes, uint64_t length);

// The XMP packet as one row (area "XMP").
void meta_list_xmp_row(MetaList* list, const uint8_t* bytes, uint64_t length);

// An ICC profile: header rows and its description and copyright texts.
void meta_list_icc(MetaList* list, const uint8_t* bytes, uint64_t length);

// One block of IPTC-IIM datasets.
void meta_dump_iptc(MetaList* list, const uint8_t* bytes, uint64_t length);
// Next dataset at *position: 1 found, 0 end of block, -1 damaged.
int meta_next_iptc_dataset(const uint8_t* bytes, uint64_t length, uint64_t* position, uint8_t* record,
                           uint8_t* dataset, uint64_t* data_pos, uint64_t* data_length);

// Photoshop image resources ("Photoshop 3.0" 00 and 8BIM blocks); IPTC-NAA
// resources (1028) go to the IPTC reader.
void meta_read_photoshop_irb(MetaList* list, const uint8_t* bytes, uint64_t length);
// Next 8BIM block at *position: 1 found, 0 end, -1 damaged.
int meta_next_8bim_block(const uint8_t* bytes, uint64_t length, uint64_t* position, uint16_t* id,
                         uint64_t* block_start, uint64_t* data_pos, uint64_t* data_length);

// The chunks of a PNG file from offset 8: eXIf, text chunks, iCCP, pHYs, tIME.
void meta_list_png_chunks(MetaList* list, const uint8_t* bytes, uint64_t length);
