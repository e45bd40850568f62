// Bounded reads and property lists of the XCF reader.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decode/decode_bytes.h"
#include "decode/xcf_internal.h"

namespace {

enum : uint32_t {
    PROP_END = 0,
    PROP_COLORMAP = 1,
    PROP_FLOATING_SELECTION = 5,
    PROP_OPACITY = 6,
    PROP_MODE = 7,
    PROP_VISIBLE = 8,
    PROP_APPLY_MASK = 11,
    PROP_OFFSETS = 15,
    PROP_COMPRESSION = 17,
    PROP_PARASITES = 21,
    PROP_GROUP_ITEM = 29,
    PROP_ITEM_PATH = 30,
    PROP_FLOAT_OPACITY = 33,
    PROP_COMPOSITE_MODE = 35,
    PROP_COMPOSITE_SPACE = 36,
};

// Item properties newer GIMP versions write for features the reader cannot
// show (layer effects and their kin): refusing is better than a wrong picture.
bool unsupported_layer_property(uint32_t type)
{
    // Any of these types refuses the whole file, and this check runs before any length check, so
    // the length of such a property never matters.
    return type == PROP_FLOATING_SELECTION || type == 47 || type == 48 || type == 49;
}

// Only the colour map and the compression are taken from the image's list; every other image
// property is accepted unread.
bool read_image_property(XcfReader* reader, uint32_t type, const uint8_t* data, uint32_t length)
{
    switch (type) {
    case PROP_COLORMAP: {
        if (length < 4)
            return xcf_fail(reader, XCF_DAMAGED);
        const uint32_t count = decode_read_be32(data);
        // The payload is a 4-byte count and then three bytes per entry, so 16 entries need a
        // length of exactly 52; more than 256 would overrun the colormap array.
        if (count > 256 || uint64_t(length) != 3ull * count + 4)
            return xcf_fail(reader, XCF_DAMAGED);
        reader->colormap_count = count;
        std::memcpy(reader->colormap, data + 4, 3ull * count);
        return true;
    }
    case PROP_COMPRESSION:
        if (length != 1)
            return xcf_fail(reader, XCF_DAMAGED);
        // A wrong length is damage, but an unknown method is refused, since the file may be well
        // formed.
        if (data[0] > 2)
            return xcf_fail(reader, XCF_REFUSED);
        reader->compression = data[0];
        return true;
    default:
        return true;
    }
}

// Most cases need one 32-bit value (`four`); unlisted types pass untouched. When both opacity
// forms appear, the later one wins.
bool read_layer_property(XcfReader* reader, XcfLayer* layer, uint32_t type, const uint8_t* data, uint32_t length)
{
    if (unsupported_layer_property(type))
        return xcf_fail(reader, XCF_REFUSED);
    const bool four = length == 4;
    switch (type) {
    case PROP_OPACITY:
        if (!four || decode_read_be32(data) > 255)
            return xcf_fail(reader, XCF_DAMAGED);
        // For example, a stored 128 gives 128 / 255, about 0.502.
        layer->opacity = float(decode_read_be32(data)) / 255.0f;
        return true;
    case PROP_MODE:
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->mode = decode_read_be32(data);
        return true;
    case PROP_VISIBLE:
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->visible = decode_read_be32(data) != 0;
        return true;
    case PROP_APPLY_MASK:
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->apply_mask = decode_read_be32(data) != 0;
        return true;
    case PROP_OFFSETS:
        if (length != 8)
            return xcf_fail(reader, XCF_DAMAGED);
        // The cast turns large values into negative offsets: 0xFFFFFFF6 becomes -10.
        layer->x = int32_t(decode_read_be32(data));
        layer->y = int32_t(decode_read_be32(data + 4));
        return true;
    case PROP_GROUP_ITEM:
        if (length != 0)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->group = true;
        return true;
    case PROP_ITEM_PATH:
        // The length must be a multiple of 4 and hold 1 to 64 entries (12 bytes give 3). A path
        // that is already set means a second one, which is damage.
        if (length < 4 || length > 4 * kXcfMaxPathDepth || length % 4 != 0 ||
            layer->path_length != 0)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->path_length = length / 4;
        for (uint32_t i = 0; i < layer->path_length; ++i)
            layer->path[i] = decode_read_be32(data + 4 * i);
        return true;
    case PROP_FLOAT_OPACITY: {
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        const uint32_t bits = decode_read_be32(data);
        float value;
        // The 32 bits are the float's pattern; a NaN fails isfinite and is damage.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            return xcf_fail(reader, XCF_DAMAGED);
        layer->opacity = value;
        return true;
    }
    case PROP_COMPOSITE_MODE: {
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        // GIMP stores a setting it chose itself negated; -1 and 1 are union,
        // 0 is automatic, the clipping modes cannot be shown.
        const int32_t value = int32_t(decode_read_be32(data));
        // The value is only checked; nothing is stored, since the accepted settings all composite
        // the same way.
        if (value < -1 || value > 1)
            return xcf_fail(reader, XCF_REFUSED);
        return true;
    }
    case PROP_COMPOSITE_SPACE: {
        if (!four)
            return xcf_fail(reader, XCF_DAMAGED);
        // The value is widened before it is negated, because negating INT32_MIN in 32 bits would
        // overflow; -2 and 2 both store 2, perceptual.
        const int64_t value = int32_t(decode_read_be32(data));
        const int64_t magnitude = value < 0 ? -value : value;
        if (magnitude > 2)
            return xcf_fail(reader, XCF_REFUSED);
        layer->composite_space = uint32_t(magnitude);
        return true;
    }
    case PROP_PARASITES:
        return xcf_check_parasites(reader, data, length);
    default:
        return true;
    }
}

}  // namespace

