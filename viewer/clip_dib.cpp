/*
 * Converts between packed clipboard DIB blocks and 32-bit BGRA pixels, and pre-checks the start of
 * PNG clipboard data. Reading goes through parse_layout first. It validates the header, masks,
 * colour table and pixel area against the block size and records them in a DibLayout. Only then
 * does clip_dib_read allocate the output and let convert_rows fill it, so convert_rows relies on
 * every offset it uses having been checked already. Writing goes the other way: clip_build_dib
 * lays out a 40- or 124-byte header in a zeroed block, then copies or composites each row of the
 * view. clip_paste_format_order and clip_png_header choose and inspect paste formats without
 * touching pixels.
 */
#include "viewer/clip_dib.h"

#include <climits>
#include <cmath>

#include "decode/decode_bytes.h"
#include "decode/png_chunks.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

// Compression codes accepted from offset 16 of an information header; any other value makes
// parse_layout fail.
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitfields = 3;
constexpr uint32_t kCompressionAlphaBitfields = 6;
// Colour-space tags compared with offset 56 of a 124-byte header. The linked and embedded tags
// make parse_layout check where the profile sits; the sRGB tag is the one clip_build_dib writes.
constexpr uint32_t kColourSpaceSrgb = 0x73524742;
constexpr uint32_t kColourSpaceLinked = 0x4C494E4B;
constexpr uint32_t kColourSpaceEmbedded = 0x4D424544;
constexpr uint32_t kIntentImages = 4;
// Upper bound on the optional palette of a 16-, 24- or 32-bit image, which is only size-checked
// and then skipped.
constexpr uint32_t kMaxTableEntriesDeep = 65536;

// Width, height and resolution fields are signed, so the little-endian word is reinterpreted as
// int32_t.
int32_t load_i32(const uint8_t* p) { return static_cast<int32_t>(decode_read_le32(p)); }

uint32_t pixels_per_metre(float dpi)
{
    // NaN also fails the dpi > 0 test, so it is written as 0 like any other out-of-range value.
    // Example: 96 dpi gives 96 / 0.0254 = 3779.5, rounded to 3780 pixels per metre.
    if (!(dpi > 0.0f) || dpi > static_cast<float>(kImageMaxDpi))
        return 0;
    return static_cast<uint32_t>(std::lround(static_cast<double>(dpi) / 0.0254));
}

float dpi_from_ppm(int32_t ppm) { return ppm > 0 ? static_cast<float>(ppm * 0.0254) : 96.0f; }

