// The arithmetic and texts behind Tamsel's extra controls, without Win32: the
// progress word the encoders publish, the busy text drawn into the result
// pane, the RAM display's numbers and its 4 x 5 pixel glyph strip, and the
// affinity mask of a CPU box choice. Built natively as well and tested under
// the sanitizers.
//
//   uint32_t word = tamsel_progress_word(1, 250, 1000);      // stage 1, 25 of 100
//   wchar_t text[256];
//   tamsel_busy_compose(text, 256, word, TAMSEL_FORMAT_WEBP, 4200, 0, 1);
//   // "WebP\nEncoding 25 %..\nElapsed 0:04\nNew settings pending"
#pragma once
#include <cstddef>
#include <cstdint>

// ---- progress word ------------------------------------------------------

// Bits 16..23 stage, 8..15 done, 0..7 total. A total above 255 becomes a
// percentage (done x 100 / total of 100); done never exceeds a non-zero
// total.
uint32_t tamsel_progress_word(uint32_t stage, uint32_t done, uint32_t total);

// ---- busy text ----------------------------------------------------------

// "<format>\n<stage><count><dots>\n<elapsed word> <m:ss><pending note>" for
// the published `word`, format index 0..3 (JPEG, WebP, PNG, AVIF; other
// values count as 0), `elapsed_ms` since the encode started, German words
// when `german`, the pending note when `pending`. Stages outside 0..7 count
// as 0. The count is " d/t" in stage 2 (the PNG trials), " p %" otherwise,
// nothing when the total is 0. Returns the length, or -1 when `capacity`
// is too small (the text is then cut, NUL-terminated).
int tamsel_busy_compose(wchar_t* out, size_t capacity, uint32_t word, int format, uint32_t elapsed_ms, int german,
                        int pending);

// ---- RAM display --------------------------------------------------------

enum {
    TAMSEL_RAM_STRIP_WIDTH = 319,  // pixels of the strip's bitmap
    TAMSEL_RAM_STRIP_HEIGHT = 5,
    TAMSEL_RAM_TEXT_MAX = 63,      // characters drawn at most
};

// Bytes in tenths of a MiB, rounded to the nearest tenth.
uint64_t tamsel_ram_tenths(uint64_t bytes);

// Writes `tenths` as "<integer part><separator><one digit>" at `out` (room
// for 24 characters is always enough) and returns the end of the text (the
// NUL it wrote).
char* tamsel_ram_format_number(char* out, uint64_t tenths, char separator);

// "RAM: <private> / <working set> MiB" from byte counts, or "RAM: ? / ? MiB"
// when the query failed (`ok` 0). `out` holds `capacity` characters.
void tamsel_ram_text(char* out, size_t capacity, int ok, uint64_t private_bytes, uint64_t working_set_bytes,
                     char separator);

// Fills the 319 x 5 top-down pixels with `face` and draws up to 63
// characters of `text` in `ink`, each a 4 x 5 glyph at x = 5 x position.
// Characters without a glyph draw nothing. Returns the strip's width:
// 5 x characters - 1, 0 for an empty text.
int tamsel_ram_strip_draw(uint32_t* pixels, const char* text, uint32_t ink, uint32_t face);

// One glyph row (0..4) of `c`: bits 3..0 are the columns from left to right.
// 0 for a character without a glyph.
uint32_t tamsel_ram_glyph_row(char c, int row);

// ---- CPU box --------------------------------------------------------------

// The CPU box selection as a choice: 0 (Auto) .. cpu_count; anything else
// counts as 1.
uint32_t tamsel_cpu_choice_of(int64_t selection, uint32_t cpu_count);

// The affinity mask for `choice`: the mask found at start for 0, else its
// lowest `choice` set bits.
uint64_t tamsel_affinity_mask_for(uint32_t choice, uint64_t start_mask);
