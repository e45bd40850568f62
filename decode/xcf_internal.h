// Records and helpers shared by the parts of the XCF reader (xcf_reader.h
// is the public face). Every value in an XCF file is big-endian; every
// offset and length is handled in 64 bits, since files from version 11 on
// carry 64-bit offsets.
#pragma once

#include <cstdint>

#include "decode/xcf_reader.h"

constexpr uint64_t kXcfMaxFileSize = 512ull * 1024 * 1024;
constexpr uint32_t kXcfMaxSide = 32768;
constexpr uint64_t kXcfMaxPixels = 16777216;
constexpr uint32_t kXcfMaxLayers = 4096;
constexpr uint32_t kXcfMaxProperties = 100000;
constexpr uint64_t kXcfMaxPixelTotal = 268435456;
constexpr uint64_t kXcfMaxGroupBytes = 512ull * 1024 * 1024;
constexpr uint32_t kXcfMaxPathDepth = 64;
constexpr uint32_t kXcfTileSide = 64;

// Layer types as the file numbers them.
enum XcfLayerType : uint32_t {
    XCF_RGB = 0,
    XCF_RGBA = 1,
    XCF_GREY = 2,
    XCF_GREY_ALPHA = 3,
    XCF_INDEXED = 4,
    XCF_INDEXED_ALPHA = 5,
};

// Layer modes the reader composites.
constexpr uint32_t kXcfModeLegacyNormal = 0;
constexpr uint32_t kXcfModeNormal = 28;
constexpr uint32_t kXcfModePassThrough = 61;
constexpr uint32_t kXcfSpacePerceptual = 2;

struct XcfLayer {
    uint32_t width;
    uint32_t height;
    uint32_t type;
    uint32_t mode;
    uint32_t composite_space;   // magnitude as stored: 0 auto, 1 linear, 2 perceptual
    bool visible;
    bool apply_mask;
    bool group;
    int32_t x;
    int32_t y;
    float opacity;              // 0..1
    uint64_t hierarchy;
    uint64_t mask;              // 0: no mask
    uint32_t path_length;       // 0: no item path
    uint32_t path[kXcfMaxPathDepth];
    int32_t first_child;        // layer indices, -1 for none
    int32_t next_sibling;
};

struct XcfReader {
    const uint8_t* bytes;
    uint64_t size;
    uint32_t version;
    uint32_t compression;        // 0 none, 1 RLE, 2 zlib
    uint32_t precision;
    uint32_t bytes_per_channel;
    XcfFailure failure;          // the first problem
    uint32_t colormap_count;
    uint8_t colormap[256 * 3];
    uint64_t pixel_total;        // layer and group pixels composited so far
    uint64_t group_bytes;        // group canvases currently allocated
    // The hierarchies, levels and tiles read so far (xcf_claim_offset): one
    // bit per byte of the file, allocated at the first claim.
    uint8_t* claimed;
    // Tables for 8-bit samples and the final encoding (xcf_init_tables):
    // the same values the formulas give, without a power function per sample.
    float byte_to_unit[256];     // v / 255
    float byte_to_linear[256];   // xcf_srgb_to_linear(v / 255)
    float byte_to_srgb[256];     // xcf_linear_to_srgb(v / 255)
    float srgb_byte_start[256];  // smallest linear value that xcf_srgb_encode turns into each byte
};

// Records the first failure; always answers false.
bool xcf_fail(XcfReader* reader, XcfFailure failure);

// Bounded read at *pos: answers the bytes [*pos, *pos + length) and advances
// *pos, or marks the file damaged and answers null.
const uint8_t* xcf_take_bytes(XcfReader* reader, uint64_t* pos, uint64_t length);
bool xcf_read_u32(XcfReader* reader, uint64_t* pos, uint32_t* value);
// 4 bytes up to version 10, 8 bytes from version 11.
bool xcf_read_offset(XcfReader* reader, uint64_t* pos, uint64_t* value);
// A 4-byte length and that many bytes whose last is 0 (or length 0).
bool xcf_read_string(XcfReader* reader, uint64_t* pos, const uint8_t** text, uint32_t* length);

// Reads a property list at *pos. With a layer the layer rules apply, with
// null the image rules (also used for mask channels).
bool xcf_read_properties(XcfReader* reader, uint64_t* pos, XcfLayer* layer);
// The payload of a parasites property; an "icc-profile" parasite refuses.
bool xcf_check_parasites(XcfReader* reader, const uint8_t* data, uint64_t length);

// Marks a hierarchy, level or tile offset as read. GIMP stores every one of
// them once; an offset met again (or 0, the file header) would let a small
// file make the reader decode the same bytes over and over, so it is damage.
bool xcf_claim_offset(XcfReader* reader, uint64_t offset);

// The first level of the hierarchy at `hierarchy` as a zeroed-then-filled
// buffer of width x height x bytes_per_pixel bytes (release with free), or
// null after marking the failure. Pixel i lies at i x *step bytes: a level
// stored without tiles (empty, all zero) comes back as one zero pixel with
// *step 0, so that a file cannot make the reader allocate a layer it never
// stored. The level's tile table is checked against the file before the
// buffer is allocated: room for every tile offset, each one new and with
// room for the smallest stored tile after it.
uint8_t* xcf_read_tiles(XcfReader* reader, uint64_t hierarchy, uint32_t width, uint32_t height,
                        uint32_t bytes_per_pixel, uint64_t* step);

// A checked (count x size) allocation, zeroed; null after marking a limit.
void* xcf_alloc(XcfReader* reader, uint64_t count, uint64_t size);

// One stored sample as 0..1.
float xcf_channel_to_float(uint32_t precision, uint32_t bytes_per_channel, const uint8_t* sample);
float xcf_srgb_to_linear(float x);
float xcf_linear_to_srgb(float x);
// The same curves for the compositing of float values, from tables built
// once per process and interpolated linearly, no further from the exact
// curves than the formulas above: blending goes through them for every
// pixel and channel, where a power function each time would cost seconds.
float xcf_srgb_to_linear_fast(float x);
float xcf_linear_to_srgb_fast(float x);

void xcf_init_tables(XcfReader* reader);
// A canvas value as an 8-bit sRGB byte: xcf_linear_to_srgb, then 0 for 0 or
// less, 255 for 1 or more, else v x 255 + 0.5 truncated.
uint8_t xcf_srgb_encode(const XcfReader* reader, float linear);

// Composites the list that starts at `first` (bottom-most to top-most) into
// `canvas`: width x height pixels of linear red, green, blue and straight
// alpha as floats.
bool xcf_composite(XcfReader* reader, const XcfLayer* layers, int32_t first, float* canvas, uint32_t width,
                   uint32_t height);
