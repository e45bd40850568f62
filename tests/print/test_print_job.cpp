// The print job through a recording stand-in for the printer: memory-DIB
// device contexts at a low dpi, every call logged, any call failing,
// metrics changed before the job, the abort procedure called where Windows
// calls it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_gdiplus.h"
#include "print/print_calls.h"
#include "print/print_job.h"
#include "print/print_layout.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/print/print_standin.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Fixture that gives each test a freshly installed StandIn and a heap PrintSession the StandIn
// points at. TearDown frees the session's image and DEVMODE, so any test that replaces either must
// leave one it owns in the session.
class PrintJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // install() runs before the session exists, so every StandIn hook is in place before
        // prepare or any job call.
        standin_.install();
        session_ = new PrintSession{};
        // The StandIn keeps this pointer; the cancel_at case later expects cancel_requested to be
        // set on this very session.
        standin_.session = session_;
    }
    void TearDown() override
    {
        image_dispose(session_->image);
        // std::free matches the std::calloc in prepare.
        std::free(session_->devmode);
        delete session_;
    }
    // The session for an image of w x h pixels with pixels colour(x, y),
    // laid out by the layout (after `change`) on the stand-in's paper.
    void prepare(uint32_t w, uint32_t h, uint32_t (*colour)(uint32_t, uint32_t), void (*change)(PrintLayout*) = nullptr)
    {
        // Row-major pixels: pixel (x, y) sits at y * w + x, the order test_bitmap_argb receives
        // them in.
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) pixels[y * w + x] = colour(x, y);
        session_->image = test_bitmap_argb(w, h, pixels);
        session_->width = w;
        session_->height = h;
        // The same 96 dpi is passed to print_fill_geometry below, so image millimetres follow from
        // pixels / 96 * 25.4.
        session_->dpi_x = session_->dpi_y = 96;
        session_->copies = 1;
        session_->page_count = 1;
        wcscpy_s(session_->printer_name, L"Stand-in");
        // The session owns a DEVMODE of exactly sizeof(DEVMODEW). dmCopies 7 differs on purpose
        // from copies = 1, which lets the test check that the job sends its own copy of the
        // DEVMODE.
        session_->devmode_size = sizeof(DEVMODEW);
        session_->devmode = static_cast<DEVMODEW*>(std::calloc(1, sizeof(DEVMODEW)));
        session_->devmode->dmSize = sizeof(DEVMODEW);
        session_->devmode->dmCopies = 7;
        // Defaults first, then `change`, so a lambda only has to set the fields it cares about.
        print_layout_defaults(&session_->layout);
        if (change) change(&session_->layout);
        PageGeometry g{};
        // An ASSERT inside this helper returns only from prepare, not from the test; the test goes
        // on with a half-filled session.
        ASSERT_TRUE(print_device_metrics_from(standin_.caps, &g));
        print_fill_geometry(session_->layout, w, h, 96, 96, &g);
        session_->geometry = g;
        // Tests read this placement back to find where the image should land on the page.
        ASSERT_TRUE(print_compute_layout(g, &session_->placement));
    }
    // Returns the rendered page's colour as 0xRRGGBB, with no alpha byte, which is why the
    // expectations are six hex digits.
    uint32_t page_pixel(size_t page, int x, int y) { return standin_.page_pixel(page, x, y); }
    DeviceRect device(double x, double y, double w, double h) { return standin_.device(x, y, w, h); }
    // Every entry is followed by ';', so expected logs end with ';' and a substring search can
    // anchor on whole calls.
    std::string log_text() const
    {
        std::string text;
        for (const std::string& l : standin_.log) text += l + ";";
        return text;
    }

    StandIn standin_;
    PrintSession* session_ = nullptr;
};

// Columns 0 to 3 are black at alpha 0x80 (128). Over white that composites to 255 * (255 - 128) /
// 255 = 127 per channel, giving 0x7F7F7F. The other columns are opaque 0x2040C0.
uint32_t half_black(uint32_t x, uint32_t) { return x < 4 ? 0x80000000u : 0xFF2040C0u; }

}  // namespace

