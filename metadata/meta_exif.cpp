// The IFD walk of EXIF blocks and TIFF files, the German tag names, value
// formatting and the GPS position.
#include "metadata/meta_exif.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "metadata/meta_reader.h"

namespace {

// Pairs an EXIF or TIFF tag number with the German label shown in its row.
struct TagName {
    uint16_t tag;
    const char* label;
};

// Searched from the top; the Windows XP tags stand last.
const TagName kTagNames[] = {
    {256, "Bildbreite"}, {257, "Bildhöhe"}, {258, "Bits je Kanal"}, {259, "Kompression"},
    {262, "Farbraum / Photometrie"}, {270, "Bildbeschreibung"}, {271, "Kamerahersteller"},
    {272, "Kameramodell"}, {274, "Ausrichtung"}, {277, "Kanäle"}, {282, "X-Auflösung"},
    {283, "Y-Auflösung"}, {296, "Auflösungseinheit"}, {305, "Software"}, {306, "Änderungsdatum"},
    {315, "Autor"}, {318, "Weißpunkt"}, {33432, "Copyright"}, {33434, "Belichtungszeit"},
    {33437, "Blendenzahl"}, {34850, "Belichtungsprogramm"}, {34855, "ISO-Empfindlichkeit"},
    {34864, "Empfindlichkeitstyp"}, {36864, "EXIF-Version"}, {36867, "Aufnahmedatum"},
    {36868, "Digitalisierungsdatum"}, {36880, "Zeitzone"}, {36881, "Zeitzone der Aufnahme"},
    {36882, "Zeitzone der Digitalisierung"}, {37121, "Komponentenanordnung"},
    {37377, "APEX-Verschlusszeit"}, {37378, "APEX-Blende"}, {37379, "Helligkeit"},
    {37380, "Belichtungskorrektur"}, {37381, "Maximale Blende"}, {37382, "Motivabstand"},
    {37383, "Messmethode"}, {37384, "Lichtquelle"}, {37385, "Blitz"}, {37386, "Brennweite"},
    {37500, "Herstellerspezifische Daten (MakerNote)"}, {37510, "Benutzerkommentar"},
    {37520, "Sekundenbruchteil"}, {37521, "Sekundenbruchteil der Aufnahme"}, {40960, "Flashpix-Version"},
    {40961, "Farbraum"}, {40962, "EXIF-Bildbreite"}, {40963, "EXIF-Bildhöhe"},
    {41486, "Sensorauflösung X"}, {41487, "Sensorauflösung Y"}, {41488, "Sensorauflösungseinheit"},
    {41495, "Sensortyp"}, {41728, "Dateiquelle"}, {41729, "Szenentyp"},
    {41985, "Individuelle Verarbeitung"}, {41986, "Belichtungsmodus"}, {41987, "Weißabgleich"},
    {41988, "Digitalzoom"}, {41989, "Brennweite (35 mm)"}, {41990, "Aufnahmetyp"}, {41991, "Verstärkung"},
    {41992, "Kontrast"}, {41993, "Sättigung"}, {41994, "Schärfe"}, {42016, "Bildkennung"},
    {42032, "Besitzer"}, {42033, "Kamera-Seriennummer"}, {42034, "Objektivspezifikation"},
    {42035, "Objektivhersteller"}, {42036, "Objektivmodell"}, {42037, "Objektiv-Seriennummer"},
    {40091, "Windows-Titel"}, {40092, "Windows-Kommentar"}, {40093, "Windows-Autor"},
    {40094, "Windows-Stichwörter"}, {40095, "Windows-Thema"},
};
// Guards the table's entry count, so any added or removed label also needs this number changed.
static_assert(sizeof kTagNames / sizeof kTagNames[0] == 76);

// Indexed directly by the GPS tag number, so entry i labels GPS tag i; label_of only indexes it
// for tags below 32.
const char* const kGpsNames[32] = {
    "GPS-Version", "Breite: Nord/Süd", "Breitengrad (Grad, Minuten, Sekunden)", "Länge: Ost/West",
    "Längengrad (Grad, Minuten, Sekunden)", "Höhenbezug", "Höhe", "GPS-Uhrzeit", "Satelliten", "GPS-Status",
    "Messmodus", "Genauigkeit", "Geschwindigkeitseinheit", "Geschwindigkeit", "Bewegungsrichtungsbezug",
    "Bewegungsrichtung", "Blickrichtungsbezug", "Blickrichtung", "Kartendatum", "Zielbreite: Nord/Süd",
    "Zielbreitengrad", "Ziellänge: Ost/West", "Ziellängengrad", "Zielrichtungsbezug", "Zielrichtung",
    "Zielentfernungseinheit", "Zielentfernung", "Verarbeitungsverfahren", "Bereichsinformation", "GPS-Datum",
    "Differentialkorrektur", "Horizontale Positionsgenauigkeit",
};

// Indexed by the orientation value itself, 0 through 8; add_number_row only indexes it after
// checking the value is at most 8.
const char* const kOrientationNames[9] = {
    "unbekannt", "normal", "horizontal gespiegelt", "180°", "vertikal gespiegelt",
    "transponiert", "90° rechts", "quer transponiert", "90° links",
};

// The field-type codes found in the type field of each 12-byte IFD entry; unit_size maps each one
// to its byte width.
enum : uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7, kSShort = 8,
    kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12, kIfd = 13, kUtf8 = 129,
};

