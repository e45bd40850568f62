/*
 * Decodes icons into 32-bit ARGB GDI+ bitmaps, either one entry of an ICO file read whole into
 * memory or one icon among a program file's RT_GROUP_ICON resources. Both paths meet in
 * decode_ico_entry: a program icon is first rebuilt as a one-entry ICO so it passes the same
 * directory and image checks as a file entry. decode_ico_entry copies the entry into a global
 * memory stream for GDI+ and keeps the result only if its size matches the directory. For program
 * files, EnumResourceNamesW drives decode_icon_group_enum_proc, which counts icons in a
 * DecodeIconEnum shared with decode_load_program_icon and decodes only the wanted one.
 */
#include "decode/decode_icons.h"

#include <cstring>

#include <objidl.h>

#include "decode/decode_whole_file.h"
#include "decode/ico_format.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// GDI+ reads the entry from a stream on a movable global block: PNG data as
// it is, a DIB behind a one-entry ICO header.
GpImage* load_entry_image(const IcoEntry& entry, const uint8_t* data, IcoImageKind kind)
{
    // Only a DIB gets the one-entry ICO header in front; PNG data goes alone with header 0. A
    // 1000-byte DIB entry thus needs kIcoSingleHeaderBytes + 1000 bytes.
    const uint64_t header = kind == ICO_IMAGE_DIB ? kIcoSingleHeaderBytes : 0;
    const uint64_t total = header + entry.bytes;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(total));
    if (!block)
        return nullptr;
    uint8_t* target = static_cast<uint8_t*>(GlobalLock(block));
    if (!target) {
        GlobalFree(block);
        return nullptr;
    }
    if (header)
        ico_write_single_header(entry, target);
    std::memcpy(target + header, data, entry.bytes);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // With fDeleteOnRelease TRUE the stream frees the block once released, so the block is freed
    // here only when no stream was made.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    GpImage* image = nullptr;
    if (GdipLoadImageFromStreamICM(stream, &image) != Ok)
        image = nullptr;
    // The image keeps its own reference to the stream until it is disposed.
    stream->Release();
    return image;
}

// Finds, sizes and locks one RT_ICON resource; null when it is missing,
// empty, larger than an ICO file may be, or not of the expected size.
const uint8_t* lock_icon_resource(HMODULE module, uint16_t id, uint32_t expected)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    if (!found)
        return nullptr;
    DWORD size = SizeofResource(module, found);
    // The group entry's byte count must equal the RT_ICON resource's real size, so the later
    // copies of entry.bytes read exactly the bytes the resource holds.
    if (size == 0 || size > kIcoMaxFileBytes || size != expected)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    return loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
}

// Rebuilds one icon of a group as a one-entry ICO and decodes it.
bool decode_group_icon(const IcoEntry& entry, const uint8_t* data, GpImage** out)
{
    // Summed in 64 bits so the header plus entry.bytes cannot overflow before image_alloc_array.
    uint64_t total = kIcoSingleHeaderBytes + static_cast<uint64_t>(entry.bytes);
    uint8_t* ico = static_cast<uint8_t*>(image_alloc_array(total, 1));
    if (!ico)
        return false;
    ico_write_single_header(entry, ico);
    std::memcpy(ico + kIcoSingleHeaderBytes, data, entry.bytes);
    uint32_t count = 0;
    // Index 0 of the rebuilt one-entry file; the entry count it reports is not needed here.
    bool ok = decode_ico_entry(ico, total, 0, out, &count);
    image_free(ico);
    return ok;
}

}  // namespace

bool decode_ico_entry(const uint8_t* bytes, uint64_t size, uint32_t index, GpImage** out, uint32_t* entry_count)
{
    *out = nullptr;
    *entry_count = 0;
    IcoEntry entry;
    uint32_t count = 0;
    // ico_read_directory checks the directory, finds the entry at index and gives the number of
    // entries.
    if (!ico_read_directory(bytes, size, index, &entry, &count))
        return false;
    const uint8_t* data = bytes + entry.offset;
    IcoImageKind kind = ico_check_image(entry, data, entry.bytes);
    if (kind == ICO_IMAGE_INVALID)
        return false;
    GpImage* image = load_entry_image(entry, data, kind);
    UINT width = 0, height = 0;
    // GDI+ must report exactly the width and height the directory states; image_to_argb32 may
    // replace image, so it gets its address and runs last.
    bool ok = image && GdipGetImageWidth(image, &width) == Ok && GdipGetImageHeight(image, &height) == Ok &&
              width == ico_entry_width(entry) && height == ico_entry_height(entry) && image_to_argb32(&image);
    if (!ok) {
        if (image)
            GdipDisposeImage(image);
        return false;
    }
    *out = image;
    *entry_count = count;
    return true;
}

bool decode_load_ico(const wchar_t* path, uint32_t index, GpImage** out, uint32_t* entry_count)
{
    *out = nullptr;
    *entry_count = 0;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // The whole file is read into memory within kIcoMinFileBytes..kIcoMaxFileBytes and freed after
    // decoding; the image does not point into it, since load_entry_image copies the entry.
    if (!decode_read_whole_file(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kIcoMinFileBytes,
                          kIcoMaxFileBytes, &bytes, &size))
        return false;
    bool ok = decode_ico_entry(bytes, size, index, out, entry_count);
    image_free(bytes);
    return ok;
}

BOOL CALLBACK decode_icon_group_enum_proc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR lparam)
{
    DecodeIconEnum* state = reinterpret_cast<DecodeIconEnum*>(lparam);
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const uint8_t* group = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    uint32_t count = 0;
    // A group that cannot be locked or whose header does not read is skipped with TRUE, so
    // enumeration goes on to the next group.
    if (!group || !ico_read_group_header(group, SizeofResource(module, found), &count))
        return TRUE;
    for (uint32_t i = 0; i < count; ++i) {
        IcoEntry entry = ico_group_entry(group, i);
        if (ico_entry_reserved(entry) != 0)
            continue;
        const uint8_t* data = lock_icon_resource(module, entry.id, entry.bytes);
        if (!data)
            continue;
        // The count rises before the limit test, so number is the icon's index from 0 across
        // groups: with wanted_index 2 the third accepted icon is decoded.
        const uint32_t number = state->icons_counted++;
        if (state->icons_counted > kDecodeMaxProgramIcons) {
            state->failed = 1;
            return FALSE;
        }
        // Only the wanted icon is decoded; the loop goes on after it so icons_counted ends as the
        // total.
        if (number == state->wanted_index && !decode_group_icon(entry, data, &state->image)) {
            state->failed = 1;
            return FALSE;
        }
    }
    return TRUE;
}

bool decode_load_program_icon(const wchar_t* path, uint32_t index, GpImage** out, uint32_t* icon_count)
{
    *out = nullptr;
    *icon_count = 0;
    // Loaded as resource data only, so none of the file's code runs; FreeLibrary after enumeration
    // leaves the image intact because it was built from copies of the resource bytes.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return false;
    DecodeIconEnum state = {index, 0, nullptr, 0};
    EnumResourceNamesW(module, RT_GROUP_ICON, decode_icon_group_enum_proc,
                       reinterpret_cast<LONG_PTR>(&state));
    FreeLibrary(module);
    *icon_count = state.icons_counted;
    // Needs no failure, an image and index below the count; an image decoded before a later
    // failure, such as the icon limit, is disposed here.
    bool ok = !state.failed && state.image && index < state.icons_counted;
    if (ok) {
        *out = state.image;
    } else if (state.image) {
        GdipDisposeImage(state.image);
    }
    return ok;
}
