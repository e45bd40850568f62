// XCF file header, layer records, the layer tree and the final 8-bit picture.
#include <cstdlib>
#include <cstring>

#include "decode/decode_bytes.h"
#include "decode/xcf_internal.h"

namespace {

// The 14-byte magic-and-version text (byte 13 must be zero), followed by width, height and base
// type as big-endian 32-bit values at 14, 18 and 22.
constexpr uint64_t kHeaderSize = 26;
// The room a layer record needs for its width, height and type, 4 bytes each. Offsets leaving less
// than this in the file are refused before anything is read there.
constexpr uint64_t kLayerMinBytes = 12;

bool version_accepted(uint32_t version)
{
    // 4 to 6 stored precisions in an older numbering that is not read here.
    return version <= 3 || (version >= 7 && version <= 23);
}

// The precision splits into a type (the hundreds) that selects bytes per channel, and a transfer
// (the remainder) of 0, 50 or 75. For example, 150 gives type 1, one byte, transfer 50. Types 0
// and 4 map to 0 bytes and are refused, and files up to version 11 may only use type 1.
bool precision_accepted(uint32_t version, uint32_t precision, uint32_t* bytes_per_channel)
{
    static const uint32_t kBytes[8] = {0, 1, 2, 4, 0, 2, 4, 8};
    const uint32_t type = precision / 100;
    const uint32_t transfer = precision % 100;
    if (type > 7 || kBytes[type] == 0 || (transfer != 0 && transfer != 50 && transfer != 75))
        return false;
    if (version <= 11 && type != 1)
        return false;
    *bytes_per_channel = kBytes[type];
    return true;
}

bool read_header(XcfReader* reader, uint32_t* width, uint32_t* height, uint64_t* pos)
{
    const uint8_t* b = reader->bytes;
    if (reader->size < kHeaderSize || reader->size > kXcfMaxFileSize || std::memcmp(b, "gimp xcf ", 9) != 0 ||
        b[13] != 0)
        return xcf_fail(reader, XCF_DAMAGED);
    // The text "file" in place of "v" plus three digits marks version 0.
    if (std::memcmp(b + 9, "file", 4) == 0) {
        reader->version = 0;
    } else if (b[9] == 'v' && b[10] >= '0' && b[10] <= '9' && b[11] >= '0' && b[11] <= '9' && b[12] >= '0' &&
               b[12] <= '9') {
        // Three ASCII digits read as a decimal number, e.g. "v011" gives 11.
        reader->version = uint32_t(b[10] - '0') * 100 + uint32_t(b[11] - '0') * 10 + uint32_t(b[12] - '0');
    } else {
        return xcf_fail(reader, XCF_DAMAGED);
    }
    if (!version_accepted(reader->version))
        return xcf_fail(reader, XCF_REFUSED);
    *width = decode_read_be32(b + 14);
    *height = decode_read_be32(b + 18);
    const uint32_t base_type = decode_read_be32(b + 22);
    // Each side and the area are capped before anything is sized from them; the product is taken
    // in 64 bits.
    if (*width < 1 || *width > kXcfMaxSide || *height < 1 || *height > kXcfMaxSide ||
        uint64_t(*width) * *height > kXcfMaxPixels)
        return xcf_fail(reader, XCF_LIMIT);
    if (base_type > 2)
        return xcf_fail(reader, XCF_REFUSED);
    *pos = kHeaderSize;
    // Files before version 4 store no precision, so 150 is assumed: one byte per channel with
    // transfer 50.
    reader->precision = 150;
    if (reader->version >= 4 && !xcf_read_u32(reader, pos, &reader->precision))
        return false;
    if (!precision_accepted(reader->version, reader->precision, &reader->bytes_per_channel))
        return xcf_fail(reader, XCF_REFUSED);
    return true;
}

bool read_layer_offsets(XcfReader* reader, uint64_t* pos, uint64_t* offsets, uint32_t* count)
{
    *count = 0;
    // The offset list ends at a zero offset. The bounds test checks offset <= size first, so the
    // following subtraction cannot wrap.
    for (;;) {
        uint64_t offset = 0;
        if (!xcf_read_offset(reader, pos, &offset))
            return false;
        if (offset == 0)
            return true;
        // offsets holds exactly kXcfMaxLayers entries, so any further non-zero offset is refused
        // instead of written.
        if (*count == kXcfMaxLayers)
            return xcf_fail(reader, XCF_LIMIT);
        if (offset > reader->size || kLayerMinBytes > reader->size - offset)
            return xcf_fail(reader, XCF_DAMAGED);
        offsets[(*count)++] = offset;
    }
}

bool read_layer(XcfReader* reader, uint64_t pos, XcfLayer* layer)
{
    // The defaults come first because the properties read below may override visibility, mask use
    // and opacity, and the tree links must start empty.
    layer->visible = true;
    layer->apply_mask = true;
    layer->opacity = 1.0f;
    layer->first_child = -1;
    layer->next_sibling = -1;
    const uint8_t* name = nullptr;
    uint32_t name_length = 0;
    if (!xcf_read_u32(reader, &pos, &layer->width) || !xcf_read_u32(reader, &pos, &layer->height) ||
        !xcf_read_u32(reader, &pos, &layer->type))
        return false;
    if (layer->width < 1 || layer->width > kXcfMaxSide || layer->height < 1 || layer->height > kXcfMaxSide ||
        uint64_t(layer->width) * layer->height > kXcfMaxPixels)
        return xcf_fail(reader, XCF_LIMIT);
    if (layer->type > XCF_INDEXED_ALPHA)
        return xcf_fail(reader, XCF_REFUSED);
    // The name is read only to move pos past it. The properties fill the layer's fields.
    if (!xcf_read_string(reader, &pos, &name, &name_length) || !xcf_read_properties(reader, &pos, layer) ||
        !xcf_read_offset(reader, &pos, &layer->hierarchy) || !xcf_read_offset(reader, &pos, &layer->mask))
        return false;
    if (reader->version >= 20) {
        // A list of layer effects, which the reader cannot apply.
        uint64_t effects = 0;
        if (!xcf_read_offset(reader, &pos, &effects))
            return false;
        if (effects != 0)
            return xcf_fail(reader, XCF_REFUSED);
    }
    return true;
}

// Links the layers (file order: top-most first, depth first) into lists
// that run from the bottom-most item to the top-most, following their item
// paths; *top receives the head of the top-level list.
bool build_tree(XcfReader* reader, XcfLayer* layers, uint32_t count, int32_t* top)
{
    // open[d] is the latest item seen at depth d + 1, and expected[d] is the index the next item
    // at that depth must carry.
    int32_t open[kXcfMaxPathDepth];
    uint32_t expected[kXcfMaxPathDepth] = {};
    for (int32_t& item : open)
        item = -1;
    *top = -1;
    for (uint32_t i = 0; i < count; ++i) {
        XcfLayer& layer = layers[i];
        // A layer with no path is taken as the next top-level item.
        if (layer.path_length == 0) {
            layer.path_length = 1;
            layer.path[0] = expected[0];
        }
        const uint32_t depth = layer.path_length;
        // Every ancestor level must name the open item at that level, and that item must be a
        // group.
        for (uint32_t level = 0; level + 1 < depth; ++level) {
            const int32_t parent = open[level];
            if (parent < 0 || !layers[parent].group || layers[parent].path[level] != layer.path[level])
                return xcf_fail(reader, XCF_DAMAGED);
        }
        if (layer.path[depth - 1] != expected[depth - 1])
            return xcf_fail(reader, XCF_DAMAGED);
        // Items are pushed at the head of their list, and file order runs top-most first, so each
        // list runs bottom-most to top-most. For example, top-level layers 0, 1 and 2 leave *top =
        // 2, linked 2 to 1 to 0.
        int32_t* head = depth >= 2 ? &layers[open[depth - 2]].first_child : top;
        layer.next_sibling = *head;
        *head = int32_t(i);
        open[depth - 1] = int32_t(i);
        ++expected[depth - 1];
        // An item at this depth closes every deeper group, so a later layer cannot reopen one; its
        // path would fail the checks above.
        for (uint32_t level = depth; level < kXcfMaxPathDepth; ++level) {
            open[level] = -1;
            expected[level] = 0;
        }
    }
    return true;
}

// Clamps to 0..255 with rounding, and the negated test also sends NaN to 0. For example, 0.5 gives
// 127.5 + 0.5 = 128.
uint8_t to_byte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// `rgba` arrives zeroed. Compositing leaves the colour of a pixel without
// alpha at 0 (blending with coverage gives alpha, a group's zero sum
// clears the colour), so such pixels are all zero already.
void canvas_to_rgba(const XcfReader* reader, const float* canvas, uint64_t pixels, uint8_t* rgba)
{
    for (uint64_t i = 0; i < pixels; ++i) {
        const float* p = canvas + i * 4;
        if (!(p[3] > 0.0f))
            continue;
        uint8_t* out = rgba + i * 4;
        for (int k = 0; k < 3; ++k)
            out[k] = xcf_srgb_encode(reader, p[k]);
        // Only the colour goes through the sRGB encoding; alpha is scaled linearly.
        out[3] = to_byte(p[3]);
    }
}

}  // namespace