// Composites one channel over white with alpha a, rounding to nearest: c = 0, a = 128 gives (0 +
// 255 x 127 + 127) / 255 = 127.
uint8_t over_white(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

// Everything the header says, checked, before any pixel is touched.
struct DibLayout {
    // The header's own size field, which selects the core or information layout.
    uint32_t header_size;
    uint32_t width;
    // Magnitude of the signed height; bottom_up records its sign.
    uint32_t rows;
    bool bottom_up;
    uint32_t bits;
    uint32_t masks[4];  // red, green, blue, alpha
    // Absolute offsets into the block. table_offset starts at the header end and moves past
    // explicit masks after a 40-byte header.
    uint64_t table_offset;
    // Number of palette entries; table_entry is 3 for the core header and 4 otherwise.
    uint32_t table_count;
    uint32_t table_entry;
    uint64_t pixel_offset;
    // Bytes per source row, padded to a multiple of 4.
    uint64_t stride;
    float dpi_x, dpi_y;
};

// Fills d->masks from the compression mode and header size, and after a 40-byte header with
// explicit masks moves table_offset past them. BI_RGB always succeeds: 16- and 32-bit images get
// the fixed 5-5-5 and 8-8-8 layouts, while other depths keep zero masks that are never read.
bool read_masks(const uint8_t* bytes, uint64_t size, uint32_t compression, DibLayout* d)
{
    const uint32_t hs = d->header_size;
    if (compression == kCompressionRgb) {
        if (d->bits == 16) {
            d->masks[0] = 0x7C00;
            d->masks[1] = 0x03E0;
            d->masks[2] = 0x001F;
        } else if (d->bits == 32) {
            d->masks[0] = 0xFF0000;
            d->masks[1] = 0xFF00;
            d->masks[2] = 0xFF;
            // A header longer than 55 bytes holds a fourth mask at offset 52, so a BI_RGB 32-bit
            // image can still carry alpha; otherwise alpha stays 0, which clip_scale_bitfield
            // treats as opaque.
            d->masks[3] = hs > 55 ? decode_read_le32(bytes + 52) : 0;
        }
        return true;
    }
    // Bitfield compression is accepted only for 16 and 32 bits.
    if (d->bits != 16 && d->bits != 32)
        return false;
    const bool with_alpha = compression == kCompressionAlphaBitfields;
    if (hs == 40) {
        // The masks follow a plain information header.
        const uint32_t count = with_alpha ? 4 : 3;
        // parse_layout has already checked size >= hs, so this subtraction cannot wrap.
        if (size - hs < 4ull * count)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            d->masks[i] = decode_read_le32(bytes + hs + 4 * i);
        d->table_offset = hs + 4ull * count;
        return true;
    }
    // A 52-byte header ends right after the three colour masks at offsets 40 to 51, leaving no
    // room for the alpha mask BI_ALPHABITFIELDS needs.
    if (hs == 52 && with_alpha)
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        d->masks[i] = decode_read_le32(bytes + 40 + 4 * i);
    // With a header of 56 bytes or more, the alpha mask stored in the header is used as well.
    if (hs > 55)
        d->masks[3] = decode_read_le32(bytes + 52);
    return true;
}

// Other depths use a palette or fixed bytes and have no masks to check. Each colour mask must be
// valid, the alpha mask only when present, and no two masks may share a bit; a zero alpha mask
// always passes the overlap test.
bool masks_ok(const DibLayout& d)
{
    if (d.bits != 16 && d.bits != 32)
        return true;
    for (int i = 0; i < 3; ++i)
        if (!clip_bitfield_mask_valid(d.masks[i], d.bits))
            return false;
    if (d.masks[3] != 0 && !clip_bitfield_mask_valid(d.masks[3], d.bits))
        return false;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if ((d.masks[i] & d.masks[j]) != 0)
                return false;
    return true;
}

// Fills *d from the header and proves, in 64-bit arithmetic, that the masks, colour table and
// every pixel row lie inside the size bytes. A true result means convert_rows can read without
// further bounds checks. Order matters: masks come before the table because read_masks can move
// table_offset, and the table comes before the pixels, whose offset follows it.
bool parse_layout(const uint8_t* bytes, uint64_t size, DibLayout* d)
{
    *d = DibLayout{};
    // Twelve bytes cover the whole core header, so the core fields below need no further size
    // check.
    if (!bytes || size < 12)
        return false;
    const uint32_t hs = decode_read_le32(bytes);
    d->header_size = hs;
    uint32_t compression = kCompressionRgb;
    uint32_t colours_used = 0;
    int64_t height = 0;
    if (hs == 12) {
        // Core header: unsigned 16-bit sides, always bottom-up, 3-byte entries.
        d->width = decode_read_le16(bytes + 4);
        height = decode_read_le16(bytes + 6);
        if (decode_read_le16(bytes + 8) != 1)
            return false;
        d->bits = decode_read_le16(bytes + 10);
        d->table_entry = 3;
        d->dpi_x = d->dpi_y = 96.0f;
    } else if (hs == 40 || hs == 52 || hs == 56 || hs == 108 || hs == 124) {
        // The information header must be complete before its fields are read.
        if (size < hs)
            return false;
        const int32_t w = load_i32(bytes + 4);
        const int32_t h = load_i32(bytes + 8);
        // A zero or negative width and a zero height are refused. INT32_MIN is refused too, so
        // every accepted height has a magnitude of at most INT32_MAX.
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return false;
        d->width = static_cast<uint32_t>(w);
        height = h;
        // The planes field must be 1, as in the core header.
        if (decode_read_le16(bytes + 12) != 1)
            return false;
        d->bits = decode_read_le16(bytes + 14);
        compression = decode_read_le32(bytes + 16);
        if (compression != kCompressionRgb && compression != kCompressionBitfields &&
            compression != kCompressionAlphaBitfields)
            return false;
        // Horizontal and vertical resolution, stored in pixels per metre.
        d->dpi_x = dpi_from_ppm(load_i32(bytes + 24));
        d->dpi_y = dpi_from_ppm(load_i32(bytes + 28));
        // Colours-used count; 0 means the full palette for the depth.
        colours_used = decode_read_le32(bytes + 32);
        d->table_entry = 4;
    } else {
        return false;
    }
    d->bottom_up = height > 0;
    // A negative height means top-down; its magnitude is the row count.
    const uint64_t rows = height > 0 ? static_cast<uint64_t>(height) : static_cast<uint64_t>(-height);
    if (rows > UINT32_MAX || !image_size_ok(d->width, static_cast<uint32_t>(rows)))
        return false;
    d->rows = static_cast<uint32_t>(rows);
    const uint32_t bits = d->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    // The table follows the header unless read_masks moves it past explicit masks.
    d->table_offset = hs;
    if (!read_masks(bytes, size, compression, d) || !masks_ok(*d))
        return false;

    // Example: 4 bits allows at most 16 entries, a colours-used value of 0 means all 16, and 20
    // would be refused.
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        if (colours_used > most)
            return false;
        d->table_count = colours_used == 0 ? most : colours_used;
    } else {
        // Deep images may carry an optimisation palette; it is skipped.
        if (colours_used > kMaxTableEntriesDeep)
            return false;
        d->table_count = colours_used;
    }
    const uint64_t table_bytes = static_cast<uint64_t>(d->table_count) * d->table_entry;
    // The first test keeps the subtraction from wrapping.
    if (d->table_offset > size || size - d->table_offset < table_bytes)
        return false;
    d->pixel_offset = d->table_offset + table_bytes;
    // Example: 24 bits at width 3 gives (72 + 31) / 32 = 3 words, a 12-byte row holding 9 bytes of
    // pixels.
    d->stride = ((static_cast<uint64_t>(bits) * d->width + 31) / 32) * 4;
    const uint64_t pixel_bytes = d->stride * d->rows;  // at most 32768 x 32 / 8 x 32768: no overflow
    if (size - d->pixel_offset < pixel_bytes)
        return false;

    // Only the 124-byte header holds the colour space (56), the profile offset (112) and the
    // profile size (116).
    if (hs == 124) {
        const uint32_t space = decode_read_le32(bytes + 56);
        const uint64_t profile_offset = decode_read_le32(bytes + 112);
        const uint64_t profile_size = decode_read_le32(bytes + 116);
        if ((space == kColourSpaceLinked || space == kColourSpaceEmbedded) && profile_size != 0) {
            const uint64_t pixel_end = d->pixel_offset + pixel_bytes;
            // A linked or embedded profile must start at or after the end of the pixels and end
            // inside the block; a profile size of 0 skips this check.
            if (profile_offset < pixel_end || profile_offset > size || size - profile_offset < profile_size)
                return false;
        }
    }
    return true;
}

