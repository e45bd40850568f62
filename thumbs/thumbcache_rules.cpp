/*
 * Implements the thumbnail cache's platform-free rules. It turns file paths into UTF-8 record keys
 * and record kinds, checks and builds the raw, zlib-compressed and failure-marker forms of an
 * entry, and walks a folder's ancestors to choose a cache root. The walk bounds its ascent with
 * thumbcache_probe_floor and thumbcache_parent_length and calls the injected read_root and
 * probe_file callbacks at each level. The store is opened through recstore_open_with over
 * caller-supplied file calls. Two filter callbacks decide which records a pruning pass keeps, and
 * the second reads records back from the store.
 */
#include "thumbs/thumbcache_rules.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/text_chars.h"
#include "image/image_alloc.h"
#include "thumbs/recstore.h"

namespace {

// Eight-byte tags compared byte for byte at the start of a store header, a compressed entry and a
// failure marker.
const uint8_t kStoreMagic[8] = {'V', 'L', 'K', 'T', 'C', '7', '7', 0};
const uint8_t kCompressedMagic[8] = {'V', 'L', 'K', 'Z', '8', '2', '!', 0};
const uint8_t kFailureMagic[8] = {'V', 'L', 'K', 'F', 'A', 'I', 'L', '1'};

// Writes value low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put_u32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Compares the end of name with a lowercase ASCII suffix, folding only A to Z in the name, so
// "PHOTO.JPG" ends with ".jpg".
bool ends_with_ascii(const wchar_t* name, size_t length, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (length < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = name[length - n + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + 32);
        if (c != static_cast<wchar_t>(suffix[i]))
            return false;
    }
    return true;
}

// Bytes of the UTF-8 form of one character, or 0 for a lone surrogate.
// Accepts UTF-16 surrogate pairs and (native builds) whole code points.
size_t put_utf8(const wchar_t* text, size_t* index, size_t length, char* out, size_t room)
{
    uint32_t cp = static_cast<uint32_t>(text[*index]);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (*index + 1 >= length)
            return 0;
        const uint32_t low = static_cast<uint32_t>(text[*index + 1]);
        if (low < 0xDC00 || low > 0xDFFF)
            return 0;
        // Combines a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // index is left on the low unit, so the caller's ++i moves past both units.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++*index;
    } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return 0;
    }
    char bytes[4];
    size_t n;
    if (cp < 0x80) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    // Nothing is written when the whole sequence does not fit, so a key is never cut inside a
    // character; the caller treats 0 as failure.
    if (n > room)
        return 0;
    std::memcpy(out, bytes, n);
    return n;
}

uint32_t stride_of(uint32_t width, uint32_t bits)
{
    // Row bytes rounded up to a multiple of four: width 3 at 8 bits gives 4, and width 3 at 32
    // bits gives 12.
    return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bits + 31) / 32) * 4);
}

}  // namespace

uint32_t thumbcache_record_kind(uint32_t color_mode, int embedded_jpeg_mode, const wchar_t* file_name)
{
    // Only the low two bits of the colour mode are kept, so mode 5 acts as 1.
    uint32_t kind = THUMBCACHE_KIND_BASE | (color_mode & 3u);
    if (embedded_jpeg_mode && file_name) {
        const size_t length = std::wcslen(file_name);
        if (ends_with_ascii(file_name, length, ".jpg") || ends_with_ascii(file_name, length, ".jpeg") ||
            ends_with_ascii(file_name, length, ".jpe"))
            kind |= THUMBCACHE_KIND_EMBEDDED_JPEG;
    }
    return kind;
}

int thumbcache_path_under_root(const wchar_t* path, const wchar_t* root)
{
    if (!path || !root || !root[0])
        return 0;
    size_t i = 0;
    for (; root[i]; ++i) {
        if (!path[i] || text_towlower(path[i]) != text_towlower(root[i]))
            return 0;
    }
    // After a matching root, this accepts an exact match, a root ending in '\' such as "C:\", or a
    // path continuing with '\'. So "C:\Pics" covers "C:\Pics\a" but not "C:\Pics2".
    return path[i] == 0 || root[i - 1] == L'\\' || path[i] == L'\\';
}