// A return of 0 marks a type this walk does not know; meta_dump_exif counts it as a problem and
// skips the entry.
uint32_t unit_size(uint16_t type)
{
    switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: case kUtf8: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: case kIfd: return 4;
    case kRational: case kSRational: case kDouble: return 8;
    default: return 0;
    }
}

// The area column of a row; the main IFD and any kind not listed here share the plain "EXIF"
// label.
const char* area_of(int kind)
{
    switch (kind) {
    case META_IFD_GPS: return "GPS";
    case META_IFD_NEXT: return "EXIF Vorschaubild";
    case META_IFD_INTEROP: return "EXIF Interop";
    default: return "EXIF";
    }
}

// GPS tags get their label by array index, and all other kinds get theirs by a linear search of
// kTagNames; unknown tags fall back to a generic label.
const char* label_of(int kind, uint16_t tag)
{
    if (kind == META_IFD_GPS)
        return tag < 32 ? kGpsNames[tag] : "GPS-Tag";
    for (const TagName& t : kTagNames)
        if (t.tag == tag)
            return t.label;
    return "EXIF-/TIFF-Tag";
}

// Reads both 32-bit halves in file order and puts the first one high for big-endian; for example,
// bytes 00 00 00 01 00 00 00 02 in big-endian give a = 1, b = 2 and the result 0x0000000100000002.
uint64_t u64_swapped(const uint8_t* p, int big_endian)
{
    const uint64_t a = meta_u32_swapped(p, big_endian), b = meta_u32_swapped(p + 4, big_endian);
    return big_endian ? (a << 32) | b : (b << 32) | a;
}

