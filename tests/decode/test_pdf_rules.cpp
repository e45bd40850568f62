// Size rules of PDF pages and the continuous view's layout, cache and
// render decisions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decode/pdf_rules.h"
#include "viewer/pdf_view_rules.h"

namespace {

struct RenderCase {
    const char* name;
    double width, height;  // device-independent pixels
    // In these cases a cap or max_side of 0 sets no limit of its own.
    uint32_t dpi, cap, max_side;
    bool ok;
    uint32_t expect_w, expect_h;
};

TEST(PdfRules, RenderSizeTable)
{
    // 793.7 x 150 / 96 = 1240.16 becomes 1241, so a partial pixel counts as a whole one; 4000 x
    // 3000 is 12,000,000 pixels, and a cap of 3,000,000 halves each side.
    const RenderCase cases[] = {
        {"A4 at 150 dpi", 793.7, 1122.5, 150, 0, 0, true, 1241, 1754},
        {"1:1 at 96 dpi", 640, 480, 96, 0, 0, true, 640, 480},
        // side / height x height lands a hair above the limit for these
        // heights; the result must never exceed the maximum side.
        {"max side, height 265", 100, 265, 96, 0, 200, true, 76, 200},
        {"max side, height 293", 100, 293, 96, 0, 200, true, 69, 200},
        {"max side never enlarges", 100, 150, 96, 0, 200, true, 100, 150},
        {"9000 x 9000 is too large", 9000, 9000, 96, 0, 0, false, 0, 0},
        {"9000 x 9000 with max side 200", 9000, 9000, 96, 0, 200, true, 200, 200},
        {"pixel cap quarters the area", 4000, 3000, 96, 3000000, 0, true, 2000, 1500},
        {"pixel cap then 64 million fits", 9000, 9000, 96, 64000000, 0, true, 8000, 8000},
        {"pixel cap: a side below one pixel keeps 1", 5000, 10, 96, 1, 0, true, 22, 1},
        {"side above 32768", 40000, 10, 96, 0, 0, false, 0, 0},
        {"empty page", 0, 10, 96, 0, 0, false, 0, 0},
        {"not a number", NAN, 10, 96, 0, 0, false, 0, 0},
        {"infinite", INFINITY, 10, 96, 0, 200, false, 0, 0},
    };
    for (const RenderCase& c : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(pdf_render_size(c.width, c.height, c.dpi, c.cap, c.max_side, &w, &h), c.ok) << c.name;
        // Width and height are compared only on success; on failure their values are not part of
        // the rule.
        if (c.ok) {
            EXPECT_EQ(w, c.expect_w) << c.name;
            EXPECT_EQ(h, c.expect_h) << c.name;
        }
    }
}

TEST(PdfRules, MaxSideNeverExceededAcrossShapes)
{
    // Steps of 7 and 13 over 1..1199 cover portrait, landscape and near-square shapes, so rounding
    // up can be caught pushing a side past the limit.
    for (uint32_t side : {100u, 200u, 256u})
        for (int h = 1; h < 1200; h += 7)
            for (int w = 1; w < 1200; w += 13) {
                uint32_t rw = 0, rh = 0;
                ASSERT_TRUE(pdf_render_size(w, h, 96, 0, side, &rw, &rh));
                ASSERT_LE(rw, side) << w << "x" << h;
                ASSERT_LE(rh, side) << w << "x" << h;
            }
}

TEST(PdfRules, CollectSize)
{
    PdfPageSize s = {};
    EXPECT_TRUE(pdf_collect_size(793.7, 1122.5, 150, &s));
    EXPECT_EQ(s.width, 1241u);
    EXPECT_EQ(s.height, 1754u);
    // 1,000,000 at 96 dpi is 1,000,000 pixels, and one more is refused.
    EXPECT_TRUE(pdf_collect_size(96.0 * 1000000 / 96, 10, 96, &s));  // 1,000,000 still allowed
    EXPECT_FALSE(pdf_collect_size(1000001, 10, 96, &s));
    EXPECT_FALSE(pdf_collect_size(0, 10, 96, &s));
    EXPECT_FALSE(pdf_collect_size(NAN, 10, 96, &s));
}

TEST(PdfRules, MergeCanvas)
{
    uint32_t w = 0, h = 0;
    const PdfPageSize pages[] = {{100, 200}, {50, 300}, {80, 10}};
    // Pages stack with a 16-pixel gap between neighbours, and the canvas is as wide as the widest
    // page.
    ASSERT_TRUE(pdf_merge_canvas_size(pages, 3, &w, &h));
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 200u + 300u + 10u + 2 * 16u);
    EXPECT_EQ(pdf_merge_page_x(100, 50), 25u);
    // (100 - 51) / 2 = 24.5 goes down to 24.
    EXPECT_EQ(pdf_merge_page_x(100, 51), 24u);