// Keeping only the first failure means the errors that cascade from it cannot hide the cause.
bool xcf_fail(XcfReader* reader, XcfFailure failure)
{
    if (reader->failure == XCF_OK)
        reader->failure = failure;
    return false;
}

const uint8_t* xcf_take_bytes(XcfReader* reader, uint64_t* pos, uint64_t length)
{
    // Written so that neither side can wrap: offsets come from the file in 64 bits.
    if (*pos > reader->size || length > reader->size - *pos) {
        xcf_fail(reader, XCF_DAMAGED);
        return nullptr;
    }
    const uint8_t* data = reader->bytes + *pos;
    *pos += length;
    return data;
}

bool xcf_read_u32(XcfReader* reader, uint64_t* pos, uint32_t* value)
{
    const uint8_t* p = xcf_take_bytes(reader, pos, 4);
    if (!p)
        return false;
    *value = decode_read_be32(p);
    return true;
}

bool xcf_read_offset(XcfReader* reader, uint64_t* pos, uint64_t* value)
{
    if (reader->version < 11) {
        uint32_t narrow = 0;
        if (!xcf_read_u32(reader, pos, &narrow))
            return false;
        *value = narrow;
        return true;
    }
    const uint8_t* p = xcf_take_bytes(reader, pos, 8);
    if (!p)
        return false;
    *value = uint64_t(decode_read_be32(p)) << 32 | decode_read_be32(p + 4);
    return true;
}

bool xcf_read_string(XcfReader* reader, uint64_t* pos, const uint8_t** text, uint32_t* length)
{
    if (!xcf_read_u32(reader, pos, length))
        return false;
    *text = xcf_take_bytes(reader, pos, *length);
    if (!*text)
        return false;
    // The text points into the file, and the length counts the closing 0; a length of 0 takes no
    // bytes.
    if (*length > 0 && (*text)[*length - 1] != 0)
        return xcf_fail(reader, XCF_DAMAGED);
    return true;
}

bool xcf_check_parasites(XcfReader* reader, const uint8_t* data, uint64_t length)
{
    // The payload is a reader of its own, bounded by the property's length.
    XcfReader payload = {};
    // The zeroed payload reader starts at XCF_OK with no claimed map, so bounds failures inside
    // the payload land here first.
    payload.bytes = data;
    payload.size = length;
    payload.version = reader->version;
    uint64_t pos = 0;
    bool ok = true;
    // Each parasite is a name string, a flags word, a size and that many bytes, and the loop ends
    // exactly at the payload's end. The name check compares sizeof "icc-profile" bytes, 12 with
    // the closing 0, so only the exact name matches.
    while (ok && pos < length) {
        const uint8_t* name = nullptr;
        uint32_t name_length = 0;
        uint32_t flags = 0;
        uint32_t size = 0;
        ok = xcf_read_string(&payload, &pos, &name, &name_length) && xcf_read_u32(&payload, &pos, &flags) &&
             xcf_read_u32(&payload, &pos, &size) && xcf_take_bytes(&payload, &pos, size) != nullptr;
        // Colour management is not applied here; showing such an image
        // without its profile would show wrong colours.
        if (ok && name_length == sizeof "icc-profile" && std::memcmp(name, "icc-profile", name_length) == 0)
            return xcf_fail(reader, XCF_REFUSED);
    }
    // A payload failure is copied to the outer reader, and xcf_fail answers false.
    return ok || xcf_fail(reader, payload.failure);
}

bool xcf_read_properties(XcfReader* reader, uint64_t* pos, XcfLayer* layer)
{
    // Each entry is a type and a length, and its payload is taken whole before dispatch, so every
    // handler sees `length` bytes within the file. The loop also moves *pos past the list for the
    // caller.
    for (uint32_t count = 0; count < kXcfMaxProperties; ++count) {
        uint32_t type = 0;
        uint32_t length = 0;
        if (!xcf_read_u32(reader, pos, &type) || !xcf_read_u32(reader, pos, &length))
            return false;
        const uint8_t* data = xcf_take_bytes(reader, pos, length);
        if (!data)
            return false;
        if (type == PROP_END)
            return length == 0 || xcf_fail(reader, XCF_DAMAGED);
        // Without a layer, parasites are checked here, because read_image_property would pass them
        // unread.
        const bool ok = layer ? read_layer_property(reader, layer, type, data, length)
                              : (type == PROP_PARASITES ? xcf_check_parasites(reader, data, length)
                                                        : read_image_property(reader, type, data, length));
        if (!ok)
            return false;
    }
    // Reached only after kXcfMaxProperties entries without an end entry.
    return xcf_fail(reader, XCF_LIMIT);
}

void* xcf_alloc(XcfReader* reader, uint64_t count, uint64_t size)
{
    // Every caller's count is capped by the image limits, so SIZE_MAX
    // bounds only matter on a 32-bit build.
    if (size != 0 && count > SIZE_MAX / size) {
        xcf_fail(reader, XCF_LIMIT);
        return nullptr;
    }
    // A zero count or size still asks for one byte, because calloc may answer null for zero; this
    // way null here always means failure.
    void* block = std::calloc(size_t(count ? count : 1), size_t(size ? size : 1));
    if (!block)
        xcf_fail(reader, XCF_LIMIT);
    return block;
}
