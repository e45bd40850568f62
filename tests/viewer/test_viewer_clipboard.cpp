// Copy and paste through the real clipboard (under Wine on Xvfb in the test
// run): the blocks copy puts there, the order paste reads formats in,
// damaged data refused with the message, and the two compositing modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image_gdiplus.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/viewer/clip_dib_fixtures.h"
#include "viewer/viewer_clipboard.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// 1 x 1 opaque blue PNG with pHYs 3780 pixels per metre.
const uint8_t kPngBlue[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x0E, 0xC4, 0x00, 0x00, 0x0E, 0xC4, 0x01, 0x95, 0x2B, 0x0E, 0x1B,
    0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0xF8, 0xFF, 0x1F, 0x00, 0x03,
    0x02, 0x01, 0xFF, 0xE6, 0x77, 0x0B, 0xAE, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
    0x82};
// The same pixel data under an IHDR that claims 4 x 4.
const uint8_t kPngLying[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xF1, 0x9E, 0x7E, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0xF8, 0xFF, 0x1F, 0x00, 0x03, 0x02, 0x01, 0xFF,
    0xE6, 0x77, 0x0B, 0xAE, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A 1 x 1 top-down 32-bit DIB of one opaque colour 0xRRGGBB.
std::vector<uint8_t> dib_of(uint32_t header_size, uint32_t rgb)
{
    // Width 1 and height -1 (top-down) at 32 bits. The 124-byte header gets compression 3 with
    // explicit masks; the 40-byte one gets 0.
    DibBytes d = dib_info_header(header_size, 1, -1, 32, header_size == 124 ? 3 : 0);
    if (header_size == 124) {
        // In the 124-byte header, bytes 40, 44, 48 and 52 hold the red, green, blue and alpha
        // masks.
        d.put_u32(40, 0xFF0000);
        d.put_u32(44, 0xFF00);
        d.put_u32(48, 0xFF);
        d.put_u32(52, 0xFF000000);
    }
    // The pixel word is stored little-endian. 0x336699 becomes bytes 0x99, 0x66, 0x33, 0xFF: blue,
    // green, red, alpha.
    d.u32(0xFF000000 | rgb);
    return d.b;
}

// Format is one clipboard entry: a format id and the raw bytes placed under it.
struct Format {
    UINT format;
    std::vector<uint8_t> bytes;
};

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A hidden popup STATIC window acts as clipboard owner; each test gets a new one.
        window_ = CreateWindowExW(0, L"STATIC", L"clipboard test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        // Images handed to keep() are disposed. The clipboard is emptied so no test's data reaches
        // the next one. The window goes last because OpenClipboard above uses it.
        for (GpImage* image : images_)
            image_dispose(image);
        if (OpenClipboard(window_)) {
            EmptyClipboard();
            CloseClipboard();
        }
        DestroyWindow(window_);
    }

    GpImage* keep(GpImage* image)
    {
        images_.push_back(image);
        return image;
    }

    // Empties the clipboard and puts the formats there in this order.
    void put(const std::vector<Format>& formats)
    {
        // A failed ASSERT in this void helper returns only from put; the calling test goes on.
        ASSERT_TRUE(OpenClipboard(window_));
        ASSERT_TRUE(EmptyClipboard());
        for (const Format& f : formats) {
            HGLOBAL block = clip_global_copy(f.bytes.data(), f.bytes.size());
            ASSERT_NE(block, nullptr);
            // A successful SetClipboardData hands the block to the clipboard; only a refused block
            // is freed here.
            if (!SetClipboardData(f.format, block))
                GlobalFree(block);
        }
        CloseClipboard();
    }

    std::vector<uint8_t> raw(UINT format)
    {
        std::vector<uint8_t> bytes;
        if (!OpenClipboard(window_))
            return bytes;
        HANDLE data = GetClipboardData(format);
        const void* p = data ? GlobalLock(data) : nullptr;
        if (p) {
            // GlobalSize gives the block's size, which may exceed what was stored. The tests
            // therefore check sizes with ASSERT_GE, not equality.
            bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + GlobalSize(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return bytes;
    }

    // Reads the clipboard as a paste would, hands the image to keep() and returns its top-left
    // pixel. 0xDEADBEEF, a value no test expects, means nothing was read.
    uint32_t pasted_pixel(uint32_t* width = nullptr)
    {
        GpImage* image = nullptr;
        if (!clip_read_image(window_, &image))
            return 0xDEADBEEF;
        keep(image);
        uint32_t w = 0, h = 0;
        image_get_size_checked(image, &w, &h);
        if (width)
            *width = w;
        return test_pixel(image, 0, 0);
    }

    static uint32_t u32_at(const std::vector<uint8_t>& b, size_t at)
    {
        // Little-endian. The last byte is widened before the 24-bit shift, because a byte of 0x80
        // or more shifted as int would overflow.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    }

    HWND window_ = nullptr;
    ModalRecorder messages_;
    std::vector<GpImage*> images_;
    // Registering a name that is already registered returns the same id, so put() writes under the
    // ids these names have everywhere in the process.
    const UINT png_ = RegisterClipboardFormatW(L"PNG");
    const UINT image_png_ = RegisterClipboardFormatW(L"image/png");
};

TEST_F(Clipboard, CopyThenPasteKeepsHalfTransparentPixel)
{
    // A 2 x 1 image: half-transparent red, then opaque green.
    GpImage* image = keep(test_bitmap_argb(2, 1, {0x80FF0000, 0xFF00FF00}));
    ASSERT_EQ(clip_copy_image(window_, image, nullptr), 1);

    // CF_DIBV5 keeps straight alpha: a 124-byte header, width 2, then pixels 0,0,255,128 and
    // 0,255,0,255 in BGRA order.
    const std::vector<uint8_t> v5 = raw(CF_DIBV5);
    ASSERT_GE(v5.size(), 124u + 8);
    EXPECT_EQ(u32_at(v5, 0), 124u);
    EXPECT_EQ(u32_at(v5, 4), 2u);
    EXPECT_EQ(u32_at(v5, 8), 0xFFFFFFFFu);  // -1: top-down
    const uint8_t straight[] = {0, 0, 255, 128, 0, 255, 0, 255};
    EXPECT_EQ(std::memcmp(v5.data() + 124, straight, 8), 0);

    // CF_DIB holds the pixels composited over white with alpha byte 0. Blue and green become 255 x
    // 127/255 = 127, and red stays 255.
    const std::vector<uint8_t> dib = raw(CF_DIB);
    ASSERT_GE(dib.size(), 40u + 8);
    EXPECT_EQ(u32_at(dib, 0), 40u);
    const uint8_t over_white[] = {127, 127, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(std::memcmp(dib.data() + 40, over_white, 8), 0);

    GpImage* pasted = nullptr;
    ASSERT_TRUE(clip_read_image(window_, &pasted));
    keep(pasted);
    // The exact alpha 0x80 comes back, so the paste did not take the flattened CF_DIB.
    EXPECT_EQ(test_pixel(pasted, 0, 0), 0x80FF0000u);
    EXPECT_EQ(test_pixel(pasted, 1, 0), 0xFF00FF00u);
}

TEST_F(Clipboard, CopyOfSelectionPutsTwoDibsOfItsSize)
{
    // 20 x 20 black with a 0x123456 marker at (5, 5), the selection's top-left corner.
    std::vector<uint32_t> pixels(20 * 20, 0xFF000000);
    pixels[5 * 20 + 5] = 0xFF123456;
    GpImage* image = keep(test_bitmap_argb(20, 20, pixels));
    const RECT selection{5, 5, 15, 15};
    ASSERT_EQ(clip_copy_image(window_, image, &selection), 1);
    // Both formats hold only the 10 x 10 selection, top-down (-10), with 400 pixel bytes after the
    // header. The first pixel is the marker: blue 0x56 first, red 0x12 third.
    for (UINT format : {UINT(CF_DIBV5), UINT(CF_DIB)}) {
        const std::vector<uint8_t> b = raw(format);
        ASSERT_GE(b.size(), 40u);
        const uint32_t header = u32_at(b, 0);
        EXPECT_EQ(u32_at(b, 4), 10u);
        EXPECT_EQ(u32_at(b, 8), static_cast<uint32_t>(-10));
        ASSERT_GE(b.size(), header + 400u);
        EXPECT_EQ(b[header], 0x56);
        EXPECT_EQ(b[header + 2], 0x12);
    }
    // The rectangles reach past the right edge, start left of 0, and have zero width; each is
    // refused. put({}) empties the clipboard first, so a count of 0 shows nothing was added.
    for (const RECT& bad : {RECT{5, 5, 21, 10}, RECT{-1, 0, 4, 4}, RECT{4, 4, 4, 8}}) {
        put({});
        EXPECT_EQ(clip_copy_image(window_, image, &bad), 0);
        EXPECT_EQ(CountClipboardFormats(), 0);
    }
}

TEST_F(Clipboard, PngWinsOverDib)
{
    // The DIB (red) is placed first, yet the PNG (blue) is read: PNG is preferred whatever the
    // clipboard order.
    put({{CF_DIB, dib_of(40, 0xFF0000)}, {png_, std::vector<uint8_t>(kPngBlue, kPngBlue + sizeof kPngBlue)}});
    GpImage* image = nullptr;
    ASSERT_TRUE(clip_read_image(window_, &image));
    keep(image);
    EXPECT_EQ(test_pixel(image, 0, 0), 0xFF0000FFu);
    REAL dpi = 0;
    GdipGetImageHorizontalResolution(image, &dpi);
    // 3780 pixels per metre x 0.0254 metres per inch = 96.012 dpi.
    EXPECT_NEAR(dpi, 96.012, 0.01);
}

TEST_F(Clipboard, OnlyImagePngIsRead)
{
    // Only the image/png name is set, and its pixel is still read.
    put({{image_png_, std::vector<uint8_t>(kPngBlue, kPngBlue + sizeof kPngBlue)}});
    EXPECT_EQ(pasted_pixel(), 0xFF0000FFu);
}

TEST_F(Clipboard, DibFormatsReadInTheClipboardsOrder)
{
    // The same two formats in opposite orders: whichever was placed first is pasted (green, then
    // red).
    put({{CF_DIB, dib_of(40, 0x00FF00)}, {CF_DIBV5, dib_of(124, 0xFF0000)}});
    EXPECT_EQ(pasted_pixel(), 0xFF00FF00u);
    put({{CF_DIBV5, dib_of(124, 0xFF0000)}, {CF_DIB, dib_of(40, 0x00FF00)}});
    EXPECT_EQ(pasted_pixel(), 0xFFFF0000u);
}

TEST_F(Clipboard, DamagedFormatFallsThroughToTheNext)
{
    // 16-bit bitfields whose red and green masks share bit 11 (0xF800 & 0x0FE0 = 0x0800). The
    // fourth mask word is 0.
    DibBytes overlapping = dib_info_header(40, 1, -1, 16, 3);
    overlapping.u32(0xF800).u32(0x0FE0).u32(0x001F).u32(0);
    // The PNG with the wrong size and the DIBV5 with overlapping masks are both refused, so the
    // third entry, the blue DIB, is pasted.
    put({{png_, std::vector<uint8_t>(kPngLying, kPngLying + sizeof kPngLying)},
         {CF_DIBV5, overlapping.b},
         {CF_DIB, dib_of(40, 0x0000FF)}});
    EXPECT_EQ(pasted_pixel(), 0xFF0000FFu);
}

TEST_F(Clipboard, NothingReadableShowsTheMessageAndChangesNothing)
{
    // The PNG with the wrong size, plus a PNG cut to its first 40 bytes: neither can be read.
    put({{png_, std::vector<uint8_t>(kPngLying, kPngLying + sizeof kPngLying)},
         {image_png_, std::vector<uint8_t>(kPngBlue, kPngBlue + 40)}});
    ClipPasteResult result;
    // Mode -1 with no shown image returns 0 and no image. messages_ records exactly one message
    // box, the no-readable-image text.
    EXPECT_EQ(clip_paste_with(window_, -1, nullptr, 0, 0, nullptr, &result), 0);
    EXPECT_EQ(result.image, nullptr);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_NE(messages_.boxes[0].text.find(L"kein lesbares Bild"), std::wstring::npos);
}

TEST_F(Clipboard, PasteWithNothingShownBecomesNewDocument)
{
    put({{CF_DIBV5, dib_of(124, 0x336699)}});
    ClipPasteResult result;
    // With nothing shown, mode -1 turns the clipboard image into a new 1 x 1 document.
    ASSERT_EQ(clip_paste_with(window_, -1, nullptr, 0, 0, nullptr, &result), 1);
    keep(result.image);
    EXPECT_EQ(result.new_document, 1);
    EXPECT_EQ(result.width, 1u);
    EXPECT_EQ(test_pixel(result.image, 0, 0), 0xFF336699u);
    // The side modes need a shown image: nothing happens, no message.
    EXPECT_EQ(clip_paste_with(window_, 0, nullptr, 0, 0, nullptr, &result), 0);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(Clipboard, PasteBesideFitsToTheShownHeight)
{
    // Shown: 1000 x 500 dark grey. Pasted: 400 x 1000 light grey.
    GpImage* shown = keep(test_bitmap_argb(1000, 500, std::vector<uint32_t>(1000 * 500, 0xFF101010)));
    GpImage* pasted = keep(test_bitmap_argb(400, 1000, std::vector<uint32_t>(400 * 1000, 0xFF808080)));
    EditSettings settings;  // fit on
    GpImage* result = nullptr;
    uint32_t w = 0, h = 0;
    // Side 0 with fit scales the pasted image to the shown height of 500, making it 400 x 500/1000
    // = 200 wide, for 1200 x 500 in all. Column 999 is still the shown image; column 1000 is
    // pasted.
    ASSERT_TRUE(clip_paste_compose(shown, 1000, 500, nullptr, 0, pasted, settings, &result, &w, &h));
    keep(result);
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 500u);
    EXPECT_EQ(test_pixel(result, 999, 499), 0xFF101010u);
    EXPECT_EQ(test_pixel(result, 1000, 0), 0xFF808080u);

    // Without fit below: the strip beside the narrower pasted part keeps the
    // fill colour.
    settings.paste_append_fit = 0;
    // COLORREF is 0x00BBGGRR, so 0x0000FF is red and reads back as ARGB 0xFFFF0000.
    settings.cut_fill_color = 0x0000FF;  // red as COLORREF
    // Side 2 without fit puts the pasted image unscaled below: 1000 x (500 + 1000). It covers only
    // x 0 to 399, so (500, 600) is fill and (0, 600) is pasted.
    ASSERT_TRUE(clip_paste_compose(shown, 1000, 500, nullptr, 2, pasted, settings, &result, &w, &h));
    keep(result);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 1500u);
    EXPECT_EQ(test_pixel(result, 500, 600), 0xFFFF0000u);
    EXPECT_EQ(test_pixel(result, 0, 600), 0xFF808080u);
}

TEST_F(Clipboard, PasteIntoSelectionKeepsAspectAndBlends)
{
    GpImage* shown = keep(test_bitmap_argb(60, 60, std::vector<uint32_t>(60 * 60, 0xFF0000FF)));
    // 100 x 50 of half-transparent red.
    std::vector<uint32_t> half(100 * 50, 0x80FF0000);
    GpImage* pasted = keep(test_bitmap_argb(100, 50, half));
    EditSettings settings;
    settings.paste_selection_aspect = 1;
    const RECT selection{0, 0, 40, 40};
    GpImage* result = nullptr;
    uint32_t w = 0, h = 0;
    // Keeping the aspect, 100 x 50 fits the 40 x 40 selection as 40 x 20, centred vertically at y
    // 10 to 29. Rows 9 and 30 keep the shown blue.
    ASSERT_TRUE(clip_paste_compose(shown, 60, 60, &selection, -1, pasted, settings, &result, &w, &h));
    keep(result);
    EXPECT_EQ(w, 60u);
    EXPECT_EQ(test_pixel(result, 20, 9), 0xFF0000FFu);  // above the 40 x 20 target
    EXPECT_EQ(test_pixel(result, 20, 30), 0xFF0000FFu);
    const uint32_t mixed = test_pixel(result, 20, 20);
    // Alpha 0x80 red over opaque blue gives red about 255 x 128/255 = 128 and blue about 255 x
    // 127/255 = 127, fully opaque.
    EXPECT_EQ(mixed >> 24, 0xFFu);  // opaque: half red over blue
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 1);
    // The shown image itself is untouched.
    EXPECT_EQ(test_pixel(shown, 20, 20), 0xFF0000FFu);

    const RECT outside{50, 50, 70, 70};
    // A selection reaching past the 60 x 60 image makes compose fail and set result to null.
    EXPECT_FALSE(clip_paste_compose(shown, 60, 60, &outside, -1, pasted, settings, &result, &w, &h));
    EXPECT_EQ(result, nullptr);
}

}  // namespace
