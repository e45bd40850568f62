/* Fake codec DLLs for the codec loader's tests: a HEIC codec (FAKE_HEIC) or
 * a camera RAW codec (FAKE_RAW) with the real entry points, answering known
 * pixels. The file name passed in picks the behaviour ("fail", "lie",
 * "orient6", "failfull", "failpreview", "huge", "errbuf": an error together
 * with a buffer). Variants: FAKE_ABI sets another ABI version, FAKE_NO_ENTRY
 * leaves one entry point out.
 *
 * Every buffer handed out ends exactly at an inaccessible page, so a caller
 * that reads one byte past what the record's byte size covers crashes. */
#include <string.h>

#include <windows.h>

#include "decode/codec_abi.h"

#ifndef FAKE_ABI
#define FAKE_ABI VLHEIC_ABI_VERSION
#endif

#define FAKE_EXPORT __declspec(dllexport)

static volatile LONG g_frees;
static volatile LONG g_bad_frees;

FAKE_EXPORT LONG fake_codec_free_count(void) { return g_frees; }
FAKE_EXPORT LONG fake_codec_bad_free_count(void) { return g_bad_frees; }

enum { kPage = 4096 };

/* size bytes (below 60 KiB) ending at a PAGE_NOACCESS page. */
static uint8_t* guarded_alloc(uint64_t size)
{
    DWORD pages = (DWORD)((size + kPage - 1) / kPage);
    DWORD old = 0;
    uint8_t* base = (uint8_t*)VirtualAlloc(NULL, (pages + 1) * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base)
        return NULL;
    VirtualProtect(base + pages * kPage, kPage, PAGE_NOACCESS, &old);
    return base + pages * kPage - size;
}

/* The blocks handed out with the byte size their record gave (the tests
 * call the codec from one thread at a time). */
enum { kMaxHandedOut = 64 };
static struct {
    void* data;
    uint64_t size;
} g_handed[kMaxHandedOut];

static void hand_out(void* data, uint64_t size)
{
    int i;
    for (i = 0; i < kMaxHandedOut; ++i)
        if (!g_handed[i].data) {
            g_handed[i].data = data;
            g_handed[i].size = size;
            return;
        }
}

/* A free counts as good only for a block handed out, with the byte size
 * its record gave; anything else counts as bad and frees nothing. */
static void guarded_free(void* data, uint64_t size)
{
    int i;
    for (i = 0; i < kMaxHandedOut; ++i)
        if (g_handed[i].data && g_handed[i].data == data) {
            if (g_handed[i].size == size)
                InterlockedIncrement(&g_frees);
            else
                InterlockedIncrement(&g_bad_frees);
            g_handed[i].data = NULL;
            VirtualFree((void*)((uintptr_t)data & ~(uintptr_t)0xFFFF), 0, MEM_RELEASE);
            return;
        }
    InterlockedIncrement(&g_bad_frees);
}

/* The name part of the path (after the last '\') holds word. */
static int name_has(const uint16_t* path, uint32_t length, const char* word)
{
    uint32_t start = 0, i, j;
    for (i = 0; i < length; ++i)
        if (path[i] == '\\')
            start = i + 1;
    for (i = start; i < length; ++i) {
        for (j = 0; word[j] && i + j < length && path[i + j] == (uint16_t)word[j]; ++j) {
        }
        if (!word[j])
            return 1;
    }
    return 0;
}

/* 2 x 3 BGRA pixels; pixel i is 0xFF000000 | (0x10 (i + 1)) << 16 | (0x20 + i) << 8 | (0x40 + i). */
static uint8_t* known_pixels(void)
{
    uint8_t* p = guarded_alloc(24);
    int i;
    if (!p)
        return NULL;
    for (i = 0; i < 6; ++i) {
        p[4 * i + 0] = (uint8_t)(0x40 + i);
        p[4 * i + 1] = (uint8_t)(0x20 + i);
        p[4 * i + 2] = (uint8_t)(0x10 * (i + 1));
        p[4 * i + 3] = 0xFF;
    }
    return p;
}

#ifdef FAKE_HEIC

