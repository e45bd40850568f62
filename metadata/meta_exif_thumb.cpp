/*
 * Builds a copy of a JPEG whose EXIF block holds a new JPEG preview in IFD1, leaving every other
 * byte of the file as it was. metaedit_replace_exif_thumbnail takes the TIFF data from the first
 * EXIF APP1, or a minimal empty TIFF when there is none, and lets meta_find_exif_preview locate
 * the old preview. It then records as Guarded ranges every byte the rewrite will change. walk_ifd
 * follows every IFD chain and sub-IFD pointer from IFD0 and refuses the edit if any IFD or
 * out-of-line value touches a guarded range outside its own IFD. Only then is the new TIFF laid
 * out in memory and streamed to the sink between the untouched parts of the source.
 */
#include "metadata/meta_exif_thumb.h"

#include <cstring>

#include "image/image_alloc.h"
#include "metadata/meta_reader.h"

namespace {

// Limits of one walk_ifd pass. Depth grows by one for each nested pointer and for each next-IFD
// link, and going past either limit makes the whole check fail rather than stop early.
constexpr int kMaxDepth = 13;
constexpr int kMaxIfds = 64;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kIfd = 13;

// Bytes per value of the TIFF types 1..13.
constexpr uint8_t kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

// A JPEG with no EXIF gets this TIFF: "II", 42, IFD0 at 8 with no entries
// and no next IFD.
constexpr uint8_t kMinimalTiff[14] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Bytes the rewrite changes: the old preview (zeroed), and the value fields
// it sets. No IFD and no value of another IFD may share them, or editing one
// would change the other. owner is the IFD the bytes belong to (0 none).
struct Guarded {
    // Byte offsets into the TIFF data. A length of 0 never overlaps anything.
    uint64_t from, length;
    // An IFD at exactly this offset may overlap the range, because the value fields of its own
    // entries are what the rewrite changes.
    uint32_t owner;
};

// Half-open intervals: with g = {100, 10}, a byte at 109 overlaps and a byte at 110 does not.
bool overlaps(const Guarded& g, uint64_t from, uint64_t length)
{
    return g.length != 0 && length != 0 && from < g.from + g.length && g.from < from + length;
}

int walk_ifd(const MetaExifThumbWalk* walk, const Guarded* guarded, int guarded_count, uint32_t ifd_offset,
             int* ifd_counter, int depth);

void put_u16(uint8_t* p, uint32_t v, int little)
{
    if (little) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
}

void put_u32(uint8_t* p, uint32_t v, int little)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(little ? v >> (8 * i) : v >> (8 * (3 - i)));
}

// One IFD entry of count 1 with its value left-aligned in the value field.
void put_entry(uint8_t* entry, uint16_t tag, uint16_t type, uint32_t value, int little)
{
    put_u16(entry, tag, little);
    put_u16(entry + 2, type, little);
    put_u32(entry + 4, 1, little);
    std::memset(entry + 8, 0, 4);
    if (type == kShort)
        put_u16(entry + 8, value, little);
    else
        put_u32(entry + 8, value, little);
}

// SOF markers are C0 to CF less C4 (DHT), C8 (reserved) and CC (DAC), which share the range but
// carry no frame size.
bool is_sof(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A zero-length write never reaches the sink, and any sink answer other than 1 counts as a
// failure.
bool sink_write(const MetaEditSink* sink, const uint8_t* bytes, uint64_t length)
{
    return length == 0 || sink->write(sink->context, bytes, length) == 1;
}

}  // namespace

