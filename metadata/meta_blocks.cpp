// Block readers other than EXIF: the XMP row, ICC profiles, IPTC-IIM,
// Photoshop image resources and PNG chunks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "image/image_alloc.h"
#include "metadata/meta_reader.h"

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

void add_latin1_row(MetaList* list, const char* area, const char* tag, const char* label, const uint8_t* bytes,
                    uint64_t length)
{
    meta_add_row(list, area, tag, label, bytes, length, META_TEXT_LATIN1);
}

// Lists the text of one ICC tag of size bytes. A 'desc' tag keeps a byte count at offset 8, with
// its text from offset 12. A 'text' tag runs from offset 8 to the end. An 'mluc' tag holds a table
// of records from offset 16; each record's length and offset fields, at 4 and 8, point into the
// tag at UTF-16BE text.
void list_icc_text_tag(MetaList* list, const char* label, const uint8_t* tag, uint64_t size)
{
    if (std::memcmp(tag, "desc", 4) == 0) {
        const uint64_t count = be32(tag + 8);
        // The count must fit after the 12-byte header. meta_list_icc passes only tags of at least
        // 12 bytes, so size - 12 cannot wrap.
        if (count > 0 && count <= size - 12)
            add_latin1_row(list, "Farbprofil", "ICC", label, tag + 12, count);
    } else if (std::memcmp(tag, "text", 4) == 0) {
        add_latin1_row(list, "Farbprofil", "ICC", label, tag + 8, size - 8);
    } else if (std::memcmp(tag, "mluc", 4) == 0 && size > 15) {
        const uint64_t records = be32(tag + 8);
        const uint64_t record_size = be32(tag + 12);
        // Allows at most 1024 records and needs at least 12 bytes per record, so each record's
        // length and offset fields lie inside the table. The product stays below 2^42 and cannot
        // overflow. The size > 15 test above keeps size - 16 from wrapping.
        if (records > 1024 || record_size < 12 || records * record_size > size - 16) {
            ++list->problem_count;
            return;
        }
        // Only the first 8 records become rows; a tag with 20 languages, for example, gives 8
        // rows.
        const uint64_t shown = records < 8 ? records : 8;
        for (uint64_t r = 0; r < shown; ++r) {
            const uint8_t* record = tag + 16 + r * record_size;
            const uint64_t length = be32(record + 4);
            const uint64_t offset = be32(record + 8);
            // offset is compared with size first, so size - offset cannot wrap.
            if (offset > size || length > size - offset) {
                ++list->problem_count;
                continue;
            }
            meta_add_row(list, "Farbprofil", "ICC", label, tag + offset, length, META_TEXT_UTF16BE);
        }
    }
}

// zlib data inflated into a new buffer of at most 4 MiB (image_free). Null
// on damage, a larger result or no memory.
uint8_t* inflate_limited(const uint8_t* data, uint64_t length, uint64_t* out_length)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return nullptr;
    // The buffer starts at 64 KiB and doubles each time it fills.
    uint64_t capacity = 65536;
    auto* out = static_cast<uint8_t*>(std::malloc(capacity));
    uint64_t used = 0;
    int status = Z_OK;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(length);  // at most 4 MiB
    while (out) {
        // The buffer grows only when it is full. Capacity stops at META_MAX_BLOCK_BYTES + 1, so
        // one byte past the limit can be written, which shows the result is too large.
        if (used == capacity) {
            if (capacity > META_MAX_BLOCK_BYTES) {
                status = Z_BUF_ERROR;
                break;
            }
            capacity = capacity * 2 > META_MAX_BLOCK_BYTES + 1 ? META_MAX_BLOCK_BYTES + 1 : capacity * 2;
            auto* grown = static_cast<uint8_t*>(std::realloc(out, capacity));
            if (!grown) {
                std::free(out);
                out = nullptr;
                break;
            }
            out = grown;
        }
        z.next_out = out + used;
        z.avail_out = static_cast<uInt>(capacity - used);
        status = inflate(&z, Z_NO_FLUSH);
        // used counts every byte now in the buffer: capacity minus the space inflate left
        // unwritten.
        used = capacity - z.avail_out;
        // Stops at the stream end or at a real error. Z_OK, and Z_BUF_ERROR with a full buffer,
        // loop to offer more room.
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR))
            break;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && used < capacity)
            break;  // input ended before the stream did
    }
    inflateEnd(&z);
    // Only a complete stream within the limit is returned, so a truncated stream is dropped even
    // when it produced bytes.
    if (!out || status != Z_STREAM_END || used > META_MAX_BLOCK_BYTES) {
        std::free(out);
        return nullptr;
    }
    *out_length = used;
    return out;
}

