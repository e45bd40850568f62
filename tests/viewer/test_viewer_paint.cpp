/*
 * Checks the viewer's paint of its 200 x 120 image area into a memory DIB. Each test installs an
 * image with show(), sets fields of g_viewer such as scroll, zoom, resample mode, selection or
 * smooth panning, and paints through the fixture. It then checks single pixels and the
 * ViewerPaintResult (action, pixels_rendered, drew_image, painted). The back buffer in g_viewer
 * survives between paints, so a later paint may blit or scroll the earlier frame. Tests call
 * viewer_backbuffer_free() whenever they need a full render from scratch, and test_reset_viewer
 * runs before and after each test so no global state carries over.
 */
#include <gtest/gtest.h>

#include "tests/viewer/viewer_test_support.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr uint32_t kBackground = 0x1E2A44;  // 0x00RRGGBB of the image area's background

// Puts an already decoded GDI+ image straight into g_viewer without opening a file. Any current
// image is closed first. Width and height come from GDI+, and copying the current generation into
// loaded_generation makes the paint code see this image as the one for the current load.
void show(GpImage* image)
{
    viewer_close_image();
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    g_viewer.image = image;
    g_viewer.width = w;
    g_viewer.height = h;
    g_viewer.loaded_generation = g_viewer.generation;
}

// Transparent everywhere except an opaque square of 0xC03010 at (1..3, 0..2).
uint32_t mostly_transparent(int x, int y) { return x >= 1 && x <= 3 && y <= 2 ? 0xFFC03010u : 0x00FFFFFFu; }
// Always fully opaque. Red is x * 5 mod 256, green is y * 3 mod 256 and blue is fixed at 0x40, so
// neighbouring pixels differ and a shifted frame shows up. For example, (44, 27) gives red 220 and
// green 81, which is 0xFFDC5140.
uint32_t opaque_pattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 5 % 256) << 16 | static_cast<uint32_t>(y * 3 % 256) << 8 | 0x40; }

// The pixel coordinates in every test assume a 200 x 120 client area, so SetUp asserts that size
// before any test runs.
class ViewerPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_viewer();
        ASSERT_TRUE(window_.hwnd());
        client_ = window_.client();
        ASSERT_EQ(client_.right, 200);
        ASSERT_EQ(client_.bottom, 120);
    }
    void TearDown() override { test_reset_viewer(); }

    // The result starts zeroed, so any field the paint leaves unset reads as 0. The fixture's
    // client rect is passed as the area to paint.
    ViewerPaintResult paint(MemoryDib& dib)
    {
        ViewerPaintResult r = {};
        viewer_paint_frame(window_.hwnd(), dib.dc(), &client_, &r);
        return r;
    }

    TestMainWindow window_{200, 120};
    RECT client_ = {};
};

// A 60 x 40 transparent image at 100 % lies centred at (70, 40).
TEST_F(ViewerPaint, TransparentImageShowsCheckerboardAtOneToOne)
{
    // Centring gives left = (200 - 60) / 2 = 70 and top = (120 - 40) / 2 = 40. The checkerboard
    // cells are 12 px, counted from the image corner. Pixel (129, 79) is image pixel (59, 39),
    // which lies in cell (4, 3); 4 + 3 is odd, so it is the dark grey 205. Image pixel (1, 0) lies
    // in the opaque square.
    show(test_pattern_bitmap(60, 40, PixelFormat32bppARGB, mostly_transparent));
    ASSERT_TRUE(g_viewer.image);
    // Both ways of drawing 1:1: the banded blit (smooth panning allowed) and
    // GDI+ over the pattern brush (smooth panning off) must agree.
    MemoryDib banded(200, 120), gdiplus(200, 120);
    const ViewerPaintResult first = paint(banded);
    // With smooth panning allowed, the 1:1 paint takes the banded path, reported as
    // smooth_pan_state 1.
    EXPECT_EQ(g_viewer.smooth_pan_state, 1);
    g_viewer.smooth_pan = 0;
    // Without freeing, the second paint could reuse the buffered frame instead of drawing again
    // through the GDI+ path.
    viewer_backbuffer_free();
    const ViewerPaintResult second = paint(gdiplus);
    EXPECT_EQ(g_viewer.smooth_pan_state, 0);
    ASSERT_TRUE(first.drew_image && second.drew_image);
    for (const MemoryDib* dib : {&banded, &gdiplus}) {
        EXPECT_EQ(dib->at(0, 0), kBackground);
        EXPECT_EQ(dib->at(69, 40), kBackground) << "left of the image";
        EXPECT_EQ(dib->at(130, 79), kBackground) << "right of the image";
        EXPECT_EQ(dib->at(70, 40), test_grey(238)) << "first cell is light";
        EXPECT_EQ(dib->at(71, 40), 0xC03010u) << "opaque pixel";
        EXPECT_EQ(dib->at(82, 40), test_grey(205)) << "second cell along";
        EXPECT_EQ(dib->at(70, 52), test_grey(205)) << "second cell down";
        EXPECT_EQ(dib->at(82, 52), test_grey(238));
        EXPECT_EQ(dib->at(129, 79), test_grey(205)) << "last pixel: cell (4, 3)";
    }
    EXPECT_TRUE(banded.same_pixels(gdiplus));
}

