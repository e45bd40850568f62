// Reading image files for the decoder front ends: opening with the sharing
// the caller asks for, the size, exact reads in 64-bit counts, and the EXIF
// orientation of a file read in place through metadata/meta_exif.h.
//
//   HANDLE file = decode_file_open(path, FILE_SHARE_READ);
//   uint64_t size = 0;
//   if (file != INVALID_HANDLE_VALUE && decode_file_size(file, &size) && ...)
//       decode_file_read(file, 0, buffer, size);
//   decode_file_close(file);
#pragma once

#include <cstdint>

#include <windows.h>

#include "decode/header_guard.h"

// 1 GiB: the most PNG, AVIF or WebP bytes a front end takes in whole for its codec library.
constexpr uint64_t kDecodePngAvifWebpMaxBytes = 1073741824ull;

// CreateFileW for reading an existing file with the given sharing; the
// result is INVALID_HANDLE_VALUE on failure.
HANDLE decode_file_open(const wchar_t* path, DWORD share);

// Closes a handle of decode_file_open; INVALID_HANDLE_VALUE and null are
// accepted.
void decode_file_close(HANDLE file);

// The file's size in bytes.
bool decode_file_size(HANDLE file, uint64_t* size);

// Reads exactly n bytes from offset into dst (any n: the reads are split
// into pieces that ReadFile takes). False on an error or a short read.
bool decode_file_read(HANDLE file, uint64_t offset, void* dst, uint64_t n);

// Reads up to n bytes from the start of the file; *got receives how many.
bool decode_file_read_head(HANDLE file, void* dst, uint32_t n, uint32_t* got);

// decode_jpeg_frame over the file at path, read in place;
// DECODE_JPEG_NOT_JPEG too when the file cannot be opened.
DecodeJpegFrame decode_file_jpeg_frame(const wchar_t* path, uint32_t* width, uint32_t* height);

// decode_header_allows over the file at path, read in place: whether GDI+
// or WIC may be handed the file. False too when the file cannot be opened
// or read (a decoder would not get further).
bool decode_file_header_allows(const wchar_t* path, DecodeSizeCheck size_ok);

// The EXIF orientation 1..8 of the file at path (a JPEG, or page `page` of a
// TIFF), read through a read-only mapping without loading the file; 0 when
// there is none or the file cannot be read.
int decode_file_exif_orientation(const wchar_t* path, uint32_t page);
