// The continuous PDF view with the stand-in renderer: placeholders, one
// render at a time, collection by the timer, cancelling a page that
// scrolled away, and the zoom emptying the cache.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode/pdf_pages.h"
#include "decode/pdf_winrt.h"
#include "image/image_gdiplus.h"
#include "tests/decode/pdf_standin.h"
#include "tests/support/memory_dib.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kClientW = 400;

// Paints the view into a client area of kClientW x `height`.
void paint(const MemoryDib& canvas, int height, int scroll_y)
{
    const RECT client = {0, 0, kClientW, height};
    pdf_view_paint(canvas.dc(), &client, 0, scroll_y, InterpolationModeNearestNeighbor, true);
}

// Polls `done` every 10 ms for at most `ms`; true once it holds.
template <class Predicate>
bool within(int ms, Predicate done)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

// Polls the view as the viewer's timer does, for at most two seconds.
bool collect_within() { return within(2000, [] { return pdf_view_collect_job(); }); }

class PdfView : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = standin_write_file(L"velisk-view.pdf");
        wcscpy(g_viewer.path, path_.c_str());
        g_viewer.instance = GetModuleHandleW(nullptr);
        // Three pages of 200 x 300 pixels at 96 dpi: tops 0, 316, 632.
        config_.pages = {{200, 300}, {200, 300}, {200, 300}};
        standin_install(&config_);
    }
    void TearDown() override
    {
        pdf_view_shutdown(5000);
        EXPECT_EQ(pdf_view_running_threads(), 0);
        standin_remove();
        DeleteFileW(path_.c_str());
        g_viewer.path[0] = 0;
        EXPECT_EQ(standin_live_objects(), 0);
    }
    bool begin(GpImage* shown = nullptr, uint32_t shown_page = 99)
    {
        return pdf_view_begin(nullptr, g_viewer.instance, 96, shown, shown_page);
    }
    StandinConfig config_;
    std::wstring path_;
};

uint32_t rgb_of(uint32_t argb)
{
    return argb & 0xFFFFFF;
}

TEST_F(PdfView, PlaceholdersThenPagesOneAtATime)
{
    ASSERT_TRUE(begin());
    EXPECT_EQ(pdf_view_page_count(), 3u);
    int w = 0, h = 0;
    pdf_view_content_size(100, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 932);

    MemoryDib canvas(kClientW, 700, 0);
    paint(canvas, 700, 0);
    EXPECT_EQ(canvas.at(10, 10), 0x1E2A44u);  // RGB 30, 42, 68
    EXPECT_EQ(canvas.at(102, 2), 0xFFFFFFu);  // placeholder of page 0 (left edge at 100)
    EXPECT_EQ(canvas.at(99, 2), 0x1E2A44u);
    EXPECT_EQ(pdf_view_running_threads() + (pdf_cache_find(0) ? 1 : 0), 1);  // one render started

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(collect_within()) << round;
        paint(canvas, 700, 0);
    }
    for (uint32_t page = 0; page < 3; ++page) {
        ASSERT_NE(pdf_cache_find(page), nullptr) << page;
        EXPECT_EQ(canvas.at(102, 2 + 316 * page), rgb_of(standin_page_colour(page))) << page;
        EXPECT_EQ(canvas.at(297, std::min(299 + 316 * static_cast<int>(page), 699)), rgb_of(standin_page_colour(page)))
            << page;
    }
    EXPECT_EQ(canvas.at(150, 305), 0x1E2A44u);  // the gap between pages 0 and 1
    EXPECT_EQ(config_.renders_started.load(), 3);
}