// With no image there is no image rect. The whole area takes the background, and the hint text
// must change at least 21 pixels in rows 50 to 69.
TEST_F(ViewerPaint, NothingOpenShowsBackgroundAndHint)
{
    MemoryDib dib(200, 120);
    const ViewerPaintResult r = paint(dib);
    EXPECT_EQ(r.painted, 1);
    EXPECT_EQ(dib.at(0, 0), kBackground);
    EXPECT_EQ(dib.at(199, 119), kBackground);
    int text_pixels = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 0; x < 200; ++x)
            text_pixels += dib.at(x, y) != kBackground;
    EXPECT_GT(text_pixels, 20) << "the hint is drawn across the middle";
    // The empty frame is buffered too, keyed by a null image.
    EXPECT_EQ(g_viewer.back_buffer.valid, 1);
    EXPECT_EQ(g_viewer.back_buffer.key.image, nullptr);
}

// A 400 x 300 opaque image at 100 % fills the 200 x 120 area and scrolls.
TEST_F(ViewerPaint, OpaquePanRendersOnlyTheExposedStrip)
{
    // At 100 % the scroll offset equals the source coordinate of the area's top-left pixel. The
    // first paint renders all 200 * 120 = 24000 pixels, and an unchanged second paint renders
    // none.
    show(test_pattern_bitmap(400, 300, PixelFormat32bppRGB, opaque_pattern));
    g_viewer.scroll_x = 40;
    g_viewer.scroll_y = 30;
    MemoryDib dib(200, 120);
    ViewerPaintResult r = paint(dib);
    EXPECT_EQ(r.action, VIEWER_PAINT_RENDER_AREA);
    EXPECT_EQ(r.pixels_rendered, 200u * 120);

    r = paint(dib);
    EXPECT_EQ(r.action, VIEWER_PAINT_BLIT_ONLY) << "unchanged frame";
    EXPECT_EQ(r.pixels_rendered, 0u);

    struct Step {
        int sx, sy;
        uint64_t rendered;
    } steps[] = {{47, 30, 7 * 120}, {47, 25, 5 * 200}, {44, 27, 2 * 200 + 3 * 118}};
    for (const Step& s : steps) {
        g_viewer.scroll_x = s.sx;
        g_viewer.scroll_y = s.sy;
        r = paint(dib);
        EXPECT_EQ(r.action, VIEWER_PAINT_SCROLL) << s.sx << "," << s.sy;
        EXPECT_EQ(r.pixels_rendered, s.rendered) << s.sx << "," << s.sy;
        // What the moved buffer shows must be exactly a fresh full render.
        MemoryDib fresh(200, 120);
        // The fresh render replaces the back buffer with an identical frame at the same scroll
        // position, so the next step scrolls from it.
        viewer_backbuffer_free();
        paint(fresh);
        EXPECT_TRUE(dib.same_pixels(fresh)) << s.sx << "," << s.sy;
    }
    // After the last step the top-left pixel is source (44, 27); the mask drops the alpha byte,
    // giving 0xDC5140.
    EXPECT_EQ(dib.at(0, 0), opaque_pattern(44, 27) & 0xFFFFFF);
}

