// XCF reader: truncated, lying and hostile files fail cleanly; budgets hold
// at their boundaries.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "decode/xcf_internal.h"
#include "tests/decode/largest_allocation.h"
#include "tests/decode/xcf_test_support.h"
#include "tests/decode/xcf_test_writer.h"

namespace {

// This is 2^64 − 8, so the offset plus any read length of 8 or more wraps past zero in 64-bit
// arithmetic; the cases that use it must still fail as damaged.
constexpr uint64_t kNearWrap = 0xFFFFFFFFFFFFFFF8ull;

// Version 11 (64-bit offsets), RLE: a 70 x 2 layer in two tiles with a
// mask over a small opaque one.
XcfTestImage base_image()
{
    XcfTestImage image;
    image.width = 70;
    image.height = 2;
    XcfTestLayer top;
    top.width = 70;
    top.height = 2;
    top.properties = {xcf_prop_mode(kXcfModeNormal)};
    // 140 = 70 × 2 pixels, each given four samples with alpha 1 and one mask value cycling 0, 1/3,
    // 2/3, 1, so the top layer is written with a mask.
    for (uint32_t i = 0; i < 140; ++i) {
        top.samples.insert(top.samples.end(), {(i % 7) / 6.0, 0.5, (i % 3) / 2.0, 1.0});
        top.mask.push_back((i % 4) / 3.0);
    }
    image.layers = {top, xcf_test_solid_layer(3, 2, {1, 0, 0}, XCF_RGB)};
    return image;
}

// Reads the big-endian offset stored at byte field: 8 bytes wide from version 11 on and 4 before,
// e.g. 00 00 01 0A in version 10 reads 266. field plus that width must lie inside the file.
uint64_t read_offset(const XcfTestFile& file, uint32_t version, uint64_t field)
{
    uint64_t value = 0;
    for (uint32_t k = 0; k < (version >= 11 ? 8u : 4u); ++k)
        value = value << 8 | file.bytes[field + k];
    return value;
}

// Appends data at the end of the file and repoints layer 0's first tile entry to it, so the tile's
// content changes without moving any other structure. Because the new bytes end the file, a stream
// that needs more than data provides runs past the end of the file.
void point_first_tile_at(XcfTestFile* file, uint32_t version, const std::vector<uint8_t>& data)
{
    const uint64_t at = file->bytes.size();
    file->bytes.insert(file->bytes.end(), data.begin(), data.end());
    xcf_test_put_offset(file, version, file->first_tile_field[0], at);
}

// Compresses count zero bytes with zlib at level 9 and trims the buffer to the size compress2
// reports. The tile cases ask for 64 × 2 × 4 = 512 bytes, one 64 × 2 tile of four 8-bit channels,
// and for one byte fewer or more; only the exact count loads.
std::vector<uint8_t> zlib_of_zeros(size_t count)
{
    const std::vector<uint8_t> zeros(count, 0);
    uLongf size = compressBound(uLong(count));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, zeros.data(), uLong(count), 9);
    out.resize(size);
    return out;
}

// Takes the layer by value and returns the changed copy; when group is set, the group flag is
// added before the path property.
XcfTestLayer with_path(XcfTestLayer layer, const std::vector<uint32_t>& path, bool group = false)
{
    if (group)
        layer.properties.push_back(xcf_prop_group());
    layer.properties.push_back(xcf_prop_path(path));
    return layer;
}

XcfTestLayer one_pixel() { return xcf_test_solid_layer(1, 1, {0.2, 0.4, 0.6, 1}); }

using ImageEdit = std::function<void(XcfTestImage*)>;
using FileEdit = std::function<void(XcfTestFile*, const XcfTestImage&)>;

// Describes one hostile file. edit_image changes the description before it is written and
// edit_file patches the written bytes; either may be empty. failure is the code the decoder must
// report, and it is XCF_OK for the control cases.
struct HostileCase {
    const char* name;
    ImageEdit edit_image;
    FileEdit edit_file;
    XcfFailure failure;
};

// Appends to layers[0], which is the 70 × 2 masked layer of base_image unless the case replaced
// the layers.
void add_layer_property(XcfTestImage* image, XcfTestProperty property)
{
    image->layers[0].properties.push_back(property);
}