bool png_crc_ok(const uint8_t* type_and_data, uint64_t data_length)
{
    // The CRC covers the four type bytes and the data. The stored value follows the data
    // big-endian at offset 4 + data_length from the type.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type_and_data, static_cast<uInt>(data_length + 4));
    return crc == be32(type_and_data + 4 + data_length);
}

// Reads a tEXt, zTXt, iTXt or iCCP chunk, each starting with a keyword of 1 to 79 Latin-1 bytes
// ended by a NUL. tEXt follows it with Latin-1 text. zTXt and iCCP follow it with a method byte
// that must be 0, then zlib data. iTXt has a compression flag, a method byte, a language tag and a
// translated keyword, then UTF-8 text that is compressed when the flag is 1.
void png_text_chunk(MetaList* list, const uint8_t* type, const uint8_t* data, uint64_t length)
{
    const bool text = std::memcmp(type, "tEXt", 4) == 0;
    const bool itxt = std::memcmp(type, "iTXt", 4) == 0;
    const bool iccp = std::memcmp(type, "iCCP", 4) == 0;
    const void* nul = std::memchr(data, 0, static_cast<size_t>(length));
    // Without a NUL, keyword_length becomes the whole length, and the check below rejects it. For
    // example, 'Title' plus NUL is a valid tEXt with empty text, but those same bytes are rejected
    // as zTXt.
    const uint64_t keyword_length = nul ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - data) : length;
    // tEXt may end at the NUL (an empty text); the others need bytes after it.
    if (!nul || keyword_length == 0 || keyword_length > 79 || (!text && keyword_length + 1 == length)) {
        ++list->problem_count;
        return;
    }
    char keyword[160];  // 79 Latin-1 bytes take at most 158 UTF-8 bytes
    {
        char* converted = meta_text_to_utf8(data, keyword_length, META_TEXT_LATIN1);
        if (!converted) {
            ++list->problem_count;
            return;
        }
        // snprintf cuts the converted keyword to 159 bytes plus the NUL.
        std::snprintf(keyword, sizeof keyword, "%s", converted);
        image_free(converted);
    }
    // p is the first byte after the keyword's NUL.
    uint64_t p = keyword_length + 1;
    if (text) {
        meta_add_row(list, "PNG", "Text", keyword, data + p, length - p, META_TEXT_LATIN1);
        return;
    }
    bool compressed = true;
    MetaTextEncoding encoding = META_TEXT_LATIN1;
    if (itxt) {
        // Needs the flag (0 or 1) and a method byte of 0.
        if (length - p < 2 || data[p] > 1 || data[p + 1] != 0) {
            ++list->problem_count;
            return;
        }
        compressed = data[p] == 1;
        p += 2;
        // Each field must end in a NUL, and p then moves past it. If the first field ends the
        // chunk, the second search covers zero bytes and fails.
        for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
            const void* end = std::memchr(data + p, 0, static_cast<size_t>(length - p));
            if (!end) {
                ++list->problem_count;
                return;
            }
            p = static_cast<uint64_t>(static_cast<const uint8_t*>(end) - data) + 1;
        }
        encoding = META_TEXT_UTF8;
    } else {
        // zTXt and iCCP are always compressed; only their method byte is checked here.
        if (data[p] != 0) {
            ++list->problem_count;
            return;
        }
        ++p;
    }
    // The XMP keyword counts only in iTXt, whose body then goes to meta_list_xmp_row instead of a
    // text row.
    const bool xmp = itxt && std::strcmp(keyword, "XML:com.adobe.xmp") == 0;
    // Every result of these chunks is a row: a full list needs no inflating.
    if (meta_list_full(list)) {
        list->truncated = 1;
        return;
    }
    const uint8_t* body = data + p;
    uint64_t body_length = length - p;
    uint8_t* inflated = nullptr;
    if (compressed) {
        // work_inflated totals the inflated output of the whole list. Once it reaches
        // META_WORK_INFLATE_BYTES, each further compressed chunk counts as a problem and is not
        // inflated.
        if (list->work_inflated >= META_WORK_INFLATE_BYTES) {
            ++list->problem_count;
            return;
        }
        // On success, body_length is overwritten with the inflated length.
        inflated = inflate_limited(body, body_length, &body_length);
        if (!inflated) {
            ++list->problem_count;
            return;
        }
        list->work_inflated += body_length;
        body = inflated;
    }
    // iCCP bodies go through meta_describe_block, which applies the block size limit again before
    // the ICC parse.
    if (iccp)
        meta_describe_block(list, META_BLOCK_ICC, body, body_length);
    else if (xmp)
        meta_list_xmp_row(list, body, body_length);
    else
        meta_add_row(list, "PNG", "Text", keyword, body, body_length, encoding);
    // inflated stays null for an uncompressed iTXt, and freeing null does nothing.
    std::free(inflated);
}

}  // namespace

