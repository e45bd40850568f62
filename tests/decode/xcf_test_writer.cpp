/*
 * Builds XCF files in memory from an XcfTestImage. The file is a header, then image properties
 * ending with a compression property, then a zero-terminated layer offset table. Each layer record
 * follows with its hierarchy, one level and its 64 x 64 tiles, plus an optional mask channel with
 * a hierarchy of its own. Offsets are written as zero placeholders and patched once the target's
 * position is known: 4 bytes each before version 11 and 8 from it. Samples pass through
 * xcf_test_encode_sample and then raw, zlib or per-byte-plane RLE tile encoding, and the positions
 * of records, offset fields and first tiles are returned in XcfTestFile.
 */
#include "tests/decode/xcf_test_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Channel count per layer type, indexed by type; types 4 and 5 are the indexed ones, whose first
// channel holds the index itself.
const uint32_t kChannels[] = {3, 4, 1, 2, 1, 2};

void put32(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v >> 24));
    out->push_back(uint8_t(v >> 16));
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

// From version 11 an offset is 64 bits, written high word then low word; before it only the low 32
// bits are kept.
void put_offset(std::vector<uint8_t>* out, uint32_t version, uint64_t v)
{
    if (version >= 11)
        put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}

// Overwrites an offset field already in out, using the same width rule as put_offset.
void put_offset_at(std::vector<uint8_t>* out, uint32_t version, uint64_t field, uint64_t value)
{
    if (version >= 11) {
        xcf_test_put_u32(out, field, uint32_t(value >> 32));
        field += 4;
    }
    xcf_test_put_u32(out, field, uint32_t(value));
}

// Each property is type, byte length and data; the list ends with a record of type 0 and length 0.
void put_properties(std::vector<uint8_t>* out, const std::vector<XcfTestProperty>& properties)
{
    for (const XcfTestProperty& p : properties) {
        put32(out, p.type);
        put32(out, uint32_t(p.data.size()));
        out->insert(out->end(), p.data.begin(), p.data.end());
    }
    put32(out, 0);
    put32(out, 0);
}

uint32_t bytes_per_channel(uint32_t precision)
{
    // Indexed by precision / 100: 150 gives index 1 and one byte, 250 gives two, 650 gives four,
    // and anything from 700 clamps to index 7, which is eight bytes. Indices 0 and 4 hold 0 and
    // fall back to one byte below.
    static const uint32_t kBytes[8] = {0, 1, 2, 4, 0, 2, 4, 8};
    const uint32_t bytes = kBytes[std::min<uint32_t>(precision / 100, 7)];
    return bytes ? bytes : 1;   // precisions the reader refuses still get a file
}

