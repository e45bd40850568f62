// The PDF renderer and its front ends against the stand-in component, and
// against the real system (Wine has no Windows.Data.Pdf: a clean failure).
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "decode/pdf_pages.h"
#include "decode/pdf_winrt.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "tests/decode/pdf_standin.h"
#include "tests/image/gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Holds the job's outcome once the worker has ended. width, height and dpi_x stay 0 when no image
// came back, and sizes is only read by the collect-mode test, which frees it with image_free.
struct Rendered {
    HRESULT result = E_FAIL;
    GpImage* image = nullptr;
    uint32_t width = 0, height = 0, page_count = 0;
    PdfPageSize* sizes = nullptr;
    float dpi_x = 0;
};

// Runs one request on a thread of its own, as the workers do.
Rendered render(const std::wstring& path, uint32_t page, uint32_t dpi, uint32_t mode, uint32_t time_out_ms,
                const CancelFlag* cancel = nullptr, uint32_t max_side = 0)
{
    // out is captured by reference and read only after join, so every write the worker makes is
    // finished before the GDI+ queries below.
    Rendered out;
    // Every job field is set explicitly. result starts as E_FAIL, so the test sees a failure code
    // unless pdf_winrt_render stores another.
    std::thread worker([&] {
        PdfJob job;
        job.path = path.c_str();
        job.page = page;
        job.dpi = dpi;
        job.page_count = 0;
        job.max_side = max_side;
        job.pixel_cap = 0;
        job.mode = mode;
        job.sizes = nullptr;
        job.time_out_ms = time_out_ms;
        job.image = nullptr;
        job.own_cancel.store(0);
        job.result = E_FAIL;
        job.cancel = cancel;
        pdf_winrt_render(&job);
        out.result = job.result;
        out.image = job.image;
        out.page_count = job.page_count;
        out.sizes = job.sizes;
    });
    worker.join();
    // Size and horizontal resolution are read through GDI+ on the calling thread; a null image
    // leaves them all 0.
    if (out.image) {
        UINT w = 0, h = 0;
        GdipGetImageWidth(out.image, &w);
        GdipGetImageHeight(out.image, &h);
        out.width = w;
        out.height = h;
        GdipGetImageHorizontalResolution(out.image, &out.dpi_x);
    }
    return out;
}

// The fixture writes a file, installs the component described by config_ with three pages, and on
// teardown removes it and checks that every object it handed out was released.
class PdfStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = standin_write_file(L"velisk-standin.pdf");
        // Three pages: 793.7 x 1122.5 for the A4 tests, 100 x 265 for the max_side test, and 9000
        // x 9000, which must be refused as too large.
        config_.pages = {{793.7f, 1122.5f}, {100, 265}, {9000, 9000}};
        standin_install(&config_);
    }
    void TearDown() override
    {
        standin_remove();
        DeleteFileW(path_.c_str());
        EXPECT_EQ(standin_live_objects(), 0) << "a stand-in object was not released";
    }
    // Tests change config_ between requests (fail_page, load_error, load_hang, cancel_after), and
    // the next render sees the change because the component was installed with its address.
    StandinConfig config_;
    std::wstring path_;
};

