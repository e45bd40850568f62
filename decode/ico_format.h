// ICO files and the icon groups of program files: the checks that decide
// whether an entry may be handed to the image decoder. No Win32 here; the
// GDI+ side is decode/decode_icons.h.
//
//   IcoEntry entry;
//   uint32_t count = 0;
//   if (ico_read_directory(bytes, size, index, &entry, &count)) {
//       const uint8_t* data = bytes + entry.offset;     // entry.bytes long
//       IcoImageKind kind = ico_check_image(entry, data, entry.bytes);
//       ...
//   }
//
// ICO layout (little-endian): reserved 0, type 1, count, then count entries
// of 16 bytes (width, height, colour count, reserved, planes, bit count,
// bytes in resource, image offset). An icon group resource has the same
// header with 14-byte entries that end in the 16-bit RT_ICON identifier
// instead of the offset. Width or height 0 means 256.
#pragma once

#include <cstdint>

constexpr uint32_t kIcoMaxEntries = 4096;
constexpr uint64_t kIcoMinFileBytes = 22;
constexpr uint64_t kIcoMaxFileBytes = 64ull << 20;
constexpr uint32_t kIcoHeaderBytes = 6;
constexpr uint32_t kIcoEntryBytes = 16;
constexpr uint32_t kIcoGroupEntryBytes = 14;
// A one-entry ICO: header and one directory entry, image data from here on.
constexpr uint32_t kIcoSingleHeaderBytes = kIcoHeaderBytes + kIcoEntryBytes;

// One directory entry. head holds the first 8 bytes as stored (width,
// height, colour count, reserved, planes, bit count); they are copied
// unchanged when an entry is rebuilt as a one-entry ICO.
struct IcoEntry {
    uint8_t head[8] = {};
    uint32_t bytes = 0;   // bytes in resource
    uint32_t offset = 0;  // image offset (ICO files only)
    uint16_t id = 0;      // RT_ICON identifier (icon groups only)
};

enum IcoImageKind : uint32_t {
    ICO_IMAGE_INVALID = 0,
    ICO_IMAGE_PNG,  // PNG data, handed to the decoder as it is
    ICO_IMAGE_DIB,  // a DIB without file header, decoded behind a one-entry ICO header
};

// Width and height of an entry in pixels (a stored 0 means 256).
uint32_t ico_entry_width(const IcoEntry& entry);
uint32_t ico_entry_height(const IcoEntry& entry);
uint8_t ico_entry_reserved(const IcoEntry& entry);

// Reads and checks the whole directory of an ICO file held in memory and
// returns the entry at index. Refused: a reserved field other than 0, a type
// other than 1 (cursors are 2), a count outside 1..4096, an index not below
// the count, a directory that runs past the end, and any entry (not only the
// wanted one) with a non-zero reserved byte, no data, data starting inside
// the directory or data running past the end of the file. *count is set
// when the header was read, even if the directory is refused later.
bool ico_read_directory(const uint8_t* bytes, uint64_t size, uint32_t index, IcoEntry* entry,
                        uint32_t* count);

// Checks the image data of an entry (data, size bytes): at least 8 bytes;
// PNG data needs at least 33 bytes and a 13-byte IHDR chunk first whose
// width and height equal the entry's; anything else is a DIB whose header
// (12 bytes, or 40 bytes or more and inside the data) has the entry's width,
// twice its height (image and mask), one plane and 1, 4, 8, 16, 24 or 32
// bits per pixel.
IcoImageKind ico_check_image(const IcoEntry& entry, const uint8_t* data, uint64_t size);

// Writes the 22-byte header of a one-entry ICO for this entry: reserved 0,
// type 1, count 1, the entry's first 8 bytes, its size, image offset 22.
void ico_write_single_header(const IcoEntry& entry, uint8_t out[kIcoSingleHeaderBytes]);

// Checks an icon group resource: more than 5 bytes, reserved 0, type 1,
// count 1..4096, and room for count 14-byte entries. *count is valid on
// success.
bool ico_read_group_header(const uint8_t* bytes, uint64_t size, uint32_t* count);

// Entry index of a group that passed ico_read_group_header (index < count).
IcoEntry ico_group_entry(const uint8_t* bytes, uint32_t index);
