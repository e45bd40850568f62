// The optional codec DLLs under Wine, with fake codecs the tests build
// (tests/decode/fake_codec_dll.c): the search, digest and load rules, the
// codec states, and every record a codec hands back, through the real
// call sites. The tests hand in their own folder and the digests of their
// fakes; a product build has no digests and rejects every DLL.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "decode/codec_dlls.h"
#include "decode/codec_dlls_setup.h"
#include "decode/decode_by_extension.h"
#include "image/image_gdiplus.h"
#include "tests/decode/codec_test_dll.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The file names the loader searches for: each codec may sit under a plain or a packed name, and
// the tests copy their fakes in under these names.
const wchar_t kHeicPlain[] = L"VLHEIC_1.23.7.dll";
const wchar_t kHeicPacked[] = L"VLHEIC_1.23.7.upx.dll";
const wchar_t kRawPlain[] = L"VLLibRaw_0.22.dll";
const wchar_t kRawPacked[] = L"VLLibRaw_0.22.upx.dll";

// Flags of every load made through recording_load; its size counts load attempts.
std::vector<DWORD> g_load_flags;
// Number of files the loader announced to the hashing hook.
int g_hashed = 0;
// When set, each file about to be hashed is also tried for a rename and for
// writing; the successes are counted.
bool g_try_replace = false;
int g_replaced = 0;

// Hashing hook: counts each file. When g_try_replace is set it also tries to rename the file aside
// and back, and to open it for writing. A count of zero shows that the loader's open handle blocks
// both while it hashes.
void count_hashing(const wchar_t* path)
{
    ++g_hashed;
    if (!g_try_replace)
        return;
    const std::wstring aside = std::wstring(path) + L".aside";
    if (MoveFileW(path, aside.c_str())) {
        ++g_replaced;
        // Moved back at once so the loader still finds the file under its own name.
        MoveFileW(aside.c_str(), path);
    }
    // Every sharing flag is given, so only the sharing mode of a handle already open on the file
    // can refuse this open.
    HANDLE writer = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        ++g_replaced;
        CloseHandle(writer);
    }
}

// Load function given to the loader: it records the search flags and then loads as usual, so tests
// can check which flags each codec is loaded with.
HMODULE recording_load(const wchar_t* path, DWORD flags)
{
    g_load_flags.push_back(flags);
    return LoadLibraryExW(path, nullptr, flags);
}

// Returns an empty string if the file cannot be opened. Otherwise it reads 4096-byte pieces until
// ReadFile fails or reads 0 bytes at end of file.
std::string read_file(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, got);
    CloseHandle(file);
    return bytes;
}

// Deterministic bytes so the digests in the tables can be reproduced; for example the first bytes
// are 3, 10, 17, wrapping modulo 256.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// Pixel i of the fakes' 2 x 3 image, as 0xAARRGGBB.
uint32_t fake_pixel(uint32_t i) { return 0xFF000000u | (0x10u * (i + 1)) << 16 | (0x20u + i) << 8 | (0x40u + i); }

// The fake's counters of good frees and of frees with a wrong size (-1
// when the codec is not loaded under that name).
LONG fake_count(const wchar_t* module_name, const char* counter)
{
    // GetModuleHandleW only finds a module already loaded, so the counters come from the instance
    // the loader holds and nothing is loaded here.
    HMODULE module = GetModuleHandleW(module_name);
    // The counter is found by export name and called as a function returning LONG; a missing
    // export also gives -1.
    auto count = module ? reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(module, counter))) : nullptr;
    return count ? count() : -1;
}
LONG frees(const wchar_t* name) { return fake_count(name, "fake_codec_free_count"); }
LONG bad_frees(const wchar_t* name) { return fake_count(name, "fake_codec_bad_free_count"); }

