/*
 * Computes three texts for the encode job without Win32: a byte count in binary units, the savings
 * slot with its percentage, and a save name built from the source path. Each function works only
 * on its arguments and keeps no state between calls.
 */
#include "tamsel/tamsel_job_rules.h"

#include <cstdint>
#include <cwchar>

#include "core/text_format.h"
#include "save/encode_options.h"

bool tamsel_compose_byte_size(uint64_t count, const wchar_t* grouped, const wchar_t* decimal,
                              const wchar_t* bytes_word, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return false;
    out[0] = L'\0';
    if (!grouped || !decimal || !bytes_word)
        return false;
    int written = 0;
    // 1,023 is the last count shown as plain bytes; 1,024 is the first shown in KiB, as 1 with
    // tenth 0.
    if (count <= 1023) {
        written = text_format(out, capacity, L"%s %s", grouped, bytes_word);
    } else {
        uint64_t divisor = 1024;
        const wchar_t* unit = L"KiB";
        // Counts from 2^30 upward use GiB, so 1,073,741,823 bytes still reads as 1023,9 MiB.
        if (count > 0x3FFFFFFFull) {
            divisor = 1ull << 30;
            unit = L"GiB";
        } else if (count >= (1ull << 20)) {
            divisor = 1ull << 20;
            unit = L"MiB";
        }
        // (count mod divisor) x 10 stays far below 2^64: divisor is at most 2^30.
        const unsigned tenth = static_cast<unsigned>((count % divisor) * 10 / divisor);
        // The tenth is truncated, not rounded: 1,945,600 bytes is 1 MiB plus 897,024, and 897,024
        // x 10 / 1,048,576 = 8, giving 1,8 MiB.
        written = text_format(out, capacity, L"%llu%s%u %s (%s %s)", static_cast<unsigned long long>(count / divisor),
                              decimal, tenth, unit, grouped, bytes_word);
    }
    // A negative result from the format leaves no partial text: out is emptied and false is
    // returned.
    if (written < 0) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

int tamsel_savings_slot(uint64_t source_size, uint64_t result_size, uint32_t* percent_out)
{
    if (percent_out)
        *percent_out = 0;
    // Slot 14 is returned before any division, so a zero source size never divides.
    if (source_size == 0)
        return 14;
    // Both sizes fit a signed 64-bit value: results are at most 1 GiB and a
    // file larger than 2^62 bytes does not exist; clamp to stay defined anyway.
    const int64_t kLimit = INT64_C(1) << 62;
    const int64_t source = source_size > static_cast<uint64_t>(kLimit) ? kLimit : static_cast<int64_t>(source_size);
    const int64_t result = result_size > static_cast<uint64_t>(kLimit) ? kLimit : static_cast<int64_t>(result_size);
    const int64_t difference = result - source;
    // difference x 100 would overflow above 2^56; then the product is taken
    // in 128 bits (the quotient still fits 64).
    int64_t change = 0;
    const int64_t kSafe = INT64_C(1) << 56;
    // Example: source 1000 and result 950 give difference -50, change -5000 / 1000 = -5, slot 28
    // and 5 %. Division truncates toward zero, so 1000 to 995 gives change 0, slot 29 and 0 %.
    if (difference > -kSafe && difference < kSafe)
        change = difference * 100 / source;
    else
        change = static_cast<int64_t>(static_cast<__int128>(difference) * 100 / source);
    // A result far larger than the source can pass 4,294,967,295 %; the percentage then saturates
    // at that value.
    const int64_t magnitude = change < 0 ? -change : change;
    if (percent_out)
        *percent_out = magnitude > INT64_C(0xFFFFFFFF) ? 0xFFFFFFFFu : static_cast<uint32_t>(magnitude);
    return change < 0 ? 28 : 29;
}

bool tamsel_save_suggestion(const wchar_t* source_path, int32_t format, wchar_t* out, size_t capacity)
{
    static const wchar_t* const kSuffix[4] = {L"_vergleich.jpg", L"_vergleich.webp", L"_optimiert.png",
                                              L"_vergleich.avif"};
    if (!out || capacity == 0)
        return false;
    out[0] = L'\0';
    // The format value is used directly as the index into kSuffix.
    if (format < 0 || format > 3 || !source_path)
        return false;
    const size_t length = wcslen(source_path);
    size_t name_start = 0;
    // Keeps the position after the last separator of either kind; a path without one is all name.
    for (size_t i = 0; i < length; ++i) {
        if (source_path[i] == L'\\' || source_path[i] == L'/')
            name_start = i + 1;
    }
    size_t stem_end = length;
    // Searches backward only within the name, so a dot in a folder name is never taken for the
    // extension; without a dot the suffix follows the whole name. Example: C:\pics\a.b\photo.png
    // with format 2 gives C:\pics\a.b\photo_optimiert.png.
    for (size_t i = length; i > name_start; --i) {
        if (source_path[i - 1] == L'.') {
            stem_end = i - 1;
            break;
        }
    }
    const size_t suffix_length = wcslen(kSuffix[format]);
    size_t from = 0;
    // The +1 is the terminating NUL. When the full path does not fit, copying starts at the name
    // and the folders are dropped.
    if (stem_end + suffix_length + 1 > capacity)
        from = name_start;
    // Returns true with out still empty when even the name does not fit, since the format itself
    // was valid.
    if (stem_end - from + suffix_length + 1 > capacity)
        return true;
    wmemcpy(out, source_path + from, stem_end - from);
    wmemcpy(out + (stem_end - from), kSuffix[format], suffix_length + 1);
    return true;
}
