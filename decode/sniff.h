// Recognising an image file by its first bytes, and the load mode that
// follows from what was recognised or from the file's name. No Win32 here:
// the viewer reads the bytes and hands them in.
//
//   uint8_t head[DECODE_SNIFF_BYTES]; size_t n = ...read up to 32 bytes...;
//   const wchar_t* type = decode_sniff_extension(head, n);    // ".png" or null
//   int mode = decode_load_mode(type, path);
#pragma once

#include <cstddef>
#include <cstdint>

enum { DECODE_SNIFF_BYTES = 32 };

// Load modes of decode_load_for_viewer: what the index argument means and
// which page count the viewer gets.
enum DecodeLoadMode {
    DECODE_MODE_IMAGE = 0,          // an image file
    DECODE_MODE_ICO = 1,            // an icon file; index = icon entry
    DECODE_MODE_PDF = 2,            // a PDF page; index = page from 0
    DECODE_MODE_TIFF = 3,           // a TIFF page; index = frame from 0
    DECODE_MODE_PROGRAM_ICONS = 4,  // an icon of an EXE or DLL, counted over all icon groups
};

// The extension of the type recognised in the n bytes at `bytes` (the first
// bytes of a file, n at most DECODE_SNIFF_BYTES is enough): ".png", ".jpg",
// ".gif", ".bmp", ".webp" or ".ico"; null when nothing matches. Rules, first
// match wins: PNG needs 24 bytes with the signature and an IHDR chunk of
// length 13 first; JPEG FF D8 FF; GIF ("GIF87a"/"GIF89a"), BMP and WebP need
// 10 bytes, BMP also 26 bytes with zero reserved fields; ICO needs 22 bytes
// with a non-zero entry count. bytes may be null when n is 0.
const wchar_t* decode_sniff_extension(const uint8_t* bytes, size_t n);

// The load mode for the recognised extension (null when nothing was
// recognised, then the path's own last extension decides): ".pdf" 2, ".ico"
// 1, ".tif"/".tiff" 3, ".exe"/".dll" 4, anything else or none 0.
int decode_load_mode(const wchar_t* recognised, const wchar_t* path);
