// Thumbnails of camera RAW files through a digest-checked RAW codec DLL (the
// fake built beside the tests): the embedded preview first, the full image
// when the preview fails or announces a size past the limit, every record
// given back to the DLL once.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "decode/codec_dlls.h"
#include "decode/codec_dlls_setup.h"
#include "image/image_gdiplus.h"
#include "image/source_bytes.h"
#include "tests/decode/codec_test_dll.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbcache_load.h"

namespace {

TEST(ThumbcacheRawDll, PreviewFirstThenTheFullImage)
{
    const std::wstring folder = test_temp_dir(L"thumbs_raw_dll");
    const std::wstring dll = folder + L"VLLibRaw_0.22.dll";
    ASSERT_TRUE(CopyFileW((test_bin_dir() + L"velisk_fake_raw.dll").c_str(), dll.c_str(), FALSE));
    const std::string digest = test_codec_file_digest(dll);
    ASSERT_EQ(digest.size(), 64u);
    CodecDllSetup setup;
    setup.folder = folder.c_str();
    setup.raw_digests[0] = digest.c_str();
    decode_codec_dlls_use_setup(&setup);
    ASSERT_EQ(decode_raw_dll_load(true), static_cast<uint32_t>(DECODE_CODEC_READY));

    struct Row {
        const wchar_t* name;
        uint32_t width, height;
        uint32_t top_left;  // 0xAARRGGBB
        LONG records;       // handed out and given back
    } rows[] = {
        {L"a.nef", 4, 4, 0xFF00FF00, 1},                      // the embedded preview
        {L"failpreview.cr2", 2, 3, 0xFF102040, 1},            // the full image
        {L"huge.arw", 2, 3, 0xFF102040, 2},                   // a 60000 x 60000 preview is refused first
        {L"failpreview_orient6.dng", 3, 2, 0xFF502444, 1},    // upright by its orientation
    };
    for (const Row& row : rows) {
        const std::wstring path = folder + row.name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "camera raw bytes", 16, &written, nullptr);
        CloseHandle(file);
        const LONG before = test_fake_codec_counter(L"VLLibRaw_0.22.dll", "fake_codec_free_count");
        Gdiplus::GpImage* image = nullptr;
        SourceBytes* bytes = nullptr;
        EXPECT_TRUE(thumbcache_load_source_image(path.c_str(), &image, &bytes)) << row.name;
        ASSERT_NE(image, nullptr) << row.name;
        UINT width = 0, height = 0;
        Gdiplus::DllExports::GdipGetImageWidth(image, &width);
        Gdiplus::DllExports::GdipGetImageHeight(image, &height);
        EXPECT_EQ(width, row.width) << row.name;
        EXPECT_EQ(height, row.height) << row.name;
        EXPECT_EQ(test_pixel(image, 0, 0), row.top_left) << row.name;
        EXPECT_EQ(test_fake_codec_counter(L"VLLibRaw_0.22.dll", "fake_codec_free_count") - before, row.records) << row.name;
        image_dispose(image);
        image_bytes_release(bytes);
    }
    EXPECT_EQ(test_fake_codec_counter(L"VLLibRaw_0.22.dll", "fake_codec_bad_free_count"), 0);
    decode_codec_dlls_use_setup(nullptr);
    test_remove_tree(folder);
}

}  // namespace
