// Every format of the viewer's chain on real files, and broken files that
// must fail with the right message while the previous image stays shown.
#include <gtest/gtest.h>

#include <cwchar>

#include "decode/decode_avif.h"
#include "decode/decode_chain.h"
#include "decode/decode_load.h"
#include "decode/decode_webp.h"
#include "decode/decode_wic.h"
#include "decode/sniff.h"
#include "image/image_gdiplus.h"
#include "tests/decode/decode_win_support.h"
#include "tests/support/test_paths.h"
#include "viewer/viewer_load.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Each wchar_t is cut to a char, enough for the ASCII fixture names printed in failure messages.
std::string narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

// The exact text every failed open must show.
const wchar_t kGeneric[] = L"Die Bilddatei konnte nicht geladen werden.";

}  // namespace

TEST(DecodeFormats, ExactPixelsOfLosslessFiles)
{
    ModalRecorder boxes;
    struct Case {
        const wchar_t* file;
        bool alpha;
    } const cases[] = {
        {L"png8-rgba.png", true}, {L"png16-rgba.png", true}, {L"png8-rgb.png", false}, {L"png16-rgb.png", false},
        {L"webp-lossless.webp", true},
        {L"avif-lossless.avif", true}, {L"pattern.bmp", false},
    };
    for (const Case& c : cases) {
        // Each lossless fixture is a 6 x 4 pattern compared pixel by pixel with no tolerance.
        // alpha tells decode_test_pattern whether the file keeps transparency.
        ASSERT_TRUE(decode_sniff_and_open(decode_fixture(c.file).c_str())) << narrow(c.file);
        ASSERT_EQ(g_viewer.width, 6u);
        ASSERT_EQ(g_viewer.height, 4u);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 6; ++x)
                EXPECT_EQ(test_pixel(g_viewer.image, x, y), decode_test_pattern(x, y, c.alpha))
                    << narrow(c.file) << " at " << x << "," << y;
        // The source bytes are kept exactly when the file is a PNG and dropped for every other
        // format here.
        EXPECT_EQ(g_viewer.source_bytes != nullptr, std::wcsstr(c.file, L".png") != nullptr) << narrow(c.file);
        EXPECT_EQ(g_viewer.doc_kind, DECODE_MODE_IMAGE);
        EXPECT_EQ(g_viewer.page_count, 1u);
    }
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeFormats, LossyFilesAndStills)
{
    ModalRecorder boxes;
    // The stray-byte JPEGs are orient-1.jpg with bytes between segments that
    // decoders read past, as they must be read here too.
    for (const wchar_t* file :
         {L"webp-lossy.webp", L"avif-lossy.avif", L"orient-1.jpg", L"jpeg-stray-text.jpg", L"jpeg-stray-zeros.jpg"}) {
        ASSERT_TRUE(decode_sniff_and_open(decode_fixture(file).c_str())) << narrow(file);
        // Lossy files are compared against the upright pattern with a tolerance of 40. None of
        // them may leave animation state behind.
        EXPECT_EQ(decode_test_upright_mismatch(g_viewer.image, 40), "") << narrow(file);
        EXPECT_EQ(g_viewer.webp_animation, nullptr);
        EXPECT_EQ(g_viewer.avif_animation, nullptr);
        EXPECT_EQ(g_viewer.gif_frames, nullptr);
    }
    ASSERT_TRUE(decode_sniff_and_open(decode_fixture(L"still.gif").c_str()));
    EXPECT_EQ(g_viewer.gif_frames, nullptr);  // one frame: no animation table
    // Tolerance 0: a GIF palette holds pure red exactly.
    EXPECT_TRUE(decode_test_near(test_pixel(g_viewer.image, 1, 1), 0xFFFF0000, 0));
    EXPECT_TRUE(boxes.boxes.empty());
    decode_test_reset_viewer();
}

