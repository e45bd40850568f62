/*
 * Builds the renamed path for a document whose content was recognised as another type. It locates
 * the file name inside path, replaces or appends the extension, checks the lengths and the new
 * name, and writes new_path only after every check passes.
 */
#include "viewer/rename_offer.h"

#include <cwchar>

#include "batch/batch_file_name.h"
#include "core/file_path.h"
#include "decode/supported_extensions.h"

namespace {

// Extensions that already name the recognised type, besides the type's own.
bool is_synonym(const wchar_t* recognised, const wchar_t* extension)
{
    // Only JPEG, BMP and PNG have synonyms; every other recognised type accepts just its own
    // extension.
    if (decode_ext_equivalent(recognised, L".jpg"))
        return decode_ext_equivalent(extension, L".jpeg") || decode_ext_equivalent(extension, L".jpe") ||
               decode_ext_equivalent(extension, L".jfif");
    if (decode_ext_equivalent(recognised, L".bmp"))
        return decode_ext_equivalent(extension, L".dib");
    if (decode_ext_equivalent(recognised, L".png"))
        return decode_ext_equivalent(extension, L".apng");
    return false;
}

}  // namespace

bool decode_rename_target(const wchar_t* path, const wchar_t* recognised, wchar_t* new_path, size_t capacity,
                          size_t* new_name_offset)
{
    if (!path || !recognised || !new_path || !new_name_offset || recognised[0] != L'.')
        return false;
    const wchar_t* name = file_name_part(path);
    if (!*name || std::wcschr(name, L':'))
        return false;

    const size_t path_length = std::wcslen(path);
    const size_t name_offset = static_cast<size_t>(name - path);
    const wchar_t* extension = std::wcsrchr(name, L'.');
    size_t keep = path_length;  // units of the old path kept in front of the new extension
    // A dot at the start of the name does not count, so a name like ".cfg" keeps its whole text
    // and gets the extension appended.
    if (extension && extension != name) {
        if (decode_ext_equivalent(extension, recognised) || is_synonym(recognised, extension))
            return false;
        keep = static_cast<size_t>(extension - path);
    }

    const size_t recognised_length = std::wcslen(recognised);
    // Example: C:\a\photo.jpeg recognised as .png keeps 10 units, the new length is 14 and the new
    // name photo.png has 9 units.
    const size_t new_length = keep + recognised_length;
    const size_t new_name_length = new_length - name_offset;
    // The name limit also keeps the candidate inside its buffer of DECODE_RENAME_MAX_NAME + 1
    // units.
    if (new_length > FILE_PATH_CAPACITY - 1 || new_name_length > DECODE_RENAME_MAX_NAME || new_length >= capacity)
        return false;

    // Validate the name before touching the caller's buffer.
    wchar_t candidate[DECODE_RENAME_MAX_NAME + 1];
    std::wmemcpy(candidate, name, keep - name_offset);
    std::wmemcpy(candidate + (keep - name_offset), recognised, recognised_length);
    candidate[new_name_length] = 0;
    if (!batch_valid_file_name(candidate))
        return false;

    std::wmemcpy(new_path, path, name_offset);
    std::wmemcpy(new_path + name_offset, candidate, new_name_length + 1);
    *new_name_offset = name_offset;
    return true;
}