// Each case starts from base_image and changes one thing, so failure names the check that must
// catch it; XCF_OK rows beside failing ones show that neighbouring valid input still loads. In
// version 11, tile-table entries are 8 bytes apart, so first_tile_field[0] + 8 and + 16 are the
// second tile's entry and the slot after the last of the two tiles. A layer record holds width,
// height and type at +0, +4 and +8.
const HostileCase kCases[] = {
    // Header.
    {"signature", nullptr, [](XcfTestFile* f, const XcfTestImage&) { f->bytes[0] = 'G'; }, XCF_DAMAGED},
    {"byte 13", nullptr, [](XcfTestFile* f, const XcfTestImage&) { f->bytes[13] = ' '; }, XCF_DAMAGED},
    {"version digits", nullptr, [](XcfTestFile* f, const XcfTestImage&) { f->bytes[11] = 'a'; }, XCF_DAMAGED},
    {"25 bytes", nullptr, [](XcfTestFile* f, const XcfTestImage&) { f->bytes.resize(25); }, XCF_DAMAGED},
    {"base type 3", [](XcfTestImage* i) { i->base_type = 3; }, nullptr, XCF_REFUSED},
    {"image width 0", [](XcfTestImage* i) { i->width = 0; }, nullptr, XCF_LIMIT},
    {"image width 32769", [](XcfTestImage* i) { i->width = 32769; }, nullptr, XCF_LIMIT},
    {"image 4097 x 4097", [](XcfTestImage* i) { i->width = i->height = 4097; }, nullptr, XCF_LIMIT},
    {"compression 3", [](XcfTestImage* i) { i->compression = 3; }, nullptr, XCF_REFUSED},
    {"colour map of 257",
     [](XcfTestImage* i) { i->properties.push_back(xcf_prop_colormap(std::vector<uint8_t>(257 * 3))); }, nullptr,
     XCF_DAMAGED},
    {"colour map length",
     [](XcfTestImage* i) {
         // Sixteen entries take 48 bytes; the extra byte makes the payload one byte longer than
         // the entry count allows.
         XcfTestProperty map = xcf_prop_colormap(std::vector<uint8_t>(16 * 3));
         map.data.push_back(0);
         i->properties.push_back(map);
     },
     nullptr, XCF_DAMAGED},
    {"end record with a payload", [](XcfTestImage* i) { i->properties.push_back(XcfTestProperty{0, {0, 0, 0, 0}}); },
     nullptr, XCF_DAMAGED},
    {"image icc-profile parasite",
     [](XcfTestImage* i) { i->properties.push_back(xcf_prop_parasite("icc-profile", {1, 2, 3})); }, nullptr,
     XCF_REFUSED},
    {"other parasites load",
     [](XcfTestImage* i) {
         // Parasites other than icc-profile load, including one whose name only begins with
         // icc-profile, so the refusal matches the whole name.
         i->properties.push_back(xcf_prop_parasite("gimp-comment", {'h', 'i', 0}));
         i->properties.push_back(xcf_prop_parasite("icc-profile-name", {'x', 0}));
     },
     nullptr, XCF_OK},
    {"parasite past its property",
     [](XcfTestImage* i) {
         // Drops the last payload byte after the parasite was built, so its contents no longer fit
         // inside the property.
         XcfTestProperty p = xcf_prop_parasite("gimp-comment", {'h', 'i', 0});
         p.data.pop_back();
         i->properties.push_back(p);
     },
     nullptr, XCF_DAMAGED},
    // Offsets that point outside the file, also where 32 bits would wrap.
    {"layer offset past end", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Points the second layer's entry one byte past the end of the file.
         xcf_test_put_offset(f, i.version, f->layer_offset_field[1], f->bytes.size() + 1);
     },
     XCF_DAMAGED},
    {"layer offset 11 bytes before end", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Leaves 11 bytes from the offset to the end, fewer than the 12 that a layer record's
         // width, height and type fields fill.
         xcf_test_put_offset(f, i.version, f->layer_offset_field[1], f->bytes.size() - 11);
     },
     XCF_DAMAGED},
    {"layer offset near 2^64", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->layer_offset_field[0], kNearWrap); },
     XCF_DAMAGED},
    {"layer offset near 2^32 in version 10", [](XcfTestImage* i) { i->version = 10; },
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Version 10 stores 4-byte offsets; 2^32 − 8 wraps a 32-bit sum with any read of 8 or
         // more bytes.
         xcf_test_put_offset(f, i.version, f->layer_offset_field[0], 0xFFFFFFF8u);
     },
     XCF_DAMAGED},
    {"hierarchy offset near 2^64", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->hierarchy_field[0], kNearWrap); },
     XCF_DAMAGED},
    {"mask offset near 2^64", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->mask_field[0], kNearWrap); },
     XCF_DAMAGED},
    {"tile offset near 2^64", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->first_tile_field[0], ~0ull); },
     XCF_DAMAGED},
    {"zlib tile offset past end", [](XcfTestImage* i) { i->compression = 2; },
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Compression 2 sends the same out-of-range tile offset through the zlib tile path.
         xcf_test_put_offset(f, i.version, f->first_tile_field[0], f->bytes.size() + 1);
     },
     XCF_DAMAGED},
    {"second tile offset 0", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->first_tile_field[0] + 8, 0); },
     XCF_DAMAGED},
    {"no end after the last tile", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { xcf_test_put_offset(f, i.version, f->first_tile_field[0] + 16, 1); },
     XCF_DAMAGED},
    {"hierarchy bytes per pixel", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Sets the u32 at byte 8 of layer 0's hierarchy record, the bytes-per-pixel field, to 3,
         // which disagrees with the four-channel top layer.
         xcf_test_put_u32(&f->bytes, read_offset(*f, i.version, f->hierarchy_field[0]) + 8, 3);
     },
     XCF_DAMAGED},
    {"level width", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // The hierarchy's level offset sits at byte 12. The level record starts with its width,
         // here set to 69 against the layer's 70.
         const uint64_t hierarchy = read_offset(*f, i.version, f->hierarchy_field[0]);
         xcf_test_put_u32(&f->bytes, read_offset(*f, i.version, hierarchy + 12), 69);
     },
     XCF_DAMAGED},
    {"mask width", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // The mask record starts with its width, set to 69 against the layer's 70.
         xcf_test_put_u32(&f->bytes, read_offset(*f, i.version, f->mask_field[0]), 69);
     },
     XCF_DAMAGED},
    // Tile data.
    {"RLE opcode 128 with count 0", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, {128, 0, 0, 1, 2, 3}); }, XCF_DAMAGED},
    {"RLE opcode 127 with count 0", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, {127, 0, 0, 1, 2, 3}); }, XCF_DAMAGED},
    {"RLE run past the tile", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, {126, 1, 1, 2, 9, 9}); }, XCF_DAMAGED},
    {"RLE copy past the tile", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) {
         // The first tile holds 64 × 2 = 128 pixels. A run of 127 followed by a copy of 2 asks for
         // 129, one more than the tile holds. The trailing bytes of 7 keep the stream from
         // reaching the end of the file first, so the overrun is what fails.
         std::vector<uint8_t> data(200, 7);
         const uint8_t start[] = {126, 1, 128, 0, 2};   // 127 pixels, then a copy of 2
         std::copy(start, start + 5, data.begin());
         point_first_tile_at(f, i.version, data);
     },
     XCF_DAMAGED},
    {"RLE stream past the file", nullptr,
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, {126, 1}); }, XCF_DAMAGED},
    {"zlib tile one byte short", [](XcfTestImage* i) { i->compression = 2; },
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, zlib_of_zeros(64 * 2 * 4 - 1)); },
     XCF_DAMAGED},
    {"zlib tile one byte long", [](XcfTestImage* i) { i->compression = 2; },
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, zlib_of_zeros(64 * 2 * 4 + 1)); },
     XCF_DAMAGED},
    {"zlib tile exact", [](XcfTestImage* i) { i->compression = 2; },
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, zlib_of_zeros(64 * 2 * 4)); },
     XCF_OK},
    {"zlib tile not zlib", [](XcfTestImage* i) { i->compression = 2; },
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, std::vector<uint8_t>(600, 0x55)); },
     XCF_DAMAGED},
    {"uncompressed tile past the file", [](XcfTestImage* i) { i->compression = 0; },
     [](XcfTestFile* f, const XcfTestImage& i) { point_first_tile_at(f, i.version, std::vector<uint8_t>(511, 1)); },
     XCF_DAMAGED},
    // Structures read twice: a small file could otherwise describe a large
    // picture by pointing every tile, level or layer at the same bytes.
    {"tiles share one offset",
     [](XcfTestImage* i) {
         // A width of 128 gives exactly two full 64-pixel tiles of one solid colour. A second
         // entry pointing at the first tile would still decode the same picture, so only the reuse
         // itself can cause the refusal.
         i->width = 128;
         i->layers = {xcf_test_solid_layer(128, 2, {0.2, 0.4, 0.6, 1})};
     },
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Writes the first tile's offset into the second tile's entry.
         xcf_test_put_offset(f, i.version, f->first_tile_field[0] + 8, f->first_tile[0]);
     },
     XCF_DAMAGED},
    {"hierarchies share a level", [](XcfTestImage* i) { i->layers = {one_pixel(), one_pixel()}; },
     [](XcfTestFile* f, const XcfTestImage& i) {
         // Points layer 1's hierarchy at layer 0's level record, read from byte 12 of each
         // hierarchy.
         const uint64_t level_field_0 = read_offset(*f, i.version, f->hierarchy_field[0]) + 12;
         const uint64_t level_field_1 = read_offset(*f, i.version, f->hierarchy_field[1]) + 12;
         xcf_test_put_offset(f, i.version, level_field_1, read_offset(*f, i.version, level_field_0));
     },
     XCF_DAMAGED},
    {"layers share a hierarchy", [](XcfTestImage* i) { i->layers = {one_pixel(), one_pixel()}; },
     [](XcfTestFile* f, const XcfTestImage& i) {
         xcf_test_put_offset(f, i.version, f->hierarchy_field[1], read_offset(*f, i.version, f->hierarchy_field[0]));
     },
     XCF_DAMAGED},
    {"a layer listed twice", [](XcfTestImage* i) { i->layers = {one_pixel(), one_pixel()}; },
     [](XcfTestFile* f, const XcfTestImage& i) {
         xcf_test_put_offset(f, i.version, f->layer_offset_field[1], f->layer_pos[0]);
     },
     XCF_DAMAGED},
    // Layer records and properties.
    {"layer width 0", nullptr, [](XcfTestFile* f, const XcfTestImage&) { xcf_test_put_u32(&f->bytes, f->layer_pos[0], 0); },
     XCF_LIMIT},
    {"layer width 32769", nullptr,
     [](XcfTestFile* f, const XcfTestImage&) { xcf_test_put_u32(&f->bytes, f->layer_pos[0], 32769); }, XCF_LIMIT},
    {"layer 4097 x 4097", nullptr,
     [](XcfTestFile* f, const XcfTestImage&) {
         // Each side is below the 32769 that fails on its own, so only the area, 4097 × 4097 =
         // 16,785,409 pixels, can trip the limit.
         xcf_test_put_u32(&f->bytes, f->layer_pos[0], 4097);
         xcf_test_put_u32(&f->bytes, f->layer_pos[0] + 4, 4097);
     },
     XCF_LIMIT},
    {"layer type 6", nullptr, [](XcfTestFile* f, const XcfTestImage&) { xcf_test_put_u32(&f->bytes, f->layer_pos[0] + 8, 6); },
     XCF_REFUSED},
    {"layer name without its 0", nullptr, [](XcfTestFile* f, const XcfTestImage&) { f->bytes[f->layer_pos[0] + 17] = 'x'; },
     XCF_DAMAGED},
    {"layer icc-profile parasite", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_parasite("icc-profile", {})); },
     nullptr, XCF_REFUSED},
    {"floating selection", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(5, 0)); }, nullptr, XCF_REFUSED},
    {"property 47", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(47, 0)); }, nullptr, XCF_REFUSED},
    {"property 48", [](XcfTestImage* i) { add_layer_property(i, XcfTestProperty{48, {}}); }, nullptr, XCF_REFUSED},
    {"property 49", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(49, 1)); }, nullptr, XCF_REFUSED},
    {"opacity 256", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(6, 256)); }, nullptr, XCF_DAMAGED},
    {"opacity of 2 bytes", [](XcfTestImage* i) { add_layer_property(i, XcfTestProperty{6, {0, 1}}); }, nullptr,
     XCF_DAMAGED},
    {"float opacity NaN", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_float_opacity(std::nanf(""))); },
     nullptr, XCF_DAMAGED},
    {"float opacity 1.5", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_float_opacity(1.5f)); }, nullptr,
     XCF_DAMAGED},
    {"offsets of 4 bytes", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(15, 0)); }, nullptr, XCF_DAMAGED},
    {"mode 30", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_mode(30)); }, nullptr, XCF_REFUSED},
    {"pass-through raster layer", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_mode(kXcfModePassThrough)); },
     nullptr, XCF_REFUSED},
    {"composite mode 2", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(35, 2)); }, nullptr, XCF_REFUSED},
    {"composite mode -2", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(35, uint32_t(-2))); }, nullptr,
     XCF_REFUSED},
    {"composite mode -1", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(35, uint32_t(-1))); }, nullptr,
     XCF_OK},
    {"composite space 3", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(36, 3)); }, nullptr, XCF_REFUSED},
    {"composite space -3", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(36, uint32_t(-3))); }, nullptr,
     XCF_REFUSED},
    {"composite space most negative",
     [](XcfTestImage* i) { add_layer_property(i, xcf_prop_u32(36, 0x80000000u)); }, nullptr, XCF_REFUSED},
    {"effects offset from version 20",
     [](XcfTestImage* i) {
         // A non-zero effects offset in a version 20 layer is refused; the next case, version 20
         // with no effects, loads.
         i->version = 20;
         i->layers[0].effects_offset = 40;
     },
     nullptr, XCF_REFUSED},
    {"no effects from version 20", [](XcfTestImage* i) { i->version = 20; }, nullptr, XCF_OK},
    {"indexed index 200 of 16",
     [](XcfTestImage* i) {
         // Base type 2 with a 16-entry colour map. Index 200 lies far past the last entry, 15,
         // which the next case shows is accepted.
         i->base_type = 2;
         i->properties.push_back(xcf_prop_colormap(std::vector<uint8_t>(16 * 3, 9)));
         i->layers = {xcf_test_solid_layer(2, 1, {200, 1}, XCF_INDEXED_ALPHA)};
     },
     nullptr, XCF_DAMAGED},
    {"indexed index 15 of 16",
     [](XcfTestImage* i) {
         i->base_type = 2;
         i->properties.push_back(xcf_prop_colormap(std::vector<uint8_t>(16 * 3, 9)));
         i->layers = {xcf_test_solid_layer(2, 1, {15, 1}, XCF_INDEXED_ALPHA)};
     },
     nullptr, XCF_OK},
    {"indexed with 16-bit samples",
     [](XcfTestImage* i) {
         i->version = 12;
         i->precision = 250;
         i->layers = {xcf_test_solid_layer(2, 1, {0}, XCF_INDEXED)};
     },
     nullptr, XCF_REFUSED},
    // Item paths.
    {"path under a raster layer", [](XcfTestImage* i) { i->layers = {with_path(one_pixel(), {0}), with_path(one_pixel(), {0, 0})}; },
     nullptr, XCF_DAMAGED},
    {"path skips an index", [](XcfTestImage* i) { i->layers = {with_path(one_pixel(), {1})}; }, nullptr, XCF_DAMAGED},
    {"path skips a level",
     [](XcfTestImage* i) { i->layers = {with_path(one_pixel(), {0}, true), with_path(one_pixel(), {0, 0, 0})}; },
     nullptr, XCF_DAMAGED},
    {"path into a closed group",
     [](XcfTestImage* i) {
         // Group {0} holds {0, 0}, and {1} then closes it, so {0, 1} tries to re-enter a group
         // already left. In the valid ordering further down, {0, 1} comes before {1}.
         i->layers = {with_path(one_pixel(), {0}, true), with_path(one_pixel(), {0, 0}), with_path(one_pixel(), {1}),
                      with_path(one_pixel(), {0, 1})};
     },
     nullptr, XCF_DAMAGED},
    {"path given twice", [](XcfTestImage* i) { i->layers = {with_path(with_path(one_pixel(), {0}), {0})}; }, nullptr,
     XCF_DAMAGED},
    {"path of 6 bytes", [](XcfTestImage* i) { add_layer_property(i, XcfTestProperty{30, {0, 0, 0, 0, 0, 0}}); },
     nullptr, XCF_DAMAGED},
    {"path of 0 bytes", [](XcfTestImage* i) { add_layer_property(i, XcfTestProperty{30, {}}); }, nullptr, XCF_DAMAGED},
    {"path of 65 entries", [](XcfTestImage* i) { add_layer_property(i, xcf_prop_path(std::vector<uint32_t>(65, 0))); },
     nullptr, XCF_DAMAGED},
    {"paths in order",
     [](XcfTestImage* i) {
         // The same items in a valid order: every child of {0} comes before {1}.
         i->layers = {with_path(one_pixel(), {0}, true), with_path(one_pixel(), {0, 0}), with_path(one_pixel(), {0, 1}),
                      with_path(one_pixel(), {1})};
     },
     nullptr, XCF_OK},
    {"group mask size",
     [](XcfTestImage* i) {
         // A 2 × 1 group with a mask of two values; the file edit shrinks the mask record's width
         // to 1, so the mask no longer matches the group.
         XcfTestLayer group = with_path(xcf_test_solid_layer(2, 1, {0, 0, 0, 0}), {0}, true);
         group.mask = {1, 0.5};
         i->layers = {group, with_path(one_pixel(), {0, 0})};
     },
     [](XcfTestFile* f, const XcfTestImage& i) {
         xcf_test_put_u32(&f->bytes, read_offset(*f, i.version, f->mask_field[0]), 1);
     },
     XCF_DAMAGED},
};