bool xcf_decode(const uint8_t* bytes, uint64_t size, uint8_t** out_rgba, XcfInfo* info)
{
    *out_rgba = nullptr;
    std::memset(info, 0, sizeof *info);
    // The reader is allocated zeroed, so its failure code, counters and claimed pointer all start
    // cleared.
    XcfReader* reader = static_cast<XcfReader*>(std::calloc(1, sizeof(XcfReader)));
    if (!reader) {
        info->failure = XCF_LIMIT;
        return false;
    }
    reader->bytes = bytes;
    // A null buffer is read as size 0, so read_header refuses it.
    reader->size = bytes ? size : 0;
    xcf_init_tables(reader);
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pos = 0;
    uint32_t count = 0;
    int32_t top = -1;
    uint64_t* offsets = nullptr;
    XcfLayer* layers = nullptr;
    float* canvas = nullptr;
    uint8_t* rgba = nullptr;
    // Each later step runs only while ok holds, and every buffer starts null, so the single
    // cleanup at the end frees whatever was allocated on any path.
    bool ok = read_header(reader, &width, &height, &pos);
    if (ok) {
        info->width = width;
        info->height = height;
        info->version = reader->version;
        ok = xcf_read_properties(reader, &pos, nullptr);
    }
    if (ok) {
        // The offset array is sized for the maximum layer count before the count is known; the
        // layer array below is sized to count exactly.
        offsets = static_cast<uint64_t*>(xcf_alloc(reader, kXcfMaxLayers, sizeof(uint64_t)));
        ok = offsets && read_layer_offsets(reader, &pos, offsets, &count);
        // Set even when reading the offsets failed, so info reports how many were read.
        info->layer_count = count;
    }
    if (ok) {
        layers = static_cast<XcfLayer*>(xcf_alloc(reader, count, sizeof(XcfLayer)));
        ok = layers != nullptr;
    }
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = read_layer(reader, offsets[i], &layers[i]);
    if (ok)
        ok = build_tree(reader, layers, count, &top);
    // The canvas only once the layer records have been read whole.
    if (ok) {
        // Four floats per pixel: linear red, green and blue, then alpha.
        canvas = static_cast<float*>(xcf_alloc(reader, uint64_t(width) * height, 4 * sizeof(float)));
        ok = canvas && xcf_composite(reader, layers, top, canvas, width, height);
    }
    if (ok) {
        rgba = static_cast<uint8_t*>(xcf_alloc(reader, uint64_t(width) * height, 4));
        ok = rgba != nullptr;
    }
    if (ok) {
        canvas_to_rgba(reader, canvas, uint64_t(width) * height, rgba);
        *out_rgba = rgba;
    }
    // The failure recorded by xcf_fail is reported whether or not decoding succeeded.
    info->failure = reader->failure;
    std::free(canvas);
    std::free(layers);
    std::free(offsets);
    // claimed belongs to the reader and is released with it.
    std::free(reader->claimed);
    std::free(reader);
    return ok;
}

void xcf_free(uint8_t* rgba)
{
    // Releases the buffer that xcf_decode returned through out_rgba.
    std::free(rgba);
}