// One value formatted by type into out (capacity bytes); the text length.
int format_value(char* out, size_t capacity, uint16_t type, const uint8_t* p, int big_endian)
{
    // Returns the snprintf result, the length of the text; add_number_row stops on a negative
    // value and uses it to copy the text and the NUL.
    switch (type) {
    case kShort: return std::snprintf(out, capacity, "%u", meta_u16_swapped(p, big_endian));
    case kLong: case kIfd: return std::snprintf(out, capacity, "%lu", static_cast<unsigned long>(meta_u32_swapped(p, big_endian)));
    case kRational:
    case kSRational: {
        const bool is_signed = type == kSRational;
        const uint32_t num = meta_u32_swapped(p, big_endian), den = meta_u32_swapped(p + 4, big_endian);
        // A zero denominator is reported in words, because meta_tiff_rational would give NaN.
        if (den == 0)
            return std::snprintf(out, capacity, "ungültig (Nenner 0)");
        const double q = meta_tiff_rational(big_endian, p, is_signed);
        if (is_signed)
            return std::snprintf(out, capacity, "%ld/%ld (%.8g)", static_cast<long>(static_cast<int32_t>(num)),
                                 static_cast<long>(static_cast<int32_t>(den)), q);
        return std::snprintf(out, capacity, "%lu/%lu (%.8g)", static_cast<unsigned long>(num),
                             static_cast<unsigned long>(den), q);
    }
    case kSByte: return std::snprintf(out, capacity, "%d", static_cast<int8_t>(p[0]));
    case kSShort: return std::snprintf(out, capacity, "%d", static_cast<int16_t>(meta_u16_swapped(p, big_endian)));
    case kSLong: return std::snprintf(out, capacity, "%ld", static_cast<long>(static_cast<int32_t>(meta_u32_swapped(p, big_endian))));
    case kFloat: {
        const uint32_t bits = meta_u32_swapped(p, big_endian);
        float f;
        std::memcpy(&f, &bits, 4);
        return std::snprintf(out, capacity, "%.9g", static_cast<double>(f));
    }
    case kDouble: {
        const uint64_t bits = u64_swapped(p, big_endian);
        double d;
        std::memcpy(&d, &bits, 8);
        return std::snprintf(out, capacity, "%.9g", d);
    }
    // BYTE, UNDEFINED and any other one-byte type show their first byte as an unsigned number.
    default: return std::snprintf(out, capacity, "%u", p[0]);
    }
}

void add_number_row(MetaExifWalk* w, const char* area, const char* tag_text, const char* label, uint16_t tag,
                    uint16_t type, uint32_t count, const uint8_t* values)
{
    // Values fill at most 1023 characters, and the 64 bytes beyond that are left for the " … (n
    // Werte)" suffix.
    char text[1024 + 64];
    size_t used = 0;
    text[0] = 0;
    const uint32_t unit = unit_size(type);
    // A single orientation SHORT from 0 to 8 is shown with its name, for example "6 – 90° rechts";
    // any other orientation value falls through to the generic list.
    if (tag == 274 && type == kShort && count == 1 && meta_u16_swapped(values, w->big_endian) <= 8) {
        const unsigned v = meta_u16_swapped(values, w->big_endian);
        std::snprintf(text, sizeof text, "%u – %s", v, kOrientationNames[v]);
    } else {
        // At most 16 values are formatted; each value's offset is i times the unit size, computed
        // in 64 bits.
        const uint32_t shown = count < 16 ? count : 16;
        for (uint32_t i = 0; i < shown; ++i) {
            char one[160];
            const int n = format_value(one, sizeof one, type, values + static_cast<uint64_t>(i) * unit, w->big_endian);
            if (n < 0)
                break;
            const size_t separator = i ? 2 : 0;
            // Stops before a value that would push the text past 1023 characters, so the suffix
            // below still fits.
            if (used + separator + static_cast<size_t>(n) > 1023)
                break;
            if (separator)
                std::memcpy(text + used, ", ", 2);
            std::memcpy(text + used + separator, one, static_cast<size_t>(n) + 1);
            used += separator + static_cast<size_t>(n);
        }
        // For example, 20 values show the first 16 and then " … (20 Werte)".
        if (count > 16)
            std::snprintf(text + used, sizeof text - used, " … (%lu Werte)", static_cast<unsigned long>(count));
    }
    meta_list_add_row(w->list, area, tag_text, label, text);
}

