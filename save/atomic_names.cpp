#include "save/atomic_names.h"

#include <cwchar>

#include "core/text_format.h"

namespace {

// out := the first prefix_length units of target, then the suffix. target and
// out may be the same buffer. try_number stays below 100 in every caller; a
// larger one still fits, only ENCODE_TEMP_SUFFIX_MAX would be exceeded.
bool format_after_prefix(const wchar_t* target, std::size_t prefix_length, unsigned long process_id,
                         unsigned long tick, unsigned try_number, wchar_t* out)
{
    // 64 units hold the formatted suffix; a negative result from text_format means it failed, and
    // no name is written.
    wchar_t suffix[64];
    if (text_format(suffix, 64, L".velisk-%lu-%lu-%u.tmp", process_id, tick, try_number) < 0)
        return false;
    const std::size_t suffix_length = std::wcslen(suffix);
    // The extra unit is the terminator copied along with the suffix.
    if (prefix_length + suffix_length + 1 > FILE_PATH_CAPACITY)
        return false;
    // wmemmove rather than wmemcpy because target and out may be the same buffer; the suffix is
    // then appended with its terminator.
    std::wmemmove(out, target, prefix_length);
    std::wmemcpy(out + prefix_length, suffix, suffix_length + 1);
    return true;
}

}  // namespace

// The number of units before the name part of target, so zero both for a null target and for a
// bare name.
std::size_t encode_temp_folder_length(const wchar_t* target)
{
    return target ? static_cast<std::size_t>(file_name_part(target) - target) : 0;
}

// True when a suffix of maximal length would bring the whole path to the short-path limit or push
// the name component past its maximum. Note the path test uses >= while the name test uses >.
bool encode_temp_name_is_short(const wchar_t* target)
{
    return target && (std::wcslen(target) + ENCODE_TEMP_SUFFIX_MAX >= ENCODE_SHORT_PATH_LIMIT ||
                      std::wcslen(file_name_part(target)) + ENCODE_TEMP_SUFFIX_MAX > ENCODE_NAME_COMPONENT_MAX);
}

bool encode_temp_name_beside(const wchar_t* target, unsigned long process_id, unsigned long tick,
                             unsigned try_number, wchar_t* out)
{
    if (!target || !out)
        return false;
    const std::size_t folder_length = encode_temp_folder_length(target);
    if (folder_length > ENCODE_TEMP_FOLDER_MAX)
        return false;
    return format_after_prefix(target, folder_length, process_id, tick, try_number, out);
}

bool encode_temp_name_for_target(const wchar_t* target, unsigned long process_id, unsigned long tick,
                                 unsigned try_number, wchar_t* out)
{
    if (!target || !out)
        return false;
    const std::size_t length = std::wcslen(target);
    if (length > ENCODE_ATOMIC_TARGET_MAX)
        return false;
    // A short enough target gets the suffix after its full name, giving "name.jpg.velisk-...tmp"
    // beside it; otherwise only the folder is kept, so the temporary file's name is just the
    // suffix.
    const std::size_t prefix_length = encode_temp_name_is_short(target) ? encode_temp_folder_length(target) : length;
    return format_after_prefix(target, prefix_length, process_id, tick, try_number, out);
}

bool encode_long_path_form(const wchar_t* full_path, wchar_t* out)
{
    if (!full_path || !out)
        return false;
    const std::size_t length = std::wcslen(full_path);
    const wchar_t* prefix = nullptr;
    std::size_t skip = 0;  // units of full_path the prefix replaces
    if (length >= 4 && full_path[0] == L'\\' && full_path[1] == L'\\' &&
        (full_path[2] == L'?' || full_path[2] == L'.') && full_path[3] == L'\\') {
        prefix = L"";
    } else if (length >= 3 && ((full_path[0] | 0x20) >= L'a' && (full_path[0] | 0x20) <= L'z') &&
               full_path[1] == L':' && full_path[2] == L'\\') {
        prefix = L"\\\\?\\";
    } else if (length >= 3 && full_path[0] == L'\\' && full_path[1] == L'\\' && full_path[2] != L'\\') {
        prefix = L"\\\\?\\UNC";
        skip = 1;  // "\\server" becomes "\\?\UNC\server"
    } else {
        return false;
    }
    const std::size_t prefix_length = std::wcslen(prefix);
    // Prefix plus the remaining path plus a terminator must fit; for "C:\x" that is 4 + 4 + 1 = 9
    // units.
    if (prefix_length + length - skip + 1 > FILE_PATH_CAPACITY)
        return false;
    std::wmemcpy(out, prefix, prefix_length);
    std::wmemcpy(out + prefix_length, full_path + skip, length - skip + 1);
    return true;
}