TEST(DecodeFormats, AvifOutsideWhatIsShownIsRefused)
{
    for (const wchar_t* file : {L"avif-10bit.avif", L"avif-irot.avif", L"avif-bt2020.avif", L"avif-icc.avif"}) {
        GpImage* image = nullptr;
        // decode_load_avif returns 1 and no image for 10-bit, rotated, BT.2020 and ICC-tagged
        // files.
        EXPECT_EQ(decode_load_avif(decode_fixture(file).c_str(), &image), 1) << narrow(file);
        EXPECT_EQ(image, nullptr);
    }
    GpImage* image = nullptr;
    // A plain lossy file returns 0 with an image, which the caller must dispose.
    EXPECT_EQ(decode_load_avif(decode_fixture(L"avif-lossy.avif").c_str(), &image), 0);
    image_dispose(image);
}

TEST(DecodeFormats, BrokenFilesKeepThePreviousImage)
{
    ModalRecorder boxes;
    ASSERT_TRUE(decode_sniff_and_open(decode_fixture(L"png8-rgba.png").c_str()));
    // The image pointer, path and generation are kept to prove that no failed open below changes
    // any of them.
    const GpImage* shown = g_viewer.image;
    const std::wstring shown_path = g_viewer.path;
    const uint64_t generation = g_viewer.generation;
    ASSERT_TRUE(boxes.boxes.empty());

    const wchar_t* must_fail[] = {
        L"png-actl.png", L"png-20-bytes.png", L"png-oversized-chunk.png", L"png-bad-crc.png", L"png-truncated.png",
        L"png-10000x10000.png", L"empty.png", L"not-an-image.jpg", L"webp-lossless-truncated.webp",
        L"webp-anim3-truncated.webp", L"webp-lying-size.webp", L"avif-lossless-truncated.avif",
        L"avif-anim3-truncated.avif", L"avif-10bit.avif", L"gif-huge-header.gif", L"no-such-file.jpg",
        L"png-inflate-bomb.png", L"jpeg-65000-header.jpg", L"bmp-huge-header.bmp",
        L"jpeg-60000-fill-padded.jpg", L"jpeg-60000-comment-padded.jpg", L"jpeg-60000-stray-zero.jpg",
        L"jpeg-60000-behind-ff00.jpg", L"bmp-huge-reserved.bmp", L"gif-no-colour-table.gif",
    };
    for (const wchar_t* file : must_fail) {
        // Cleared per file, so each failure must show exactly one message.
        boxes.boxes.clear();
        EXPECT_FALSE(decode_sniff_and_open(decode_fixture(file).c_str())) << narrow(file);
        ASSERT_EQ(boxes.boxes.size(), 1u) << narrow(file);
        EXPECT_EQ(boxes.boxes[0].text, kGeneric) << narrow(file);
        EXPECT_EQ(boxes.boxes[0].caption, L"Velisk");
        // Only the icon bits of the message-box type are compared.
        EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(g_viewer.image, shown) << narrow(file);
        EXPECT_EQ(g_viewer.path, shown_path) << narrow(file);
        EXPECT_EQ(g_viewer.generation, generation) << narrow(file);
    }

    // 65000 x 65000 is over the viewer limit: the large-JPEG path refuses it
    // before allocating anything, and no other decoder is tried.
    GpImage* image = nullptr;
    int orientation = 0;
    for (const wchar_t* file : {L"jpeg-65000-header.jpg", L"jpeg-60000-fill-padded.jpg", L"jpeg-60000-comment-padded.jpg",
                                L"jpeg-60000-stray-zero.jpg", L"jpeg-60000-behind-ff00.jpg"}) {
        // The large-JPEG path returns 1, a refusal, for each oversized or padded header and writes
        // no image.
        EXPECT_EQ(decode_wic_load_large_jpeg(decode_fixture(file).c_str(), &image, &orientation), 1) << narrow(file);
        EXPECT_EQ(image, nullptr);
    }

    // A JPEG whose frame header our reader cannot reach (behind more fill
    // bytes than it reads) goes to no decoder, although GDI+ would read this
    // one: nothing checked what it would allocate.
    const std::string small = test_read_file(decode_fixture(L"orient-1.jpg"));
    // Position of the baseline frame header marker in the small JPEG.
    const size_t frame = small.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const std::wstring far_frame = test_temp_dir(L"decode-far-frame") + L"far-frame.jpg";
    ASSERT_TRUE(
        test_write_file(far_frame, small.substr(0, frame) + std::string(5u << 20, '\xFF') + small.substr(frame)));
    boxes.boxes.clear();
    EXPECT_FALSE(decode_sniff_and_open(far_frame.c_str()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kGeneric);
    EXPECT_EQ(g_viewer.image, shown);
    GpImage* output = nullptr;
    // The output loader refuses it too, with no cancel flag.
    EXPECT_FALSE(decode_load_for_output(far_frame.c_str(), nullptr, &output));
    EXPECT_EQ(output, nullptr);
    DeleteFileW(far_frame.c_str());

    // Damage that a decoder may survive (GDI+ and WIC show what a cut JPEG,
    // GIF, BMP or TIFF still holds): either a valid image or the generic
    // message.
    for (const wchar_t* file :
         {L"orient-6-truncated.jpg", L"anim3-truncated.gif", L"pattern-truncated.bmp", L"pages-truncated.tif"}) {
        boxes.boxes.clear();
        if (decode_sniff_and_open(decode_fixture(file).c_str())) {
            EXPECT_NE(g_viewer.image, nullptr) << narrow(file);
            EXPECT_TRUE(boxes.boxes.empty()) << narrow(file);
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u) << narrow(file);
            EXPECT_EQ(boxes.boxes[0].text, kGeneric) << narrow(file);
        }
    }
    decode_test_reset_viewer();
}

