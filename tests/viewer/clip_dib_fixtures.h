// Packed DIBs built byte by byte for the clipboard tests, so each case shows
// exactly which field is wrong. All fields little-endian.
#pragma once

#include <cstdint>
#include <vector>

struct DibBytes {
    std::vector<uint8_t> b;
    DibBytes& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    DibBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    DibBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    DibBytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    void put_u32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// An information header of header_size bytes (40, 52, 56, 108 or 124) with
// the common fields; the rest zero.
inline DibBytes dib_info_header(uint32_t header_size, int32_t width, int32_t height, uint32_t bits,
                                uint32_t compression, uint32_t colours_used = 0)
{
    DibBytes d;
    d.u32(header_size).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(bits);
    d.u32(compression).u32(0).u32(3780).u32(3780).u32(colours_used).u32(0);
    d.zeros(header_size - 40);
    return d;
}