// Converts a float to IEEE half-precision bits by rebiasing the exponent from 127 to 15 and
// rounding the dropped mantissa bits half up. Example: 1.0f has exponent 15 and mantissa 0, giving
// 0x3C00.
uint16_t float_to_half(float f)
{
    uint32_t x = 0;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = x >> 16 & 0x8000u;
    const int exponent = int(x >> 23 & 0xFF) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFFu;
    // Values too large for a half, float infinities among them, become half infinity with their
    // sign.
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    // Below the normal range the result is subnormal: the implicit leading 1 is restored and the
    // mantissa is shifted right by 14 - exponent, which is 14 to 24 bits. Anything under exponent
    // -10 is too small and gives a signed zero.
    if (exponent <= 0) {
        if (exponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000u;
        const uint32_t shift = uint32_t(14 - exponent);
        uint32_t half = mantissa >> shift;
        // Adds one when the last bit shifted out is set.
        if (mantissa >> (shift - 1) & 1)
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = uint32_t(exponent) << 10 | mantissa >> 13;
    // Bit 12 is the highest dropped bit. A carry out of the 10-bit mantissa steps into the
    // exponent, which gives the next larger value.
    if (mantissa & 0x1000u)
        ++half;
    return uint16_t(sign | half);
}

// Interleaved bytes of a width x height layer or mask.
std::vector<uint8_t> encode_pixels(uint32_t precision, uint32_t type, bool mask, const std::vector<double>& samples)
{
    // Mask samples are never indexed. For indexed layers only the first sample of each pixel is
    // cast straight to a byte without scaling, while any other channel is encoded at the image
    // precision.
    const bool indexed = !mask && (type == 4 || type == 5);
    const uint32_t channels = mask ? 1 : kChannels[type];
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (indexed && i % channels == 0) {
            out.push_back(uint8_t(samples[i]));
            continue;
        }
        const std::vector<uint8_t> s = xcf_test_encode_sample(precision, samples[i]);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

std::vector<uint8_t> encode_tile(const XcfTestImage& image, const std::vector<uint8_t>& tile, uint32_t bpp)
{
    // Compression 0 stores the tile bytes as they are, 2 compresses the whole tile with zlib at
    // level 9, and any other value gets RLE.
    if (image.compression == 0)
        return tile;
    if (image.compression == 2) {
        uLongf size = compressBound(uLong(tile.size()));
        std::vector<uint8_t> out(size);
        compress2(out.data(), &size, tile.data(), uLong(tile.size()), 9);
        out.resize(size);
        return out;
    }
    std::vector<uint8_t> out;
    // RLE works on byte planes: byte c of every pixel forms stream c, so the high and low bytes of
    // a 16-bit sample land in separate streams. Example: RGBA at 8 bits gives four streams of tw x
    // th bytes each.
    const size_t pixels = tile.size() / bpp;
    for (uint32_t c = 0; c < bpp; ++c) {
        std::vector<uint8_t> channel(pixels);
        for (size_t i = 0; i < pixels; ++i)
            channel[i] = tile[i * bpp + c];
        const std::vector<uint8_t> stream = xcf_test_rle(channel, image.rle_wide_counts);
        out.insert(out.end(), stream.begin(), stream.end());
    }
    return out;
}

// Where the first tile's offset field sits, where its stored data starts and how many bytes it
// takes; the last two stay 0 when the level is empty.
struct Written {
    uint64_t first_tile_field = 0;
    uint64_t first_tile = 0;
    uint64_t first_tile_size = 0;
};

// Hierarchy, one level and its tiles at the end of `out`.
Written write_hierarchy(const XcfTestImage& image, std::vector<uint8_t>* out, uint32_t width, uint32_t height,
                        uint32_t bpp, std::vector<uint8_t> pixels, bool empty)
{
    // Samples that do not fit the layer (cases the reader refuses) are cut or padded.
    if (!empty)
        pixels.resize(size_t(width) * height * bpp);
    Written written;
    put32(out, width);
    put32(out, height);
    put32(out, bpp);
    // The level offset is patched at the end, once the tiles are written.
    const uint64_t level_field = out->size();
    put_offset(out, image.version, 0);
    put_offset(out, image.version, 0);   // no further levels
    const uint64_t level = out->size();
    put32(out, width);
    put32(out, height);
    // Tiles are 64 x 64 in row-major order, with edge tiles cut to what remains. Example: width
    // 100 gives 2 columns, the second 36 pixels wide.
    const uint32_t columns = (width + 63) / 64;
    const uint32_t rows = (height + 63) / 64;
    const uint64_t fields = out->size();
    written.first_tile_field = fields;
    // One extra zero entry past the last tile ends the tile offset list; with empty set, every
    // entry stays 0.
    for (uint32_t i = 0; i <= columns * rows; ++i)
        put_offset(out, image.version, 0);
    for (uint32_t i = 0; !empty && i < columns * rows; ++i) {
        const uint32_t x = i % columns * 64;
        const uint32_t y = i / columns * 64;
        const uint32_t tw = std::min(64u, width - x);
        const uint32_t th = std::min(64u, height - y);
        std::vector<uint8_t> tile;
        for (uint32_t row = 0; row < th; ++row) {
            // Copies the tile's rows out of the full row-major image, so the tile holds tw x th
            // pixels packed without gaps.
            const size_t start = (size_t(y + row) * width + x) * bpp;
            tile.insert(tile.end(), pixels.begin() + long(start), pixels.begin() + long(start + size_t(tw) * bpp));
        }
        const std::vector<uint8_t> stored = encode_tile(image, tile, bpp);
        const uint64_t at = out->size();
        if (i == 0) {
            written.first_tile = at;
            written.first_tile_size = stored.size();
        }
        out->insert(out->end(), stored.begin(), stored.end());
        // Tile offset fields are 8 bytes apart from version 11 and 4 before it.
        put_offset_at(out, image.version, fields + uint64_t(i) * (image.version >= 11 ? 8 : 4), at);
    }
    put_offset_at(out, image.version, level_field, level);
    return written;
}

}  // namespace

// A property whose data is one big-endian word.
XcfTestProperty xcf_prop_u32(uint32_t type, uint32_t value)
{
    XcfTestProperty p{type, {}};
    put32(&p.data, value);
    return p;
}

XcfTestProperty xcf_prop_mode(uint32_t mode) { return xcf_prop_u32(7, mode); }
XcfTestProperty xcf_prop_visible(bool visible) { return xcf_prop_u32(8, visible ? 1 : 0); }
// The group property carries no data bytes.
XcfTestProperty xcf_prop_group() { return XcfTestProperty{29, {}}; }

// Negative offsets are written as their two's-complement words.
XcfTestProperty xcf_prop_offsets(int32_t x, int32_t y)
{
    XcfTestProperty p{15, {}};
    put32(&p.data, uint32_t(x));
    put32(&p.data, uint32_t(y));
    return p;
}

// The float's bit pattern is stored unchanged as one word.
XcfTestProperty xcf_prop_float_opacity(float opacity)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &opacity, 4);
    return xcf_prop_u32(33, bits);
}