namespace {

int walk_ifd(const MetaExifThumbWalk* walk, const Guarded* guarded, int guarded_count, uint32_t ifd_offset,
             int* ifd_counter, int depth)
{
    // The counter is raised before the offset is checked, so IFDs that fail also count toward the
    // 64.
    if (depth > kMaxDepth || ++*ifd_counter > kMaxIfds)
        return 0;
    const uint8_t* data = walk->data;
    const uint64_t length = walk->length;
    const int little = walk->little_endian;
    uint32_t count = 0;
    uint64_t next_pos = 0;
    // An offset below 8 would point into the TIFF header.
    if (ifd_offset < 8 || !meta_ifd_count_fits(data, length, ifd_offset, little, &count, &next_pos))
        return 0;
    // The IFD spans from its count to the end of its next link. Only guarded bytes that this IFD
    // owns may lie inside that span.
    for (int g = 0; g < guarded_count; ++g)
        if (guarded[g].owner != ifd_offset && overlaps(guarded[g], ifd_offset, next_pos + 4 - ifd_offset))
            return 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* entry = data + ifd_offset + 2 + static_cast<uint64_t>(e) * 12;
        const uint16_t tag = meta_tiff_u16(entry, little);
        const uint16_t type = meta_tiff_u16(entry + 2, little);
        if (type < 1 || type > 13)
            return 0;
        const uint64_t values = meta_tiff_u32(entry + 4, little);
        // At most 2^32-1 values of 8 bytes each, so the product cannot overflow 64 bits. Values of
        // 4 bytes or fewer sit in the entry's value field, and larger ones sit at the offset
        // stored there.
        const uint64_t total = values * kTypeSize[type];
        const uint8_t* value_bytes = entry + 8;
        if (total > 4) {
            const uint64_t at = meta_tiff_u32(entry + 8, little);
            // The test is written as a subtraction so that at + total cannot wrap. Out-of-line
            // values are checked against every guarded range, whatever its owner.
            if (at > length || total > length - at)
                return 0;
            for (int g = 0; g < guarded_count; ++g)
                if (overlaps(guarded[g], at, total))
                    return 0;
            value_bytes = data + at;
        }
        // Every value of these pointer tags is an IFD offset: one LONG is read inline, and several
        // are read from the out-of-line position. A damaged sub-IFD fails the whole walk.
        if (tag == 330 || tag == 34665 || tag == 34853 || tag == 40965) {
            if (type != kLong && type != kIfd)
                return 0;
            for (uint64_t i = 0; i < values; ++i)
                if (!walk_ifd(walk, guarded, guarded_count, meta_tiff_u32(value_bytes + 4 * i, little), ifd_counter,
                              depth + 1))
                    return 0;
        }
    }
    // meta_ifd_count_fits already placed the 4 link bytes inside the data. A link of 0 ends the
    // chain.
    const uint32_t next = meta_tiff_u32(data + next_pos, little);
    return next == 0 || walk_ifd(walk, guarded, guarded_count, next, ifd_counter, depth + 1);
}

}  // namespace

// Guards only the located preview and gives it no owner, so every IFD and every value must stay
// clear of it.
int metaedit_walk_ifd(const MetaExifThumbWalk* walk, uint32_t ifd_offset, int* ifd_counter, int depth)
{
    const Guarded preview = {walk->preview_offset, walk->preview_length, 0};
    return walk_ifd(walk, &preview, 1, ifd_offset, ifd_counter, depth);
}

bool metaedit_jpeg_size(const uint8_t* jpeg, uint64_t length, uint32_t* width, uint32_t* height)
{
    // Position 2 skips SOI. A scan (DA) or EOI before any SOFn means no size is known.
    uint64_t position = 2;
    JpegSegment s;
    while (meta_next_jpeg_segment(jpeg, length, &position, &s) == 1) {
        if (s.marker == 0xDA || s.marker == 0xD9)
            return false;
        if (!is_sof(s.marker))
            continue;
        if (s.payload_length < 5)
            return false;
        // An SOFn payload holds the precision at p[0], then big-endian height and width; bytes 01
        // E0 give 480.
        const uint8_t* p = jpeg + s.payload_pos;
        *height = static_cast<uint32_t>(p[1]) << 8 | p[2];
        *width = static_cast<uint32_t>(p[3]) << 8 | p[4];
        return *width != 0 && *height != 0;
    }
    return false;
}