void meta_list_xmp_row(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    meta_add_row(list, "XMP", "XML", "XMP-Paket", bytes, length, META_TEXT_DETECT);
}

void meta_list_icc(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    if (!bytes || length <= 131 || std::memcmp(bytes + 36, "acsp", 4) != 0) {
        ++list->problem_count;
        return;
    }
    const uint64_t declared = be32(bytes);
    if (declared <= 131 || declared > length) {
        ++list->problem_count;
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%llu Bytes", static_cast<unsigned long long>(declared));
    meta_list_add_row(list, "Farbprofil", "ICC", "Eingebettetes ICC-Profil", text);
    // Byte 8 is the major version, and byte 9 packs two nibbles; for example, 04 20 gives 4.2.0.
    std::snprintf(text, sizeof text, "%u.%u.%u", bytes[8], bytes[9] >> 4, bytes[9] & 0x0F);
    meta_list_add_row(list, "Farbprofil", "Version", "ICC-Version", text);
    add_latin1_row(list, "Farbprofil", "Klasse", "Profilklasse", bytes + 12, 4);
    add_latin1_row(list, "Farbprofil", "Farbraum", "Eingabefarbraum", bytes + 16, 4);
    add_latin1_row(list, "Farbprofil", "PCS", "Verbindungsfarbraum", bytes + 20, 4);
    const uint64_t count = be32(bytes + 128);
    // With at most 4096 tags, count x 12 is small. A declared size of 1000, for example, allows up
    // to (1000 - 132) / 12 = 72 entries.
    if (count > 4096 || count * 12 > declared - 132) {
        ++list->problem_count;
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + 132 + i * 12;
        const uint64_t offset = be32(entry + 4), size = be32(entry + 8);
        // A size of at least 12 guarantees that list_icc_text_tag's fixed header fields lie inside
        // the tag.
        if (offset > declared || size > declared - offset || size < 12) {
            ++list->problem_count;
            continue;
        }
        if (std::memcmp(entry, "desc", 4) == 0)
            list_icc_text_tag(list, "Profilbeschreibung", bytes + offset, size);
        else if (std::memcmp(entry, "cprt", 4) == 0)
            list_icc_text_tag(list, "Profil-Copyright", bytes + offset, size);
    }
}

// Reads one IPTC-IIM dataset at *position: a 0x1C byte, the record and dataset numbers, and a
// two-byte big-endian length. Returns 1 and moves *position past the data, returns 0 exactly at
// the end, and returns -1 for malformed input, leaving *position unchanged.
int meta_next_iptc_dataset(const uint8_t* bytes, uint64_t length, uint64_t* position, uint8_t* record,
                           uint8_t* dataset, uint64_t* data_pos, uint64_t* data_length)
{
    uint64_t p = *position;
    if (p == length)
        return 0;
    if (p > length || length - p < 5 || bytes[p] != 0x1C)
        return -1;
    *record = bytes[p + 1];
    *dataset = bytes[p + 2];
    uint64_t n = be16(bytes + p + 3);
    p += 5;
    if (n & 0x8000) {
        // Extended length: the low bits give how many length bytes follow.
        const uint64_t count = n & 0x7FFF;
        // For example, 0x8002 means two length bytes follow, and 00 10 then gives 16 data bytes.
        // At most four length bytes are allowed, so n stays below 2^32.
        if (count < 1 || count > 4 || count > length - p)
            return -1;
        n = 0;
        for (uint64_t i = 0; i < count; ++i)
            n = (n << 8) | bytes[p + i];
        p += count;
    }
    if (n > length - p)
        return -1;
    *data_pos = p;
    *data_length = n;
    *position = p + n;
    return 1;
}

// Appends the block's raw bytes to list->iptc_raw, then walks the datasets twice. The first pass
// finds the 1:90 character-set dataset, so the whole block is decoded one way. The second pass
// adds a row per dataset and collects the record-2 fields known to meta_iptc_field_index into
// iptc_texts.
void meta_dump_iptc(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    // Both terms are at most META_MAX_BLOCK_BYTES, so the sum cannot wrap, and the raw copy over
    // all blocks stays within that limit.
    if (!bytes || length > META_MAX_BLOCK_BYTES || list->iptc_raw_length + length > META_MAX_BLOCK_BYTES) {
        ++list->problem_count;
        list->iptc_damaged = 1;
        return;
    }
    if (length) {
        // realloc of the initially null iptc_raw acts as malloc for the first block.
        auto* grown = static_cast<uint8_t*>(std::realloc(list->iptc_raw, list->iptc_raw_length + length));
        if (!grown) {
            ++list->problem_count;
            list->iptc_damaged = 1;
            return;
        }
        std::memcpy(grown + list->iptc_raw_length, bytes, length);
        list->iptc_raw = grown;
        list->iptc_raw_length += length;
    }
    bool utf8 = false;
    uint64_t p = 0, at = 0, n = 0;
    uint8_t record = 0, dataset = 0;
    int found;
    while ((found = meta_next_iptc_dataset(bytes, length, &p, &record, &dataset, &at, &n)) == 1) {
        if (record == 1 && dataset == 90) {
            // ESC % G is the ISO 2022 designation of UTF-8. Any other 1:90 value flags a charset
            // problem, and the block is read as Windows-1252.
            if (n == 3 && std::memcmp(bytes + at, "\x1B%G", 3) == 0)
                utf8 = true;
            else
                list->iptc_charset_problem = 1;
        }
    }
    if (found < 0) {
        ++list->problem_count;
        list->iptc_damaged = 1;
    }
    // Blocks that disagree about UTF-8 are flagged. Once any block is UTF-8, iptc_utf8 stays set.
    if (list->iptc_blocks_read > 0 && utf8 != (list->iptc_utf8 != 0))
        list->iptc_charset_problem = 1;
    if (utf8)
        list->iptc_utf8 = 1;
    ++list->iptc_blocks_read;

    // The second pass stops quietly at the first malformed dataset, which the first pass has
    // already counted.
    p = 0;
    while (meta_next_iptc_dataset(bytes, length, &p, &record, &dataset, &at, &n) == 1) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%u:%u", record, dataset);
        if (record == 1 && dataset == 90) {
            meta_list_add_row(list, "IPTC", tag, "Zeichensatz", utf8 ? "UTF-8" : "Andere / nicht unterstützte Kennung");
            continue;
        }
        if (record == 2 && dataset == 0) {
            char text[16];
            // The IIM version is the big-endian value of the 2:0 data; shorter data shows 0.
            std::snprintf(text, sizeof text, "%u", n >= 2 ? be16(bytes + at) : 0u);
            meta_list_add_row(list, "IPTC", tag, "IIM-Version", text);
            continue;
        }
        const int field = record == 2 ? meta_iptc_field_index(dataset) : -1;
        // Known record-2 fields are still converted when the rows are full, so their text reaches
        // iptc_texts. Other datasets are skipped, and the list is marked truncated.
        if (field < 0 && meta_list_full(list)) {
            list->truncated = 1;
            continue;
        }
        char* text = meta_text_to_utf8(bytes + at, n, utf8 ? META_TEXT_UTF8 : META_TEXT_WINDOWS1252);
        if (!text) {
            ++list->problem_count;
            continue;
        }
        meta_list_add_row(list, "IPTC", tag, field >= 0 ? meta_iptc_fields[field].name : "IPTC-Datensatz", text);
        if (field >= 0)
            meta_list_append_text(list, &list->iptc_texts[field], &list->iptc_lengths[field], text);
        image_free(text);
    }
}

