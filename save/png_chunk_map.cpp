/*
 * Checks a whole PNG held in memory and records where its ancillary chunks sit, for an optimiser
 * that rebuilds the critical ones. The first pass walks the chunk frame and checks bounds, type
 * letters, every CRC and the IHDR fields. It also checks the order of IHDR, PLTE, tRNS, the single
 * IDAT run and IEND, and counts the ancillary chunks. The span array is allocated only after that
 * pass succeeds. The second pass over the already checked frame fills in each chunk's offset,
 * length, type and place, and sets the iCCP, bKGD and colour-bound fields.
 */
#include "save/png_chunk_map.h"

#include <cstring>

#include <libdeflate.h>

#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Chunk lengths are 31-bit values in PNG.
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;

uint32_t read_be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool type_is(const uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Each of the four type bytes must be an ASCII letter; any other byte fails the file.
bool type_letters_ok(const uint8_t* type)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Ancillary chunks whose meaning we know, so copying them beside rebuilt
// critical chunks keeps them true even where the copy-safe bit says
// otherwise. Animation chunks are not here: a rebuilt IDAT would lose the
// frames that fdAT chunks continue.
const char* const kKnownAncillary[] = {
    "gAMA", "cHRM", "sRGB", "iCCP", "cICP", "mDCV", "mDCv", "cLLI", "cLLi", "sBIT", "bKGD", "hIST",
    "pHYs", "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "eXIf", "oFFs", "pCAL", "sCAL", "sTER", "gIFg",
    "gIFx", "gIFt",
};

bool known_ancillary(const uint8_t* type)
{
    for (const char* name : kKnownAncillary) {
        if (type_is(type, name))
            return true;
    }
    return false;
}

// Chunks that must precede PLTE in a valid file.
bool before_plte_only(const uint8_t* type)
{
    return type_is(type, "gAMA") || type_is(type, "cHRM") || type_is(type, "sRGB") || type_is(type, "iCCP") ||
           type_is(type, "cICP") || type_is(type, "mDCV") || type_is(type, "mDCv") || type_is(type, "cLLI") ||
           type_is(type, "cLLi") || type_is(type, "sBIT");
}

bool header_ok(const uint8_t* data, PngChunkMap* map)
{
    map->width = read_be32(data);
    map->height = read_be32(data + 4);
    map->bit_depth = data[8];
    map->colour_type = data[9];
    map->interlace = data[12];
    // The compression and filter method bytes must be 0 and interlace must be 0 or 1. The size
    // must pass both kImageMaxSide and image_size_ok.
    if (data[10] != 0 || data[11] != 0 || map->interlace > 1)
        return false;
    if (map->width > kImageMaxSide || map->height > kImageMaxSide || !image_size_ok(map->width, map->height))
        return false;
    const uint8_t d = map->bit_depth;
    // Bit depths per colour type: grey allows 1, 2, 4, 8 or 16; palette allows up to 8; colour,
    // grey-alpha and RGBA allow only 8 or 16. So colour type 3 at depth 16 fails.
    switch (map->colour_type) {
    case 0: return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case 3: return d == 1 || d == 2 || d == 4 || d == 8;
    case 2:
    case 4:
    case 6: return d == 8 || d == 16;
    default: return false;
    }
}

// header expects IHDR. before_idat allows PLTE, tRNS and ancillaries. in_idat accepts only more
// IDAT. after_idat allows only ancillaries and IEND. ended stops the walk.
enum class Stage { header, before_idat, in_idat, after_idat, ended };

}  // namespace

