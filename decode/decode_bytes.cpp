/*
 * Assembles and writes little- and big-endian integers one byte at a time, so neither alignment
 * nor host byte order matters.
 */
#include "decode/decode_bytes.h"

uint32_t decode_read_be32(const uint8_t* bytes)
{
    // Each byte is widened before shifting, so a top byte of 0x80 or more never shifts into a sign
    // bit.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

uint32_t decode_read_be32_at(const uint8_t* bytes, uint64_t* position)
{
    uint32_t value = decode_read_be32(bytes + *position);
    *position += 4;
    return value;
}

uint16_t decode_read_be16(const uint8_t* bytes)
{
    // The bytes promote to int before the shift, so nothing is lost; the cast keeps the low 16
    // bits.
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint16_t decode_read_le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t decode_read_le32(const uint8_t* bytes)
{
    return bytes[0] | (static_cast<uint32_t>(bytes[1]) << 8) | (static_cast<uint32_t>(bytes[2]) << 16) |
           (static_cast<uint32_t>(bytes[3]) << 24);
}

void decode_write_le16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void decode_write_le32(uint8_t* bytes, uint32_t value)
{
    // Byte i takes bits 8i to 8i + 7, lowest byte first.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
