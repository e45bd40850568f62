/* The binary interface of the optional HEIC and camera RAW codec DLLs: the
 * records their entry points fill and the entry points' types. Plain C so
 * that a codec written in C (and the tests' own fake codecs) can include it.
 *
 * Every buffer a successful call hands out belongs to the codec and goes
 * back through its free entry point with the pointer and byte size given,
 * once, after the caller copied what it needs. A failed call (non-zero)
 * hands out nothing. */
#ifndef VELISK_DECODE_CODEC_ABI_H
#define VELISK_DECODE_CODEC_ABI_H

#include <stdint.h>

#define VLHEIC_ABI_VERSION 0x10001u

/* Tightly packed BGRA rows; byte_size must be width x height x 4. */
typedef struct HeicDecodeResult {
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint64_t byte_size;
} HeicDecodeResult;

/* The encoded file, 1 byte to 512 MiB. */
typedef struct HeicEncodeResult {
    void* data;
    uint64_t size;
} HeicEncodeResult;

/* A full decode: BGRA rows, byte_size = width x height x 4. A preview: the
 * embedded encoded image (1 byte to 128 MiB), width and height ignored.
 * orientation has the EXIF meaning 1..8. */
typedef struct RawDecodeResult {
    uint8_t* data;
    uint32_t width;
    uint32_t height;
    uint64_t byte_size;
    uint32_t orientation;
} RawDecodeResult;

/* Paths are UTF-16 with their length in characters (no terminator counted). */
typedef uint32_t (*VlheicAbiFn)(void);
typedef int (*VlheicDecodeFn)(const uint16_t* path, uint32_t length, HeicDecodeResult* out);
typedef int (*VlheicEncodeFn)(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride,
                              int32_t quality, HeicEncodeResult* out);
typedef void (*VlheicFreeFn)(void* data, uint64_t byte_size);
typedef int (*VlrawDecodeFn)(const uint16_t* path, uint32_t length, RawDecodeResult* out);
typedef void (*VlrawFreeFn)(void* data, uint64_t byte_size);

#endif