int metaedit_replace_exif_thumbnail(const uint8_t* source, uint64_t size, const uint8_t* preview, uint64_t preview_length,
                                    const MetaEditSink* sink)
{
    // Both ends of the preview are tested for the SOI and EOI markers, and the length bounds keep
    // the result inside one APP1.
    if (!source || size < 4 || source[0] != 0xFF || source[1] != 0xD8 || !preview ||
        preview_length < METAEDIT_THUMB_MIN_BYTES || preview_length > METAEDIT_THUMB_MAX_BYTES || preview[0] != 0xFF ||
        preview[1] != 0xD8 || preview[preview_length - 2] != 0xFF || preview[preview_length - 1] != 0xD9)
        return 0;
    uint32_t width = 0, height = 0;
    if (!metaedit_jpeg_size(preview, preview_length, &width, &height))
        return 0;

    uint64_t app1_start = 0, app1_end = 0;
    // A negative answer means a damaged or second EXIF APP1.
    const int found_app1 = meta_find_exif_app1(source, size, &app1_start, &app1_end);
    if (found_app1 < 0)
        return 0;
    const uint8_t* tiff = kMinimalTiff;
    uint64_t tiff_length = sizeof kMinimalTiff;
    if (found_app1 == 1) {
        // Skips the APP1 marker, its 2-byte length and the 6 bytes "Exif\0\0", which are the same
        // 10 bytes written back as head.
        tiff = source + app1_start + 10;
        tiff_length = app1_end - app1_start - 10;
    }

    MetaExifThumbWalk walk;
    const int located = meta_find_exif_preview(tiff, tiff_length, &walk);
    // A preview that starts inside the 8-byte TIFF header is refused.
    if (located < 0 || (located == 1 && walk.preview_offset <= 7))
        return 0;
    const int little = walk.little_endian;
    // The bytes the rewrite will change besides the old preview: IFD0's
    // next link for a new IFD1, or the value fields of IFD1's 513, 514 and
    // one-value 256 and 257 entries.
    Guarded guarded[5] = {{walk.preview_offset, walk.preview_length, 0}};
    int guarded_count = 1;
    if (located == 1) {
        // The 513 and 514 value fields live in IFD1's entries, so IFD1 owns them.
        guarded[guarded_count++] = {walk.entry_513_pos + 8, 4, walk.ifd1_offset};
        guarded[guarded_count++] = {walk.entry_514_pos + 8, 4, walk.ifd1_offset};
        uint32_t count = 0;
        uint64_t next = 0;
        // When IFD1 does not fit, count stays 0 and no size entry is guarded.
        meta_ifd_count_fits(tiff, tiff_length, walk.ifd1_offset, little, &count, &next);
        for (uint32_t e = 0; e < count && guarded_count < 5; ++e) {
            const uint64_t at = walk.ifd1_offset + 2 + static_cast<uint64_t>(e) * 12;
            const uint16_t tag = meta_tiff_u16(tiff + at, little);
            if ((tag == 256 || tag == 257) && meta_tiff_u32(tiff + at + 4, little) == 1)
                guarded[guarded_count++] = {at + 8, 4, walk.ifd1_offset};
        }
    } else {
        // Without a preview, only IFD0's next link changes, and it will point to the new IFD1.
        guarded[guarded_count++] = {walk.ifd0_next_pos, 4, walk.ifd0_offset};
    }
    int counter = 0;
    // Any failure here refuses the edit before a byte reaches the sink.
    if (!walk_ifd(&walk, guarded, guarded_count, walk.ifd0_offset, &counter, 0))
        return 0;
    uint32_t ifd1_count = 0;
    uint64_t ifd1_next = 0;
    // An existing IFD1 without a preview must be empty, because IFD0's link is redirected to the
    // new IFD1 and the old one loses its link.
    if (located == 0 && walk.ifd1_offset != 0 &&
        (!meta_ifd_count_fits(tiff, tiff_length, walk.ifd1_offset, little, &ifd1_count, &ifd1_next) || ifd1_count != 0))
        return 0;

    // Where the new preview goes: the old slot when it is big enough, else
    // appended at an even offset (after a new IFD1 when there was none).
    const uint64_t even_end = (tiff_length + 1) & ~static_cast<uint64_t>(1);
    // Rounding up keeps appended data on an even offset: a 15-byte TIFF appends at 16, a 14-byte
    // one at 14. new_length stays tiff_length when the old slot is reused.
    uint64_t new_offset = 0, new_length = tiff_length, ifd1 = 0;
    if (located == 1 && walk.preview_length >= preview_length) {
        new_offset = walk.preview_offset;
    } else if (located == 1) {
        new_offset = even_end;
        new_length = new_offset + preview_length;
    } else {
        ifd1 = even_end;
        // The new IFD1 takes 42 bytes: 2 for the count, 3 entries of 12 and 4 for the link. For
        // kMinimalTiff this puts IFD1 at 14 and the preview at 56, so the TIFF is 56 bytes plus
        // the preview.
        new_offset = ifd1 + 42;
        new_length = new_offset + preview_length;
    }
    // With the 8 bytes of length and "Exif\0\0" added, 65527 keeps the APP1 length within 16 bits.
    if (new_length > METAEDIT_TIFF_MAX)
        return 0;

    auto* out = static_cast<uint8_t*>(image_alloc_array(1, new_length));
    if (!out)
        return 0;
    // Zeroing first leaves the alignment gap, and any unused tail of a reused slot, as zeros.
    std::memset(out, 0, new_length);
    std::memcpy(out, tiff, tiff_length);
    if (located == 1) {
        // The old preview is cleared before the new one is copied, possibly over part of it.
        std::memset(out + walk.preview_offset, 0, walk.preview_length);
        put_u32(out + walk.entry_513_pos + 8, static_cast<uint32_t>(new_offset), little);
        put_u32(out + walk.entry_514_pos + 8, static_cast<uint32_t>(preview_length), little);
        // The preview's own size in IFD1, where it says so with one value.
        uint32_t count = 0;
        uint64_t next = 0;
        // IFD1 is read again from out, where 513 and 514 already hold their new values. Only size
        // entries with count 1 and type SHORT or LONG are rewritten, with the preview's own width
        // and height.
        meta_ifd_count_fits(out, new_length, walk.ifd1_offset, little, &count, &next);
        for (uint32_t e = 0; e < count; ++e) {
            uint8_t* entry = out + walk.ifd1_offset + 2 + static_cast<uint64_t>(e) * 12;
            const uint16_t tag = meta_tiff_u16(entry, little);
            const uint16_t type = meta_tiff_u16(entry + 2, little);
            if ((tag != 256 && tag != 257) || meta_tiff_u32(entry + 4, little) != 1 || (type != kShort && type != kLong))
                continue;
            put_entry(entry, tag, type, tag == 256 ? width : height, little);
        }
    } else {
        // IFD0's next link, guarded above, now leads to the new IFD1.
        put_u32(out + walk.ifd0_next_pos, static_cast<uint32_t>(ifd1), little);
        uint8_t* p = out + ifd1;
        // Three entries in ascending tag order: compression 6 (JPEG), then the preview's offset
        // and its length, followed by a next link of 0.
        put_u16(p, 3, little);
        put_entry(p + 2, 259, kShort, 6, little);
        put_entry(p + 14, 513, kLong, static_cast<uint32_t>(new_offset), little);
        put_entry(p + 26, 514, kLong, static_cast<uint32_t>(preview_length), little);
        put_u32(p + 38, 0, little);
    }
    std::memcpy(out + new_offset, preview, preview_length);

    // Without an EXIF APP1, the new one goes right after SOI and nothing is dropped. Otherwise it
    // replaces the old APP1 from its marker to its end.
    const uint64_t before = found_app1 == 1 ? app1_start : 2;
    const uint64_t after = found_app1 == 1 ? app1_end : 2;
    const uint64_t segment_length = new_length + 8;
    // The segment length counts its own 2 bytes and the 6-byte "Exif\0\0" as well as the TIFF
    // data.
    const uint8_t head[10] = {0xFF, 0xE1, static_cast<uint8_t>(segment_length >> 8), static_cast<uint8_t>(segment_length),
                              'E', 'x', 'i', 'f', 0, 0};
    const bool ok = sink_write(sink, source, before) && sink_write(sink, head, 10) && sink_write(sink, out, new_length) &&
                    sink_write(sink, source + after, size - after);
    image_free(out);
    // Once writing has started, a failure can leave partial output in the sink, so the answer is
    // -1 and not 0.
    return ok ? 1 : -1;
}
