/*
 * Turns a RenamePattern into new file names and checks a whole preview for conflicts, alongside
 * small path helpers. batch_rename_build_preview calls batch_rename_new_name for each file, joins
 * the name to the file's folder with batch_path_with_name, and compares paths with
 * batch_name_equal. batch_append_name keeps every built name within BATCH_NAME_CAPACITY units.
 */
#include "batch/batch_rename_rules.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_file_name.h"
#include "core/text_chars.h"

bool batch_append_name(wchar_t* buffer, size_t* length, const wchar_t* text, size_t count)
{
    // Together the two limits keep the terminator inside the buffer: *length + count may reach
    // 1023, so the zero lands at index 1023 at most. Example: with *length 1020, count 3 passes
    // and count 4 fails.
    if (!buffer || !length || (count && !text) || *length > BATCH_NAME_CAPACITY - 1 ||
        count > BATCH_NAME_CAPACITY - 1 - *length)
        return false;
    if (count)
        std::memcpy(buffer + *length, text, count * sizeof(wchar_t));
    *length += count;
    buffer[*length] = 0;
    return true;
}

wchar_t* batch_path_with_name(const wchar_t* path, const wchar_t* name)
{
    if (!path || !name)
        return nullptr;
    size_t folder = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == L'\\' || path[i] == L'/')
            folder = i + 1;
    }
    const size_t name_length = std::wcslen(name);
    // Written as a subtraction so folder + name_length cannot overflow; the sum may be at most
    // BATCH_PATH_MAX.
    if (folder > BATCH_PATH_MAX || name_length > BATCH_PATH_MAX - folder)
        return nullptr;
    wchar_t* out = static_cast<wchar_t*>(std::malloc((folder + name_length + 1) * sizeof(wchar_t)));
    if (!out)
        return nullptr;
    std::memcpy(out, path, folder * sizeof(wchar_t));
    std::memcpy(out + folder, name, (name_length + 1) * sizeof(wchar_t));
    return out;
}

bool batch_name_equal(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    // Units are compared after lowering with text_towlower, before the terminator check, so a
    // shorter string fails when its zero meets the other's character. Either argument null gives
    // false, even when both are.
    for (;; ++a, ++b) {
        if (text_towlower(*a) != text_towlower(*b))
            return false;
        if (!*a)
            return true;
    }
}

void batch_free_string_array(wchar_t** array, uint32_t count)
{
    if (!array)
        return;
    for (uint32_t i = 0; i < count; ++i)
        std::free(array[i]);
    std::free(array);
}

namespace {

bool parse_u64(const wchar_t* text, uint64_t* out)
{
    if (!text)
        return false;
    while (*text == L' ')
        ++text;
    uint64_t value = 0;
    int digits = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text, ++digits) {
        const uint64_t d = static_cast<uint64_t>(*text - L'0');
        // Checks that value * 10 + d still fits in 64 bits before computing it.
        if (value > (UINT64_MAX - d) / 10)
            return false;
        value = value * 10 + d;
    }
    while (*text == L' ')
        ++text;
    // Fails with no digits (empty or only blanks), or with any other character left over, such as
    // a sign or a letter.
    if (!digits || *text)
        return false;
    *out = value;
    return true;
}

}  // namespace

bool batch_rename_parse_numbers(const wchar_t* start_text, const wchar_t* digits_text, uint64_t* start,
                                int* digits)
{
    uint64_t s = 0;
    uint64_t d = 0;
    if (!parse_u64(start_text, &s) || !parse_u64(digits_text, &d) || d < 1 || d > 12)
        return false;
    *start = s;
    *digits = static_cast<int>(d);
    return true;
}