TEST_F(PdfView, ScrollingAPageOutOfViewCancelsItsJob)
{
    config_.hang_page = 1;
    ASSERT_TRUE(begin());
    int w = 0, h = 0;
    pdf_view_content_size(100, &w, &h);
    MemoryDib canvas(kClientW, 300, 0);
    paint(canvas, 300, 0);  // page 0 only
    ASSERT_TRUE(collect_within());
    ASSERT_NE(pdf_cache_find(0), nullptr);

    paint(canvas, 300, 316);  // page 1 only: its render hangs
    EXPECT_TRUE(pdf_view_page_visible(1));
    EXPECT_FALSE(pdf_view_page_visible(0));
    // Until its render operation exists, a cancelled job ends without one
    // to cancel: wait for it (a loaded machine may take long to get there).
    within(5000, [this] { return config_.renders_started.load() >= 2; });
    ASSERT_EQ(config_.renders_started.load(), 2);
    EXPECT_EQ(pdf_view_running_threads(), 1);
    EXPECT_FALSE(pdf_view_collect_job());

    paint(canvas, 300, 632);  // page 2 only: page 1's job is cancelled
    ASSERT_TRUE(within(2000, [] { return pdf_view_running_threads() == 0; }));
    EXPECT_EQ(config_.cancel_calls.load(), 1);
    EXPECT_TRUE(pdf_view_collect_job());  // the retry: repaint to start page 2
    EXPECT_EQ(pdf_cache_find(1), nullptr);

    paint(canvas, 300, 632);
    ASSERT_TRUE(collect_within());
    ASSERT_NE(pdf_cache_find(2), nullptr);
    paint(canvas, 300, 632);
    EXPECT_EQ(canvas.at(102, 2), rgb_of(standin_page_colour(2)));
}

TEST_F(PdfView, ZoomEmptiesTheCacheAndClearsFailedPages)
{
    GpImage* shown = nullptr;
    ASSERT_TRUE(image_create_argb32(200, 300, &shown));
    ASSERT_TRUE(begin(shown, 0));
    PdfPageCacheSlot* slot = pdf_cache_find(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->borrowed);

    config_.fail_page = 1;
    int w = 0, h = 0;
    pdf_view_content_size(100, &w, &h);
    MemoryDib canvas(kClientW, 700, 0);
    paint(canvas, 700, 0);  // page 0 is cached: page 1 is rendered and fails
    ASSERT_TRUE(collect_within());
    paint(canvas, 700, 0);
    ASSERT_TRUE(collect_within());  // page 2
    const int32_t renders = config_.renders_started.load();
    paint(canvas, 700, 0);
    Sleep(50);
    EXPECT_EQ(config_.renders_started.load(), renders) << "a failed page must not be rendered again";

    pdf_view_content_size(50, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(pdf_cache_find(0), nullptr);
    UINT still = 0;
    EXPECT_EQ(GdipGetImageWidth(shown, &still), Ok) << "the borrowed image belongs to the viewer";
    EXPECT_EQ(still, 200u);
    config_.fail_page = -1;
    paint(canvas, 700, 0);
    ASSERT_TRUE(collect_within());
    EXPECT_GT(config_.renders_started.load(), renders);
    pdf_view_reset();
    image_dispose(shown);
}

TEST(PdfViewerLoad, FailsCleanlyOnThisSystem)
{
    // Without the stand-in: the viewer's page load behind the wait dialog
    // answers a failure (E_NOTIMPL below Windows 10, else the component's
    // code) and no image.
    const std::wstring path = standin_write_file(L"velisk-viewer.pdf");
    g_viewer.instance = GetModuleHandleW(nullptr);
    GpImage* image = nullptr;
    uint32_t pages = 7;
    bool cancelled = true;
    const HRESULT hr = decode_pdf_load_page(nullptr, GetModuleHandleW(nullptr), path.c_str(), 0, 150, &image, &pages, &cancelled);
    if (hr == S_OK) {
        image_dispose(image);
        GTEST_SKIP() << "this system has a PDF component";
    }
    EXPECT_LT(hr, 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(pages, 0u);
    EXPECT_FALSE(cancelled);
    DeleteFileW(path.c_str());
}

}  // namespace