TEST(DecodeFormats, MetafilesReachTheViewerAsBitmaps)
{
    // GDI+ opens enhanced metafiles as metafile images; the viewer gets a
    // bitmap rendered from it.
    const std::wstring folder = test_temp_dir(L"metafile");
    const std::wstring path = folder + L"drawing.emf";
    // An enhanced metafile is recorded straight to the file, holding one 40 x 30 blue rectangle.
    HDC dc = CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    RECT rect = {0, 0, 40, 30};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    // Closing returns the metafile handle. Deleting the handle leaves the file on disk for the
    // loaders.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));

    GpImage* image = nullptr;
    ASSERT_TRUE(decode_gdiplus_load_file(path.c_str(), &image));
    ImageType type = ImageTypeUnknown;
    GdipGetImageType(image, &type);
    // decode_gdiplus_load_file already converts the metafile to a bitmap.
    EXPECT_EQ(type, ImageTypeBitmap);
    image_dispose(image);

    ModalRecorder boxes;
    ASSERT_TRUE(decode_load_for_viewer(path.c_str(), 0, DECODE_MODE_IMAGE));
    GdipGetImageType(g_viewer.image, &type);
    EXPECT_EQ(type, ImageTypeBitmap);
    decode_test_reset_viewer();
    test_remove_tree(folder);
}

TEST(DecodeFormats, OutputLoaderGivesDetachedBitmaps)
{
    // Multi-page, animated and rotated files all come back as one 32-bit ARGB bitmap.
    for (const wchar_t* file : {L"png16-rgba.png", L"pages.tif", L"webp-anim3.webp", L"avif-anim3.avif",
                                L"orient-6.jpg", L"anim3.gif", L"pattern.bmp"}) {
        GpImage* image = nullptr;
        ASSERT_TRUE(decode_load_for_output(decode_fixture(file).c_str(), nullptr, &image)) << narrow(file);
        PixelFormat format = 0;
        GdipGetImagePixelFormat(image, &format);
        EXPECT_EQ(format, PixelFormat32bppARGB) << narrow(file);
        image_dispose(image);
    }
    GpImage* image = nullptr;
    // APNG and the 10000 x 10000 PNG are refused here as in the viewer.
    EXPECT_FALSE(decode_load_for_output(decode_fixture(L"png-actl.png").c_str(), nullptr, &image));
    EXPECT_FALSE(decode_load_for_output(decode_fixture(L"png-10000x10000.png").c_str(), nullptr, &image));
    // The cancel flag is set before the call, so even a good PNG is refused.
    std::atomic<int32_t> cancel{1};
    EXPECT_FALSE(decode_load_for_output(decode_fixture(L"png8-rgba.png").c_str(), &cancel, &image));
    // image is not reset between the three calls, so null here shows none of them wrote one.
    EXPECT_EQ(image, nullptr);
}
