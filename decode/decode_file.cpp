/*
 * Opens, sizes and reads image files for the decoders through Win32 handles, and turns a handle
 * into a DecodeByteSource callback so the JPEG frame probe and the header check read the file in
 * place rather than from a buffer. with_file_source holds the handle for one callback and closes
 * it whatever the callback found. decode_file_exif_orientation instead maps the whole file
 * read-only and passes the view to the EXIF walk. Each function treats INVALID_HANDLE_VALUE as a
 * failed open and returns its empty answer.
 */
#include "decode/decode_file.h"

#include "core/file_io.h"
#include "decode/exif_orientation.h"
#include "metadata/meta_exif.h"

namespace {

// Read callback of DecodeByteSource: the context is the HANDLE stored by with_file_source, and
// each call seeks to offset before reading exactly n bytes.
bool file_source_read(void* context, uint64_t offset, uint8_t* dst, uint32_t n)
{
    return decode_file_read(static_cast<HANDLE>(context), offset, dst, n);
}

// Runs use(source) over the file at path, opened with full sharing; does
// nothing when it cannot be opened.
template <typename Use>
void with_file_source(const wchar_t* path, Use use)
{
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    uint64_t size = 0;
    if (file != INVALID_HANDLE_VALUE && decode_file_size(file, &size)) {
        DecodeByteSource source;
        source.context = file;
        source.read = file_source_read;
        source.size = size;
        use(source);
    }
    // Reached also when the open or the size failed; decode_file_close ignores
    // INVALID_HANDLE_VALUE.
    decode_file_close(file);
}

}  // namespace

HANDLE decode_file_open(const wchar_t* path, DWORD share)
{
    // A null or empty path gives INVALID_HANDLE_VALUE without calling CreateFileW, the same answer
    // callers already test for.
    if (!path || !*path)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void decode_file_close(HANDLE file)
{
    if (file && file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

bool decode_file_size(HANDLE file, uint64_t* size)
{
    LARGE_INTEGER value;
    // GetFileSizeEx gives a signed count; a negative one is refused so the unsigned result cannot
    // wrap.
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &value) || value.QuadPart < 0)
        return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool decode_file_read(HANDLE file, uint64_t offset, void* dst, uint64_t n)
{
    // LARGE_INTEGER is signed, so an offset above INT64_MAX cannot be expressed as a seek position
    // and is refused.
    if (file == INVALID_HANDLE_VALUE || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    // size_t is 64 bits on the Windows target, so any n reaches file_read_exact whole.
    static_assert(sizeof(size_t) >= sizeof(uint64_t));
    // The seek is absolute, so a read does not depend on where an earlier call left the handle;
    // file_read_exact counts as success only when it returns 1.
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && file_read_exact(file, dst, n) == 1;
}

bool decode_file_read_head(HANDLE file, void* dst, uint32_t n, uint32_t* got)
{
    *got = 0;
    LARGE_INTEGER start = {};
    // Seeks to byte 0 first, so the head is read from the start whatever the handle's current
    // position.
    if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    auto* out = static_cast<uint8_t*>(dst);
    while (*got < n) {
        DWORD piece = 0;
        if (!ReadFile(file, out + *got, n - *got, &piece, nullptr))
            return false;
        // ReadFile reporting 0 bytes is end of file: the loop stops and still returns true, so 8
        // bytes asked of a 5-byte file give *got == 5, and the caller compares got with n.
        if (piece == 0)
            break;
        *got += piece;
    }
    return true;
}

DecodeJpegFrame decode_file_jpeg_frame(const wchar_t* path, uint32_t* width, uint32_t* height)
{
    // Starts as DECODE_JPEG_NOT_JPEG so a file that cannot be opened keeps that answer.
    DecodeJpegFrame frame = DECODE_JPEG_NOT_JPEG;
    with_file_source(path, [&](const DecodeByteSource& source) { frame = decode_jpeg_frame(source, width, height); });
    return frame;
}

bool decode_file_header_allows(const wchar_t* path, DecodeSizeCheck size_ok)
{
    // Stays false when with_file_source could not open or size the file.
    bool allows = false;
    with_file_source(path, [&](const DecodeByteSource& source) { allows = decode_header_allows(source, size_ok); });
    return allows;
}

int decode_file_exif_orientation(const wchar_t* path, uint32_t page)
{
    // The metadata reader's EXIF walk over a read-only view: the file is
    // mapped, not read, so a large TIFF costs only the pages the chain
    // touches.
    int orientation = 0;
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    uint64_t size = 0;
    // An empty file cannot be mapped; it has no orientation either.
    if (file != INVALID_HANDLE_VALUE && decode_file_size(file, &size) && size > 0)
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // Sizes 0, 0 map the whole file; the size read above bounds the EXIF walk over the view.
    if (mapping)
        view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view)
        orientation = meta_exif_orientation(static_cast<const uint8_t*>(view), size, page);
    // Released in reverse order of acquisition: the view, then the mapping, then the file.
    if (view)
        UnmapViewOfFile(view);
    if (mapping)
        CloseHandle(mapping);
    decode_file_close(file);
    return orientation;
}