bool batch_rename_new_name(const RenamePattern* rule, const wchar_t* path, uint64_t index, wchar_t* out)
{
    // index > UINT64_MAX - start rules out start + index wrapping before the number is formed.
    if (!rule || !rule->pattern || !path || !out || rule->digits < 1 || rule->digits > 12 ||
        index > UINT64_MAX - rule->start)
        return false;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    const size_t name_length = std::wcslen(name);
    const wchar_t* dot = std::wcsrchr(name, L'.');
    // A leading dot, as in .hidden, belongs to the base, so such a name has no extension.
    const size_t base_length = (dot && dot != name) ? static_cast<size_t>(dot - name) : name_length;

    wchar_t base[BATCH_NAME_CAPACITY];
    size_t length = 0;
    base[0] = 0;
    const size_t search_length = rule->search ? std::wcslen(rule->search) : 0;
    const size_t replace_length = rule->replace ? std::wcslen(rule->replace) : 0;
    // search is matched in the base only, left to right, without overlap and with case. Example:
    // base IMG_IMG_1 with search IMG_ and an empty replace gives 1.
    for (size_t i = 0; i < base_length;) {
        if (search_length && search_length <= base_length - i &&
            std::wmemcmp(name + i, rule->search, search_length) == 0) {
            if (!batch_append_name(base, &length, rule->replace, replace_length))
                return false;
            i += search_length;
        } else {
            if (!batch_append_name(base, &length, name + i, 1))
                return false;
            ++i;
        }
    }

    // "%0*llu" by hand: wide printf differs between the C libraries.
    wchar_t number[32];
    size_t number_length = 0;
    {
        wchar_t reversed[24];
        size_t n = 0;
        uint64_t value = rule->start + index;
        // Digits are produced lowest first, then zeros pad up to rule->digits. Example: start 1,
        // index 2, digits 3 gives 003; a number longer than digits is not cut.
        do {
            reversed[n++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        for (size_t pad = n; pad < static_cast<size_t>(rule->digits); ++pad)
            number[number_length++] = L'0';
        while (n)
            number[number_length++] = reversed[--n];
        number[number_length] = 0;
    }

    size_t out_length = 0;
    out[0] = 0;
    for (const wchar_t* p = rule->pattern; *p;) {
        if (std::wcsncmp(p, L"{name}", 6) == 0) {
            if (!batch_append_name(out, &out_length, base, length))
                return false;
            p += 6;
        } else if (std::wcsncmp(p, L"{n}", 3) == 0) {
            if (!batch_append_name(out, &out_length, number, number_length))
                return false;
            p += 3;
        } else if (*p == L'{' || *p == L'}') {
            return false;
        } else {
            if (!batch_append_name(out, &out_length, p, 1))
                return false;
            ++p;
        }
    }
    // The original extension, dot included, is appended after the expanded pattern.
    if (base_length < name_length &&
        !batch_append_name(out, &out_length, name + base_length, name_length - base_length))
        return false;
    return batch_valid_file_name(out);
}

bool batch_rename_build_preview(const RenamePattern* rule, const wchar_t* const* files, uint32_t count,
                                RenameExistsFn exists, void* context, wchar_t** new_paths, int* status)
{
    bool valid = true;
    // Each row starts as a conflict with a null path and is upgraded only when every check passes.
    // The loop goes on after a bad row so every row gets a status.
    for (uint32_t i = 0; i < count; ++i) {
        new_paths[i] = nullptr;
        status[i] = RENAME_ROW_CONFLICT;
        wchar_t name[BATCH_NAME_CAPACITY];
        if (!batch_rename_new_name(rule, files[i], i, name) ||
            !(new_paths[i] = batch_path_with_name(files[i], name))) {
            valid = false;
            continue;
        }
        bool conflict = false;
        // Only earlier rows are compared, so of two colliding rows the later one is the conflict;
        // rows without a path are skipped.
        for (uint32_t j = 0; j < i && !conflict; ++j)
            conflict = new_paths[j] && batch_name_equal(new_paths[i], new_paths[j]);
        if (!conflict && exists && exists(context, new_paths[i])) {
            bool selected = false;
            for (uint32_t j = 0; j < count && !selected; ++j)
                selected = batch_name_equal(new_paths[i], files[j]);
            conflict = !selected;
        }
        if (conflict) {
            valid = false;
            continue;
        }
        // Exact comparison, so a change of letter case only counts as OK, not unchanged.
        status[i] = std::wcscmp(new_paths[i], files[i]) == 0 ? RENAME_ROW_UNCHANGED : RENAME_ROW_OK;
    }
    return valid;
}