// pdf_async_wait is run against one operation per case with a 50 ms limit. A completion inside the
// limit gives S_OK and an operation error is passed through. Both the time-out and a cancel flag
// set beforehand end in E_ABORT, with exactly one cancel call on the operation.
TEST(PdfAsyncWait, OutcomesOfAnOperation)
{
    std::atomic<int32_t> cancels{0};
    struct Case {
        const char* name;
        uint32_t delay;
        bool hang;
        HRESULT error;
        bool flag;
        HRESULT expect;
        int32_t expect_cancels;
    } const cases[] = {
        {"completed", 20, false, S_OK, false, S_OK, 0},
        {"error", 0, false, E_ACCESSDENIED, false, E_ACCESSDENIED, 0},
        {"hang past the limit", 0, true, S_OK, false, E_ABORT, 1},
        {"cancel flag", 0, true, S_OK, true, E_ABORT, 1},
    };
    for (const Case& c : cases) {
        cancels = 0;
        CancelFlag flag{c.flag ? 1 : 0};
        IUnknown* op = standin_make_operation(c.delay, c.hang, c.error, &cancels);
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(pdf_async_wait(op, &flag, 50), c.expect) << c.name;
        EXPECT_EQ(cancels.load(), c.expect_cancels) << c.name;
        // Only the time-out case must last the full 50 ms; with the flag already set, the wait may
        // end at once.
        if (c.hang && !c.flag) {
            EXPECT_GE(GetTickCount64() - start, 50u) << c.name;
        }
        // Each operation is released here, so the live-object count below must reach 0.
        op->Release();
    }
    EXPECT_EQ(standin_live_objects(), 0);
}

TEST_F(PdfStandin, RendersA4At150Dpi)
{
    // Page 0 at 150 dpi. The expected 1241 x 1754 matches 793.7 x 150 / 96 = 1240.2 and 1122.5 x
    // 150 / 96 = 1753.9, each rounded up. The image must also carry 150 as its horizontal
    // resolution.
    Rendered r = render(path_, 0, 150, kPdfModeRender, kPdfTimeOutMs);
    ASSERT_EQ(r.result, S_OK);
    EXPECT_EQ(r.page_count, 3u);
    EXPECT_EQ(r.width, 1241u);
    EXPECT_EQ(r.height, 1754u);
    EXPECT_FLOAT_EQ(r.dpi_x, 150.0f);
    EXPECT_EQ(test_pixel_format(r.image), PixelFormat32bppARGB);
    // A pixel near the middle must show page 0's colour, proving the rendered bitmap came back and
    // not an empty one.
    EXPECT_EQ(test_pixel(r.image, 600, 900), standin_page_colour(0));
    image_dispose(r.image);
}

TEST_F(PdfStandin, ResultsOfRequests)
{
    // Page 1 (100 x 265) with max_side 200. The long side is capped at 200, and the width scales
    // to 100 x 200 / 265 = 75.5, reported as 76.
    Rendered r = render(path_, 1, 96, kPdfModeRender, kPdfTimeOutMs, nullptr, 200);
    ASSERT_EQ(r.result, S_OK);
    EXPECT_EQ(r.height, 200u);  // never 201
    EXPECT_EQ(r.width, 76u);
    image_dispose(r.image);

    // Page 2 is 9000 x 9000, which is 81,000,000 pixels at 96 dpi. It is refused with
    // kPdfPageTooLarge and no image.
    r = render(path_, 2, 96, kPdfModeRender, kPdfTimeOutMs);
    EXPECT_EQ(r.result, kPdfPageTooLarge);
    EXPECT_EQ(r.image, nullptr);

    r = render(path_, 3, 96, kPdfModeRender, kPdfTimeOutMs);  // index equal to the count
    EXPECT_EQ(r.result, E_INVALIDARG);
    EXPECT_EQ(r.image, nullptr);

    // Collect mode returns one size per page instead of an image; 793.7 comes back as 794.
    r = render(path_, 0, 96, kPdfModeCollect, kPdfTimeOutMs);
    ASSERT_EQ(r.result, S_OK);
    ASSERT_NE(r.sizes, nullptr);
    EXPECT_EQ(r.sizes[0].width, 794u);
    EXPECT_EQ(r.sizes[1].height, 265u);
    EXPECT_EQ(r.sizes[2].width, 9000u);
    image_free(r.sizes);

    // From here the component is made to fail, first when rendering page 0 and then when loading
    // the document. Each error must reach job.result unchanged.
    config_.fail_page = 0;
    r = render(path_, 0, 96, kPdfModeRender, kPdfTimeOutMs);
    EXPECT_EQ(r.result, E_UNEXPECTED);
    EXPECT_EQ(r.image, nullptr);

    config_.load_error = static_cast<HRESULT>(0x8007052Bu);  // password protected
    r = render(path_, 0, 96, kPdfModeRender, kPdfTimeOutMs);
    EXPECT_EQ(r.result, static_cast<HRESULT>(0x8007052Bu));
}