bool png_chunk_map_read(const uint8_t* bytes, size_t size, PngChunkMap* map)
{
    if (!map)
        return false;
    // The map is zeroed first so that png_chunk_map_free works on every return; background -1
    // means no bKGD.
    std::memset(map, 0, sizeof(*map));
    map->background = -1;
    const uint64_t total = size;
    // The minimum is 45 bytes: the 8-byte signature, a 25-byte IHDR chunk and a 12-byte IEND
    // chunk.
    if (!bytes || total < 8 + 25 + 12 || std::memcmp(bytes, kSignature, 8) != 0)
        return false;

    // First pass: frame, CRCs, order; counts the ancillary chunks.
    uint32_t ancillary = 0;
    Stage stage = Stage::header;
    bool ok = true;
    uint64_t pos = 8;
    while (ok && stage != Stage::ended) {
        // Testing pos > total first keeps the subtraction from wrapping. Every chunk needs 12
        // bytes for its length, type and CRC.
        if (pos > total || total - pos < 12) {
            ok = false;
            break;
        }
        const uint8_t* chunk = bytes + pos;
        const uint32_t length = read_be32(chunk);
        const uint8_t* type = chunk + 4;
        // After the check above, total - pos - 12 cannot wrap, so a length past the buffer's end
        // is caught: with 100 bytes left and length 90, 88 < 90 fails.
        if (length > kMaxChunkLength || total - pos - 12 < length || !type_letters_ok(type)) {
            ok = false;
            break;
        }
        // The CRC covers the type and the data, 4 + length bytes starting at type, and is compared
        // with the four bytes that follow the data.
        const uint32_t crc = libdeflate_crc32(0, type, 4 + static_cast<size_t>(length));
        if (crc != read_be32(chunk + 8 + length)) {
            ok = false;
            break;
        }
        // Bit 5 clear in the first type byte marks a critical chunk; bit 5 set in the fourth byte
        // marks a chunk that is safe to copy.
        const bool critical = (type[0] & 0x20) == 0;
        if (stage == Stage::header) {
            // The stage moves on whatever the first chunk is; a first chunk other than IHDR sets
            // ok false and ends the loop.
            ok = type_is(type, "IHDR") && length == 13 && header_ok(chunk + 8, map);
            stage = Stage::before_idat;
        } else if (type_is(type, "IHDR")) {
            ok = false;
        } else if (type_is(type, "PLTE")) {
            // PLTE must appear once, before IDAT, hold 1..256 three-byte entries (at most 768
            // bytes), and must not appear with grey or grey-alpha.
            ok = stage == Stage::before_idat && !map->has_plte && length > 0 && length % 3 == 0 && length <= 768 &&
                 map->colour_type != 0 && map->colour_type != 4;
            map->has_plte = true;
        } else if (type_is(type, "tRNS")) {
            ok = stage == Stage::before_idat && !map->has_trns;
            map->has_trns = true;
        } else if (type_is(type, "IDAT")) {
            ok = stage == Stage::before_idat || stage == Stage::in_idat;
            stage = Stage::in_idat;
            map->idat_bytes += length;
        } else if (type_is(type, "IEND")) {
            // IEND must be empty and come after at least one IDAT.
            ok = length == 0 && (stage == Stage::in_idat || stage == Stage::after_idat);
            stage = Stage::ended;
        } else if (critical || type_is(type, "acTL") || type_is(type, "fcTL") || type_is(type, "fdAT")) {
            ok = false;
        } else {
            const bool safe_to_copy = (type[3] & 0x20) != 0;
            // A chunk that is unsafe to copy passes only if it is listed in kKnownAncillary: tIME
            // has bit 5 clear in 'E' and still passes.
            if (!safe_to_copy && !known_ancillary(type))
                ok = false;
            // The first ancillary chunk after IDAT closes the run, so a later IDAT fails.
            if (stage == Stage::in_idat)
                stage = Stage::after_idat;
            ++ancillary;
        }
        if (stage == Stage::in_idat && !type_is(type, "IDAT"))
            ok = false;
        pos += png_chunk_total(length);
    }
    // Bytes after IEND belong to no chunk; the optimiser could not keep them.
    if (!ok || stage != Stage::ended || pos != total || (map->colour_type == 3 && !map->has_plte)) {
        png_chunk_map_free(map);
        return false;
    }

    // With no ancillary chunks, chunks stays null and count stays 0.
    if (ancillary > 0) {
        map->chunks = static_cast<PngChunkSpan*>(image_alloc_array(ancillary, sizeof(PngChunkSpan)));
        if (!map->chunks) {
            png_chunk_map_free(map);
            return false;
        }
    }

    // Second pass over the frame just checked: where each ancillary chunk sat.
    map->background = -1;
    bool seen_plte = false;
    bool seen_idat = false;
    pos = 8;
    // This pass trusts the first pass for bounds and CRCs. It picks exactly the chunks counted
    // there, so count ends equal to the allocation.
    while (pos < total) {
        const uint8_t* chunk = bytes + pos;
        const uint32_t length = read_be32(chunk);
        const uint8_t* type = chunk + 4;
        const bool critical = (type[0] & 0x20) == 0;
        if (type_is(type, "PLTE")) {
            seen_plte = true;
        } else if (type_is(type, "IDAT")) {
            seen_idat = true;
        } else if (!critical && !type_is(type, "tRNS")) {
            PngChunkSpan* span = &map->chunks[map->count++];
            span->offset = pos;
            span->length = length;
            std::memcpy(span->type, type, 4);
            // The place follows what has been seen. After any IDAT the chunk is after IDAT. After
            // PLTE it is before IDAT. If a PLTE comes later or the type must precede PLTE, it is
            // before PLTE. Otherwise bKGD and hIST, which the PNG standard puts after PLTE, go
            // before IDAT, and the rest go before PLTE. For example, pHYs in a file without PLTE
            // is placed before PLTE.
            if (seen_idat)
                span->place = PNG_PLACE_AFTER_IDAT;
            else if (seen_plte)
                span->place = PNG_PLACE_BEFORE_IDAT;
            else if (map->has_plte || before_plte_only(type))
                span->place = PNG_PLACE_BEFORE_PLTE;
            else
                span->place = (type_is(type, "bKGD") || type_is(type, "hIST")) ? PNG_PLACE_BEFORE_IDAT
                                                                               : PNG_PLACE_BEFORE_PLTE;
            if (type_is(type, "iCCP"))
                map->has_iccp = true;
            if (type_is(type, "bKGD")) {
                // A second bKGD has no meaning we could carry: keep both as they are.
                if (map->background >= 0)
                    map->colour_bound = true;
                // background ends up holding the index of the last bKGD.
                map->background = static_cast<int32_t>(map->count - 1);
            }
            if (type_is(type, "sBIT") || type_is(type, "hIST"))
                map->colour_bound = true;
        }
        pos += png_chunk_total(length);
    }
    return true;
}

void png_chunk_map_free(PngChunkMap* map)
{
    if (!map)
        return;
    // Only the list is released and count reset; the header fields are left as they are.
    image_free(map->chunks);
    map->chunks = nullptr;
    map->count = 0;
}
