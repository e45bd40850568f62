#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image_opacity.h"

namespace {

// GDI+ pixel format words, as the platform defines them.
struct Format {
    const char* name;
    uint32_t value;
    bool indexed;
    bool alpha;  // an alpha channel of its own
};
const Format kFormats[] = {
    {"1bppIndexed", 0x30101, true, false},
    {"4bppIndexed", 0x30402, true, false},
    {"8bppIndexed", 0x30803, true, false},
    {"16bppGrayScale", 0x101004, false, false},
    {"16bppRGB565", 0x21006, false, false},
    {"16bppARGB1555", 0x61007, false, true},
    {"24bppRGB", 0x21808, false, false},
    {"32bppRGB", 0x22009, false, false},
    {"32bppARGB", 0x26200A, false, true},
    {"32bppPARGB", 0xE200B, false, true},
    {"48bppRGB", 0x10300C, false, false},
    {"64bppARGB", 0x34400D, false, true},
    {"64bppPARGB", 0x1C400E, false, true},
};

struct Palette {
    const char* name;
    std::vector<uint32_t> entries;
    bool readable;  // false: the palette could not be read (null)
    uint32_t flags;
    bool opaque;    // what an indexed image with this palette is
};

}  // namespace

// Every format against every palette: a format with alpha is never opaque,
// one without alpha always, whatever palette comes along; an indexed format
// only with a palette that is known and carries no alpha anywhere.
TEST(ImageOpacity, FormatAndPaletteDecideTogether)
{
    const Palette palettes[] = {
        {"opaque entries", {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu}, true, 0, true},
        {"opaque grey ramp", {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}, true, 2, true},  // PaletteFlagsGrayScale
        {"transparent last entry (a GIF's)", {0xFFFF0000u, 0xFF00FF00u, 0x00FF00FFu}, true, 1, false},
        {"transparent entry, flags silent", {0xFFFF0000u, 0x000000FFu}, true, 0, false},
        {"half-transparent entry", {0xFFFF0000u, 0x80FFFFFFu}, true, 0, false},
        {"flags say alpha, entries opaque", {0xFFFF0000u, 0xFFFFFFFFu}, true, 1, false},
        {"empty palette", {}, true, 0, false},
        {"palette unreadable", {0xFFFF0000u}, false, 0, false},
    };
    for (const Format& f : kFormats) {
        for (const Palette& p : palettes) {
            const uint32_t* entries = p.readable ? p.entries.data() : nullptr;
            const bool expected = f.indexed ? p.opaque : !f.alpha;
            EXPECT_EQ(image_format_opaque(f.value, entries, static_cast<uint32_t>(p.entries.size()), p.flags),
                      expected)
                << f.name << " with " << p.name;
        }
    }
    // Unknown format: never opaque.
    const uint32_t opaque_entry = 0xFF000000u;
    EXPECT_FALSE(image_format_opaque(0, &opaque_entry, 1, 0));
    // Only count entries are read: an alpha-0 entry beyond them does not count.
    const uint32_t two[] = {0xFF112233u, 0x00445566u};
    EXPECT_TRUE(image_format_opaque(0x30803, two, 1, 0));
    EXPECT_FALSE(image_format_opaque(0x30803, two, 2, 0));
}