// Each test gets a fresh temporary folder, handed to the loader together with the digest strings
// and both hooks.
class CodecDlls : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test_temp_dir(L"codecs");
        use();
    }
    void TearDown() override
    {
        // The setup is cleared first so the loader forgets its codecs before the folder it names
        // is removed.
        decode_codec_dlls_use_setup(nullptr);
        test_remove_tree(folder_);
    }

    // Starts again from an empty folder, no digests and no codec loaded.
    void reset()
    {
        decode_codec_dlls_use_setup(nullptr);
        test_remove_tree(folder_);
        folder_ = test_temp_dir(L"codecs");
        // The digests are cleared in place because use() hands the loader c_str() pointers into
        // heic_ and raw_; the tests call use() again after changing them.
        for (std::string& digest : heic_)
            digest.clear();
        for (std::string& digest : raw_)
            digest.clear();
        use();
    }

    // Hands the folder, digests and recording loader to the loader (which
    // forgets any codec it loaded).
    void use()
    {
        CodecDllSetup setup;
        setup.folder = folder_.c_str();
        // Index i of each array is the digest offered for that codec. The tables show that for
        // HEIC it pairs with the name of the same index, while for RAW either digest serves either
        // name.
        for (int i = 0; i < 2; ++i) {
            setup.heic_digests[i] = heic_[i].c_str();
            setup.raw_digests[i] = raw_[i].c_str();
        }
        setup.load = recording_load;
        setup.hashing = count_hashing;
        decode_codec_dlls_use_setup(&setup);
        // The counters are reset after handing over the setup, so each test counts only the calls
        // made after it.
        g_load_flags.clear();
        g_hashed = 0;
        g_replaced = 0;
    }

    // Copies a fake built beside the test program in as `name`; its digest.
    std::string place(const wchar_t* built, const wchar_t* name)
    {
        const std::wstring target = folder_ + name;
        // FALSE lets the copy overwrite a file already there; the digest returned is that of the
        // copy.
        EXPECT_TRUE(CopyFileW((test_bin_dir() + built).c_str(), target.c_str(), FALSE));
        return test_codec_file_digest(target);
    }

    std::wstring folder_;
    std::string heic_[2];
    std::string raw_[2];
};

