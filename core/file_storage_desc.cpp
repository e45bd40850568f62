/*
 * Builds a printable "Vendor Product" name from a storage descriptor's bytes.
 * file_storage_desc_name reads the descriptor's own size and the two text offsets from its header,
 * then calls file_storage_desc_string twice. Each call appends to the same out buffer at the
 * position the previous call returned. The buffer stays terminated after every step, so a
 * descriptor with only one of the two texts still gives a usable name.
 */
#include "core/file_storage_desc.h"

#include "core/text_chars.h"

size_t file_storage_desc_string(const uint8_t* descriptor, size_t length, uint32_t offset, wchar_t* out,
                                size_t position)
{
    const size_t last = FILE_DRIVE_NAME_CAPACITY - 1;
    if (position > last)
        position = last;
    out[position] = 0;
    if (offset <= STORAGE_DESC_HEADER_LAST || offset >= length)
        return position;
    size_t begin = offset;
    size_t end = offset;
    while (end < length && descriptor[end] != 0)
        ++end;
    if (end == length)
        return position;  // no terminator inside the returned bytes
    while (begin < end && descriptor[begin] == ' ')
        ++begin;
    while (end > begin && descriptor[end - 1] == ' ')
        --end;
    if (begin == end)
        return position;
    if (position > 0) {
        // Example: at position 126 (last is 127), 127 >= 127 refuses, because a space at 126 would
        // leave no room for any character.
        if (position + 1 >= last)
            return position;
        out[position++] = L' ';
    }
    for (size_t i = begin; i < end && position < last; ++i) {
        const uint8_t c = descriptor[i];
        out[position++] = (c >= 32 && c <= 126) ? static_cast<wchar_t>(c) : L'?';
    }
    out[position] = 0;
    return position;
}

int file_storage_desc_name(const uint8_t* descriptor, size_t returned, wchar_t* out)
{
    out[0] = 0;
    if (!descriptor || returned <= STORAGE_DESC_HEADER_LAST)
        return 0;
    const uint32_t own_size = text_load_u32(descriptor + STORAGE_DESC_SIZE_OFFSET);
    if (own_size <= STORAGE_DESC_HEADER_LAST)
        return 0;
    // The smaller bound keeps every read inside both the returned bytes and the size the
    // descriptor claims for itself.
    const size_t length = own_size < returned ? own_size : returned;
    size_t position = 0;
    position = file_storage_desc_string(descriptor, length, text_load_u32(descriptor + STORAGE_DESC_VENDOR_OFFSET),
                                        out, position);
    position = file_storage_desc_string(descriptor, length,
                                        text_load_u32(descriptor + STORAGE_DESC_PRODUCT_OFFSET), out, position);
    return position > 0;
}