// Writes each pixel of the layout accepted by parse_layout as B, G, R, A into top-down rows of
// width x 4 bytes. It returns false only for a palette index beyond table_count, and by then out
// is partly written.
bool convert_rows(const uint8_t* bytes, const DibLayout& d, uint8_t* out)
{
    const uint8_t* table = bytes + d.table_offset;
    for (uint32_t y = 0; y < d.rows; ++y) {
        // Bottom-up data stores the top row last, so output row 0 reads source row rows - 1.
        const uint32_t source_row = d.bottom_up ? d.rows - 1 - y : y;
        const uint8_t* src = bytes + d.pixel_offset + d.stride * source_row;
        uint8_t* dst = out + static_cast<uint64_t>(y) * d.width * 4;
        for (uint32_t x = 0; x < d.width; ++x, dst += 4) {
            switch (d.bits) {
            case 1:
            case 4:
            case 8: {
                const uint64_t bit = static_cast<uint64_t>(x) * d.bits;
                // Pixels are packed from the most significant bit. Example: at 4 bits, x = 3 gives
                // bit 12, byte 1 and shift 8 - 4 - 4 = 0, the low nibble; x = 2 gives shift 4, the
                // high nibble.
                const uint32_t shift = 8 - d.bits - static_cast<uint32_t>(bit % 8);
                const uint32_t index = (src[bit / 8] >> shift) & ((1u << d.bits) - 1);
                if (index >= d.table_count)
                    return false;
                // The first three bytes of each entry are copied unchanged into the B, G, R bytes
                // of the output, and alpha is set to opaque.
                const uint8_t* entry = table + static_cast<uint64_t>(index) * d.table_entry;
                dst[0] = entry[0];
                dst[1] = entry[1];
                dst[2] = entry[2];
                dst[3] = 255;
                break;
            }
            case 24:
                dst[0] = src[3 * x];
                dst[1] = src[3 * x + 1];
                dst[2] = src[3 * x + 2];
                dst[3] = 255;
                break;
            // For 16 and 32 bits, masks[2] fills the B byte and masks[0] the R byte; a zero alpha
            // mask yields 255.
            default: {
                const uint32_t value = d.bits == 16 ? decode_read_le16(src + 2 * x) : decode_read_le32(src + 4 * x);
                dst[0] = clip_scale_bitfield(value, d.masks[2]);
                dst[1] = clip_scale_bitfield(value, d.masks[1]);
                dst[2] = clip_scale_bitfield(value, d.masks[0]);
                dst[3] = clip_scale_bitfield(value, d.masks[3]);
                break;
            }
            }
        }
    }
    return true;
}

}  // namespace

