/*
 * Builds the raw bytes that the metadata tests feed to the reader and the editor. TiffBuilder
 * grows one buffer in a fixed byte order: the constructor writes the header with a zero IFD0 link,
 * the first add_ifd patches that link, and set_next links IFDs afterwards, so an IFD must be added
 * before it is linked. The free functions wrap payloads in JPEG segments, PNG chunks with a zlib
 * CRC, IPTC datasets and 8BIM resources, and each writes its length fields from the payload it
 * gets. meta_values and meta_list_invariants_hold read a parsed MetaList back for assertions.
 */
#include "tests/metadata/meta_test_bytes.h"

#include <cstring>

#include <zlib.h>

TiffBuilder::TiffBuilder(bool big_endian) : be(big_endian)
{
    bytes = big_endian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    // Placeholder for the IFD0 offset at byte 4, which add_ifd fills in with the first IFD's
    // position.
    put32(&bytes, 0);
}

void TiffBuilder::put16(Bytes* b, uint16_t v) const
{
    // Every multi-byte value goes through put16, so the be flag chosen in the constructor sets the
    // order of all numbers, those built by shorts, longs and rationals included.
    if (be) {
        b->push_back(static_cast<uint8_t>(v >> 8));
        b->push_back(static_cast<uint8_t>(v));
    } else {
        b->push_back(static_cast<uint8_t>(v));
        b->push_back(static_cast<uint8_t>(v >> 8));
    }
}

void TiffBuilder::put32(Bytes* b, uint32_t v) const
{
    if (be) {
        put16(b, static_cast<uint16_t>(v >> 16));
        put16(b, static_cast<uint16_t>(v));
    } else {
        put16(b, static_cast<uint16_t>(v));
        put16(b, static_cast<uint16_t>(v >> 16));
    }
}

void TiffBuilder::set_u32(uint64_t pos, uint32_t v)
{
    Bytes b;
    put32(&b, v);
    // Overwrites in place, so pos + 4 must lie within bytes.
    std::memcpy(bytes.data() + pos, b.data(), 4);
}

uint32_t TiffBuilder::add_ifd(const std::vector<TiffEntry>& entries, uint32_t next)
{
    // Pads to an even offset before the IFD starts.
    if (bytes.size() & 1)
        bytes.push_back(0);
    const uint32_t ifd = size();
    if (!ifd0_set) {
        set_u32(4, ifd);
        ifd0_set = true;
    }
    // Out-of-line values go right after the count, the 12-byte entries and the 4-byte next link.
    // The first IFD of a fresh builder sits at 8, so with one entry its data starts at 8 + 2 + 12
    // + 4 = 26.
    uint32_t data_at = ifd + 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
    Bytes data;
    put16(&bytes, static_cast<uint16_t>(entries.size()));
    for (const TiffEntry& e : entries) {
        put16(&bytes, e.tag);
        put16(&bytes, e.type);
        put32(&bytes, e.count);
        // Values of up to 4 bytes sit in the entry itself, padded with zeros to 4. ascii("Cam") is
        // exactly 4 bytes and stays inline, while a 7-byte text gets an offset instead.
        if (e.data.size() <= 4) {
            Bytes inline_value = e.data;
            inline_value.resize(4, 0);
            bytes.insert(bytes.end(), inline_value.begin(), inline_value.end());
        } else {
            put32(&bytes, data_at + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), e.data.begin(), e.data.end());
            // Keeps each following value at an even offset.
            if (data.size() & 1)
                data.push_back(0);
        }
    }
    put32(&bytes, next);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return ifd;
}

void TiffBuilder::set_next(uint32_t ifd, uint32_t next)
{
    // Reads the entry count back in the builder's byte order to find the next link. An IFD at 8
    // with one entry has its link at 8 + 2 + 12 = 22.
    const uint32_t count = be ? (bytes[ifd] << 8 | bytes[ifd + 1]) : (bytes[ifd] | bytes[ifd + 1] << 8);
    set_u32(ifd + 2 + count * 12, next);
}

Bytes TiffBuilder::shorts(const std::vector<uint16_t>& v) const
{
    Bytes b;
    for (uint16_t x : v)
        put16(&b, x);
    return b;
}

