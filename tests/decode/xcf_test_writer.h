// A small XCF writer for the reader's tests: it makes the versions,
// precisions and compressions GIMP no longer writes, and files that are
// damaged on purpose (with the positions of the parts a test wants to break).
//
//   XcfTestImage image;                     // version 11, 8-bit, RLE
//   image.width = image.height = 2;
//   image.layers.push_back(xcf_test_solid_layer(2, 2, {1, 0, 0, 1}));
//   XcfTestFile file = xcf_test_write(image);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XcfTestProperty {
    uint32_t type;
    std::vector<uint8_t> data;
};

XcfTestProperty xcf_prop_u32(uint32_t type, uint32_t value);
XcfTestProperty xcf_prop_mode(uint32_t mode);
XcfTestProperty xcf_prop_visible(bool visible);
XcfTestProperty xcf_prop_offsets(int32_t x, int32_t y);
XcfTestProperty xcf_prop_float_opacity(float opacity);
XcfTestProperty xcf_prop_group();
XcfTestProperty xcf_prop_path(const std::vector<uint32_t>& path);
XcfTestProperty xcf_prop_parasite(const std::string& name, const std::vector<uint8_t>& data);
XcfTestProperty xcf_prop_colormap(const std::vector<uint8_t>& rgb);

struct XcfTestLayer {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t type = 1;                         // RGBA
    std::vector<XcfTestProperty> properties;   // written in order before the end record
    // width x height x channels samples in the stored domain, 0..1; for
    // indexed layers the first channel holds the index itself.
    std::vector<double> samples;
    std::vector<double> mask;                  // width x height, empty: no mask
    bool empty_level = false;                  // first tile offset 0
    uint64_t effects_offset = 0;               // the extra offset from version 20
};

struct XcfTestImage {
    uint32_t version = 11;
    bool file_tag = false;                     // "file" instead of "vNNN"
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t base_type = 0;
    uint32_t precision = 150;                  // written from version 4
    uint32_t compression = 1;                  // 0 none, 1 RLE, 2 zlib
    bool rle_wide_counts = false;              // every RLE run with a 2-byte count (opcodes 127, 128)
    std::vector<XcfTestProperty> properties;   // before the compression property
    std::vector<XcfTestLayer> layers;          // file order: top-most first
};

struct XcfTestFile {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> layer_pos;           // each layer record
    std::vector<uint64_t> layer_offset_field;  // each entry of the layer offset table
    std::vector<uint64_t> hierarchy_field;     // each layer's hierarchy offset field
    std::vector<uint64_t> mask_field;          // each layer's mask offset field
    std::vector<uint64_t> first_tile_field;    // each layer's first tile offset field
    std::vector<uint64_t> first_tile;          // each layer's first tile data
    std::vector<uint64_t> first_tile_size;     // and its stored size
};

XcfTestFile xcf_test_write(const XcfTestImage& image);

// Overwrites an offset field (4 or 8 bytes by version) in a written file.
void xcf_test_put_offset(XcfTestFile* file, uint32_t version, uint64_t field, uint64_t value);
void xcf_test_put_u32(std::vector<uint8_t>* bytes, uint64_t pos, uint32_t value);

// Samples of one stored channel value in a precision, big-endian.
std::vector<uint8_t> xcf_test_encode_sample(uint32_t precision, double value);

// A layer of one colour (channels as the type needs: RGBA 4, RGB 3, ...).
XcfTestLayer xcf_test_solid_layer(uint32_t width, uint32_t height, const std::vector<double>& pixel,
                                  uint32_t type = 1);

// The RLE stream of one byte channel, as the writer encodes it.
std::vector<uint8_t> xcf_test_rle(const std::vector<uint8_t>& channel, bool wide_counts);
