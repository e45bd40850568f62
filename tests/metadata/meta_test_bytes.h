// Byte builders for the metadata tests: TIFF streams with IFDs in either
// byte order, JPEG segments, PNG chunks with their CRC, IPTC datasets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/meta_list.h"

using Bytes = std::vector<uint8_t>;

struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    Bytes data;  // in the stream's byte order; more than 4 bytes go after the IFD
};

class TiffBuilder {
public:
    explicit TiffBuilder(bool big_endian);
    // Appends an IFD (and the data of its long values after it); its
    // offset. The first IFD written becomes IFD0 unless set_ifd0 says else.
    uint32_t add_ifd(const std::vector<TiffEntry>& entries, uint32_t next = 0);
    // Position of the next link of the IFD at offset.
    void set_next(uint32_t ifd, uint32_t next);
    void set_u32(uint64_t pos, uint32_t v);
    Bytes shorts(const std::vector<uint16_t>& v) const;
    Bytes longs(const std::vector<uint32_t>& v) const;
    Bytes rationals(const std::vector<uint32_t>& num_den) const;
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    Bytes bytes;
    bool be;
    bool ifd0_set = false;

private:
    void put16(Bytes* b, uint16_t v) const;
    void put32(Bytes* b, uint32_t v) const;
};

Bytes ascii(const std::string& s);  // with its NUL
Bytes concat(std::initializer_list<Bytes> parts);
Bytes jpeg_segment(uint8_t marker, const Bytes& payload);
Bytes jpeg_with(std::initializer_list<Bytes> segments, bool with_eoi = true);
Bytes exif_app1(const Bytes& tiff);
Bytes png_chunk(const char* type, const Bytes& data, bool good_crc = true);
Bytes png_with(std::initializer_list<Bytes> chunks, bool with_iend = true);
Bytes iptc_dataset(uint8_t record, uint8_t dataset, const std::string& text);
Bytes photoshop_8bim(uint16_t id, const Bytes& data);
Bytes zlib_compress(const Bytes& data);

// Every row of the list whose area and label match, as values.
std::vector<std::string> meta_values(const MetaList& list, const char* area, const char* label = nullptr);
// The list's invariants: at most 2048 rows, text bytes = sum of value
// lengths + 1, at most 4 MiB, values valid UTF-8 of at most 32768 bytes.
bool meta_list_invariants_hold(const MetaList& list);