// The digest is SHA-256 as 64 lowercase hex characters. The rows cover an empty file and "abc",
// plus pattern files of 65536 and 200000 bytes that need several read pieces.
TEST_F(CodecDlls, Sha256OverWholeFileInPieces)
{
    struct Row {
        size_t size;
        const char* content;  // null: the pattern
        const char* digest;
    };
    const Row rows[] = {
        {0, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {3, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {65536, nullptr, "510b126e1d4ced49107fe4ab03ee54cb1c8e4caf6064e1dd29c48d4a3e74c38b"},
        {200000, nullptr, "ec0ebf98b6f2954bf0f7b839402b1ba245996c39d18e155414e91a2b4353c157"},
    };
    for (const Row& row : rows) {
        const std::wstring path = folder_ + L"hash.bin";
        ASSERT_TRUE(test_write_file(path, row.content ? std::string(row.content) : pattern(row.size)));
        EXPECT_EQ(test_codec_file_digest(path), row.digest) << row.size;
    }
}

TEST_F(CodecDlls, HeicStates)
{
    const std::string good = test_codec_file_digest(test_bin_dir() + L"velisk_fake_heic.dll");
    ASSERT_EQ(good.size(), 64u);
    struct Row {
        const char* what;
        std::function<void()> arrange;
        uint32_t state;
        size_t loads;
    };
    // Rows with 0 loads are refused before loading: missing digest, wrong digest, a changed byte,
    // a folder, an empty file or an oversized file. Rows with 1 load are refused after loading:
    // wrong ABI, missing entry point or a file that is not a module.
    const Row rows[] = {
        {"nothing there", [] {}, DECODE_CODEC_ABSENT, 0},
        {"plain name", [&] { heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain); }, DECODE_CODEC_READY, 1},
        {"packed name", [&] { heic_[1] = place(L"velisk_fake_heic.dll", kHeicPacked); }, DECODE_CODEC_READY, 1},
        {"both names",
         [&] {
             heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
             heic_[1] = place(L"velisk_fake_heic.dll", kHeicPacked);
         },
         DECODE_CODEC_BOTH_NAMES, 0},
        {"no digest built in", [&] { place(L"velisk_fake_heic.dll", kHeicPlain); }, DECODE_CODEC_REJECTED, 0},
        {"digest given for the other name", [&] { heic_[1] = place(L"velisk_fake_heic.dll", kHeicPlain); },
         DECODE_CODEC_REJECTED, 0},
        {"one byte changed",
         [&] {
             heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
             std::string bytes = read_file(folder_ + kHeicPlain);
             bytes[bytes.size() - 1] ^= 1;
             ASSERT_TRUE(test_write_file(folder_ + kHeicPlain, bytes));
         },
         DECODE_CODEC_REJECTED, 0},
        {"wrong ABI version", [&] { heic_[0] = place(L"velisk_fake_heic_abi.dll", kHeicPlain); },
         DECODE_CODEC_REJECTED, 1},
        {"missing entry point", [&] { heic_[0] = place(L"velisk_fake_heic_noentry.dll", kHeicPlain); },
         DECODE_CODEC_REJECTED, 1},
        {"its digest but no module",
         [&] {
             ASSERT_TRUE(test_write_file(folder_ + kHeicPlain, "not a module"));
             heic_[0] = test_codec_file_digest(folder_ + kHeicPlain);
         },
         DECODE_CODEC_REJECTED, 1},
        {"a folder with the name", [&] { ASSERT_TRUE(CreateDirectoryW((folder_ + kHeicPlain).c_str(), nullptr)); },
         DECODE_CODEC_REJECTED, 0},
        {"empty file",
         [&] {
             ASSERT_TRUE(test_write_file(folder_ + kHeicPlain, ""));
             heic_[0] = test_codec_file_digest(folder_ + kHeicPlain);
         },
         DECODE_CODEC_REJECTED, 0},
        {"32 MiB + 1 with its digest",
         [&] {
             // One byte over 32 MiB is refused before loading, even with a matching digest.
             ASSERT_TRUE(test_write_file(folder_ + kHeicPlain, pattern((32u << 20) + 1)));
             heic_[0] = test_codec_file_digest(folder_ + kHeicPlain);
         },
         DECODE_CODEC_REJECTED, 0},
    };
    for (const Row& row : rows) {
        reset();
        row.arrange();
        // Called again after arrange() so the digests it set reach the loader and the counters
        // count only this row.
        use();
        EXPECT_EQ(decode_heic_dll_state(), row.state) << row.what;
        EXPECT_EQ(g_load_flags.size(), row.loads) << row.what;
        // HEIC codecs are loaded with the search limited to System32.
        for (DWORD flags : g_load_flags)
            EXPECT_EQ(flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32)) << row.what;
        // A rejected codec is not kept loaded.
        if (row.state != DECODE_CODEC_READY) {
            EXPECT_EQ(GetModuleHandleW(kHeicPlain), nullptr) << row.what;
        }
        // Asked again: an unchanged file is neither hashed nor loaded again,
        // whatever rejected it.
        const int hashed = g_hashed;
        // The same answer comes back from what the loader remembers.
        EXPECT_EQ(decode_heic_dll_state(), row.state) << row.what << " (asked again)";
        EXPECT_EQ(g_load_flags.size(), row.loads) << row.what << " (asked again)";
        EXPECT_EQ(g_hashed, hashed) << row.what << " (asked again)";
    }
}

// ABSENT is not remembered: a file placed after the first query is found on the next one without a
// new setup. The repeated READY query adds no second load.
TEST_F(CodecDlls, HeicPlacedLaterIsUsedWithoutRestartAndLoadedOnce)
{
    heic_[0] = test_codec_file_digest(test_bin_dir() + L"velisk_fake_heic.dll");
    use();
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_ABSENT);
    place(L"velisk_fake_heic.dll", kHeicPlain);
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_READY);
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_READY);
    EXPECT_EQ(g_load_flags.size(), 1u);
}