// Degrees, minutes and seconds are three unsigned rationals 8 bytes apart; 48/1, 30/1, 36/1 gives
// 48 + 0.5 + 0.01 = 48.51.
bool finite_dms(MetaExifWalk* w, const uint8_t* values, double* degrees)
{
    const double d = meta_tiff_rational(w->big_endian, values, 0);
    const double m = meta_tiff_rational(w->big_endian, values + 8, 0);
    const double s = meta_tiff_rational(w->big_endian, values + 16, 0);
    // A zero denominator gives NaN and fails isfinite, and minutes or seconds of 60 or more reject
    // the value; NaN also fails the negated comparisons.
    if (!std::isfinite(d) || !std::isfinite(m) || !std::isfinite(s) || !(m < 60) || !(s < 60))
        return false;
    *degrees = d + m / 60 + s / 3600;
    return true;
}

void walk_pointer(MetaExifWalk* w, uint16_t tag, uint32_t count, const uint8_t* values, int depth)
{
    // The pointer tag picks the kind of the IFD it points to; any other pointer tag opens a
    // main-kind IFD.
    const int kind = tag == 34853 ? META_IFD_GPS : tag == 40965 ? META_IFD_INTEROP : META_IFD_MAIN;
    // At most 8 of the pointer's offsets are followed, each read as a 32-bit value 4 bytes apart;
    // depth passes on so nesting stays bounded.
    const uint32_t n = count < 8 ? count : 8;
    for (uint32_t i = 0; i < n; ++i)
        meta_dump_exif(w, meta_u32_swapped(values + i * 4, w->big_endian), kind, depth);
}

// One entry whose type is valid and whose values lie inside the data.
void list_entry(MetaExifWalk* w, int kind, int depth, uint16_t tag, uint16_t type, uint32_t count,
                const uint8_t* values, uint64_t bytes)
{
    MetaList* list = w->list;
    // A pointer tag with the wrong type or no values is not followed; it falls through and is
    // listed as an ordinary row.
    const bool pointer = tag == 34665 || tag == 330 || tag == 34853 || tag == 40965;
    if (pointer && (type == kLong || type == kIfd) && count > 0) {
        walk_pointer(w, tag, count, values, depth);
        return;
    }
    switch (tag) {
    case 700:
        meta_describe_block(list, META_BLOCK_XMP, values, bytes);
        return;
    case 33723:
    case 34377:
        // Only records that IPTC was found inside EXIF when the container is a JPEG.
        if (list->container_kind == META_CONTAINER_JPEG)
            list->iptc_in_exif = 1;
        if (tag == 33723)
            meta_dump_iptc(list, values, bytes);
        else
            meta_read_photoshop_irb(list, values, bytes);
        return;
    case 34675:
        meta_describe_block(list, META_BLOCK_ICC, values, bytes);
        return;
    default:
        break;
    }
    // The first byte of a reference tag is kept, for example 'N' or 'W'; meta_read_exif_tiff
    // checks it after the walk.
    if (kind == META_IFD_GPS && (tag == 1 || tag == 3) && bytes > 0)
        (tag == 1 ? w->latitude_ref : w->longitude_ref) = values[0];
    // Coordinates are captured before the full-list check below, so the GPS position is still
    // found when no more rows fit.
    if (kind == META_IFD_GPS && (tag == 2 || tag == 4) && type == kRational && count >= 3) {
        double degrees;
        if (finite_dms(w, values, &degrees)) {
            (tag == 2 ? w->latitude : w->longitude) = degrees;
            (tag == 2 ? w->latitude_found : w->longitude_found) = 1;
        }
    }
    // Formatting only serves a row: a full list gets none.
    if (meta_list_full(list)) {
        // Marks that rows were dropped; the walk itself goes on, so later pointers and GPS values
        // are still reached.
        list->truncated = 1;
        return;
    }
    const char* area = area_of(kind);
    const char* label = label_of(kind, tag);
    char tag_text[16];
    // For example, tag 274 becomes "0x0112".
    std::snprintf(tag_text, sizeof tag_text, "0x%04X", tag);
    // These tags are read as UTF-16LE whatever the file's byte order.
    if (tag >= 40091 && tag <= 40095) {
        meta_add_row(list, area, tag_text, label, values, bytes, META_TEXT_UTF16LE);
    } else if (tag == 37510 && bytes > 7) {
        // The first 8 bytes name the character set, so only the bytes after them form the text.
        MetaTextEncoding encoding = META_TEXT_DETECT;
        // The byte-order mark, if any, lies in the text itself (from byte
        // 8); the conversion takes it there, and only when both of its
        // bytes are inside the value.
        if (std::memcmp(values, "UNICODE\0", 8) == 0)
            encoding = w->big_endian ? META_TEXT_UTF16BE : META_TEXT_UTF16LE;
        meta_add_row(list, area, tag_text, label, values + 8, bytes - 8, encoding);
    } else if ((tag == 36864 || tag == 40960) && type == kUndefined) {
        // Version tags are stored as UNDEFINED bytes, and here they are shown as text rather than
        // as numbers.
        meta_add_row(list, area, tag_text, label, values, bytes, META_TEXT_DETECT);
    } else if (type == kAscii) {
        meta_add_row(list, area, tag_text, label, values, bytes, META_TEXT_DETECT);
    } else if (type == kUtf8) {
        meta_add_row(list, area, tag_text, label, values, bytes, META_TEXT_UTF8);
    } else if (tag == 37500 && type == kUndefined) {
        // The block's content is not shown, only its size.
        char text[64];
        std::snprintf(text, sizeof text, "%llu Bytes; herstellerspezifischer Block", static_cast<unsigned long long>(bytes));
        meta_list_add_row(list, area, tag_text, label, text);
    } else {
        add_number_row(w, area, tag_text, label, tag, type, count, values);
    }
}

}  // namespace