// Scaled frames in nearest-neighbour mode: every output pixel shows the
// source pixel under its centre, transparent ones over the checkerboard
// counted from the image's visible corner, the rest of the area background.
TEST_F(ViewerPaint, NearestFrameShowsThePixelUnderEachCentre)
{
    struct Case {
        int width, height;
        PixelFormat format;
        uint32_t (*value)(int, int);
        int zoom;
    } cases[] = {
        {400, 300, PixelFormat32bppRGB, opaque_pattern, 30},    // 120 x 90 at (40, 15)
        {60, 40, PixelFormat24bppRGB, opaque_pattern, 250},     // 150 x 100 at (25, 10)
        {6, 4, PixelFormat32bppARGB, mostly_transparent, 1000}, // 60 x 40 at (70, 40)
        {400, 300, PixelFormat24bppRGB, opaque_pattern, 60},    // 240 x 180, cut by the area
    };
    for (const Case& c : cases) {
        show(test_pattern_bitmap(c.width, c.height, c.format, c.value));
        g_viewer.resample_mode = 1;
        g_viewer.zoom_percent = c.zoom;
        // Freed for each case so that no case scrolls or blits the previous case's frame.
        viewer_backbuffer_free();
        RECT display = {};
        viewer_get_image_rect(&display);
        MemoryDib dib(200, 120);
        const ViewerPaintResult r = paint(dib);
        EXPECT_EQ(r.drew_image, 1) << c.zoom;
        const int dw = display.right - display.left, dh = display.bottom - display.top;
        // When the image is wider or taller than the area, display.left or top is negative. The
        // checkerboard then starts at the visible corner, clamped to 0, and not at the image's own
        // corner.
        const int left = display.left > 0 ? display.left : 0, top = display.top > 0 ? display.top : 0;
        int wrong = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 200; ++x) {
                uint32_t expected = kBackground;
                if (x >= display.left && x < display.right && y >= display.top && y < display.bottom) {
                    // This maps each output pixel's centre back to a source pixel: floor((2 * dx +
                    // 1) * W / (2 * dw)), computed in 64 bits. In the first case (W 400, dw 120),
                    // dx 0 gives 400 / 240, which is source 1, and dx 119 gives 239 * 400 / 240,
                    // which is source 398.
                    const int sx = static_cast<int>((2LL * (x - display.left) + 1) * c.width / (2LL * dw));
                    const int sy = static_cast<int>((2LL * (y - display.top) + 1) * c.height / (2LL * dh));
                    const uint32_t v = c.value(sx, sy);
                    // Only alpha 255 counts as opaque. Every other source pixel shows the
                    // checkerboard: light 0xEE where the cell column plus cell row is even, dark
                    // 0xCD where it is odd. The patterns used have only alpha 0 or 255.
                    expected = v >> 24 == 255 ? v & 0xFFFFFF : test_grey(((x - left) / 12 + (y - top) / 12) & 1 ? 0xCD : 0xEE);
                }
                wrong += dib.at(x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " at " << c.zoom << " %";
    }
}

TEST_F(ViewerPaint, TransparentPanRendersEverything)
{
    // opaque_pattern gives alpha 255 everywhere, but the pixel format carries alpha, and the
    // format is what rules out scrolling. A 5 px pan therefore still renders all 24000 pixels.
    show(test_pattern_bitmap(400, 300, PixelFormat32bppARGB, opaque_pattern));
    MemoryDib dib(200, 120);
    paint(dib);
    g_viewer.scroll_x = 5;
    const ViewerPaintResult r = paint(dib);
    EXPECT_EQ(r.action, VIEWER_PAINT_RENDER_AREA) << "a format with alpha is never scrolled";
    EXPECT_EQ(r.pixels_rendered, 200u * 120);
}

TEST_F(ViewerPaint, SelectionOutlineIsDrawnOverTheFrameOnly)
{
    // A 100 x 60 all-black image is centred at (50, 30). The selection is in image coordinates, so
    // its left edge at x 10 lands on area x 60. Row 55 is image row 25, inside the selection's
    // rows 10 to 40.
    show(test_pattern_bitmap(100, 60, PixelFormat32bppRGB, [](int, int) { return 0xFF000000u; }));
    g_viewer.selection.active = 1;
    g_viewer.selection.rect = {10, 10, 50, 40};
    MemoryDib dib(200, 120);
    paint(dib);
    // The image lies at (50, 30); the outline's left edge at x = 60.
    int outline = 0;
    for (int x = 58; x <= 61; ++x)
        outline += dib.at(x, 55) != 0;
    EXPECT_GT(outline, 0) << "outline drawn";
    // The outline is stroked, not filled, so the inside keeps the image's black.
    EXPECT_EQ(dib.at(75, 55), 0u) << "inside stays black";
    // The buffer keeps the frame without the outline.
    MemoryDib again(200, 120);
    g_viewer.selection.active = 0;
    // Turning the selection off leaves the buffered frame valid, so this paint only blits. Finding
    // no outline pixels shows that the outline was drawn onto the output and not into the buffer.
    const ViewerPaintResult r = paint(again);
    EXPECT_EQ(r.action, VIEWER_PAINT_BLIT_ONLY);
    for (int x = 58; x <= 61; ++x)
        EXPECT_EQ(again.at(x, 55), 0u) << x;
}

TEST_F(ViewerPaint, BackBufferIsBoundedAndReused)
{
    HDC screen = GetDC(nullptr);
    // 5000 * 4000 pixels is over the buffer's limit: the call returns null and creates no DC.
    EXPECT_EQ(viewer_backbuffer_get(screen, 5000, 4000), nullptr) << "20,000,000 pixels";
    EXPECT_EQ(g_viewer.back_buffer.dc, nullptr);
    HDC small = viewer_backbuffer_get(screen, 300, 200);
    EXPECT_NE(small, nullptr);
    // A second request at the same size must hand back the same DC rather than allocating a new
    // buffer.
    EXPECT_EQ(viewer_backbuffer_get(screen, 300, 200), small) << "same size: same buffer";
    ReleaseDC(nullptr, screen);
}

}  // namespace