// One page: the calls in order, the one-copy DEVMODE, and the pixels where
// the layout puts them: (0, 128) prints as 127, the rest in its colour,
// white outside the image rectangle.
TEST_F(PrintJob, PixelsWhereTheLayoutSays)
{
    prepare(60, 40, half_black, [](PrintLayout* l) {
        l->centre_horizontally = l->centre_vertically = 1;
        l->high_quality = 0;
    });
    // Runs the job on the test's own thread; every result field is final when it returns.
    print_job_thread(session_);
    EXPECT_EQ(session_->job_result, 1u);
    EXPECT_EQ(session_->error, 0);
    // DocumentProperties reports copies 1 although the session's DEVMODE says 7: copies are
    // printed as repeated pages (see CopiesAsRepeatedPages), not by the driver.
    EXPECT_EQ(log_text(), "DocumentProperties copies 1 orientation 0;CreateDC;SetAbortProc;StartDoc;StartPage;StretchDIBits;"
                          "EndPage;EndDoc;DeleteDC;");
    EXPECT_EQ(session_->devmode->dmCopies, 7);  // the session's own DEVMODE stays as it was
    EXPECT_STREQ(standin_.doc.lpszDocName, L"Velisk - Bilddruck");
    ASSERT_EQ(standin_.pages.size(), 1u);
    const PagePlacement& p = session_->placement;
    // Device-pixel rectangle of the image; the probes below sit one or two pixels inside or
    // outside its edges.
    DeviceRect r = device(p.image_left, p.image_top, p.image_width, p.image_height);
    // r.left + 1 falls in image column 0, one of the four half-transparent black columns.
    EXPECT_EQ(page_pixel(0, r.left + 1, (r.top + r.bottom) / 2), 0x7F7F7Fu);
    EXPECT_EQ(page_pixel(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x2040C0u);
    // The last device pixel inside both edges still carries the image colour, so the rectangle is
    // not short by a pixel.
    EXPECT_EQ(page_pixel(0, r.right - 1, r.bottom - 1), 0x2040C0u);
    EXPECT_EQ(page_pixel(0, r.right + 1, (r.top + r.bottom) / 2), 0xFFFFFFu);
    EXPECT_EQ(page_pixel(0, (r.left + r.right) / 2, r.top - 2), 0xFFFFFFu);
    // The abort procedure finds this job by its device context, and no
    // other device context counts as a running job.
    EXPECT_EQ(standin_.abort_answers, (std::vector<int>{TRUE, FALSE}));
}

// Three copies of two pages go out as 1, 2, 1, 2, 1, 2 in one document.
TEST_F(PrintJob, CopiesAsRepeatedPages)
{
    prepare(30, 20, [](uint32_t, uint32_t) { return 0xFFFF0000u; });
    // Three copies of two pages must give six StartPage/EndPage pairs in one document.
    session_->copies = 3;
    session_->page_count = 2;
    // The expected colours below show page 0 printing from session_->image (red) and page 1 from
    // this callback (blue); the callback's green branch never reaches the output.
    session_->page_callback = [](void*, uint32_t page, const CancelFlag*, GpImage** out) {
        *out = test_bitmap_argb(30, 20, std::vector<uint32_t>(600, page == 1 ? 0xFF0000FFu : 0xFF00FF00u));
        return *out ? 1 : 0;
    };
    print_job_thread(session_);
    EXPECT_EQ(session_->job_result, 1u);
    ASSERT_EQ(standin_.pages.size(), 6u);
    const PagePlacement& p = session_->placement;
    DeviceRect r = device(p.image_left, p.image_top, p.image_width, p.image_height);
    const uint32_t want[6] = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    // The centre pixel of each page alternates red and blue, so the copies are collated rather
    // than 1, 1, 1, 2, 2, 2.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(page_pixel(i, (r.left + r.right) / 2, (r.top + r.bottom) / 2), want[i]) << i;
    // The copy counter ends at the number of copies sent.
    EXPECT_EQ(session_->copy.load(), 3u);
}

// The ways a job stops: each leaves its step and error, aborts a started
// document and never ends it.
TEST_F(PrintJob, FailuresAndCancel)
{
    // step is where the job stopped; 5 means it finished, and only then are job_result and EndDoc
    // expected. A negative error means the case does not check the error code.
    struct Case {
        const char* name;
        void (*setup)(StandIn*, PrintSession*);
        uint32_t step;
        int32_t error;
        bool cancelled, aborted;
    } cases[] = {
        {"cancel while sending", [](StandIn* s, PrintSession* session) {
             // Cancel arrives during the first page's StretchDIBits; with two copies, more pages
             // would have followed if the job had not stopped at step 4.
             s->cancel_at = "StretchDIBits";
             session->copies = 2;
         }, 4, -1, true, true},
        {"StartDoc answers -3", [](StandIn* s, PrintSession*) { s->start_doc_result = SP_USERABORT; }, 3, -1, true,
         false},
        {"StartDoc fails", [](StandIn* s, PrintSession*) { s->fail = "StartDoc"; }, 3, ERROR_ACCESS_DENIED, false,
         false},
        {"StartPage fails", [](StandIn* s, PrintSession*) { s->fail = "StartPage"; }, 4, ERROR_NOT_ENOUGH_QUOTA, false,
         true},
        {"metrics 0.3 mm off", [](StandIn* s, PrintSession* session) {
             // 254 dpi: one device pixel is 0.1 mm.
             s->caps = {254, 254, 2100, 2970, 2020, 2890, 40, 40};
             // The session keeps the geometry measured before the change, as if the dialog had
             // measured the paper before the job.
             ASSERT_TRUE(print_device_metrics_from(s->caps, &session->geometry));
             // 3 device pixels at 254 dpi are 0.3 mm, beyond the 0.2 mm that print_metrics_match
             // allows (see MetricsWithinTwoTenths), so the job stops at step 2, before StartDoc.
             s->caps.physical_width += 3;
         }, 2, 13, false, false},
        {"metrics 0.1 mm off are fine", [](StandIn* s, PrintSession* session) {
             s->caps = {254, 254, 2100, 2970, 2020, 2890, 40, 40};
             ASSERT_TRUE(print_device_metrics_from(s->caps, &session->geometry));
             // The left edge moves by 0.1 mm. The right edge, physical width minus offset minus
             // printable width, stays 2100 - 41 - 2019 = 40 pixels, so both edges are within
             // tolerance.
             s->caps.offset_x += 1;
             s->caps.printable_width -= 1;
         }, 5, 0, false, false},
        {"driver refuses the DEVMODE", [](StandIn* s, PrintSession*) { s->fail = "DocumentProperties"; }, 2, -1,
         false, false},
        {"page 2 cannot be rendered", [](StandIn*, PrintSession* session) {
             // Page 0 still prints from the session image; only page 2, through this callback,
             // fails. That is after StartDoc, so the document is aborted.
             session->page_count = 2;
             session->page_callback = [](void*, uint32_t, const CancelFlag*, GpImage** out) {
                 *out = nullptr;
                 return 0;
             };
         }, 4, 13, false, true},
        {"9000 x 8000 selection", [](StandIn*, PrintSession* session) {
             // The image is swapped, not added, so TearDown still has exactly one image to dispose
             // of.
             image_dispose(session->image);
             // A 1-bit format keeps the 9000 x 8000 bitmap near 9,000,000 bytes of pixels.
             ASSERT_EQ(GdipCreateBitmapFromScan0(9000, 8000, 0, PixelFormat1bppIndexed, nullptr,
                                                 reinterpret_cast<GpBitmap**>(&session->image)),
                       Ok);
             session->width = 9000;
             session->height = 8000;
             // The selection is the whole image: 9000 * 8000 = 72,000,000 pixels, above the
             // 64,000,000 that print_page_too_large allows, so the job stops at step 1.
             session->has_selection = session->print_selection = 1;
             session->selection[0] = session->selection[1] = 0;
             session->selection[2] = 9000;
             session->selection[3] = 8000;
         }, 1, 8, false, false},
    };
    // Each case gets a fresh session and StandIn. The first TearDown frees what the fixture's own
    // SetUp made, and the framework's TearDown frees the last case's session.
    for (const Case& c : cases) {
        TearDown();
        standin_ = StandIn{};
        SetUp();
        prepare(16, 16, half_black);
        c.setup(&standin_, session_);
        // c.name is a const char*, so the comparison goes through std::string to compare text
        // rather than pointers.
        if (c.name == std::string("metrics 0.1 mm off are fine")) {
            // The layout must fit the 254-dpi paper: lay it out again.
            ASSERT_TRUE(print_compute_layout(session_->geometry, &session_->placement));
        }
        print_job_thread(session_);
        std::string log = log_text();
        EXPECT_EQ(session_->step.load(), c.step) << c.name << ": " << log;
        if (c.error >= 0) {
            EXPECT_EQ(session_->error, c.error) << c.name;
        }
        EXPECT_EQ(session_->cancel_requested.load() != 0, c.cancelled) << c.name;
        EXPECT_EQ(session_->job_result, c.step == 5 ? 1u : 0u) << c.name;
        EXPECT_EQ(log.find("AbortDoc") != std::string::npos, c.aborted) << c.name << ": " << log;
        EXPECT_EQ(log.find("EndDoc") != std::string::npos, c.step == 5) << c.name << ": " << log;
        // Whatever the outcome, a created device context is always deleted: CreateDC and DeleteDC
        // appear together or not at all.
        EXPECT_EQ(log.find("CreateDC") != std::string::npos, log.find("DeleteDC") != std::string::npos) << c.name;
    }
}

// Header and footer: black text in their bands, none without a template.
TEST_F(PrintJob, HeaderAndFooterInTheirBands)
{
    // A pure white image, so every dark pixel on the page must come from header or footer text.
    prepare(30, 20, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, [](PrintLayout* l) {
        const char16_t text[] = u"$F WWWW";
        std::memcpy(l->header, text, sizeof text);
        std::memcpy(l->footer, text, sizeof text);
        l->caption_size = 200;
    });
    // "$F" expands to the file name part, "a.jpg", so the bands hold real glyphs.
    std::wstring name = L"C:\\Bilder\\a.jpg";
    session_->file_name = name.data();
    print_job_thread(session_);
    // The session only borrows this buffer; clearing it keeps the pointer from outliving the
    // wstring.
    session_->file_name = nullptr;
    ASSERT_EQ(session_->job_result, 1u);
    const PageGeometry& g = session_->geometry;
    const PagePlacement& p = session_->placement;
    // Counts pixels in a millimetre rectangle whose blue byte is under 128; text is black, and the
    // white image has none.
    auto dark_in = [&](double x, double y, double w, double h) {
        DeviceRect r = device(x, y, w, h);
        int dark = 0;
        for (int yy = r.top; yy < r.bottom; ++yy)
            for (int xx = r.left; xx < r.right; ++xx)
                if ((page_pixel(0, xx, yy) & 0xFF) < 128) ++dark;
        return dark;
    };
    // The header band starts at the top margin and spans the content width.
    EXPECT_GT(dark_in(p.content_left, g.margin_top, p.content_width, g.header_band), 20);
    // The footer band ends at the bottom margin: paper height minus margin_bottom minus band
    // height gives its top.
    EXPECT_GT(dark_in(p.content_left, g.paper_height - g.margin_bottom - g.footer_band, p.content_width,
                      g.footer_band),
              20);
    // No text spills into the content area.
    EXPECT_EQ(dark_in(p.content_left, p.content_top, p.content_width, p.content_height), 0);
}

// Pages with their own sizes (all pages of a PDF) packed on sheets: two
// pages share the first sheet, the third needs a second; each lands where
// its sheet item says, in its own colour.
TEST_F(PrintJob, OwnPageSizesOnSheets)
{
    // Original mode prints each page at its own pixel size over 96 dpi, for example 300 px =
    // 79.375 mm.
    prepare(300, 200, [](uint32_t, uint32_t) { return 0xFFFF0000u; },
            [](PrintLayout* l) { l->size_mode = kPrintModeOriginal; l->high_quality = 0; });
    // Width and height pairs, indexed by page: page i is sizes[2 * i] x sizes[2 * i + 1].
    static const uint32_t sizes[6] = {300, 200, 300, 200, 700, 900};
    session_->own_page_sizes = 1;
    session_->page_count = 3;
    session_->page_sizes = sizes;
    // As in CopiesAsRepeatedPages, the expected colours show page 0 coming from session_->image
    // (red), page 1 green and page 2 blue from this callback.
    session_->page_callback = [](void*, uint32_t page, const CancelFlag*, GpImage** out) {
        uint32_t w = sizes[2 * page], h = sizes[2 * page + 1];
        *out = test_bitmap_argb(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h,
                                                            page == 1 ? 0xFF00FF00u : 0xFF0000FFu));
        return *out ? 1 : 0;
    };
    PagePlacement pages[3];
    // Each page is laid out with its own pixel size on the session's paper; the packer then places
    // these placements on sheets.
    for (int i = 0; i < 3; ++i) {
        PageGeometry g = session_->geometry;
        g.pixel_width = sizes[2 * i];
        g.pixel_height = sizes[2 * i + 1];
        ASSERT_TRUE(print_compute_layout(g, &pages[i]));
    }
    SheetItem items[3];
    uint32_t sheets = 0;
    ASSERT_TRUE(print_pack_sheets(pages, 3, kPrintModeOriginal, 0, 0, items, &sheets));
    ASSERT_EQ(sheets, 2u);
    // Borrowed from this stack frame and cleared at the end, so the session holds no dangling
    // pointer after the test.
    session_->sheet_items = items;
    print_job_thread(session_);
    EXPECT_EQ(session_->job_result, 1u);
    // Two images are drawn on the first sheet and one on the second, each sheet framed by its own
    // StartPage/EndPage.
    EXPECT_NE(log_text().find("StartPage;StretchDIBits;StretchDIBits;EndPage;StartPage;StretchDIBits;EndPage;EndDoc;"),
              std::string::npos)
        << log_text();
    ASSERT_EQ(standin_.pages.size(), 2u);
    const uint32_t want[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        DeviceRect r = device(items[i].left, items[i].top, items[i].width, items[i].height);
        // Each item's sheet index selects the rendered page its centre pixel is read from.
        EXPECT_EQ(page_pixel(items[i].sheet, (r.left + r.right) / 2, (r.top + r.bottom) / 2), want[i]) << i;
    }
    session_->sheet_items = nullptr;
}