bool thumbcache_record_key(const wchar_t* path, const wchar_t* root, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return false;
    // out is emptied first, so every failure below leaves an empty text.
    out[0] = 0;
    if (!thumbcache_path_under_root(path, root))
        return false;
    // Skipping one '\' handles both root forms: "C:\" leaves "a\x.jpg" directly, while "C:\Pics"
    // leaves "\a\x.jpg" and the '\' is skipped.
    const wchar_t* rest = path + std::wcslen(root);
    if (*rest == L'\\')
        ++rest;
    const size_t length = std::wcslen(rest);
    if (length == 0)
        return false;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        if (rest[i] == L'\\' || rest[i] == L'/') {
            // Both '\' and '/' become '/'. One byte is always kept back for the terminator, so a
            // capacity of 4 holds at most three key bytes.
            if (used + 1 >= capacity)
                return (out[0] = 0), false;
            out[used++] = '/';
            continue;
        }
        const size_t n = put_utf8(rest, &i, length, out + used, capacity - 1 - used);
        if (n == 0)
            return (out[0] = 0), false;
        used += n;
    }
    out[used] = 0;
    return true;
}

size_t thumbcache_tidy_path(wchar_t* path)
{
    // Trailing separators are removed only while the path is longer than three units. So "C:\"
    // keeps its '\', while "C:\Pics\" becomes "C:\Pics".
    size_t length = std::wcslen(path);
    for (size_t i = 0; i < length; ++i)
        if (path[i] == L'/')
            path[i] = L'\\';
    while (length > 3 && path[length - 1] == L'\\')
        path[--length] = 0;
    return length;
}

