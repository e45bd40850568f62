// Reading fixed-width integers from file bytes. The caller has checked that
// the bytes lie inside its buffer; these functions only assemble them, byte
// by byte, so unaligned positions and either host byte order are fine.
#pragma once

#include <cstdint>

// The big-endian 32-bit value at bytes[0..3].
uint32_t decode_read_be32(const uint8_t* bytes);

// The big-endian 32-bit value at bytes + *position; *position advances by 4.
uint32_t decode_read_be32_at(const uint8_t* bytes, uint64_t* position);

uint16_t decode_read_be16(const uint8_t* bytes);
uint16_t decode_read_le16(const uint8_t* bytes);
uint32_t decode_read_le32(const uint8_t* bytes);
void decode_write_le16(uint8_t* bytes, uint16_t value);
void decode_write_le32(uint8_t* bytes, uint32_t value);
