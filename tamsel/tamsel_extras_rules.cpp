/*
 * Computes the Win32-free pieces behind the extra controls: packing an encoder's stage and
 * progress into one 24-bit word, turning that word into the busy text, converting byte counts to
 * tenths of a MiB, and drawing that text into a 319 x 5 pixel strip from a small 4 x 5 glyph
 * table. It also maps a CPU box selection to a choice and that choice to an affinity mask. All
 * functions are pure, apart from writing into the caller's buffers.
 */
#include "tamsel/tamsel_extras_rules.h"

#include <cstring>

#include "core/text_format.h"

namespace {

// Indexed only after tamsel_busy_compose has narrowed the format to 0..3.
const wchar_t* const kFormatNames[4] = {L"JPEG", L"WebP", L"PNG", L"AVIF"};

// Eight stage words per language, indexed by the stage that tamsel_busy_compose narrows to 0..7;
// the German table below must keep the same order.
const wchar_t* const kStageEnglish[8] = {
    L"Preparing pixels", L"Encoding",           L"PNG variant",            L"Optimizing PNG",
    L"Verifying pixels", L"Creating preview",   L"Reducing to 256 colors", L"Finalizing",
};
const wchar_t* const kStageGerman[8] = {
    L"Bilddaten vorbereiten", L"Kodieren",           L"PNG-Variante",              L"PNG optimieren",
    L"Bilddaten prüfen",      L"Vorschau erstellen", L"Auf 256 Farben reduzieren", L"Abschließen",
};

// Rows top to bottom; bit 3 is the leftmost column.
struct Glyph {
    char c;
    // Only the low four bits of each row are read, one bit per pixel column.
    uint8_t rows[5];
};
// Searched linearly in this order by tamsel_ram_glyph_row; any character not listed here, such as
// a space, leaves its cell blank.
const Glyph kGlyphs[] = {
    {',', {0x0, 0x0, 0x0, 0x4, 0x8}}, {'.', {0x0, 0x0, 0x0, 0x0, 0x4}}, {'/', {0x1, 0x1, 0x2, 0x4, 0x8}},
    {'0', {0x6, 0x9, 0x9, 0x9, 0x6}}, {'1', {0x2, 0x6, 0x2, 0x2, 0x7}}, {'2', {0xE, 0x1, 0x6, 0x8, 0xF}},
    {'3', {0xE, 0x1, 0x6, 0x1, 0xE}}, {'4', {0x9, 0x9, 0xF, 0x1, 0x1}}, {'5', {0xF, 0x8, 0xE, 0x1, 0xE}},
    {'6', {0x6, 0x8, 0xE, 0x9, 0x6}}, {'7', {0xF, 0x1, 0x2, 0x4, 0x4}}, {'8', {0x6, 0x9, 0x6, 0x9, 0x6}},
    {'9', {0x6, 0x9, 0x7, 0x1, 0x6}}, {':', {0x0, 0x4, 0x0, 0x4, 0x0}}, {'?', {0xE, 0x1, 0x6, 0x0, 0x4}},
    {'A', {0x6, 0x9, 0xF, 0x9, 0x9}}, {'B', {0xE, 0x9, 0xE, 0x9, 0xE}}, {'M', {0x9, 0xF, 0xF, 0x9, 0x9}},
    {'R', {0xE, 0x9, 0xE, 0xA, 0x9}}, {'i', {0x4, 0x0, 0x4, 0x4, 0x4}},
};

}  // namespace

// Worked example: stage 1, done 250, total 1000 gives done = 250 x 100 / 1000 = 25 and total =
// 100, so the word is 0x011964. The 64-bit product keeps done x 100 from overflowing for large
// counts.
uint32_t tamsel_progress_word(uint32_t stage, uint32_t done, uint32_t total)
{
    if (total > 255) {
        done = static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / total);
        total = 100;
    }
    // A zero total skips the clamp, so done is kept and only its low 8 bits survive the packing.
    // For example, done 7 with total 5 becomes 5.
    if (total != 0 && done > total)
        done = total;
    return (stage & 0xFF) << 16 | (done & 0xFF) << 8 | (total & 0xFF);
}

int tamsel_busy_compose(wchar_t* out, size_t capacity, uint32_t word, int format, uint32_t elapsed_ms, int german,
                        int pending)
{
    // A stage with any of bits 19..23 set counts as 0. So stage 9 shows as stage 0, not as stage
    // 1, which masking alone would give.
    const uint32_t stage = (word & 0xF80000) == 0 ? (word >> 16) & 0x7 : 0;
    const uint32_t done = (word >> 8) & 0xFF, total = word & 0xFF;
    wchar_t count[32] = L"";
    // For example, done 3 and total 8 give " 3/8" in stage 2 and " 37 %" otherwise (300 / 8 with
    // integer division).
    if (total != 0) {
        if (stage == 2)
            text_format(count, 32, L" %u/%u", done, total);
        else
            text_format(count, 32, L" %u %%", done * 100 / total);
    }
    const uint32_t seconds = elapsed_ms / 1000;
    // The dots grow by one each second and wrap after three.
    static const wchar_t* const kDots[3] = {L".", L"..", L"..."};
    wchar_t time[32];
    text_format(time, 32, L"%u:%02u", seconds / 60, seconds % 60);
    const wchar_t* note = !pending ? L"" : german ? L"\nNeue Einstellungen warten" : L"\nNew settings pending";
    return text_format(out, capacity, L"%s\n%s%s%s\n%s %s%s", kFormatNames[format >= 0 && format < 4 ? format : 0],
                       german ? kStageGerman[stage] : kStageEnglish[stage], count, kDots[seconds % 3],
                       german ? L"Laufzeit" : L"Elapsed", time, note);
}