TEST_F(PdfStandin, CancelWhileLoadingAndTimeOut)
{
    // load_hang keeps the document load from completing, so only the cancel flag (set after 60 ms)
    // or the time-out can end the request. Either way the load operation is cancelled exactly
    // once.
    config_.load_hang = true;
    CancelFlag cancel{0};
    std::thread canceller([&] {
        Sleep(60);
        cancel.store(1);
    });
    Rendered r = render(path_, 0, 96, kPdfModeRender, kPdfTimeOutMs, &cancel);
    canceller.join();
    EXPECT_EQ(r.result, E_ABORT);
    EXPECT_EQ(r.image, nullptr);
    EXPECT_EQ(config_.cancel_calls.load(), 1);

    // Second request: no flag, only a 50 ms time-out.
    config_.cancel_calls = 0;
    r = render(path_, 0, 96, kPdfModeRender, 50);
    EXPECT_EQ(r.result, E_ABORT);
    EXPECT_EQ(config_.cancel_calls.load(), 1);
}

TEST_F(PdfStandin, NoFactoryCreatesNoStream)
{
    // Without a factory the request fails with REGDB_E_CLASSNOTREG before any file stream is
    // wrapped, which streams_wrapped staying 0 shows.
    config_.no_factory = true;
    Rendered r = render(path_, 0, 96, kPdfModeRender, kPdfTimeOutMs);
    EXPECT_EQ(r.result, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(config_.streams_wrapped.load(), 0);
}

TEST_F(PdfStandin, FetchAndFirstPage)
{
    GpImage* image = nullptr;
    // The document and its dpi travel as a PdfDocumentRef, and the page index counts from 0: index
    // 1 shows page 1's colour.
    const PdfDocumentRef document = {path_.c_str(), 96};
    ASSERT_TRUE(pdf_fetch_page(&document, 1, nullptr, &image));
    EXPECT_EQ(test_pixel(image, 10, 10), standin_page_colour(1));
    image_dispose(image);
    EXPECT_FALSE(pdf_fetch_page(&document, 2, nullptr, &image));  // too large
    EXPECT_EQ(image, nullptr);

    // pdf_load_first_page also asks the system version; Wine reports
    // Windows 10 by default.
    if (decode_is_windows10_or_later()) {
        // The first page comes back 1241 wide, the same as rendering page 0 at 150 dpi above.
        ASSERT_TRUE(pdf_load_first_page(path_.c_str(), nullptr, &image));
        UINT w = 0;
        GdipGetImageWidth(image, &w);
        EXPECT_EQ(w, 1241u);
        image_dispose(image);
    }
    // With the cancel flag already set, the load fails and leaves image null.
    CancelFlag set{1};
    EXPECT_FALSE(pdf_load_first_page(path_.c_str(), &set, &image));
    EXPECT_EQ(image, nullptr);
}

// Runs pdf_merge_pages_work on a thread of its own and waits for it. work keeps its inputs and
// outputs between runs, so a later run reuses path, dpi and canvas size unless the test changes
// them.
struct MergeRun {
    PdfMergePages work;
    void run()
    {
        std::thread worker([this] { pdf_merge_pages_work(&work); });
        worker.join();
    }
};

TEST_F(PdfStandin, MergeStacksPagesCentred)
{
    config_.pages = {{100, 50}, {60, 40}, {80, 30}};
    const PdfPageSize sizes[] = {{100, 50}, {60, 40}, {80, 30}};
    uint32_t w = 0, h = 0;
    // For widths 100, 60, 80 and heights 50, 40, 30, the pages stack top to bottom with 16-pixel
    // gaps and are centred across the widest. So page 2 spans x 20..79 and y 66..105, and page 3
    // starts at x 10, y 122.
    ASSERT_TRUE(pdf_merge_canvas_size(sizes, 3, &w, &h));
    MergeRun m;
    m.work.path = path_.c_str();
    m.work.dpi = 96;
    m.work.canvas_width = w;
    m.work.canvas_height = h;
    m.work.sizes = sizes;
    m.work.page_count = 3;
    m.run();
    ASSERT_EQ(m.work.success, 1);
    ASSERT_NE(m.work.image, nullptr);
    // done counts the pages merged: all three.
    EXPECT_EQ(m.work.done.load(), 3);
    GpImage* canvas = m.work.image;
    EXPECT_EQ(test_pixel(canvas, 0, 0), standin_page_colour(0));
    EXPECT_EQ(test_pixel(canvas, 50, 58), 0xFFDDDDDDu);       // gap after page 1
    EXPECT_EQ(test_pixel(canvas, 19, 66), 0xFFDDDDDDu);       // left of page 2 (x from 20)
    EXPECT_EQ(test_pixel(canvas, 20, 66), standin_page_colour(1));
    EXPECT_EQ(test_pixel(canvas, 79, 105), standin_page_colour(1));
    EXPECT_EQ(test_pixel(canvas, 80, 105), 0xFFDDDDDDu);
    EXPECT_EQ(test_pixel(canvas, 10, 122), standin_page_colour(2));  // 50 + 16 + 40 + 16
    EXPECT_EQ(test_pixel(canvas, 9, 122), 0xFFDDDDDDu);
    image_dispose(canvas);

    // A page whose size differs from the collected one.
    const PdfPageSize wrong[] = {{100, 50}, {60, 41}, {80, 30}};
    // The collected height 41 no longer matches the rendered 40, so the merge fails and returns no
    // canvas.
    m.work.sizes = wrong;
    m.run();
    EXPECT_EQ(m.work.success, 0);
    EXPECT_EQ(m.work.image, nullptr);

    // Cancelled after the second page: no canvas.
    m.work.sizes = sizes;
    config_.cancel_after = &m.work.cancel;
    // renders_started already includes the earlier runs, so adding 2 makes the component set the
    // flag once two more renders have started.
    config_.cancel_after_renders = config_.renders_started.load() + 2;
    // Cleared so that during this run only the component sets it.
    m.work.cancel.store(0);
    m.run();
    EXPECT_EQ(m.work.success, 0);
    EXPECT_EQ(m.work.image, nullptr);
    EXPECT_LE(m.work.done.load(), 2);
}

// Without the stand-in: the real system. Wine has no Windows.Data.Pdf (and
// exports the stream wrapper only as a stub that raises): the request must
// fail with a failure code and no exception.
TEST(PdfSystem, FailsCleanlyWithoutThePdfComponent)
{
    const std::wstring path = standin_write_file(L"velisk-system.pdf");
    // A real request with a 5-second time-out; on a system that has the component it succeeds and
    // the test is skipped.
    Rendered r = render(path, 0, 150, kPdfModeRender, 5000);
    if (r.result == S_OK) {
        image_dispose(r.image);
        GTEST_SKIP() << "this system has a PDF component";
    }
    // Any negative HRESULT passes. The code is printed so the outcome on a given system can be
    // seen.
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(r.image, nullptr);
    std::printf("system result 0x%08lX, windows 10: %d\n", static_cast<unsigned long>(r.result),
                decode_is_windows10_or_later() ? 1 : 0);
    GpImage* image = nullptr;
    EXPECT_FALSE(pdf_load_first_page(path.c_str(), nullptr, &image));
    EXPECT_EQ(image, nullptr);
    DeleteFileW(path.c_str());
}

}  // namespace