TEST_F(CodecDlls, RejectedFileIsHashedAgainOnlyWhenChanged)
{
    heic_[0] = test_codec_file_digest(test_bin_dir() + L"velisk_fake_heic.dll");
    raw_[0] = test_codec_file_digest(test_bin_dir() + L"velisk_fake_raw.dll");
    use();
    // Both files are corrupted copies of the HEIC fake, so neither matches any digest. The RAW
    // file's content does not matter here.
    for (const wchar_t* name : {kHeicPlain, kRawPacked}) {
        std::string bytes = read_file(test_bin_dir() + L"velisk_fake_heic.dll");
        bytes[bytes.size() / 2] ^= 1;
        ASSERT_TRUE(test_write_file(folder_ + name, bytes));
    }
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_REJECTED);
    EXPECT_EQ(decode_raw_dll_load(false), DECODE_CODEC_REJECTED);
    // One hash per file. The later rounds add none, since neither file's size nor write time has
    // changed.
    EXPECT_EQ(g_hashed, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_REJECTED);
        EXPECT_EQ(decode_raw_dll_load(true), DECODE_CODEC_REJECTED);
    }
    EXPECT_EQ(g_hashed, 2);

    // A good copy of the same size but another write time is checked at once.
    place(L"velisk_fake_heic.dll", kHeicPlain);
    place(L"velisk_fake_raw.dll", kRawPacked);
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_READY);
    EXPECT_EQ(decode_raw_dll_load(true), DECODE_CODEC_READY);
    EXPECT_EQ(g_hashed, 4);
    // The RAW codec stays loaded under the packed name it was found by.
    EXPECT_NE(GetModuleHandleW(kRawPacked), nullptr);
}

// The pattern files match their digests but are not modules. Over three rounds they are hashed
// once and loaded once each, and decode_load_raw returns 1 without trying again.
TEST_F(CodecDlls, FileThatPassesItsDigestButDoesNotLoadIsRememberedToo)
{
    for (const wchar_t* name : {kHeicPlain, kRawPlain})
        ASSERT_TRUE(test_write_file(folder_ + name, pattern(300000)));
    // Both files hold the same bytes, so one digest serves both.
    heic_[0] = raw_[0] = test_codec_file_digest(folder_ + kHeicPlain);
    use();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_REJECTED);
        EXPECT_EQ(decode_raw_dll_load(true), DECODE_CODEC_REJECTED);
        GpImage* image = nullptr;
        EXPECT_EQ(decode_load_raw((folder_ + L"a.dng").c_str(), false, &image), 1);
    }
    EXPECT_EQ(g_hashed, 2);
    EXPECT_EQ(g_load_flags.size(), 2u);

    // A good copy is checked and loaded at once.
    heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
    raw_[0] = place(L"velisk_fake_raw.dll", kRawPlain);
    // Hands over the new digests; the good copies are then hashed and loaded.
    use();
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_READY);
    EXPECT_EQ(decode_raw_dll_load(true), DECODE_CODEC_READY);
}

TEST_F(CodecDlls, FileCannotBeReplacedWhileHashed)
{
    heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
    raw_[0] = place(L"velisk_fake_raw.dll", kRawPlain);
    use();
    // Replacement is tried only during these two queries, which hash one file each.
    g_try_replace = true;
    const uint32_t heic = decode_heic_dll_state();
    const uint32_t raw = decode_raw_dll_load(true);
    g_try_replace = false;
    EXPECT_EQ(g_hashed, 2);
    EXPECT_EQ(g_replaced, 0);
    EXPECT_EQ(heic, DECODE_CODEC_READY);
    EXPECT_EQ(raw, DECODE_CODEC_READY);
}