// One word per path index, in order; an empty path gives a zero-length property.
XcfTestProperty xcf_prop_path(const std::vector<uint32_t>& path)
{
    XcfTestProperty p{30, {}};
    for (uint32_t index : path)
        put32(&p.data, index);
    return p;
}

// The data is the name length counting its NUL, the name, the NUL, the word 1, the data length and
// then the data.
XcfTestProperty xcf_prop_parasite(const std::string& name, const std::vector<uint8_t>& data)
{
    XcfTestProperty p{21, {}};
    put32(&p.data, uint32_t(name.size() + 1));
    p.data.insert(p.data.end(), name.begin(), name.end());
    p.data.push_back(0);
    put32(&p.data, 1);
    put32(&p.data, uint32_t(data.size()));
    p.data.insert(p.data.end(), data.begin(), data.end());
    return p;
}

// The entry count is the byte count divided by three, rounded down, but every byte is written.
XcfTestProperty xcf_prop_colormap(const std::vector<uint8_t>& rgb)
{
    XcfTestProperty p{1, {}};
    put32(&p.data, uint32_t(rgb.size() / 3));
    p.data.insert(p.data.end(), rgb.begin(), rgb.end());
    return p;
}

std::vector<uint8_t> xcf_test_encode_sample(uint32_t precision, double value)
{
    std::vector<uint8_t> out;
    // One-byte precisions, including those whose table entry is 0, take case 1; otherwise
    // precision / 100 picks the form, and 7 or above falls to the 64-bit double. Example: 0.5 at
    // precision 150 rounds 127.5 to 128, and 1.0 at 250 gives FF FF.
    switch (bytes_per_channel(precision) == 1 ? 1 : precision / 100) {
    case 1:
        out.push_back(uint8_t(std::lround(value * 255.0)));
        break;
    case 2: {
        const uint32_t v = uint32_t(std::lround(value * 65535.0));
        out = {uint8_t(v >> 8), uint8_t(v)};
        break;
    }
    case 3:
        // llround is needed because 4294967295.0 is beyond long on platforms where long is 32
        // bits.
        put32(&out, uint32_t(std::llround(value * 4294967295.0)));
        break;
    case 5: {
        const uint16_t v = float_to_half(float(value));
        out = {uint8_t(v >> 8), uint8_t(v)};
        break;
    }
    case 6: {
        const float f = float(value);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        put32(&out, bits);
        break;
    }
    default: {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        put32(&out, uint32_t(bits >> 32));
        put32(&out, uint32_t(bits));
        break;
    }
    }
    return out;
}

// Runs of three or more equal bytes become repeat records and everything else literal records,
// each count capped at 65535. Short forms use one count byte: run - 1 for a repeat (2..126) and
// 256 - length for a literal (129..255). Longer counts, or all counts when wide is set, use 127 or
// 128 followed by a big-endian 16-bit count. Example: {5,5,5,5,1,2} gives 3,5 and then 254,1,2.
std::vector<uint8_t> xcf_test_rle(const std::vector<uint8_t>& s, bool wide)
{
    std::vector<uint8_t> out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && s[i + run] == s[i] && run < 65535)
            ++run;
        if (run >= 3) {
            if (run <= 127 && !wide) {
                out.push_back(uint8_t(run - 1));
            } else {
                out.push_back(127);
                out.push_back(uint8_t(run >> 8));
                out.push_back(uint8_t(run));
            }
            out.push_back(s[i]);
            i += run;
            continue;
        }
        size_t j = i;
        // A literal stops just before three equal bytes so they can become a repeat. It is never
        // empty, since a run shorter than three at i means s[i] does not start three equal bytes.
        while (j < n && j - i < 65535 && !(j + 2 < n && s[j] == s[j + 1] && s[j] == s[j + 2]))
            ++j;
        const size_t length = j - i;
        if (length <= 127 && !wide) {
            out.push_back(uint8_t(256 - length));
        } else {
            out.push_back(128);
            out.push_back(uint8_t(length >> 8));
            out.push_back(uint8_t(length));
        }
        out.insert(out.end(), s.begin() + long(i), s.begin() + long(j));
        i = j;
    }
    return out;
}

// Overwrites four bytes at pos, big-endian; the vector is not grown, so pos + 4 must not exceed
// its size.
void xcf_test_put_u32(std::vector<uint8_t>* bytes, uint64_t pos, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        (*bytes)[pos + k] = uint8_t(value >> (24 - 8 * k));
}

