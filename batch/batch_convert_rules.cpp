/*
 * Pure rules shared by the conversion dialog and its workers. kFormats is the single table indexed
 * by BatchFormat: the dialog fills its combo and enables options from it, and check_settings uses
 * it to decide whether quality is parsed. Output names reuse the same reserved-character test as
 * the suffix check and batch_is_device_name. Path lists are sorted and de-duplicated with one
 * case-folding comparison.
 */
#include "batch/batch_convert_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "batch/batch_file_name.h"
#include "batch/batch_rename_rules.h"
#include "core/file_path.h"
#include "core/text_chars.h"
#include "decode/supported_extensions.h"

namespace {

// Row order must match the BatchFormat values, which are also the combo indexes. The fields are
// combo text, extension, flatten, uses_quality and has_lossless.
const BatchFormatInfo kFormats[BATCH_FORMAT_COUNT] = {
    {L"PNG (verlustfrei)", L"png", false, false, false},
    {L"JPEG", L"jpg", true, true, false},
    {L"WebP", L"webp", false, true, true},
    {L"AVIF (Aufwand 2)", L"avif", false, true, true},
    {L"BMP", L"bmp", true, false, false},
    {L"TIFF", L"tif", false, false, false},
    {L"GIF", L"gif", true, false, false},
};

bool reserved(wchar_t c)
{
    return c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' || c == L'|' ||
           c == L'?' || c == L'*';
}

// Only spaces are skipped around the digits, and signs are rejected. The six-digit cap keeps value
// at most 999999, so long cannot overflow. Example: " 085 " gives 85, while "" and "8x" fail.
bool parse_int(const wchar_t* text, int low, int high, int* out)
{
    if (!text)
        return false;
    while (*text == L' ')
        ++text;
    long value = 0;
    int digits = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        if (++digits > 6)
            return false;
        value = value * 10 + (*text - L'0');
    }
    while (*text == L' ')
        ++text;
    if (!digits || *text || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Both characters are lowercased before comparing their code unit values. The terminator of the
// shorter string sorts first, so "a" comes before "ab".
int compare_ignoring_case(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wchar_t x = text_towlower(*a);
        const wchar_t y = text_towlower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

}  // namespace

const BatchFormatInfo* batch_format_info(int format)
{
    return format >= 0 && format < BATCH_FORMAT_COUNT ? &kFormats[format] : nullptr;
}

bool batch_convert_target_name(const wchar_t* folder, const wchar_t* source, const wchar_t* suffix,
                               const wchar_t* extension, uint32_t number, wchar_t* out)
{
    if (!folder || !source || !suffix || !extension || !out)
        return false;
    const wchar_t* name = file_name_part(source);
    const wchar_t* dot = std::wcsrchr(name, L'.');
    size_t length = dot ? static_cast<size_t>(dot - name) : std::wcslen(name);
    // The 250 limit keeps the copy within base[256] with room for the terminator.
    if (length > 250)
        return false;
    wchar_t base[256];
    std::wmemcpy(base, name, length);
    // Trailing dots and blanks are trimmed after the copy, so "pic. .png" gives the base "pic".
    while (length && (base[length - 1] == L'.' || base[length - 1] == L' '))
        --length;
    if (!length) {
        std::wcscpy(base, L"Bild");
        length = 4;
    }
    base[length] = 0;
    for (size_t i = 0; i < length; ++i) {
        if (reserved(base[i]))
            base[i] = L'_';
    }
    wchar_t number_text[16] = L"";
    if (number != 1) {
        wchar_t digits[12];
        size_t n = 0;
        uint32_t value = number;
        // Digits are collected in reverse and copied back. A uint32 has at most 10 digits, which
        // fits digits[12] and, with '_', number_text[16].
        do {
            digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        size_t at = 0;
        number_text[at++] = L'_';
        while (n)
            number_text[at++] = digits[--n];
        number_text[at] = 0;
    }
    // The device test uses the part before the first dot of the base. For "con.x.png" the base is
    // "con.x" and the stem "con", giving "_con.x" plus suffix and extension. Stems over 15
    // characters skip the test.
    const wchar_t* base_dot = std::wcschr(base, L'.');
    size_t stem = base_dot ? static_cast<size_t>(base_dot - base) : length;
    const bool device = stem <= 15 && batch_is_device_name(base, stem);
    const size_t total = (device ? 1 : 0) + length + std::wcslen(suffix) + std::wcslen(number_text) + 1 +
                         std::wcslen(extension);
    // total adds the device prefix, base, suffix, number text, the dot and the extension. Capping
    // it at 255 keeps file_name[260] from overflowing.
    if (total > 255)
        return false;
    wchar_t file_name[260];
    file_name[0] = 0;
    if (device)
        std::wcscat(file_name, L"_");
    std::wcscat(file_name, base);
    std::wcscat(file_name, suffix);
    std::wcscat(file_name, number_text);
    std::wcscat(file_name, L".");
    std::wcscat(file_name, extension);
    return file_path_join_nonempty(folder, file_name, out) != 0;
}

bool batch_convert_check_settings(const BatchSettingsText* in, BatchSettings* out)
{
    const BatchFormatInfo* info = batch_format_info(in->format);
    if (!info || in->conflict_mode < 0 || in->conflict_mode > 1)
        return false;
    // Defaults are quality 90 and parallel 1, and lossless becomes exactly 0 or 1.
    BatchSettings s = {in->format, in->conflict_mode, in->lossless ? 1 : 0, 90, 1};
    const bool quality_used = info->uses_quality && !(info->has_lossless && s.lossless);
    if (quality_used && !parse_int(in->quality, 1, 100, &s.quality))
        return false;
    if (!parse_int(in->parallel, 1, 8, &s.parallel))
        return false;
    const wchar_t* suffix = in->suffix ? in->suffix : L"";
    const size_t length = std::wcslen(suffix);
    if (length > 64)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (reserved(suffix[i]))
            return false;
    }
    if (length && (suffix[length - 1] == L'.' || suffix[length - 1] == L' '))
        return false;
    *out = s;
    return true;
}

int batch_avif_threads(int cpu_threads, int parallel, uint32_t entries)
{
    const int c = cpu_threads < 1 ? 1 : cpu_threads;
    int w = parallel < 1 ? 1 : parallel;
    // Fewer entries than workers shrink w, with 0 entries counting as 1. Examples: cpu 16,
    // parallel 4, 100 entries gives 4; cpu 16, parallel 4, 2 entries gives 8; cpu 2, parallel 4
    // gives 1.
    if (entries < static_cast<uint32_t>(w))
        w = entries ? static_cast<int>(entries) : 1;
    if (c < w)
        return 1;
    return std::min(c / w, 8);
}

void batch_sort_unique(wchar_t** paths, uint32_t* count)
{
    if (!paths || !count || *count < 2)
        return;
    std::stable_sort(paths, paths + *count,
                     [](const wchar_t* a, const wchar_t* b) { return compare_ignoring_case(a, b) < 0; });
    uint32_t kept = 1;
    for (uint32_t i = 1; i < *count; ++i) {
        // Each entry is compared with the last kept one. The stable sort keeps the first of a run
        // of case-equal paths, and every later one is freed.
        if (compare_ignoring_case(paths[i], paths[kept - 1]) == 0)
            std::free(paths[i]);
        else
            paths[kept++] = paths[i];
    }
    *count = kept;
}

bool batch_convert_extension_ok(const wchar_t* path)
{
    const wchar_t* name = path ? file_name_part(path) : nullptr;
    const wchar_t* dot = name ? std::wcsrchr(name, L'.') : nullptr;
    if (!dot)
        return false;
    // Only the text from the last dot is tested, compared with batch_name_equal. A path without a
    // dot in its file name is rejected.
    if (batch_name_equal(dot, L".xcf"))
        return false;
    for (const wchar_t* extension : g_decode_supported_extensions) {
        if (batch_name_equal(dot, extension))
            return true;
    }
    return false;
}