uint16_t meta_u16_swapped(const uint8_t* p, int big_endian)
{
    // Assembles the value byte by byte, so it needs no alignment and gives the same result on any
    // host byte order.
    return big_endian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t meta_u32_swapped(const uint8_t* p, int big_endian)
{
    return big_endian ? (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                      : p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// These take a little-endian flag, the inverse of the big-endian flag the swapped readers take.
uint16_t meta_tiff_u16(const uint8_t* p, int little_endian) { return meta_u16_swapped(p, !little_endian); }
uint32_t meta_tiff_u32(const uint8_t* p, int little_endian) { return meta_u32_swapped(p, !little_endian); }

double meta_tiff_rational(int big_endian, const uint8_t* bytes, int is_signed)
{
    const uint32_t num = meta_u32_swapped(bytes, big_endian), den = meta_u32_swapped(bytes + 4, big_endian);
    // NaN rather than a division by zero; callers check for it with isfinite or test the
    // denominator first.
    if (den == 0)
        return NAN;
    if (is_signed)
        return static_cast<double>(static_cast<int32_t>(num)) / static_cast<double>(static_cast<int32_t>(den));
    return static_cast<double>(num) / static_cast<double>(den);
}

bool meta_ifd_count_fits(const uint8_t* data, uint64_t length, uint64_t ifd_offset, int little_endian,
                         uint32_t* count, uint64_t* next_link_pos)
{
    // Comparing the offset to the length before subtracting keeps the unsigned subtraction from
    // wrapping.
    if (!data || ifd_offset > length || length - ifd_offset < 2)
        return false;
    const uint32_t n = meta_tiff_u16(data + ifd_offset, little_endian);
    // The entries and the 4-byte next link must fit after the 2-byte count; with length 100 and
    // offset 10, 88 bytes remain, so 7 entries fit (88) and 8 do not (100).
    if (static_cast<uint64_t>(n) * 12 + 4 > length - ifd_offset - 2)
        return false;
    *count = n;
    *next_link_pos = ifd_offset + 2 + static_cast<uint64_t>(n) * 12;
    return true;
}

void meta_dump_exif(MetaExifWalk* w, uint32_t ifd_offset, int kind, int depth)
{
    MetaList* list = w->list;
    // counter bounds nesting and chain length together: IFD0 starts at 1, each pointer hands
    // counter on as the child's depth, and each next link adds 1.
    int counter = depth + 1;
    uint32_t offset = ifd_offset;
    while (offset != 0) {
        // A walk of 10 levels or 32 visited IFDs ends as a problem; the offset is checked before
        // it is subtracted.
        if (counter >= 10 || w->visited_count >= 32 || offset > w->length || w->length - offset < 2) {
            ++list->problem_count;
            return;
        }
        // An offset already visited means a loop or a shared IFD, which ends this chain rather
        // than listing it twice.
        for (uint32_t i = 0; i < w->visited_count; ++i) {
            if (w->visited[i] == offset) {
                ++list->problem_count;
                return;
            }
        }
        w->visited[w->visited_count++] = offset;
        const uint32_t count = meta_u16_swapped(w->data + offset, w->big_endian);
        // More than 4096 entries, or entries plus next link beyond the data, ends this IFD;
        // passing this check also makes the next link readable.
        if (count > 4096 || static_cast<uint64_t>(count) * 12 + 4 > w->length - offset - 2) {
            ++list->problem_count;
            return;
        }
        const uint8_t* entries = w->data + offset + 2;
        for (uint32_t e = 0; e < count; ++e) {
            // The entry budget is counted across the whole list, so several EXIF blocks share one
            // limit.
            if (list->work_ifd_entries >= META_WORK_IFD_ENTRIES) {
                ++list->problem_count;
                return;
            }
            ++list->work_ifd_entries;
            const uint8_t* entry = entries + static_cast<uint64_t>(e) * 12;
            const uint16_t tag = meta_u16_swapped(entry, w->big_endian);
            const uint16_t type = meta_u16_swapped(entry + 2, w->big_endian);
            const uint32_t value_count = meta_u32_swapped(entry + 4, w->big_endian);
            const uint32_t unit = unit_size(type);
            // An unknown type has no byte width, so its values cannot be located; the entry is
            // skipped and the walk goes on.
            if (unit == 0) {
                ++list->problem_count;
                continue;
            }
            // Computed in 64 bits, so a count near 2^32 times 8 cannot overflow.
            const uint64_t bytes = static_cast<uint64_t>(value_count) * unit;
            if (bytes > META_MAX_BLOCK_BYTES) {
                ++list->problem_count;
                continue;
            }
            const uint8_t* values;
            // Four bytes or fewer are stored in the entry's own value field rather than at an
            // offset.
            if (bytes <= 4) {
                values = entry + 8;
            } else {
                const uint64_t at = meta_u32_swapped(entry + 8, w->big_endian);
                // The offset is compared to the length before the subtraction, so it cannot wrap.
                if (at > w->length || bytes > w->length - at) {
                    ++list->problem_count;
                    continue;
                }
                values = w->data + at;
            }
            // counter, not depth, goes to the entry, so IFDs reached through pointers nest one
            // level deeper.
            list_entry(w, kind, counter, tag, type, value_count, values, bytes);
        }
        offset = meta_u32_swapped(entries + static_cast<uint64_t>(count) * 12, w->big_endian);
        ++counter;
        // Each IFD reached through the next link, in any chain, is listed under the thumbnail
        // area.
        kind = META_IFD_NEXT;
    }
}

void meta_read_exif_tiff(MetaList* list, const uint8_t* bytes, uint64_t length)
{
    // A JPEG APP1 payload starts with the "Exif\0\0" prefix, and the TIFF header follows it.
    if (bytes && length >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0)
        bytes += 6, length -= 6;
    if (!bytes || length < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
        ++list->problem_count;
        return;
    }
    MetaExifWalk w = {};
    w.list = list;
    w.data = bytes;
    w.length = length;
    w.big_endian = bytes[0] == 'M';
    // After the byte-order mark, a TIFF header needs the value 42 and then the first IFD offset at
    // byte 4.
    if (meta_u16_swapped(bytes + 2, w.big_endian) != 42) {
        ++list->problem_count;
        return;
    }
    meta_dump_exif(&w, meta_u32_swapped(bytes + 4, w.big_endian), META_IFD_MAIN, 0);
    // A position is only shown when both coordinates, both references and the range checks pass;
    // the values are unsigned, so only the upper bounds are tested.
    if (w.latitude_found && w.longitude_found && (w.latitude_ref == 'N' || w.latitude_ref == 'S') &&
        (w.longitude_ref == 'E' || w.longitude_ref == 'W') && w.latitude <= 90 && w.longitude <= 180) {
        list->gps_valid = 1;
        // South and west turn into negative decimal degrees.
        list->gps_latitude = w.latitude_ref == 'S' ? -w.latitude : w.latitude;
        list->gps_longitude = w.longitude_ref == 'W' ? -w.longitude : w.longitude;
        char text[96];
        std::snprintf(text, sizeof text, "%.8f, %.8f", list->gps_latitude, list->gps_longitude);
        meta_list_add_row(list, "GPS", "Dezimalgrad", "Koordinaten", text);
    }
}

// Returns -1 for a damaged header or preview, 0 when there is no second IFD or it has none of the
// three tags, and 1 for a valid preview; walk keeps the positions of both entries.
int meta_find_exif_preview(const uint8_t* tiff, uint64_t length, MetaExifThumbWalk* walk)
{
    std::memset(walk, 0, sizeof *walk);
    if (!tiff || length < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
        return -1;
    const int little = tiff[0] == 'I';
    if (meta_tiff_u16(tiff + 2, little) != 42)
        return -1;
    walk->data = tiff;
    walk->length = length;
    walk->little_endian = little;
    walk->ifd0_offset = meta_tiff_u32(tiff + 4, little);
    uint32_t count = 0;
    // An IFD offset below 8 would overlap the header, so it is rejected.
    if (walk->ifd0_offset < 8 || !meta_ifd_count_fits(tiff, length, walk->ifd0_offset, little, &count, &walk->ifd0_next_pos))
        return -1;
    // The second IFD's offset sits at the next link of IFD0, which meta_ifd_count_fits has already
    // shown is readable.
    walk->ifd1_offset = meta_tiff_u32(tiff + walk->ifd0_next_pos, little);
    if (walk->ifd1_offset == 0)
        return 0;
    uint64_t ifd1_next = 0;
    if (walk->ifd1_offset < 8 || !meta_ifd_count_fits(tiff, length, walk->ifd1_offset, little, &count, &ifd1_next))
        return -1;
    bool have_259 = false, have_513 = false, have_514 = false;
    uint32_t compression = 0;
    uint16_t type_513 = 0, type_514 = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint64_t at = walk->ifd1_offset + 2 + static_cast<uint64_t>(e) * 12;
        const uint8_t* entry = tiff + at;
        const uint16_t tag = meta_tiff_u16(entry, little);
        if (tag != 259 && tag != 513 && tag != 514)
            continue;
        const uint16_t type = meta_tiff_u16(entry + 2, little);
        // Each of the three tags must hold exactly one SHORT or LONG, stored inline.
        if (meta_tiff_u32(entry + 4, little) != 1 || (type != kShort && type != kLong))
            return -1;
        const uint32_t value = type == kShort ? meta_tiff_u16(entry + 8, little) : meta_tiff_u32(entry + 8, little);
        bool* seen = tag == 259 ? &have_259 : tag == 513 ? &have_513 : &have_514;
        // A tag that appears twice makes the preview ambiguous, so it is rejected.
        if (*seen)
            return -1;
        *seen = true;
        if (tag == 259) {
            compression = value;
        } else if (tag == 513) {
            type_513 = type;
            walk->preview_offset = value;
            walk->entry_513_pos = at;
        } else {
            type_514 = type;
            walk->preview_length = value;
            walk->entry_514_pos = at;
        }
    }
    if (!have_259 && !have_513 && !have_514)
        return 0;
    const uint64_t off = walk->preview_offset, len = walk->preview_length;
    // Compression must be 6, offset and length must both be LONGs, and the bytes must lie inside
    // the data; len must be above 3 so the checks below read four distinct bytes.
    if (compression != 6 || type_513 != kLong || type_514 != kLong || len <= 3 || off > length || len > length - off)
        return -1;
    const uint8_t* p = tiff + off;
    // The preview must start with a JPEG SOI marker (FF D8) and end with an EOI marker (FF D9).
    if (p[0] != 0xFF || p[1] != 0xD8 || p[len - 2] != 0xFF || p[len - 1] != 0xD9)
        return -1;
    return 1;
}

namespace {

// The highest page index tiff_orientation accepts, which also bounds how many chain steps it
// takes.
constexpr uint32_t kMaxTiffPage = 100000;
// A JPEG's EXIF block sits among the first segments; a file with thousands
// of tiny segments before its first scan is not worth walking further.
constexpr int kMaxJpegSegments = 1024;

int tiff_orientation(const uint8_t* tiff, uint64_t length, uint32_t ifd_index)
{
    // Returns 0, meaning unknown, for a bad header or a page index beyond the cap.
    if (ifd_index > kMaxTiffPage || length < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
        return 0;
    const int little = tiff[0] == 'I';
    if (meta_tiff_u16(tiff + 2, little) != 42)
        return 0;
    uint64_t ifd = meta_tiff_u32(tiff + 4, little);
    // Following the chain to the wanted page; a chain that loops back is cut
    // off by the step count, which never exceeds the page index.
    for (uint32_t step = 0;; ++step) {
        uint32_t count = 0;
        uint64_t next_pos = 0;
        if (ifd < 8 || !meta_ifd_count_fits(tiff, length, ifd, little, &count, &next_pos))
            return 0;
        if (step == ifd_index) {
            for (uint32_t e = 0; e < count; ++e) {
                const uint8_t* entry = tiff + ifd + 2 + static_cast<uint64_t>(e) * 12;
                if (meta_tiff_u16(entry, little) != 274)
                    continue;
                if (meta_tiff_u16(entry + 2, little) != kShort || meta_tiff_u32(entry + 4, little) < 1)
                    return 0;
                const uint16_t value = meta_tiff_u16(entry + 8, little);
                // Values outside 1 to 8 are reported as 0, the same as a missing tag.
                return value >= 1 && value <= 8 ? value : 0;
            }
            return 0;
        }
        // A zero next link before the wanted page means the file has fewer pages.
        ifd = meta_tiff_u32(tiff + next_pos, little);
        if (ifd == 0)
            return 0;
    }
}

}  // namespace

int meta_exif_orientation(const uint8_t* data, uint64_t size, uint32_t ifd_index)
{
    if (!data || size < 4)
        return 0;
    // Anything that does not start with a JPEG SOI marker is tried as a TIFF, with the page index
    // passed through.
    if (!(data[0] == 0xFF && data[1] == 0xD8))
        return tiff_orientation(data, size, ifd_index);
    // A JPEG has a single image, so only index 0 is searched.
    if (ifd_index != 0)
        return 0;
    // The first EXIF APP1 before the scan. Damage after it does not matter:
    // a JPEG cut off in its tables still shows upright as far as it decodes.
    uint64_t position = 2;
    for (int n = 0; n < kMaxJpegSegments; ++n) {
        JpegSegment s;
        // The search stops at the start of scan, at end of image, or at a segment that cannot be
        // read.
        if (meta_next_jpeg_segment(data, size, &position, &s) != 1 || s.marker == 0xDA || s.marker == 0xD9)
            return 0;
        // The payload must hold the 6-byte prefix plus an 8-byte TIFF header, which is 14 bytes.
        if (s.marker == 0xE1 && s.payload_length >= 6 + 8 && std::memcmp(data + s.payload_pos, "Exif\0\0", 6) == 0)
            return tiff_orientation(data + s.payload_pos + 6, s.payload_length - 6, 0);
    }
    // Reached only after kMaxJpegSegments segments with no EXIF block.
    return 0;
}