void xcf_test_put_offset(XcfTestFile* file, uint32_t version, uint64_t field, uint64_t value)
{
    put_offset_at(&file->bytes, version, field, value);
}

// Repeats the given pixel width x height times. Its length should match the channel count of type,
// because the writer pads or cuts samples that do not fit.
XcfTestLayer xcf_test_solid_layer(uint32_t width, uint32_t height, const std::vector<double>& pixel, uint32_t type)
{
    XcfTestLayer layer;
    layer.width = width;
    layer.height = height;
    layer.type = type;
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i)
        layer.samples.insert(layer.samples.end(), pixel.begin(), pixel.end());
    return layer;
}

XcfTestFile xcf_test_write(const XcfTestImage& image)
{
    XcfTestFile file;
    std::vector<uint8_t>& out = file.bytes;
    // snprintf replaces "file" at offset 9 with "v" and the version's last three digits. The 14
    // bytes written are the 13 characters plus the NUL, as in "gimp xcf v011" and its terminator.
    char header[16] = "gimp xcf file";
    if (!image.file_tag)
        std::snprintf(header + 9, sizeof header - 9, "v%03u", image.version % 1000);
    for (int k = 0; k < 14; ++k)
        out.push_back(uint8_t(header[k]));
    put32(&out, image.width);
    put32(&out, image.height);
    put32(&out, image.base_type);
    if (image.version >= 4)
        put32(&out, image.precision);
    std::vector<XcfTestProperty> properties = image.properties;
    // The compression property always comes last, after the caller's properties, and holds one
    // byte.
    properties.push_back(XcfTestProperty{17, {uint8_t(image.compression)}});
    put_properties(&out, properties);
    for (size_t i = 0; i < image.layers.size(); ++i) {
        // One placeholder per layer, patched with the layer's position once that layer is written.
        file.layer_offset_field.push_back(out.size());
        put_offset(&out, image.version, 0);
    }
    put_offset(&out, image.version, 0);   // end of layers
    put_offset(&out, image.version, 0);   // no channels
    const uint32_t bpc = bytes_per_channel(image.precision);
    for (size_t i = 0; i < image.layers.size(); ++i) {
        const XcfTestLayer& layer = image.layers[i];
        const uint64_t start = out.size();
        file.layer_pos.push_back(start);
        xcf_test_put_offset(&file, image.version, file.layer_offset_field[i], start);
        put32(&out, layer.width);
        put32(&out, layer.height);
        put32(&out, layer.type);
        // The name is written as length 2, then the bytes 'L' and NUL.
        put32(&out, 2);
        out.push_back('L');
        out.push_back(0);
        put_properties(&out, layer.properties);
        const uint64_t hierarchy_field = out.size();
        file.hierarchy_field.push_back(hierarchy_field);
        put_offset(&out, image.version, 0);
        const uint64_t mask_field = out.size();
        file.mask_field.push_back(mask_field);
        put_offset(&out, image.version, 0);
        // From version 20 a third offset follows the mask field; it is written as given and never
        // patched.
        if (image.version >= 20)
            put_offset(&out, image.version, layer.effects_offset);
        // The hierarchy starts right after the layer header, so its field takes the current size.
        xcf_test_put_offset(&file, image.version, hierarchy_field, out.size());
        // Types above 5 are written with one channel. bpp is channels times bytes per channel, so
        // RGBA at 16 bits gives 8.
        const uint32_t bpp = (layer.type <= 5 ? kChannels[layer.type] : 1) * bpc;
        const Written written = write_hierarchy(image, &out, layer.width, layer.height, bpp,
                                                layer.empty_level ? std::vector<uint8_t>()
                                                    : encode_pixels(image.precision, layer.type, false, layer.samples),
                                                layer.empty_level);
        file.first_tile_field.push_back(written.first_tile_field);
        file.first_tile.push_back(written.first_tile);
        file.first_tile_size.push_back(written.first_tile_size);
        // The mask channel is width, height, the name "M" and no properties, then a hierarchy
        // offset pointing just past itself, with a bpp of one channel.
        if (!layer.mask.empty()) {
            xcf_test_put_offset(&file, image.version, mask_field, out.size());
            put32(&out, layer.width);
            put32(&out, layer.height);
            put32(&out, 2);
            out.push_back('M');
            out.push_back(0);
            put_properties(&out, {});
            const uint64_t field = out.size();
            put_offset(&out, image.version, 0);
            xcf_test_put_offset(&file, image.version, field, out.size());
            write_hierarchy(image, &out, layer.width, layer.height, bpc,
                            encode_pixels(image.precision, layer.type, true, layer.mask), false);
        }
    }
    return file;
}