namespace {

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// End of the "server\share" part starting at `at`, or 0 when either is empty.
size_t share_end(const wchar_t* path, size_t length, size_t at)
{
    // Both names must be non-empty, and the server must be followed by '\'. For "\\srv\pub\x"
    // starting at 2, the result is 9, the length of "\\srv\pub".
    size_t i = at;
    while (i < length && path[i] != L'\\')
        ++i;
    if (i == at || i >= length)
        return 0;
    const size_t share = ++i;
    while (i < length && path[i] != L'\\')
        ++i;
    return i == share ? 0 : i;
}

bool drive_at(const wchar_t* path, size_t length, size_t at)
{
    return length >= at + 3 && is_letter(path[at]) && path[at + 1] == L':' && path[at + 2] == L'\\';
}

bool starts(const wchar_t* path, size_t length, const wchar_t* prefix)
{
    const size_t n = std::wcslen(prefix);
    if (length < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (text_towlower(path[i]) != text_towlower(prefix[i]))
            return false;
    return true;
}

}  // namespace

size_t thumbcache_probe_floor(const wchar_t* path, size_t length)
{
    if (!path)
        return 0;
    // The "\\?\UNC\" test must come before the general "\\?\" test, and both before plain "\\",
    // since each shorter prefix also matches the longer forms.
    if (drive_at(path, length, 0))
        return 3;
    if (starts(path, length, L"\\\\?\\UNC\\"))
        return share_end(path, length, 8);
    if (starts(path, length, L"\\\\?\\") || starts(path, length, L"\\\\.\\"))
        return drive_at(path, length, 4) ? 7 : 0;
    if (starts(path, length, L"\\\\"))
        return share_end(path, length, 2);
    return 0;
}

size_t thumbcache_parent_length(const wchar_t* path, size_t length, size_t floor)
{
    // With floor 3: "C:\a\b" (6) gives 4 ("C:\a"). "C:\a" gives 3 ("C:\"), because the cut at 2 is
    // raised to the floor. "C:\" gives 0.
    if (floor == 0 || length <= floor)
        return 0;
    size_t i = length;
    while (i > 0 && path[i - 1] != L'\\')
        --i;
    if (i == 0)
        return 0;
    const size_t cut = i - 1;  // the last '\'
    const size_t parent = cut < floor ? floor : cut;
    return parent < length ? parent : 0;
}

int64_t thumbcache_header_flags(const uint8_t* bytes, size_t length)
{
    // Bytes 0 to 7 hold the tag, 8 the version, 12 the flags and 28 a CRC-32 of the first 28
    // bytes. The flags are an unsigned 32-bit value, so a valid result is never -1.
    if (!bytes || length < 32 || std::memcmp(bytes, kStoreMagic, 8) != 0 || text_load_u32(bytes + 8) != 1)
        return -1;
    if (static_cast<uint32_t>(crc32_z(0, bytes, 28)) != text_load_u32(bytes + 28))
        return -1;
    return text_load_u32(bytes + 12);
}

bool thumbcache_entry_check_raw(const uint8_t* data, uint64_t length, ThumbCacheEntryView* out)
{
    if (!data || length < THUMBCACHE_RAW_HEADER)
        return false;
    // Raw layout: width, height, bits and stride as four 32-bit words, then the 1024-byte palette
    // at 8 bits, then height rows.
    const uint32_t width = text_load_u32(data), height = text_load_u32(data + 4);
    const uint32_t bits = text_load_u32(data + 8), stride = text_load_u32(data + 12);
    if (width < 1 || width > THUMBCACHE_MAX_SIDE || height < 1 || height > THUMBCACHE_MAX_SIDE)
        return false;
    // The stride must equal the padded stride exactly; a larger one fails too.
    if ((bits != 8 && bits != 32) || stride != stride_of(width, bits))
        return false;
    const uint64_t palette = bits == 8 ? uint64_t{THUMBCACHE_PALETTE_BYTES} : 0;
    const uint64_t expected = THUMBCACHE_RAW_HEADER + palette + static_cast<uint64_t>(height) * stride;
    // The length must match exactly. 200 x 200 at 32 bits needs 16 + 200 x 800 = 160016 bytes; at
    // 8 bits the stride is 200, giving 16 + 1024 + 40000 = 41040.
    if (length != expected)
        return false;
    out->width = width;
    out->height = height;
    out->bits = bits;
    out->stride = stride;
    out->palette = bits == 8 ? data + THUMBCACHE_RAW_HEADER : nullptr;
    out->rows = data + THUMBCACHE_RAW_HEADER + palette;
    out->owned = nullptr;
    return true;
}

bool thumbcache_entry_read(const uint8_t* data, uint64_t length, ThumbCacheEntryView* out)
{
    if (!out)
        return false;
    // The view is zeroed first, so after any failure owned is null and thumbcache_entry_release
    // frees nothing.
    std::memset(out, 0, sizeof *out);
    if (!data)
        return false;
    // Anything shorter than the compressed header, or not starting with its tag, is judged as a
    // raw entry.
    if (length < THUMBCACHE_COMPRESSED_HEADER || std::memcmp(data, kCompressedMagic, 8) != 0)
        return thumbcache_entry_check_raw(data, length, out);
    const uint32_t declared = text_load_u32(data + 8);
    // length - 12 must fit avail_in, an unsigned int, so that one inflate call sees all the input.
    if (declared < THUMBCACHE_MIN_RAW || declared > THUMBCACHE_MAX_RAW || length - 12 > UINT_MAX)
        return false;
    uint8_t* raw = static_cast<uint8_t*>(image_alloc_array(declared, 1));
    if (!raw)
        return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) {
        image_free(raw);
        return false;
    }
    z.next_in = const_cast<Bytef*>(data + 12);
    z.avail_in = static_cast<uInt>(length - 12);
    z.next_out = raw;
    z.avail_out = declared;
    const int result = inflate(&z, Z_FINISH);
    // Whole only when the stream ends exactly as the output fills with no input left over. Short
    // output, longer output and trailing bytes all fail.
    const bool whole = result == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole || !thumbcache_entry_check_raw(raw, declared, out)) {
        image_free(raw);
        std::memset(out, 0, sizeof *out);
        return false;
    }
    // The view's palette and rows point into raw, which it owns until thumbcache_entry_release.
    out->owned = raw;
    return true;
}

void thumbcache_entry_release(ThumbCacheEntryView* view)
{
    if (!view)
        return;
    image_free(view->owned);
    std::memset(view, 0, sizeof *view);
}