    // 2^31 + 2^31 + 16 wraps to 16 in 32 bits.
    const PdfPageSize wrap[] = {{10, 0x80000000u}, {10, 0x80000000u}};
    EXPECT_FALSE(pdf_merge_canvas_size(wrap, 2, &w, &h));
    // A canvas height of exactly 32768 is refused, so it must stay below that.
    const PdfPageSize tall[] = {{10, 20000}, {10, 12752}};  // 32768 with the gap
    EXPECT_FALSE(pdf_merge_canvas_size(tall, 2, &w, &h));
    // 8001 x 8000 = 64,008,000 pixels.
    const PdfPageSize big[] = {{8001, 8000}};  // above 64,000,000 pixels
    EXPECT_FALSE(pdf_merge_canvas_size(big, 1, &w, &h));
    const PdfPageSize empty[] = {{0, 10}};
    EXPECT_FALSE(pdf_merge_canvas_size(empty, 1, &w, &h));
    // Zero pages are refused.
    EXPECT_FALSE(pdf_merge_canvas_size(pages, 0, &w, &h));
}

// Holds a page list, the tops pdf_layout_tops fills into an array one slot longer than the page
// count, and the widest page width.
struct Strip {
    std::vector<PdfPageSize> sizes;
    std::vector<uint64_t> tops;
    uint32_t widest = 0;
    explicit Strip(std::vector<PdfPageSize> s) : sizes(std::move(s)), tops(sizes.size() + 1)
    {
        pdf_layout_tops(sizes.data(), static_cast<uint32_t>(sizes.size()), tops.data());
        for (const PdfPageSize& p : sizes)
            widest = p.width > widest ? p.width : widest;
    }
    uint32_t count() const { return static_cast<uint32_t>(sizes.size()); }
};

TEST(PdfViewRules, LayoutOfThreePagesAtHalfZoom)
{
    const Strip strip({{1000, 1400}, {1000, 1400}, {1000, 1400}});
    int64_t w = 0, h = 0;
    pdf_layout_content(strip.sizes.data(), strip.tops.data(), 3, strip.widest, 50, &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 2132);  // 16 x 2 + 50 x 2800 / 100 + 700

    struct {
        int64_t y;
        uint32_t page;
    } const at[] = {{-5, 0}, {0, 0}, {715, 0}, {716, 1}, {1431, 1}, {1432, 2}, {5000, 2}};
    for (const auto& c : at)
        EXPECT_EQ(pdf_layout_page_at(strip.tops.data(), 3, 50, c.y), c.page) << c.y;
    for (uint32_t page = 0; page < 3; ++page) {
        const int64_t top = pdf_layout_page_top(strip.tops.data(), 3, 50, page);
        EXPECT_EQ(top, 716 * page);
        EXPECT_EQ(pdf_layout_page_at(strip.tops.data(), 3, 50, top), page);
        if (page > 0) {
            EXPECT_EQ(pdf_layout_page_at(strip.tops.data(), 3, 50, top - 1), page - 1);
        }
    }
    EXPECT_EQ(pdf_layout_page_top(strip.tops.data(), 3, 50, 7), 1432);  // clamped

    // Narrower content than the client: centred in the client.
    const PdfViewRect r = pdf_layout_page_rect(strip.sizes.data(), strip.tops.data(), 3, strip.widest, 50, 1, 800,
                                               0, 100);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.right, 650);
    EXPECT_EQ(r.top, 616);
    EXPECT_EQ(r.bottom, 1316);
}

TEST(PdfViewRules, VeryWidePageAt3200PercentStays64Bit)
{
    // 3200 x 1,000,000 does not fit 32 bits; the layout must not wrap.
    const Strip strip({{1000, 1000}, {1000000, 1000}, {1000, 1000000}});
    ASSERT_TRUE(pdf_layout_fits(strip.tops.data(), 3, strip.widest));
    int64_t w = 0, h = 0;
    pdf_layout_content(strip.sizes.data(), strip.tops.data(), 3, strip.widest, 3200, &w, &h);
    EXPECT_EQ(w, 32000000);
    // The widest page, 1,000,000 at 3200 %, is 32,000,000, and the tallest, 1,000,000 high, gives
    // 32,000,000 of the height.
    EXPECT_EQ(h, 32 + 3200LL * 2000 / 100 + 32000000);
    EXPECT_EQ(pdf_layout_page_top(strip.tops.data(), 3, 3200, 2), 32 + 64000);
    const PdfViewRect r = pdf_layout_page_rect(strip.sizes.data(), strip.tops.data(), 3, strip.widest, 3200, 0, 1600,
                                               15000000, 0);
    // Page 0 is 32,000 wide, centred within the 32,000,000 of content, then moved left by the
    // horizontal scroll of 15,000,000.
    EXPECT_EQ(r.left, (32000000 - 32000) / 2 - 15000000);
    EXPECT_EQ(r.right - r.left, 32000);
    const PdfViewRect wide = pdf_layout_page_rect(strip.sizes.data(), strip.tops.data(), 3, strip.widest, 3200, 1,
                                                  1600, 0, 0);
    EXPECT_EQ(wide.right - wide.left, 32000000);
    // Page 2 starts exactly at 32 + 64000; one pixel less still belongs to page 1.
    EXPECT_EQ(pdf_layout_page_at(strip.tops.data(), 3, 3200, 32 + 64000), 2u);
    EXPECT_EQ(pdf_layout_page_at(strip.tops.data(), 3, 3200, 32 + 63999), 1u);
}