FAKE_EXPORT uint32_t vlheic_abi(void) { return FAKE_ABI; }

FAKE_EXPORT int vlheic_decode(const uint16_t* path, uint32_t length, HeicDecodeResult* out)
{
    if (name_has(path, length, "fail"))
        return 1;
    out->pixels = known_pixels();
    if (!out->pixels)
        return 1;
    out->width = 2;
    out->height = 3;
    out->byte_size = 24;
    if (name_has(path, length, "lie")) {
        out->width = 64;
        out->height = 64;
    }
    hand_out(out->pixels, out->byte_size);
    return name_has(path, length, "errbuf") ? 1 : 0;
}

#ifndef FAKE_NO_ENTRY
/* "FAKEHEIC" and the width, height and quality as bytes; quality 1 hands
 * out a record of 0 bytes, quality 2 fails, quality 3 fails after handing
 * out the whole record. */
FAKE_EXPORT int vlheic_encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                              HeicEncodeResult* out)
{
    uint8_t* data;
    (void)bgra;
    (void)stride;
    if (quality == 2)
        return 1;
    data = guarded_alloc(11);
    if (!data)
        return 1;
    memcpy(data, "FAKEHEIC", 8);
    data[8] = (uint8_t)width;
    data[9] = (uint8_t)height;
    data[10] = (uint8_t)quality;
    out->data = data;
    out->size = quality == 1 ? 0 : 11;
    hand_out(out->data, out->size);
    return quality == 3 ? 1 : 0;
}
#endif

FAKE_EXPORT void vlheic_free(void* data, uint64_t byte_size) { guarded_free(data, byte_size); }

#endif

#ifdef FAKE_RAW

FAKE_EXPORT int vlraw_decode(const uint16_t* path, uint32_t length, RawDecodeResult* out)
{
    if (name_has(path, length, "failfull"))
        return 1;
    out->data = known_pixels();
    if (!out->data)
        return 1;
    out->width = 2;
    out->height = 3;
    out->byte_size = 24;
    out->orientation = name_has(path, length, "orient6") ? 6 : 1;
    if (name_has(path, length, "lie"))
        out->height = 4;
    hand_out(out->data, out->byte_size);
    return name_has(path, length, "errbuf") ? 1 : 0;
}

#ifndef FAKE_NO_ENTRY
/* A 4 x 4 24-bit BMP, all pure green; "huge": a JPEG whose frame header
 * announces 60000 x 60000. */
FAKE_EXPORT int vlraw_preview(const uint16_t* path, uint32_t length, RawDecodeResult* out)
{
    static const uint8_t kHugeJpeg[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xEA, 0x60, 0xEA, 0x60,
                                        0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    uint8_t* data;
    int i;
    if (name_has(path, length, "failpreview"))
        return 1;
    out->width = 7;  /* ignored for a preview */
    out->height = 7;
    out->orientation = 1;
    if (name_has(path, length, "huge")) {
        data = guarded_alloc(sizeof kHugeJpeg);
        if (!data)
            return 1;
        memcpy(data, kHugeJpeg, sizeof kHugeJpeg);
        out->data = data;
        out->byte_size = sizeof kHugeJpeg;
        hand_out(out->data, out->byte_size);
        return 0;
    }
    data = guarded_alloc(102);
    if (!data)
        return 1;
    memset(data, 0, 54);
    data[0] = 'B';
    data[1] = 'M';
    data[2] = 102;
    data[10] = 54;
    data[14] = 40;
    data[18] = 4;
    data[22] = 4;
    data[26] = 1;
    data[28] = 24;
    data[34] = 48;
    for (i = 0; i < 16; ++i) {
        data[54 + 3 * i + 0] = 0x00;
        data[54 + 3 * i + 1] = 0xFF;
        data[54 + 3 * i + 2] = 0x00;
    }
    out->data = data;
    out->byte_size = 102;
    hand_out(out->data, out->byte_size);
    return name_has(path, length, "errbuf") ? 1 : 0;
}
#endif

FAKE_EXPORT void vlraw_free(void* data, uint64_t byte_size) { guarded_free(data, byte_size); }

#endif