uint8_t* thumbcache_entry_make_raw(uint32_t width, uint32_t height, uint32_t bits, const uint8_t* palette,
                                   const uint8_t* rows, uint32_t source_stride, uint32_t* length)
{
    if (length)
        *length = 0;
    if (!rows || !length || width < 1 || width > THUMBCACHE_MAX_SIDE || height < 1 ||
        height > THUMBCACHE_MAX_SIDE || (bits != 8 && bits != 32) || (bits == 8 && !palette))
        return nullptr;
    const uint32_t stride = stride_of(width, bits);
    // Rows are copied at the padded stride, so each source row must supply at least that many
    // bytes.
    if (source_stride < stride)
        return nullptr;
    const uint32_t palette_bytes = bits == 8 ? uint32_t{THUMBCACHE_PALETTE_BYTES} : 0;
    const uint64_t total = THUMBCACHE_RAW_HEADER + palette_bytes + static_cast<uint64_t>(height) * stride;
    uint8_t* entry = static_cast<uint8_t*>(image_alloc_array(total, 1));
    if (!entry)
        return nullptr;
    put_u32(entry, width);
    put_u32(entry + 4, height);
    put_u32(entry + 8, bits);
    put_u32(entry + 12, stride);
    if (palette_bytes)
        std::memcpy(entry + THUMBCACHE_RAW_HEADER, palette, palette_bytes);
    uint8_t* to = entry + THUMBCACHE_RAW_HEADER + palette_bytes;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(y) * stride, rows + static_cast<size_t>(y) * source_stride, stride);
    *length = static_cast<uint32_t>(total);
    return entry;
}

uint8_t* thumbcache_entry_compress(const uint8_t* raw, uint32_t raw_length, uint32_t* length)
{
    if (length)
        *length = 0;
    if (!raw || !length || raw_length < THUMBCACHE_MIN_RAW || raw_length > THUMBCACHE_MAX_RAW)
        return nullptr;
    const uLong bound = compressBound(raw_length);
    uint8_t* out = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(bound) + 12, 1));
    if (!out)
        return nullptr;
    uLongf stream = bound;
    // A result that is not smaller than raw once its 12-byte header is added is discarded, and
    // null is returned.
    if (compress2(out + 12, &stream, raw, raw_length, 1) != Z_OK || stream + 12 >= raw_length) {
        image_free(out);
        return nullptr;
    }
    std::memcpy(out, kCompressedMagic, 8);
    // The header is the tag followed by the raw length, which thumbcache_entry_read checks and
    // inflates to exactly.
    put_u32(out + 8, raw_length);
    *length = static_cast<uint32_t>(stream + 12);
    return out;
}

void thumbcache_entry_free(uint8_t* entry) { image_free(entry); }

void thumbcache_failure_marker(int64_t tool_signature, uint8_t out[THUMBCACHE_FAILURE_LENGTH])
{
    std::memcpy(out, kFailureMagic, 8);
    // The signed signature is stored as two words, low half first; thumbcache_is_failure_marker
    // reassembles it the same way.
    const uint64_t value = static_cast<uint64_t>(tool_signature);
    put_u32(out + 8, static_cast<uint32_t>(value));
    put_u32(out + 12, static_cast<uint32_t>(value >> 32));
}

int thumbcache_is_failure_marker(const uint8_t* data, uint64_t length, int64_t* tool_signature)
{
    if (!data || length != THUMBCACHE_FAILURE_LENGTH || std::memcmp(data, kFailureMagic, 8) != 0)
        return 0;
    if (tool_signature)
        *tool_signature = static_cast<int64_t>(text_load_u32(data + 8) |
                                               static_cast<uint64_t>(text_load_u32(data + 12)) << 32);
    return 1;
}