TEST(PdfViewRules, StripLimits)
{
    // (2 x total + count) x 16 must stay below 2^31.
    const Strip tall({{100, 67108864}});
    // For 67108864 = 2^26: (2 x 2^26 + 1) x 16 = 2^31 + 16, which is too much.
    EXPECT_FALSE(pdf_layout_fits(tall.tops.data(), 1, 100));
    const Strip fits({{100, 67108863}});
    // For 2^26 - 1: (2^27 - 1) x 16 = 2^31 - 16 fits, yet the same strip fails when the widest
    // width is 2^26, so the width is held to the same bound.
    EXPECT_TRUE(pdf_layout_fits(fits.tops.data(), 1, 100));
    EXPECT_FALSE(pdf_layout_fits(fits.tops.data(), 1, 67108864));
}

TEST(PdfViewRules, EvictionSkipsVisiblePages)
{
    // Fields in order: in use, page, bytes, last use stamp, lower being older; visible pages are 2
    // to 4, both ends included.
    PdfCacheEntry entries[5] = {
        {true, 3, 100, 1},   // oldest, but visible
        {true, 9, 100, 5},
        {false, 0, 0, 0},
        {true, 0, 100, 4},   // oldest outside 2..4
        {true, 4, 100, 2},   // visible
    };
    // Entry 3, page 0 with stamp 4, is picked over entry 1, page 9 with stamp 5.
    EXPECT_EQ(pdf_cache_lru_victim(entries, 5, 2, 4), 3);
    entries[3].used = false;
    EXPECT_EQ(pdf_cache_lru_victim(entries, 5, 2, 4), 1);
    EXPECT_EQ(pdf_cache_lru_victim(entries, 5, 0, 9), -1);  // everything visible
    // Only pages 3 and 4 count; the unused entry adds nothing.
    EXPECT_EQ(pdf_cache_visible_bytes(entries, 5, 2, 4), 200u);
}

TEST(PdfViewRules, RenderPlan)
{
    const uint64_t gib = 1ull << 30, mib = 1ull << 20;
    PdfRenderPlanInput in = {};
    in.page_width = 1000;
    in.page_height = 1400;
    in.document_dpi = 150;
    in.zoom = 50;
    in.total_physical = 8 * gib;  // reserve 819.2 MiB
    in.available_physical = 4 * gib;
    in.available_page_file = 4 * gib;
    uint32_t dpi = 0, cap = 0;
    ASSERT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderStart);
    // 150 dpi x 50 % = 75 dpi.
    EXPECT_EQ(dpi, 75u);
    EXPECT_EQ(cap, 350000u);  // 1,400,000 x 2500 / 10000

    in.zoom = 400;  // never above the document resolution
    ASSERT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderStart);
    // The zoom of 400 % would ask for 600 dpi, but the document's 150 is the ceiling, and the cap
    // becomes the whole 1000 x 1400 page.
    EXPECT_EQ(dpi, 150u);
    EXPECT_EQ(cap, 1400000u);

    // The cache budget leaves less than 65536 pixels: other visible pages
    // hold it. That is not a failure of this page: try again later.
    in.visible_cached_bytes = 96 * mib - 4 * 65535;
    EXPECT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderLater);
    in.visible_cached_bytes = 96 * mib - 4 * 65536;
    ASSERT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderStart);
    // With 65,536 pixels left, the cap takes exactly that.
    EXPECT_EQ(cap, 65536u);

    // Memory really short: less than 1 MiB above the reserve.
    in.visible_cached_bytes = 0;
    in.total_physical = 2 * gib;  // reserve 256 MiB
    in.available_physical = 256 * mib + mib - 1;
    EXPECT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderFail);
    in.available_physical = 256 * mib + mib + 16;
    EXPECT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderStart);
    // 1 MiB + 16 bytes above the reserve: (1,048,576 + 16) / 16 = 65,537 pixels.
    EXPECT_EQ(cap, 65537u);
    in.available_page_file = 100 * mib;  // the smaller of the two counts
    // 100 MiB of page file is below the 256 MiB reserve, and the smaller count decides.
    EXPECT_EQ(pdf_view_render_plan(in, &dpi, &cap), kPdfRenderFail);
}

}  // namespace