TEST_F(CodecDlls, HeicDecodeThroughTheByExtensionChain)
{
    heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
    use();
    ASSERT_EQ(decode_heic_dll_state(), DECODE_CODEC_READY);

    GpImage* image = nullptr;
    ASSERT_EQ(decode_load_by_extension((folder_ + L"photo.heic").c_str(), &image), 0);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(image_get_size_checked(image, &width, &height));
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 3u);
    // Pixel i sits at (i % 2, i / 2). For example, i = 5 is (1, 2) and should be 0xFF602545.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(test_pixel(image, i % 2, i / 2), fake_pixel(i)) << i;
    REAL dpi_x = 0, dpi_y = 0;
    GdipGetImageHorizontalResolution(image, &dpi_x);
    GdipGetImageVerticalResolution(image, &dpi_y);
    EXPECT_EQ(dpi_x, 96.0f);
    EXPECT_EQ(dpi_y, 96.0f);
    GdipDisposeImage(image);
    // The codec's pixel buffer was given back once.
    EXPECT_EQ(frees(kHeicPlain), 1);

    // 64 x 64 announced over a 24-byte buffer that ends at an inaccessible
    // page: refused without a read past it, the buffer given back once, and
    // the codec's answer is final (WIC is not tried).
    image = nullptr;
    EXPECT_NE(decode_load_by_extension((folder_ + L"lie.heic").c_str(), &image), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(frees(kHeicPlain), 2);
    EXPECT_NE(decode_load_by_extension((folder_ + L"fail.heif").c_str(), &image), 0);
    // A failure that hands out no buffer frees nothing; the .heif extension reaches the codec too.
    EXPECT_EQ(frees(kHeicPlain), 2);
    // An error that still hands out a buffer: the buffer goes back.
    EXPECT_NE(decode_load_by_extension((folder_ + L"errbuf.heic").c_str(), &image), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(frees(kHeicPlain), 3);
    // Every buffer came back with the size the codec gave.
    EXPECT_EQ(bad_frees(kHeicPlain), 0);
}

TEST_F(CodecDlls, HeicRejectedBlocksHeicLoading)
{
    place(L"velisk_fake_heic.dll", kHeicPlain);  // no digest given: rejected
    use();
    ASSERT_TRUE(test_write_file(folder_ + L"photo.heic", "not a HEIC file"));
    GpImage* image = nullptr;
    EXPECT_NE(decode_load_by_extension((folder_ + L"photo.heic").c_str(), &image), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(decode_heic_dll_state(), DECODE_CODEC_REJECTED);
}

// 2 x 3 BGRA pixels with stride 8 = 4 x 2 and quality 80. The fake's record is "FAKEHEIC" followed
// by width 2, height 3 and 0x50 = 80.
TEST_F(CodecDlls, HeicEncodeRecords)
{
    heic_[0] = place(L"velisk_fake_heic.dll", kHeicPlain);
    use();
    const std::vector<uint8_t> bgra(24, 0x7F);
    void* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(decode_heic_encode(bgra.data(), 2, 3, 8, 80, &data, &size), 0);
    ASSERT_EQ(size, 11u);
    EXPECT_EQ(std::memcmp(data, "FAKEHEIC\x02\x03\x50", 11), 0);
    // The record goes back to the codec that made it, which its free counter shows.
    decode_heic_free(data, size);
    EXPECT_EQ(frees(kHeicPlain), 1);

    struct Row {
        const char* what;
        uint32_t stride;
        int32_t quality;
        LONG frees_after;
    };
    // frees_after is cumulative. Quality 1 makes the fake return a 0-byte record, which is freed
    // (2). A bad stride and qualities 0 or 101 are refused before the codec is called (still 2).
    // Quality 3 fails after handing out a record, which is freed (3).
    const Row rows[] = {
        {"a record of 0 bytes is freed and refused", 8, 1, 2},
        {"the codec fails", 8, 2, 2},
        {"stride not 4 x width", 12, 80, 2},
        {"quality 0", 8, 0, 2},
        {"quality 101", 8, 101, 2},
        {"the codec fails after handing out its record", 8, 3, 3},
    };
    for (const Row& row : rows) {
        // Non-null seeds show that every failure clears both outputs.
        data = reinterpret_cast<void*>(1);
        size = 5;
        EXPECT_EQ(decode_heic_encode(bgra.data(), 2, 3, row.stride, row.quality, &data, &size), 1) << row.what;
        EXPECT_EQ(data, nullptr) << row.what;
        EXPECT_EQ(size, 0u) << row.what;
        EXPECT_EQ(frees(kHeicPlain), row.frees_after) << row.what;
    }
    EXPECT_EQ(bad_frees(kHeicPlain), 0);
}

// Unlike HEIC, RAW may keep looking: a plain file that fails its digest or its entry point falls
// through to a good packed one, and the second digest admits the plain name. The search also
// covers the codec's own folder.
TEST_F(CodecDlls, RawSearch)
{
    const std::string good = test_codec_file_digest(test_bin_dir() + L"velisk_fake_raw.dll");
    const std::string noentry = test_codec_file_digest(test_bin_dir() + L"velisk_fake_raw_noentry.dll");
    ASSERT_EQ(good.size(), 64u);
    struct Row {
        const char* what;
        std::function<void()> arrange;
        uint32_t state;
        const wchar_t* loaded;  // name of the module kept, or null
    };
    const Row rows[] = {
        {"nothing there", [] {}, DECODE_CODEC_ABSENT, nullptr},
        {"plain name, second digest",
         [&] {
             raw_[1] = good;
             place(L"velisk_fake_raw.dll", kRawPlain);
         },
         DECODE_CODEC_READY, kRawPlain},
        {"changed plain, good packed",
         [&] {
             raw_[0] = good;
             place(L"velisk_fake_raw.dll", kRawPacked);
             std::string bytes = read_file(test_bin_dir() + L"velisk_fake_raw.dll");
             bytes[bytes.size() / 2] ^= 1;
             ASSERT_TRUE(test_write_file(folder_ + kRawPlain, bytes));
         },
         DECODE_CODEC_READY, kRawPacked},
        {"plain without an entry point, good packed",
         [&] {
             raw_[0] = good;
             raw_[1] = noentry;
             place(L"velisk_fake_raw_noentry.dll", kRawPlain);
             place(L"velisk_fake_raw.dll", kRawPacked);
         },
         DECODE_CODEC_READY, kRawPacked},
        {"no digest built in", [&] { place(L"velisk_fake_raw.dll", kRawPlain); }, DECODE_CODEC_REJECTED, nullptr},
        {"16 MiB + 1 with its digest",
         [&] {
             // The RAW size limit is 16 MiB, half the HEIC one.
             ASSERT_TRUE(test_write_file(folder_ + kRawPlain, pattern((16u << 20) + 1)));
             raw_[0] = test_codec_file_digest(folder_ + kRawPlain);
         },
         DECODE_CODEC_REJECTED, nullptr},
    };
    for (const Row& row : rows) {
        reset();
        row.arrange();
        use();
        // Asking without loading reports and loads nothing.
        EXPECT_EQ(decode_raw_dll_load(false), row.state) << row.what;
        EXPECT_TRUE(g_load_flags.empty()) << row.what;
        EXPECT_EQ(decode_raw_dll_load(true), row.state) << row.what;
        for (DWORD flags : g_load_flags)
            EXPECT_EQ(flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32))
                << row.what;
        // Only the module named in the row stays loaded; rejected candidates are unloaded.
        EXPECT_EQ(GetModuleHandleW(kRawPlain) != nullptr, row.loaded == kRawPlain) << row.what;
        EXPECT_EQ(GetModuleHandleW(kRawPacked) != nullptr, row.loaded == kRawPacked) << row.what;
        GpImage* image = nullptr;
        // Returns 0 only when a codec is held.
        EXPECT_EQ(decode_load_raw((folder_ + L"a.dng").c_str(), false, &image), row.loaded ? 0 : 1) << row.what;
        if (image)
            GdipDisposeImage(image);
    }
}

TEST_F(CodecDlls, RawResults)
{
    raw_[0] = place(L"velisk_fake_raw.dll", kRawPlain);
    use();
    const uint32_t kGreen = 0xFF00FF00;
    struct Row {
        const wchar_t* name;
        bool prefer_preview;
        int result;
        uint32_t width, height;
        uint32_t first, last;  // pixels (0, 0) and (width - 1, height - 1)
        LONG frees;            // buffers given back by this call
    };
    // The preview is 4 x 4 green and the full image is 2 x 3. When the preferred one fails, the
    // other is used. A buffer refused for its size still counts a free; for example, 2 x 4 pixels
    // need 32 bytes, but only 24 are given.
    const Row rows[] = {
        {L"a.dng", false, 0, 2, 3, fake_pixel(0), fake_pixel(5), 1},
        {L"a.dng", true, 0, 4, 4, kGreen, kGreen, 1},
        {L"orient6.nef", false, 0, 3, 2, fake_pixel(4), fake_pixel(1), 1},  // turned a quarter clockwise
        {L"failfull.cr2", false, 0, 4, 4, kGreen, kGreen, 1},
        {L"failpreview.cr2", true, 0, 2, 3, fake_pixel(0), fake_pixel(5), 1},
        // A preview announcing 60000 x 60000 never reaches GDI+.
        {L"huge.arw", true, 0, 2, 3, fake_pixel(0), fake_pixel(5), 2},
        {L"huge-failfull.arw", true, 1, 0, 0, 0, 0, 1},
        // 2 x 4 announced over 24 bytes ending at an inaccessible page.
        {L"lie.dng", false, 0, 4, 4, kGreen, kGreen, 2},
        {L"lie-failpreview.dng", true, 1, 0, 0, 0, 0, 1},
        // Both calls fail, each after handing out its buffer.
        {L"errbuf.dng", false, 1, 0, 0, 0, 0, 2},
        {L"a.jpg", false, 1, 0, 0, 0, 0, 0},
        {L"a.heic", false, 1, 0, 0, 0, 0, 0},
    };
    // Running total of frees, so each row checks only the buffers its own call gave back.
    LONG before = 0;
    ASSERT_EQ(decode_raw_dll_load(true), DECODE_CODEC_READY);
    for (const Row& row : rows) {
        const std::wstring path = folder_ + row.name;
        const std::string what(path.begin(), path.end());
        GpImage* image = nullptr;
        EXPECT_EQ(decode_load_raw(path.c_str(), row.prefer_preview, &image), row.result) << what;
        EXPECT_EQ(frees(kRawPlain) - before, row.frees) << what;
        before = frees(kRawPlain);
        if (row.result != 0) {
            EXPECT_EQ(image, nullptr) << what;
            continue;
        }
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(image_get_size_checked(image, &width, &height)) << what;
        EXPECT_EQ(width, row.width) << what;
        EXPECT_EQ(height, row.height) << what;
        EXPECT_EQ(test_pixel(image, 0, 0), row.first) << what;
        EXPECT_EQ(test_pixel(image, width - 1, height - 1), row.last) << what;
        GdipDisposeImage(image);
    }
    EXPECT_EQ(bad_frees(kRawPlain), 0);

    // The viewer's chain takes the full image of a camera RAW file.
    GpImage* image = nullptr;
    ASSERT_EQ(decode_load_by_extension((folder_ + L"b.nef").c_str(), &image), 0);
    // Pixel (1, 2) is pixel 5 of the 2 x 3 full image, which a green preview could not give.
    EXPECT_EQ(test_pixel(image, 1, 2), fake_pixel(5));
    GdipDisposeImage(image);
}

}  // namespace