ThumbCacheChoice thumbcache_choose(const wchar_t* folder, const ThumbCacheTreeView* view, int all_folders)
{
    // Every failure before the walk returns NONE.
    ThumbCacheChoice best = {THUMBCACHE_CHOICE_NONE, 0, 0, 0};
    if (!folder || !folder[0] || !view || !view->read_root || !view->probe_file)
        return best;
    const size_t full = std::wcslen(folder);
    wchar_t* level = static_cast<wchar_t*>(image_alloc_array(full + 1, sizeof(wchar_t)));
    if (!level)
        return best;
    const size_t floor = thumbcache_probe_floor(folder, full);
    int own_record = 0, own_enabled = 0, own_portable = 0;
    size_t length = full;
    // The levels run from the folder itself upward, taking each parent from
    // thumbcache_parent_length until it returns 0 or 256 levels have been checked.
    for (int levels = 0; levels < static_cast<int>(THUMBCACHE_MAX_LEVELS) && length > 0; ++levels) {
        std::wmemcpy(level, folder, length);
        level[length] = 0;
        int enabled = 0, portable = 0;
        // An enabled root record always replaces the current best, so the highest enabled record
        // wins. A disabled record neither becomes a candidate nor lets the file be probed at its
        // level.
        if (view->read_root(view->context, level, &enabled, &portable)) {
            if (length == full) {
                own_record = 1;
                own_enabled = enabled;
                own_portable = portable ? 1 : 0;
            }
            if (enabled)
                best = {THUMBCACHE_CHOICE_ROOT, length, portable ? 1 : 0, 0};
        } else if (best.kind != THUMBCACHE_CHOICE_ROOT && view->probe_file(view->context, level) == 1) {
            // A found file counts only while no root record has been chosen, and only when its
            // flags are exactly 1. A higher found file replaces a lower one, and it is always
            // read-only and in its root folder.
            best = {THUMBCACHE_CHOICE_FOUND, length, 1, 1};
        }
        // A floor of 0 (an unrecognised form) makes parent_length return 0, so only the folder
        // itself is checked.
        length = thumbcache_parent_length(folder, length, floor);
    }
    image_free(level);
    if (best.kind != THUMBCACHE_CHOICE_NONE)
        return best;
    // Automatic applies only to a folder without its own record. A folder whose own record is
    // disabled shows as disabled and read-only; otherwise there is no cache.
    if (all_folders && !own_record)
        return {THUMBCACHE_CHOICE_AUTOMATIC, full, 0, 0};
    if (own_record && !own_enabled)
        return {THUMBCACHE_CHOICE_DISABLED, full, own_portable, 1};
    return best;
}

const wchar_t* thumbcache_root_display_name(const wchar_t* root)
{
    if (!root)
        return L"";
    const size_t length = std::wcslen(root);
    // "C:\Pics\Trips" shows as "Trips", while "C:\" stays whole.
    if (length == 0 || root[length - 1] == L'\\')
        return root;
    const wchar_t* last = std::wcsrchr(root, L'\\');
    return last ? last + 1 : root;
}

ThumbCacheStatusLines thumbcache_status_lines(const ThumbCacheStatus* s)
{
    ThumbCacheStatusLines out = {};
    if (!s)
        return out;
    // line1 is chosen in this order: inherited root, writable automatic cache, inactive, own
    // writable cache, read-only existing file, unavailable.
    out.subfolders_checked = s->active ? 1 : 0;
    out.subfolders_enabled = s->inherited ? 0 : 1;
    out.in_folder_checked = s->active && s->in_root_folder;
    out.in_folder_enabled = s->active && !s->inherited;
    out.delete_enabled = s->file_exists ? 1 : 0;
    out.compact_enabled = s->active && s->writable && s->file_exists;
    if (s->inherited) {
        out.line1 = L"Cache über: %ls";
        out.line1_argument = thumbcache_root_display_name(s->root);
    } else if (s->automatic && s->writable) {
        out.line1 = L"Automatischer zentraler Cache";
    } else if (!s->active) {
        out.line1 = L"Cache ausgeschaltet";
    } else if (s->writable) {
        out.line1 = L"Cache für diesen Ordner";
    } else if (s->file_exists) {
        out.line1 = L"Cache nur lesbar";
    } else {
        out.line1 = L"Cache nicht verfügbar";
    }
    if (s->file_exists) {
        // Sizes are shown in MiB of 1048576 bytes, so 3145728 bytes show as 3.00.
        out.line2 = L"Dieser Zweig: %.2f MiB\nCache-Datei: %.2f MiB";
        out.branch_mib = static_cast<double>(s->branch_bytes) / 1048576.0;
        out.file_mib = static_cast<double>(s->file_size) / 1048576.0;
    } else if (s->active) {
        out.line2 = L"Noch kein Cache vorhanden";
    }
    return out;
}

