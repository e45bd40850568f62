/*
 * Finds, verifies and loads the optional HEIC and camera RAW codec DLLs and turns what they return
 * into GDI+ bitmaps. Each codec's module, entry points and remembered rejected file are globals
 * under its own SRW lock; the locked loaders search the folder from the current setup, hash the
 * candidate while holding it open read-shared, load it, resolve its exports, and otherwise record
 * the file's size and write time so that an unchanged file is skipped. Public calls copy the entry
 * points under the lock and call the codec outside it, giving back each buffer the codec filled
 * unless it is an encoded result handed to the caller.
 */
#include "decode/codec_dlls.h"

#include <cstring>
#include <cwchar>
#include <string>

#include <bcrypt.h>
#include <objidl.h>

#include "core/system_library.h"
#include "decode/codec_dlls_setup.h"
#include "decode/codec_rules.h"
#include "decode/decode_orient.h"
#include "decode/header_guard.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// The digests of the codec DLLs a build accepts, set when it is configured.
// We ship no codec, so by default every DLL found is rejected.
#ifndef VELISK_HEIC_SHA256_PLAIN
#define VELISK_HEIC_SHA256_PLAIN ""
#endif
#ifndef VELISK_HEIC_SHA256_PACKED
#define VELISK_HEIC_SHA256_PACKED ""
#endif
#ifndef VELISK_RAW_SHA256_A
#define VELISK_RAW_SHA256_A ""
#endif
#ifndef VELISK_RAW_SHA256_B
#define VELISK_RAW_SHA256_B ""
#endif

