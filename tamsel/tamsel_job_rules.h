// The decisions of Tamsel's encode job that need no Win32: the size text,
// the savings line and the suggested save name. Built natively too.
//
//   tamsel_compose_byte_size(1536, L"1.536", L",", L"Bytes", out, 64);  // "1,5 KiB (1.536 Bytes)"
//   uint32_t percent = 0;
//   int slot = tamsel_savings_slot(1000, 950, &percent);                // 28, percent 5
#pragma once
#include <cstddef>
#include <cstdint>

// The delay between the last change and the encode, and the restart delay
// after a stale job ended (milliseconds).
enum { TAMSEL_DEBOUNCE_MS = 180, TAMSEL_RESTART_MS = 1, TAMSEL_CLOSE_WAIT_MS = 300 };

// A byte count as the info lines write it. `grouped` is the count's digits
// as the language groups them, `decimal` its decimal separator, `bytes_word`
// its word for bytes. Up to 1,023: "<grouped> <bytes>"; else one truncated
// decimal of KiB (below 1 MiB), MiB (below 1 GiB) or GiB, then the grouped
// count in brackets: "1,5 KiB (1.536 Bytes)". False, out empty, when it does
// not fit into `capacity` characters.
bool tamsel_compose_byte_size(uint64_t count, const wchar_t* grouped, const wchar_t* decimal,
                              const wchar_t* bytes_word, wchar_t* out, size_t capacity);

// The status line after an encode: the slot to show and, for slots 28
// (smaller) and 29 (larger or equal), the percentage to fill in, truncated
// toward zero from (result - source) x 100 / source in signed 64 bits.
// Slot 14 (the sentence alone) when the source size is unknown (0).
int tamsel_savings_slot(uint64_t source_size, uint64_t result_size, uint32_t* percent_out);

// The save name suggested for `source_path` and `format` (kEncodeFormat*):
// the path without its extension plus "_vergleich.avif", "_optimiert.png",
// "_vergleich.webp" or "_vergleich.jpg". When that does not fit into
// `capacity` characters, the file name alone; when even that does not fit,
// "". False for an unknown format.
bool tamsel_save_suggestion(const wchar_t* source_path, int32_t format, wchar_t* out, size_t capacity);
