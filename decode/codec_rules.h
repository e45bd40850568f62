// The decisions around the optional codec DLLs that need no Win32: which
// HEIC name is taken, which files may be hashed and loaded, whether a digest
// matches, and whether a record a codec handed back may be used at all.
// The codec is outside the system, so every size in its records is checked
// here (products in 64 bits) before a byte of its buffers is read.
#pragma once

#include <cstdint>

#include "decode/codec_abi.h"

constexpr uint64_t kCodecHeicMaxFileBytes = 32ull << 20;     // 32 MiB
constexpr uint64_t kCodecRawMaxFileBytes = 16ull << 20;      // 16 MiB
constexpr uint64_t kCodecPreviewMaxBytes = 128ull << 20;     // 128 MiB
constexpr uint64_t kCodecEncodedMaxBytes = 512ull << 20;     // 512 MiB
constexpr uint32_t kCodecHashPieceBytes = 64u * 1024u;

// The HEIC search by which of its two names exist: DECODE_CODEC_ABSENT
// (neither), DECODE_CODEC_BOTH_NAMES (both, refused unchecked), otherwise
// -1 with *name_index 0 (plain) or 1 (packed) to check further.
int codec_heic_pick_name(bool plain_exists, bool packed_exists, int* name_index);

// A codec file may be hashed only when it is neither a directory nor a
// reparse point (Win32 file attribute bits) and its size is 1..max_bytes.
bool codec_file_acceptable(uint32_t attributes, uint64_t size, uint64_t max_bytes);

// The 32-byte digest as 64 lower-case hexadecimal characters plus a zero.
void codec_digest_hex(const uint8_t digest[32], char hex[65]);

// True when `hex` equals one of the `count` expected digests. Null or
// empty expected entries accept nothing (a product built without digests
// rejects every DLL it finds).
bool codec_digest_expected(const char* hex, const char* const* expected, int count);

// A full-image record (HEIC decode, RAW full decode): data present, each
// side 1..32768, at most 64,000,000 pixels, byte_size exactly
// width x height x 4.
bool codec_pixels_record_ok(const uint8_t* data, uint32_t width, uint32_t height, uint64_t byte_size);

// A RAW preview record: data present, 1 byte to 128 MiB.
bool codec_preview_record_ok(const uint8_t* data, uint64_t byte_size);

// An encoded HEIC record: data present, 1 byte to 512 MiB.
bool codec_encoded_record_ok(const void* data, uint64_t size);

// The path's last extension is one of the 27 camera RAW extensions.
bool codec_is_raw_ext(const wchar_t* path);