uint64_t tamsel_ram_tenths(uint64_t bytes)
{
    const uint64_t mib = uint64_t{1} << 20;
    // Rounds to the nearest tenth, and a carry moves into the whole part. Example: 3,670,016 bytes
    // is 3 MiB plus 524,288, and (5,242,880 + 524,288) / 1,048,576 = 5, so the result is 35. A
    // remainder of 1,000,000 bytes rounds to a full 10 tenths.
    return bytes / mib * 10 + ((bytes % mib) * 10 + mib / 2) / mib;
}

char* tamsel_ram_format_number(char* out, uint64_t tenths, char separator)
{
    char digits[24];
    int n = 0;
    uint64_t whole = tenths / 10;
    // The do-while emits at least one digit, so 5 tenths prints as "0<sep>5". The digits come out
    // lowest first and are reversed below.
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n > 0)
        *out++ = digits[--n];
    *out++ = separator;
    *out++ = static_cast<char>('0' + tenths % 10);
    *out = '\0';
    return out;
}

void tamsel_ram_text(char* out, size_t capacity, int ok, uint64_t private_bytes, uint64_t working_set_bytes,
                     char separator)
{
    if (!out || capacity == 0)
        return;
    char text[80];
    if (!ok) {
        strcpy(text, "RAM: ? / ? MiB");
    } else {
        char* end = text;
        memcpy(end, "RAM: ", 5);
        end = tamsel_ram_format_number(end + 5, tamsel_ram_tenths(private_bytes), separator);
        memcpy(end, " / ", 3);
        end = tamsel_ram_format_number(end + 3, tamsel_ram_tenths(working_set_bytes), separator);
        memcpy(end, " MiB", 5);
    }
    // Text longer than capacity - 1 is cut, and the NUL is always written.
    const size_t length = strlen(text) < capacity - 1 ? strlen(text) : capacity - 1;
    memcpy(out, text, length);
    out[length] = '\0';
}

uint32_t tamsel_ram_glyph_row(char c, int row)
{
    if (row < 0 || row > 4)
        return 0;
    for (const Glyph& g : kGlyphs) {
        if (g.c == c)
            return g.rows[row];
    }
    return 0;
}

int tamsel_ram_strip_draw(uint32_t* pixels, const char* text, uint32_t ink, uint32_t face)
{
    for (int i = 0; i < TAMSEL_RAM_STRIP_WIDTH * TAMSEL_RAM_STRIP_HEIGHT; ++i)
        pixels[i] = face;
    int count = 0;
    // Stops at the NUL, at a null text, or after TAMSEL_RAM_TEXT_MAX characters. That limit keeps
    // the last cell (62 x 5 + 3 = 313) inside the 319-pixel row.
    for (; text && text[count] && count < TAMSEL_RAM_TEXT_MAX; ++count) {
        for (int row = 0; row < TAMSEL_RAM_STRIP_HEIGHT; ++row) {
            const uint32_t bits = tamsel_ram_glyph_row(text[count], row);
            for (int column = 0; column < 4; ++column) {
                // Bit 3 of a row is column 0, so 8 >> column walks the glyph from left to right.
                if (bits & (8u >> column))
                    pixels[row * TAMSEL_RAM_STRIP_WIDTH + count * 5 + column] = ink;
            }
        }
    }
    // Each cell is 4 glyph columns plus 1 gap; the last gap is not counted. For example, "RAM"
    // gives 3 x 5 - 1 = 14.
    return count ? count * 5 - 1 : 0;
}

uint32_t tamsel_cpu_choice_of(int64_t selection, uint32_t cpu_count)
{
    // A negative selection such as -1, or one past cpu_count, falls back to 1.
    return selection >= 0 && selection <= static_cast<int64_t>(cpu_count) ? static_cast<uint32_t>(selection) : 1;
}

uint64_t tamsel_affinity_mask_for(uint32_t choice, uint64_t start_mask)
{
    if (choice == 0)
        return start_mask;
    uint64_t mask = 0;
    // Takes the lowest set bits one at a time. Example: choice 2 with start mask 0b10110 picks
    // 0b10, then 0b100, which gives 0b110. A choice larger than the number of set bits simply
    // returns the whole start mask.
    for (uint64_t rest = start_mask; rest && choice > 0; --choice) {
        const uint64_t lowest = rest & (~rest + 1);
        mask |= lowest;
        rest &= rest - 1;
    }
    return mask;
}