Bytes TiffBuilder::longs(const std::vector<uint32_t>& v) const
{
    Bytes b;
    for (uint32_t x : v)
        put32(&b, x);
    return b;
}

// Numerator and denominator pairs are written as consecutive longs, so the vector holds two values
// for each rational.
Bytes TiffBuilder::rationals(const std::vector<uint32_t>& num_den) const { return longs(num_den); }

Bytes ascii(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes jpeg_segment(uint8_t marker, const Bytes& payload)
{
    const size_t n = payload.size() + 2;
    // The length counts its own two bytes but not the marker, so a 1-byte payload gives 00 03.
    Bytes b{0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes jpeg_with(std::initializer_list<Bytes> segments, bool with_eoi)
{
    Bytes b{0xFF, 0xD8};
    for (const Bytes& s : segments)
        b.insert(b.end(), s.begin(), s.end());
    // Leaving out EOI gives the truncated files the tests use as damaged input.
    if (with_eoi) {
        b.push_back(0xFF);
        b.push_back(0xD9);
    }
    return b;
}

Bytes exif_app1(const Bytes& tiff)
{
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return jpeg_segment(0xE1, payload);
}

Bytes png_chunk(const char* type, const Bytes& data, bool good_crc)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    Bytes b{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
            static_cast<uint8_t>(n)};
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    // The CRC covers type and data, starting past the 4 length bytes. With good_crc false, its
    // lowest bit is flipped so the check fails.
    uLong crc = crc32(0, b.data() + 4, static_cast<uInt>(data.size() + 4));
    if (!good_crc)
        crc ^= 1;
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(crc >> s));
    return b;
}

Bytes png_with(std::initializer_list<Bytes> chunks, bool with_iend)
{
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A fixed 13-byte IHDR always follows the signature, so every built PNG starts the same way.
    const Bytes ihdr = png_chunk("IHDR", Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    b.insert(b.end(), ihdr.begin(), ihdr.end());
    for (const Bytes& c : chunks)
        b.insert(b.end(), c.begin(), c.end());
    if (with_iend) {
        const Bytes iend = png_chunk("IEND", {});
        b.insert(b.end(), iend.begin(), iend.end());
    }
    return b;
}

Bytes iptc_dataset(uint8_t record, uint8_t dataset, const std::string& text)
{
    // The length is two big-endian bytes of the text size.
    Bytes b{0x1C, record, dataset, static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes photoshop_8bim(uint16_t id, const Bytes& data)
{
    // Two zero bytes stand for an empty resource name and are followed by a 4-byte big-endian
    // size. Odd data gets one pad byte that the size does not count.
    Bytes b{'8', 'B', 'I', 'M', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0};
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(n >> s));
    b.insert(b.end(), data.begin(), data.end());
    if (n & 1)
        b.push_back(0);
    return b;
}

Bytes zlib_compress(const Bytes& data)
{
    // Sizes the buffer from compressBound, compresses at level 9, then trims the buffer to the
    // length compress2 reports.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    Bytes out(n);
    compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(n);
    return out;
}

std::vector<std::string> meta_values(const MetaList& list, const char* area, const char* label)
{
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.row_count; ++i) {
        const MetaRow& r = list.rows[i];
        // A null label matches every row in the area.
        if (std::strcmp(r.area, area) == 0 && (!label || std::strcmp(r.label, label) == 0))
            out.emplace_back(r.value);
    }
    return out;
}

bool meta_list_invariants_hold(const MetaList& list)
{
    if (list.row_count > META_MAX_ROWS || list.text_bytes > META_MAX_TEXT_BYTES)
        return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < list.row_count; ++i) {
        const char* v = list.rows[i].value;
        // A row without a value fails at once.
        if (!v)
            return false;
        const uint64_t n = std::strlen(v);
        if (n > META_MAX_VALUE_BYTES || !meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(v), n))
            return false;
        sum += n + 1;
    }
    // Each value adds its length plus one for its NUL. Values "ab" and "" give 3 + 1 = 4, and
    // text_bytes must equal that exactly.
    return sum == list.text_bytes;
}
