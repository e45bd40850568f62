// Number and size texts shown to the user, and the number rule of dialog
// fields. All counts are 64-bit so file sizes above 4 GiB come out right.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    TEXT_DEC_CAPACITY = 21,        // 20 digits of UINT64_MAX and the terminator
    TEXT_FILE_SIZE_CAPACITY = 64,  // the longest size text with its terminator
    TEXT_DECIMAL_CAPACITY = 16,    // "32768.00" and more
};

// Decimal digits of value without separators into out (at least
// TEXT_DEC_CAPACITY units), terminated. Returns the digit count.
int text_u64_to_dec(uint64_t value, wchar_t* out);

// Size text: "1023 Bytes", "1,5 KiB (1.536 Bytes)", "5120,0 MiB (5.368.709.120 Bytes)".
// The byte count is grouped with '.' every three digits; KiB below 1 MiB,
// else MiB (no larger unit); one decimal, rounded half up. The same in both
// interface languages. Returns the text length, or 0 (out empty) when
// capacity is below TEXT_FILE_SIZE_CAPACITY.
size_t text_format_file_size(uint64_t bytes, wchar_t* out, size_t capacity);

// Number text of a dialog field: "3", "2.50". Returns false (out empty) when the
// value is not finite, below 0 or above 32768 - the caller then shows the
// too-large text - or when capacity is below TEXT_DECIMAL_CAPACITY.
bool text_format_decimal(double value, wchar_t* out, size_t capacity);

// The number rule of dialog fields: ',' counts as '.', the text is parsed by
// wcstod, at least one character must be parsed and only spaces and tabs may
// follow. True with *value set; false otherwise, *value then holds whatever wcstod
// gave (0 when nothing was parsed). Range checks are the caller's.
bool text_parse_number_field(const wchar_t* text, double* value);