// Reads one Photoshop image resource: '8BIM', a big-endian id, a Pascal name padded to an even
// total, a four-byte size, then data padded to even. Returns 1, 0 or -1 like
// meta_next_iptc_dataset.
int meta_next_8bim_block(const uint8_t* bytes, uint64_t length, uint64_t* position, uint16_t* id,
                         uint64_t* block_start, uint64_t* data_pos, uint64_t* data_length)
{
    uint64_t p = *position;
    if (p == length)
        return 0;
    if (p > length || length - p < 7 || std::memcmp(bytes + p, "8BIM", 4) != 0)
        return -1;
    *block_start = p;
    *id = be16(bytes + p + 4);
    const uint64_t name = bytes[p + 6];
    // For example, an empty name takes 2 bytes, and a 3-byte name takes 4.
    const uint64_t name_total = (name + 1 + 1) & ~static_cast<uint64_t>(1);  // length byte and name, padded even
    p += 6;
    // name_total is tested first, so length - p - name_total cannot wrap; four more bytes must
    // remain for the size.
    if (name_total > length - p || length - p - name_total < 4)
        return -1;
    p += name_total;
    const uint64_t size = be32(bytes + p);
    p += 4;
    const uint64_t padded = size + (size & 1);
    if (size > length - p)
        return -1;
    *data_pos = p;
    *data_length = size;
    // The pad byte of the last block may be missing.
    *position = padded > length - p ? length : p + padded;
    return 1;
}