// Builds base_image, applies the image edit, writes the file, applies the byte edit and decodes.
// ok must hold exactly when the case expects XCF_OK, and the failure code must match exactly. On
// failure no pixels may come back at all, so a rejected file never yields a partial picture.
TEST(XcfHostile, DamagedRefusedAndOverLimitFilesFail)
{
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        XcfTestImage image = base_image();
        if (c.edit_image)
            c.edit_image(&image);
        XcfTestFile file = xcf_test_write(image);
        if (c.edit_file)
            c.edit_file(&file, image);
        const XcfDecoded decoded = xcf_test_decode(file.bytes);
        EXPECT_EQ(decoded.ok, c.failure == XCF_OK);
        EXPECT_EQ(decoded.info.failure, c.failure);
        EXPECT_EQ(decoded.rgba.empty(), c.failure != XCF_OK);
    }
}

// For compressions 0, 1 and 2, decodes every proper prefix of a valid file, from 0 bytes to one
// byte short. Each prefix must fail with XCF_DAMAGED, never with a limit or a refusal. ASSERT
// stops at the first prefix that breaks this and reports its size.
TEST(XcfHostile, EveryTruncationFails)
{
    for (uint32_t compression = 0; compression <= 2; ++compression) {
        XcfTestImage image = base_image();
        image.compression = compression;
        const std::vector<uint8_t> whole = xcf_test_write(image).bytes;
        ASSERT_TRUE(xcf_test_decode(whole).ok);
        for (size_t size = 0; size < whole.size(); ++size) {
            const XcfDecoded decoded =
                xcf_test_decode(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
            ASSERT_FALSE(decoded.ok) << "compression " << compression << " size " << size;
            ASSERT_EQ(decoded.info.failure, XCF_DAMAGED) << size;
        }
    }
}

// With one-pixel layers only the count can matter: 4096 layers load and 4097 hit XCF_LIMIT.
TEST(XcfHostile, AtMost4096Layers)
{
    for (uint32_t count : {4096u, 4097u}) {
        XcfTestImage image;
        image.layers.assign(count, one_pixel());
        const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
        EXPECT_EQ(decoded.ok, count == 4096);
        EXPECT_EQ(decoded.info.failure, count == 4096 ? XCF_OK : XCF_LIMIT);
    }
}

// The two runs differ only in the number of records, so the cap falls between 99,999 and 100,000
// records of the skipped type 9 in one list.
TEST(XcfHostile, AtMost100000PropertiesPerList)
{
    for (uint32_t unknown : {99999u, 100000u}) {
        XcfTestImage image;
        image.layers = {one_pixel()};
        image.layers[0].properties.assign(unknown, XcfTestProperty{9, {}});   // "linked", skipped
        const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
        EXPECT_EQ(decoded.ok, unknown == 99999u) << unknown;
        EXPECT_EQ(decoded.info.failure, unknown == 99999u ? XCF_OK : XCF_LIMIT);
    }
}

// Layers of 4096 x 4096 pixels without tiles: sixteen make the whole
// budget of 268,435,456 pixels, a seventeenth is over it, even on a canvas
// of one pixel.
TEST(XcfHostile, PixelTotalIsCapped)
{
    // empty_level writes the 4096 × 4096 grey layers without tiles. The budget is charged from the
    // layer headers while the file stays small.
    for (uint32_t count : {16u, 17u}) {
        XcfTestImage image;
        XcfTestLayer big;
        big.width = big.height = 4096;
        big.type = XCF_GREY;
        big.empty_level = true;
        image.layers.assign(count, big);
        const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
        EXPECT_EQ(decoded.ok, count == 16) << count;
        EXPECT_EQ(decoded.info.failure, count == 16 ? XCF_OK : XCF_LIMIT);
    }
}

// A layer header may promise 4096 x 4096 pixels of 64-bit floats (512 MiB)
// in a file of a few hundred bytes: a tile table too short for the layer is
// refused before the layer is allocated, and a level stored without tiles
// is read without allocating it at all.
TEST(XcfHostile, HugeLayersOfSmallFilesAllocateLittle)
{
    struct Case {
        const char* name;
        uint32_t type;
        bool empty_level;
        XcfFailure failure;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {"tile table of 2 x 2 pixels", XCF_RGBA, false, XCF_DAMAGED, {}},
        {"empty level with alpha", XCF_RGBA, true, XCF_OK, {0, 0, 0, 0}},
        {"empty level without alpha", XCF_RGB, true, XCF_OK, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XcfTestImage image;
        image.version = 12;
        image.precision = 700;
        // The layer is written with samples of 1.0, yet the empty-level cases expect black. A
        // level without tiles yields zero samples, and the result is opaque only for RGB, which
        // has no alpha channel.
        XcfTestLayer layer = xcf_test_solid_layer(2, 2, std::vector<double>(c.type == XCF_RGB ? 3 : 4, 1.0), c.type);
        layer.empty_level = c.empty_level;
        image.layers = {layer};
        XcfTestFile file = xcf_test_write(image);
        // The layer record and its level now claim 4096 x 4096 pixels.
        const uint64_t hierarchy = read_offset(file, image.version, file.hierarchy_field[0]);
        const uint64_t level = read_offset(file, image.version, hierarchy + 12);
        // Sets width (+0) and height (+4) to 4096 in the layer record, the hierarchy and the
        // level. Their sizes then agree, and only the tile table, written for 2 × 2, is too short
        // for the claim.
        for (uint64_t at : {file.layer_pos[0], hierarchy, level}) {
            xcf_test_put_u32(&file.bytes, at, 4096);
            xcf_test_put_u32(&file.bytes, at + 4, 4096);
        }
        XcfDecoded decoded;
        uint64_t largest = 0;
        // The allocation bound is checked only when largest_allocation_during returns true; the
        // failure code and pixels are checked in every case.
        if (largest_allocation_during([&] { decoded = xcf_test_decode(file.bytes); }, &largest)) {
            // 1 << 20 is 1 MiB, against the 512 MiB the layer claims.
            EXPECT_LT(largest, 1u << 20);
        }
        EXPECT_EQ(decoded.info.failure, c.failure);
        EXPECT_EQ(decoded.rgba, c.rgba);
    }
}

// Group canvases are as large as the image: on the largest image two nested
// groups use the whole 512 MiB budget, a third is refused.
TEST(XcfHostile, GroupCanvasMemoryIsCapped)
{
    // Three groups nest at {0}, {0, 0} and {0, 0, 0}, with one pixel at depth four so the
    // innermost group has content. Each group layer is 1 × 1, but its canvas counts at the 4096 ×
    // 4096 image size, so the third canvas is the one that exceeds the budget.
    XcfTestImage image;
    image.width = image.height = 4096;
    XcfTestLayer group = xcf_test_solid_layer(1, 1, {0, 0, 0, 0});
    image.layers = {with_path(group, {0}, true), with_path(group, {0, 0}, true), with_path(group, {0, 0, 0}, true),
                    with_path(one_pixel(), {0, 0, 0, 0})};
    const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.info.failure, XCF_LIMIT);
}

}  // namespace