// Example: 0x0FF0 has lowest bit 0x10, and 0x0FF0 + 0x10 = 0x1000 passes; 0x0F0F gives 0x0F10 and
// fails. The sum is taken in 64 bits, so 0xFF000000 reaches 2^32 instead of wrapping to 0.
bool clip_bitfield_mask_valid(uint32_t mask, uint32_t bits)
{
    // A mask wider than 16 bits cannot fit a 16-bit pixel.
    if (mask == 0 || (bits != 32 && mask > 0xFFFF))
        return false;
    const uint32_t low = mask & (~mask + 1);  // lowest set bit
    const uint64_t run_end = static_cast<uint64_t>(mask) + low;
    return (run_end & (run_end - 1)) == 0;  // mask + lowest bit is a power of two (or 2^32)
}

// Shifts the mask down to its lowest set bit, then scales the field from 0..m to 0..255 with
// rounding. Example: mask 0x7C00 gives shift 10 and m = 31, and a field value of 16 gives (4080 +
// 15) / 31 = 132.
uint8_t clip_scale_bitfield(uint32_t value, uint32_t mask)
{
    if (mask == 0)
        return 255;
    uint32_t shift = 0;
    // The loop ends because mask is non-zero here.
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const uint64_t m = mask >> shift;
    const uint64_t v = (value >> shift) & m;
    return static_cast<uint8_t>((v * 255 + m / 2) / m);
}

// Writes a little-endian header into a zeroed block, so every field not set below, such as the
// high bytes of planes and bit count, stays 0.
bool clip_build_dib(const PixelView& view, bool with_alpha, float dpi_x, float dpi_y, uint8_t** block,
                    uint64_t* size)
{
    *block = nullptr;
    *size = 0;
    if (!image_view_validate(view))
        return false;
    const uint32_t hs = with_alpha ? kClipDibV5HeaderSize : kClipDibHeaderSize;
    // The image size field at offset 20 is 32 bits wide, so larger pixel areas are refused.
    const uint64_t pixel_bytes = static_cast<uint64_t>(view.width) * view.height * 4;
    if (pixel_bytes > UINT32_MAX)
        return false;
    uint8_t* p = static_cast<uint8_t*>(image_alloc_array_zeroed(hs + pixel_bytes, 1));
    if (!p)
        return false;
    decode_write_le32(p, hs);
    decode_write_le32(p + 4, view.width);
    // A negative height marks the rows as top-down, matching the order image_view_row is read in.
    decode_write_le32(p + 8, static_cast<uint32_t>(-static_cast<int32_t>(view.height)));
    p[12] = 1;
    p[14] = 32;
    // Only the V5 form declares masks, at offsets 40 to 52; the 40-byte form relies on the BI_RGB
    // default layout.
    decode_write_le32(p + 16, with_alpha ? kCompressionBitfields : kCompressionRgb);
    decode_write_le32(p + 20, static_cast<uint32_t>(pixel_bytes));
    decode_write_le32(p + 24, pixels_per_metre(dpi_x));
    decode_write_le32(p + 28, pixels_per_metre(dpi_y));
    if (with_alpha) {
        decode_write_le32(p + 40, 0x00FF0000);
        decode_write_le32(p + 44, 0x0000FF00);
        decode_write_le32(p + 48, 0x000000FF);
        decode_write_le32(p + 52, 0xFF000000);
        // Colour space goes at offset 56 and rendering intent at offset 108.
        decode_write_le32(p + 56, kColourSpaceSrgb);
        decode_write_le32(p + 108, kIntentImages);
    }
    uint8_t* dst = p + hs;
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* src = image_view_row(view, y);
        // Each source pixel is 4 bytes with alpha in the fourth, copied in the same order into the
        // block.
        for (uint32_t x = 0; x < view.width; ++x, src += 4, dst += 4) {
            if (with_alpha) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = src[3];
            } else {
                dst[0] = over_white(src[0], src[3]);
                dst[1] = over_white(src[1], src[3]);
                dst[2] = over_white(src[2], src[3]);
                // BI_RGB carries no alpha, so the colour is composited over white beforehand and
                // the fourth byte is left 0.
                dst[3] = 0;
            }
        }
    }
    *block = p;
    *size = hs + pixel_bytes;
    return true;
}