// Walks the resources after the 14-byte 'Photoshop 3.0' header and passes each resource with id
// 1028 to meta_dump_iptc. A missing header returns without counting a problem.
void meta_read_photoshop_irb(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    if (!bytes || length < 14 || std::memcmp(bytes, "Photoshop 3.0\0", 14) != 0)
        return;
    uint64_t p = 14, start = 0, at = 0, n = 0;
    uint16_t id = 0;
    int found;
    while ((found = meta_next_8bim_block(bytes, length, &p, &id, &start, &at, &n)) == 1) {
        if (id == 1028)
            meta_dump_iptc(list, bytes + at, n);
    }
    if (found < 0)
        ++list->problem_count;
}

// Walks the chunks after the 8-byte signature; each chunk is a length, a type, the data and a CRC,
// so 12 bytes plus the data. Only the seven listed types are CRC-checked and read, and the walk
// ends at IEND.
void meta_list_png_chunks(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    uint64_t p = 8;
    for (;;) {
        if (p > length || length - p < 12) {
            ++list->problem_count;  // cut off, or no IEND
            return;
        }
        const uint64_t n = be32(bytes + p);
        // length - p >= 12 holds here, so the subtraction cannot wrap.
        if (n > length - p - 12) {
            ++list->problem_count;
            return;
        }
        const uint8_t* type = bytes + p + 4;
        const uint8_t* data = type + 4;
        const uint64_t next = p + 12 + n;
        if (std::memcmp(type, "IEND", 4) == 0)
            return;
        static const char* const kExamined[] = {"eXIf", "tEXt", "zTXt", "iTXt", "iCCP", "pHYs", "tIME"};
        bool examined = false;
        for (const char* t : kExamined)
            examined = examined || std::memcmp(type, t, 4) == 0;
        // p moves on before the checks below, so a bad size or CRC skips only that chunk.
        p = next;
        if (!examined)
            continue;
        // The size limit is checked before png_crc_ok, so its uInt length of n + 4 fits.
        if (n > META_MAX_BLOCK_BYTES || !png_crc_ok(type, n)) {
            ++list->problem_count;
            continue;
        }
        if (std::memcmp(type, "eXIf", 4) == 0) {
            meta_describe_block(list, META_BLOCK_EXIF, data, n);
        } else if (std::memcmp(type, "pHYs", 4) == 0) {
            // pHYs holds two big-endian pixel counts per unit and a unit byte, where 1 means
            // meter.
            if (n == 9) {
                char text[96];
                std::snprintf(text, sizeof text, "%lu × %lu Pixel/%s", static_cast<unsigned long>(be32(data)),
                              static_cast<unsigned long>(be32(data + 4)), data[8] == 1 ? "Meter" : "unbekannte Einheit");
                meta_list_add_row(list, "PNG", "pHYs", "Auflösung", text);
            }
        } else if (std::memcmp(type, "tIME", 4) == 0) {
            // tIME holds a big-endian year, then one byte each for month, day, hour, minute and
            // second.
            if (n == 7) {
                char text[64];
                std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", be16(data), data[2], data[3],
                              data[4], data[5], data[6]);
                meta_list_add_row(list, "PNG", "tIME", "Änderungszeit", text);
            }
        } else {
            png_text_chunk(list, type, data, n);
        }
    }
}