RecordStore* thumbcache_open_store_with(const RecordStoreFileCalls* calls, const char* path_utf8, int may_create,
                                        int read_only, int* writable)
{
    // dummy lets the rest of the function write *writable without null checks.
    int dummy = 0;
    if (!writable)
        writable = &dummy;
    *writable = 0;
    if (!calls || !path_utf8 || !path_utf8[0])
        return nullptr;
    RecordStore* store = nullptr;
    // A writable open is tried first unless read_only is set. Then comes a read-only open, and
    // only after that creation.
    if (!read_only && (store = recstore_open_with(calls, path_utf8, 1, 0)) != nullptr) {
        *writable = 1;
        return store;
    }
    if ((store = recstore_open_with(calls, path_utf8, 0, 0)) != nullptr)
        return store;
    if (!may_create || read_only)
        return nullptr;
    // Creation is tried only when the file cannot be opened for reading at all. An existing file
    // that recstore_open_with refused is left untouched.
    void* existing = calls->open(calls->context, path_utf8, RECSTORE_OPEN_READ);
    if (existing) {
        calls->close(calls->context, existing);
        return nullptr;
    }
    store = recstore_open_with(calls, path_utf8, 1, 1);
    if (store)
        *writable = 1;
    return store;
}

namespace {

const uint64_t kFnvPrime = 0x100000001b3ull;
// Stable between runs and versions: failure markers compare signatures.
const uint64_t kSignatureSeed = 0x56454C49534B5631ull;

}  // namespace

uint64_t thumbcache_signature_start(int external_tools)
{
    // The tools switch is folded in before any tool, so the two settings start from different
    // hashes.
    return ((external_tools ? 1ull : 0ull) ^ kSignatureSeed) * kFnvPrime;
}

uint64_t thumbcache_signature_fold(uint64_t hash, const wchar_t* path, uint64_t size, uint64_t write_time)
{
    // Each step XORs in a value and multiplies by the FNV prime: first each whole wchar_t unit of
    // the path, then the high and low halves of size and of write time.
    for (const wchar_t* p = path; p && *p; ++p)
        hash = (hash ^ static_cast<uint32_t>(*p)) * kFnvPrime;
    const uint32_t words[4] = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size),
                               static_cast<uint32_t>(write_time >> 32), static_cast<uint32_t>(write_time)};
    for (uint32_t w : words)
        hash = (hash ^ w) * kFnvPrime;
    return hash;
}

namespace {

// The key's part after the folder's key and its separator.
const char* key_rest(const char* key, size_t prefix_length)
{
    // A prefix of 0 makes the whole key the rest, and a prefix longer than the key gives its empty
    // end. Key "a/b/x.jpg" with prefix 3 ("a/b") gives "x.jpg".
    const size_t n = std::strlen(key);
    if (prefix_length == 0 || prefix_length > n)
        return key + (prefix_length > n ? n : 0);
    const char* rest = key + prefix_length;
    return (*rest == '/' || *rest == '\\') ? rest + 1 : rest;
}

int compare_keys(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

}  // namespace

int thumbcache_keep_listed_child(const char* key, uint64_t, uint64_t, void* context)
{
    const ThumbCacheListedChildren* list = static_cast<const ThumbCacheListedChildren*>(context);
    if (!key || !list)
        return 1;
    // Returning 1 keeps the record. In a non-recursive scan, a key with '/' after the folder's
    // part lies in an unscanned sub-folder and is kept.
    if (!list->recursive && std::strchr(key_rest(key, list->prefix_length), '/'))
        return 1;
    // With no list, every remaining key is dropped.
    if (!list->keys || list->count == 0)
        return 0;
    // bsearch needs the keys sorted by strcmp, the order compare_keys uses. It is given the
    // address of key because the array holds pointers.
    return std::bsearch(&key, list->keys, list->count, sizeof(const char*), compare_keys) ? 1 : 0;
}

int thumbcache_is_failure_entry(const char* key, uint64_t value_a, uint64_t value_b, void* context)
{
    const ThumbCacheFailureFilter* filter = static_cast<const ThumbCacheFailureFilter*>(context);
    if (!key || !filter || !filter->store)
        return 1;
    if (!filter->recursive && std::strchr(key_rest(key, filter->prefix_length), '/'))
        return 1;
    // The kinds BASE|0 to BASE|2 are tried in order, and only the first that reads decides. A
    // marker under a later kind, behind a readable thumbnail, keeps the key.
    for (uint32_t mode = 0; mode < 3; ++mode) {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!recstore_read(filter->store, key, THUMBCACHE_KIND_BASE | mode, value_a, value_b, &data, &length))
            continue;
        const int failure = thumbcache_is_failure_marker(data, length, nullptr);
        // The data is freed before the result is returned, because the marker test has already
        // run.
        recstore_free_data(data);
        return failure ? 0 : 1;
    }
    // When no kind reads, the key is kept.
    return 1;
}