// Clears *out first, so every failure leaves it empty. Pixels are allocated only after
// parse_layout accepts the whole block, and are freed again if a palette index is out of range.
bool clip_dib_read(const uint8_t* bytes, uint64_t size, ClipDibImage* out)
{
    *out = ClipDibImage{};
    DibLayout layout;
    if (!parse_layout(bytes, size, &layout))
        return false;
    uint8_t* pixels = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(layout.width) * layout.rows, 4));
    if (!pixels)
        return false;
    if (!convert_rows(bytes, layout, pixels)) {
        image_free(pixels);
        return false;
    }
    out->pixels = pixels;
    out->width = layout.width;
    out->height = layout.rows;
    out->dpi_x = layout.dpi_x;
    out->dpi_y = layout.dpi_y;
    return true;
}

// Clearing leaves pixels null and restores the default 96 dpi.
void clip_dib_free(ClipDibImage* image)
{
    if (!image)
        return;
    image_free(image->pixels);
    *image = ClipDibImage{};
}

// The first DIB-family entry in listed decides the order. Example: listed {CF_BITMAP, CF_DIBV5}
// stops at CF_BITMAP and puts CF_DIB third. A null list, or one naming none of the three formats,
// keeps CF_DIBV5 first.
void clip_paste_format_order(const uint32_t* listed, uint32_t count, uint32_t png_format,
                             uint32_t image_png_format, uint32_t order[4])
{
    order[0] = png_format;
    order[1] = image_png_format;
    order[2] = kClipFormatDibV5;
    order[3] = kClipFormatDib;
    for (uint32_t i = 0; listed && i < count; ++i) {
        if (listed[i] == kClipFormatDibV5)
            return;
        if (listed[i] == kClipFormatDib || listed[i] == kClipFormatBitmap) {
            order[2] = kClipFormatDib;
            order[3] = kClipFormatDibV5;
            return;
        }
    }
}

// Returns true once the IHDR is valid, whether or not a usable pHYs follows. The outputs are reset
// first, so a failure leaves zero size and 96 dpi.
bool clip_png_header(const uint8_t* bytes, uint64_t size, uint32_t* width, uint32_t* height, float* dpi_x,
                     float* dpi_y)
{
    *width = *height = 0;
    *dpi_x = *dpi_y = 96.0f;
    // 33 bytes hold the 8-byte signature and the whole IHDR chunk: 4-byte length, 4-byte type, 13
    // data bytes and a 4-byte CRC.
    if (!bytes || size < 33 || !decode_png_has_signature(bytes, size))
        return false;
    if (decode_read_be32(bytes + 8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' ||
        bytes[15] != 'R')
        return false;
    const uint32_t w = decode_read_be32(bytes + 16);
    const uint32_t h = decode_read_be32(bytes + 20);
    if (!image_size_ok(w, h))
        return false;
    // pHYs must come before the image data; stop at the first IDAT.
    uint64_t at = 33;
    // Each chunk needs at least 12 bytes for length, type and CRC. A length that runs past the end
    // stops the scan without failing.
    while (size - at >= 12) {
        const uint64_t length = decode_read_be32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (length > size - at - 12)
            break;
        if (type[0] == 'I' && type[1] == 'D' && type[2] == 'A' && type[3] == 'T')
            break;
        // pHYs data holds x and y pixels per unit at offsets 8 and 12 of the chunk, and a unit
        // byte at 16, where 1 means metres.
        if (type[0] == 'p' && type[1] == 'H' && type[2] == 'Y' && type[3] == 's' && length == 9 &&
            bytes[at + 16] == 1) {
            const uint32_t px = decode_read_be32(bytes + at + 8);
            const uint32_t py = decode_read_be32(bytes + at + 12);
            // Zero values and values above INT32_MAX are ignored, keeping 96 dpi.
            if (px > 0 && py > 0 && px <= INT32_MAX && py <= INT32_MAX) {
                *dpi_x = static_cast<float>(px * 0.0254);
                *dpi_y = static_cast<float>(py * 0.0254);
            }
            break;
        }
        // This cannot step past size, because length was checked to be at most size - at - 12.
        at += length + 12;
    }
    *width = w;
    *height = h;
    return true;
}