namespace {

// Index 0 is the plain name and 1 the packed one; for HEIC the same index picks the single digest
// compared, for RAW it picks the slot in g_raw_rejected.
const wchar_t* const kHeicNames[2] = {L"VLHEIC_1.23.7.dll", L"VLHEIC_1.23.7.upx.dll"};
const wchar_t* const kRawNames[2] = {L"VLLibRaw_0.22.dll", L"VLLibRaw_0.22.upx.dll"};

// Dependencies only from System32 (and, for RAW, the DLL's own folder):
// LOAD_WITH_ALTERED_SEARCH_PATH would also search the current folder and
// PATH, which for a viewer is often a folder of downloaded files.
constexpr DWORD kHeicLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
constexpr DWORD kRawLoadFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
// Longest Windows path in characters; codec_folder's buffer holds one more, so a result that
// filled the buffer can be told apart from a complete path.
constexpr DWORD kMaxPathChars = 32767;
// Resolution given to every bitmap made from codec output.
constexpr float kCodecDpi = 96.0f;

// Either fully filled (module, all three exports, ABI version matched) or all zero;
// heic_load_locked never stores a partial record.
struct HeicCodec {
    HMODULE module;
    VlheicDecodeFn decode;
    VlheicEncodeFn encode;
    VlheicFreeFn free;
};

// decode and preview share one signature; stored only when all three exports were found.
struct RawCodec {
    HMODULE module;
    VlrawDecodeFn decode;
    VlrawDecodeFn preview;
    VlrawFreeFn free;
};

HMODULE load_library(const wchar_t* path, DWORD flags) { return LoadLibraryExW(path, nullptr, flags); }

// The product's setup: the digests fixed at build time and LoadLibraryExW, with folder and hashing
// left null so the executable's folder is searched.
CodecDllSetup product_setup()
{
    CodecDllSetup setup;
    setup.heic_digests[0] = VELISK_HEIC_SHA256_PLAIN;
    setup.heic_digests[1] = VELISK_HEIC_SHA256_PACKED;
    setup.raw_digests[0] = VELISK_RAW_SHA256_A;
    setup.raw_digests[1] = VELISK_RAW_SHA256_B;
    setup.load = load_library;
    return setup;
}

// A file that failed its checks (attributes, size, digest, loading, entry
// points or ABI version), known by its size and last write time: while both
// stay the same it is rejected again without being hashed or loaded. Until a
// codec loads every query searches again, so a rejected 32 MiB DLL would
// otherwise be hashed for every file shown.
struct RejectedFile {
    std::wstring path;
    uint64_t size;
    FILETIME written;
};

SRWLOCK g_heic_lock = SRWLOCK_INIT;
SRWLOCK g_raw_lock = SRWLOCK_INIT;
HeicCodec g_heic{};  // guarded by g_heic_lock
RawCodec g_raw{};    // guarded by g_raw_lock
// Built during static initialisation; replaced only by decode_codec_dlls_use_setup while it holds
// both locks.
CodecDllSetup g_setup = product_setup();
RejectedFile g_heic_rejected{};     // guarded by g_heic_lock
// One stamp per RAW name, so a rejected plain file does not keep the packed one from being tried.
RejectedFile g_raw_rejected[2]{};   // per name, guarded by g_raw_lock

template <typename T>
T entry(HMODULE module, const char* name)
{
    // Casting through void* converts FARPROC to the requested function-pointer type; a missing
    // export gives null.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The folder searched, with a final '\'; false when the executable's path
// cannot be read.
bool codec_folder(std::wstring* folder)
{
    // A folder given by the setup takes the place of the executable's folder.
    if (g_setup.folder) {
        *folder = g_setup.folder;
    } else {
        std::wstring path(kMaxPathChars + 1, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), kMaxPathChars + 1);
        // 0 is a failure, and a result above kMaxPathChars means the buffer was filled and the
        // path cut short.
        if (n == 0 || n > kMaxPathChars)
            return false;
        path.resize(n);
        const size_t slash = path.rfind(L'\\');
        if (slash == std::wstring::npos)
            return false;
        *folder = path.substr(0, slash);
    }
    // An empty folder is refused; otherwise a final backslash is ensured so file names can be
    // appended directly.
    if (folder->empty())
        return false;
    if (folder->back() != L'\\')
        folder->push_back(L'\\');
    return true;
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Shared for reading only, so that nobody can change or replace the file
// between its digest and its loading; a reparse point is opened as itself.
HANDLE open_codec_file(const std::wstring& path)
{
    // Read sharing still lets the loader open the file, while writes and deletion are refused
    // until the handle closes after loading.
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool same_stamp(const RejectedFile& rejected, const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // No stamp, a different path or an unreadable file counts as not rejected, so the file gets
    // the full check.
    if (rejected.path.empty() || rejected.path != path || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // Size and write time must both match exactly; any change makes the file eligible for a new
    // digest.
    return size == rejected.size && CompareFileTime(&data.ftLastWriteTime, &rejected.written) == 0;
}

// Checks an open codec file: attributes, size and digest. *stamp gets the
// size and write time of the very file checked (taken from the handle, not
// the name), so that the caller can remember it when this check or the
// loading after it fails; it stays empty when they cannot be read.
bool file_passes(HANDLE file, const std::wstring& path, uint64_t max_bytes, const char* const* expected, int count,
                 RejectedFile* stamp)
{
    *stamp = RejectedFile{};
    // Until this query succeeds the stamp stays empty, and same_stamp ignores an empty stamp, so
    // such a failure is tried again next time.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    *stamp = RejectedFile{path, size, info.ftLastWriteTime};
    // The hashing hook is told only about files that passed attributes and size, just before the
    // digest is computed.
    bool ok = codec_file_acceptable(info.dwFileAttributes, size, max_bytes);
    if (ok && g_setup.hashing)
        g_setup.hashing(path.c_str());
    char hex[65];
    // The digest is read through the same handle, so the bytes hashed are those of the file that
    // stays open until loading.
    return ok && decode_codec_file_sha256(file, size, hex) && codec_digest_expected(hex, expected, count);
}

uint32_t heic_load_locked()
{
    // A loaded codec is kept; only decode_codec_dlls_use_setup clears it.
    if (g_heic.module)
        return DECODE_CODEC_READY;
    std::wstring folder;
    if (!codec_folder(&folder))
        return DECODE_CODEC_ABSENT;
    const std::wstring paths[2] = {folder + kHeicNames[0], folder + kHeicNames[1]};
    int index = 0;
    // A non-negative answer is final: 3 (BOTH_NAMES) when both names exist, 0 (ABSENT) when
    // neither does; -1 means index now names the one file present.
    const int picked = codec_heic_pick_name(file_exists(paths[0]), file_exists(paths[1]), &index);
    if (picked >= 0)
        return static_cast<uint32_t>(picked);
    // Unchanged since its last rejection: refused without opening or hashing.
    if (same_stamp(g_heic_rejected, paths[index]))
        return DECODE_CODEC_REJECTED;
    HANDLE file = open_codec_file(paths[index]);
    // A file that exists but cannot be opened is refused without a stamp, so it is tried again on
    // the next query.
    if (file == INVALID_HANDLE_VALUE)
        return DECODE_CODEC_REJECTED;
    RejectedFile stamp;
    HMODULE module = nullptr;
    // Only the digest slot of this name is compared (count 1), whereas RAW accepts either digest
    // for either name; loading happens while the handle is still open.
    if (file_passes(file, paths[index], kCodecHeicMaxFileBytes, &g_setup.heic_digests[index], 1, &stamp))
        module = g_setup.load(paths[index].c_str(), kHeicLoadFlags);
    CloseHandle(file);
    HeicCodec codec = {};
    if (module) {
        const auto abi = entry<VlheicAbiFn>(module, "vlheic_abi");
        codec = {module, entry<VlheicDecodeFn>(module, "vlheic_decode"), entry<VlheicEncodeFn>(module, "vlheic_encode"),
                 entry<VlheicFreeFn>(module, "vlheic_free")};
        // All four exports and the exact ABI version are required; otherwise the module is freed
        // and the record zeroed so nothing partial remains.
        if (!abi || !codec.decode || !codec.encode || !codec.free || abi() != VLHEIC_ABI_VERSION) {
            FreeLibrary(module);
            codec = HeicCodec{};
        }
    }
    if (!codec.module) {
        // The stamp may be empty when the handle query failed, which leaves the file to be checked
        // again.
        g_heic_rejected = stamp;
        return DECODE_CODEC_REJECTED;
    }
    g_heic = codec;
    return DECODE_CODEC_READY;
}

uint32_t raw_load_locked(bool load)
{
    if (g_raw.module)
        return DECODE_CODEC_READY;
    std::wstring folder;
    if (!codec_folder(&folder))
        return DECODE_CODEC_ABSENT;
    bool found = false;
    // Plain name first; the first accepted file ends the search, or when loading, the first
    // accepted file whose module has all three exports.
    for (int i = 0; i < 2; ++i) {
        const std::wstring path = folder + kRawNames[i];
        // An unchanged rejected file still counts as found, so the answer is REJECTED rather than
        // ABSENT.
        if (same_stamp(g_raw_rejected[i], path)) {
            found = true;
            continue;
        }
        HANDLE file = open_codec_file(path);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        found = true;
        RejectedFile stamp;
        const bool accepted = file_passes(file, path, kCodecRawMaxFileBytes, g_setup.raw_digests, 2, &stamp);
        HMODULE module = accepted && load ? g_setup.load(path.c_str(), kRawLoadFlags) : nullptr;
        CloseHandle(file);
        // Check-only mode: an accepted file answers READY without being loaded; g_raw stays empty,
        // so a later loading call hashes it again.
        if (accepted && !load)
            return DECODE_CODEC_READY;
        if (module) {
            RawCodec codec = {module, entry<VlrawDecodeFn>(module, "vlraw_decode"),
                              entry<VlrawDecodeFn>(module, "vlraw_preview"), entry<VlrawFreeFn>(module, "vlraw_free")};
            if (codec.decode && codec.preview && codec.free) {
                g_raw = codec;
                return DECODE_CODEC_READY;
            }
            FreeLibrary(module);
        }
        // Reached after a failed check, a failed load or missing exports; the stamp keeps this
        // name from being hashed again while it is unchanged.
        g_raw_rejected[i] = stamp;
    }
    return found ? DECODE_CODEC_REJECTED : DECODE_CODEC_ABSENT;
}

// The HEIC codec's entry points, loading it when needed; false when it is
// not ready.
bool heic_take(HeicCodec* codec)
{
    AcquireSRWLockExclusive(&g_heic_lock);
    // The state is not needed: g_heic is either a complete codec or all zero.
    heic_load_locked();
    *codec = g_heic;
    ReleaseSRWLockExclusive(&g_heic_lock);
    return codec->module != nullptr;
}

bool path_length(const wchar_t* path, uint32_t* length)
{
    if (!path)
        return false;
    // Empty and over-long paths are refused before the codec sees them; the length excludes the
    // terminator, as the ABI expects.
    const size_t n = std::wcslen(path);
    if (n == 0 || n > kMaxPathChars)
        return false;
    *length = static_cast<uint32_t>(n);
    return true;
}

// Decodes a RAW file's embedded preview from memory: its header is size-checked first, the bytes
// are copied into an HGLOBAL stream, GDI+ loads from it, and the image is converted to 32-bit
// ARGB.
bool decode_preview(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    *out = nullptr;
    DecodeMemorySource memory = {bytes, size};
    // Stream writes take a ULONG count, so sizes above 32 bits are refused; decode_header_allows
    // checks the declared dimensions against image_size_ok before GDI+ reads anything.
    if (size > 0xFFFFFFFFull || !decode_header_allows(decode_memory_byte_source(&memory), image_size_ok))
        return false;
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return false;
    GpImage* image = nullptr;
    ULONG written = 0;
    LARGE_INTEGER start{};
    // The stream must be rewound after the write, or GDI+ would start reading at its end.
    if (!(SUCCEEDED(stream->Write(bytes, static_cast<ULONG>(size), &written)) && written == size &&
          SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) && GdipLoadImageFromStream(stream, &image) == Ok))
        image = nullptr;
    uint32_t width = 0, height = 0;
    // Any failure here disposes the image so that *out stays null.
    const bool ok = image && image_get_size_checked(image, &width, &height) && image_to_argb32(&image);
    if (ok)
        *out = image;
    else if (image)
        GdipDisposeImage(image);
    stream->Release();
    return ok;
}

}  // namespace

void decode_codec_dlls_use_setup(const CodecDllSetup* setup)
{
    // HEIC lock first, then RAW, released in the reverse order; every other function takes only
    // one of them.
    AcquireSRWLockExclusive(&g_heic_lock);
    AcquireSRWLockExclusive(&g_raw_lock);
    if (g_heic.module)
        FreeLibrary(g_heic.module);
    if (g_raw.module)
        FreeLibrary(g_raw.module);
    g_heic = HeicCodec{};
    g_raw = RawCodec{};
    g_heic_rejected = RejectedFile{};
    for (RejectedFile& rejected : g_raw_rejected)
        rejected = RejectedFile{};
    g_setup = setup ? *setup : product_setup();
    // A setup without a loader falls back to LoadLibraryExW.
    if (!g_setup.load)
        g_setup.load = load_library;
    ReleaseSRWLockExclusive(&g_raw_lock);
    ReleaseSRWLockExclusive(&g_heic_lock);
}

bool decode_codec_file_sha256(HANDLE file, uint64_t size, char hex[65])
{
    // bcrypt is not a KnownDLL: by full path, never from beside the executable.
    HMODULE bcrypt = file_load_system_library(L"bcrypt.dll");
    if (!bcrypt)
        return false;
    const auto open_provider = entry<decltype(&BCryptOpenAlgorithmProvider)>(bcrypt, "BCryptOpenAlgorithmProvider");
    const auto close_provider = entry<decltype(&BCryptCloseAlgorithmProvider)>(bcrypt, "BCryptCloseAlgorithmProvider");
    const auto create_hash = entry<decltype(&BCryptCreateHash)>(bcrypt, "BCryptCreateHash");
    const auto hash_data = entry<decltype(&BCryptHashData)>(bcrypt, "BCryptHashData");
    const auto finish_hash = entry<decltype(&BCryptFinishHash)>(bcrypt, "BCryptFinishHash");
    const auto destroy_hash = entry<decltype(&BCryptDestroyHash)>(bcrypt, "BCryptDestroyHash");
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // One piece buffer is reused for every read; all bcrypt functions are taken by name from the
    // system copy, and any one missing fails the digest.
    uint8_t* piece = static_cast<uint8_t*>(image_alloc_array(kCodecHashPieceBytes, 1));
    bool ok = piece && open_provider && close_provider && create_hash && hash_data && finish_hash && destroy_hash &&
              BCRYPT_SUCCESS(open_provider(&algorithm, L"SHA256", nullptr, 0)) &&
              BCRYPT_SUCCESS(create_hash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    LARGE_INTEGER start{};
    // Rewinds first, so the digest covers the whole file whatever the handle's earlier position.
    ok = ok && SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    for (uint64_t left = size; ok && left > 0;) {
        const DWORD want = left < kCodecHashPieceBytes ? static_cast<DWORD>(left) : kCodecHashPieceBytes;
        DWORD got = 0;
        // A short read fails the digest; with 64 KiB pieces a 150,000-byte file is read as 65,536,
        // 65,536 and 18,928 bytes.
        ok = ReadFile(file, piece, want, &got, nullptr) && got == want && BCRYPT_SUCCESS(hash_data(hash, piece, got, 0));
        left -= got;
    }
    uint8_t digest[32];
    ok = ok && BCRYPT_SUCCESS(finish_hash(hash, digest, sizeof digest, 0));
    if (ok)
        codec_digest_hex(digest, hex);
    // Cleanup runs on every path: the hash object is destroyed before its provider is closed.
    if (hash)
        destroy_hash(hash);
    if (algorithm)
        close_provider(algorithm, 0);
    image_free(piece);
    FreeLibrary(bcrypt);
    return ok;
}

uint32_t decode_heic_dll_state()
{
    AcquireSRWLockExclusive(&g_heic_lock);
    const uint32_t state = heic_load_locked();
    ReleaseSRWLockExclusive(&g_heic_lock);
    return state;
}

// Querying and loading are one operation: a query loads the codec when it can.
uint32_t decode_heic_dll_load() { return decode_heic_dll_state(); }

uint32_t decode_raw_dll_load(bool load)
{
    AcquireSRWLockExclusive(&g_raw_lock);
    const uint32_t state = raw_load_locked(load);
    ReleaseSRWLockExclusive(&g_raw_lock);
    return state;
}

int decode_heic_decode_file(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    HeicCodec codec;
    uint32_t length = 0;
    // Fails with 1 before touching the codec when the path is unusable or no codec is ready.
    if (!path_length(path, &length) || !heic_take(&codec))
        return 1;
    HeicDecodeResult result{};
    int status = 1;
    // A buffer handed out goes back even with an error: the codec may fill
    // the record before it fails.
    if (codec.decode(reinterpret_cast<const uint16_t*>(path), length, &result) == 0 &&
        codec_pixels_record_ok(result.pixels, result.width, result.height, result.byte_size) &&
        image_from_pixels(result.pixels, result.width, result.height, kCodecDpi, kCodecDpi, out))
        status = 0;
    if (result.pixels)
        codec.free(result.pixels, result.byte_size);
    return status;
}

int decode_heic_encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
                       void** data, uint64_t* size)
{
    *data = nullptr;
    *size = 0;
    HeicCodec codec;
    // Only tightly packed rows are passed on: width 100 needs stride 400.
    if (!bgra || !image_size_ok(width, height) || uint64_t{stride} != uint64_t{width} * 4 || quality < 1 ||
        quality > 100 || !heic_take(&codec))
        return 1;
    HeicEncodeResult result{};
    // A buffer handed out goes back even with an error: the codec may fill
    // the record before it fails.
    if (codec.encode(bgra, width, height, stride, quality, &result) != 0 ||
        !codec_encoded_record_ok(result.data, result.size)) {
        if (result.data)
            codec.free(result.data, result.size);
        return 1;
    }
    *data = result.data;
    *size = result.size;
    // On success the buffer belongs to the caller until it goes back through decode_heic_free.
    return 0;
}

void decode_heic_free(void* data, uint64_t size)
{
    if (!data)
        return;
    // The free entry is read under the lock but called outside it.
    AcquireSRWLockExclusive(&g_heic_lock);
    const VlheicFreeFn release = g_heic.free;
    ReleaseSRWLockExclusive(&g_heic_lock);
    if (release)
        release(data, size);
}

int decode_raw_result_to_bitmap(const RawDecodeResult& result, GpImage** out, bool is_preview)
{
    *out = nullptr;
    GpImage* image = nullptr;
    if (is_preview) {
        // A preview holds bounded encoded bytes decoded by GDI+; a full image must be exactly
        // width x height x 4 bytes of BGRA.
        if (!codec_preview_record_ok(result.data, result.byte_size) ||
            !decode_preview(result.data, result.byte_size, &image))
            return 1;
    } else if (!codec_pixels_record_ok(result.data, result.width, result.height, result.byte_size) ||
               !image_from_pixels(result.data, result.width, result.height, kCodecDpi, kCodecDpi, &image)) {
        return 1;
    }
    bool ok = true;
    // Orientation 1 is already upright; values outside 1..8 are ignored.
    if (result.orientation >= 2 && result.orientation <= 8)
        ok = decode_orient_image(image, static_cast<int>(result.orientation));
    ok = ok && GdipBitmapSetResolution(static_cast<GpBitmap*>(image), kCodecDpi, kCodecDpi) == Ok;
    // Any failure after the bitmap exists disposes it, so *out stays null.
    if (!ok) {
        GdipDisposeImage(image);
        return 1;
    }
    *out = image;
    return 0;
}

int decode_load_raw(const wchar_t* path, bool prefer_preview, GpImage** out)
{
    *out = nullptr;
    uint32_t length = 0;
    if (!codec_is_raw_ext(path) || !path_length(path, &length))
        return 1;
    AcquireSRWLockExclusive(&g_raw_lock);
    // The state is ignored: an empty copy of g_raw below means not ready.
    raw_load_locked(true);
    const RawCodec codec = g_raw;
    ReleaseSRWLockExclusive(&g_raw_lock);
    if (!codec.module)
        return 1;
    // With prefer_preview the preview is tried first and then the full decode; without it, the
    // reverse.
    const bool previews[2] = {prefer_preview, !prefer_preview};
    for (bool preview : previews) {
        RawDecodeResult result{};
        const VlrawDecodeFn call = preview ? codec.preview : codec.decode;
        // A buffer handed out goes back even with an error.
        const int converted = call(reinterpret_cast<const uint16_t*>(path), length, &result) == 0
                                  ? decode_raw_result_to_bitmap(result, out, preview)
                                  : 1;
        // The codec's buffer goes back after each attempt, whether the conversion copied it or
        // failed.
        if (result.data)
            codec.free(result.data, result.byte_size);
        if (converted == 0)
            return 0;
    }
    return 1;
}
