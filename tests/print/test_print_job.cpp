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

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// A4 at 50 dpi: 413 x 585 device pixels, 8-pixel offsets all round.
struct StandIn {
    PrintCalls calls{};
    DeviceCaps caps{50, 50, 413, 585, 397, 569, 8, 8};
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    std::vector<std::string> log;
    std::vector<std::vector<uint32_t>> pages;  // the printable area at each EndPage
    std::string fail;                           // the call that fails
    int start_doc_result = 1;
    std::string cancel_at;                      // the call at which the user cancels
    PrintSession* session = nullptr;
    ABORTPROC abort_proc = nullptr;
    std::vector<int> abort_answers;             // the abort procedure's answers in StartPage
    DOCINFOW doc{};
    std::wstring output;

    bool step(const char* name)
    {
        log.push_back(name);
        if (cancel_at == name && session) session->cancel_requested.store(1);
        return fail != name;
    }
};

StandIn* g_standin = nullptr;

HDC si_create_dc(void*, const wchar_t*, const wchar_t*, const DEVMODEW*)
{
    StandIn* s = g_standin;
    if (!s->step("CreateDC")) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = s->caps.printable_width;
    info.bmiHeader.biHeight = -s->caps.printable_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    s->dc = CreateCompatibleDC(nullptr);
    s->dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    s->bits = static_cast<uint32_t*>(bits);
    s->old = SelectObject(s->dc, s->dib);
    return s->dc;
}
BOOL si_delete_dc(void*, HDC dc)
{
    StandIn* s = g_standin;
    s->step("DeleteDC");
    SelectObject(dc, s->old);
    DeleteObject(s->dib);
    return DeleteDC(dc);
}
int si_caps(void*, HDC, int index)
{
    const DeviceCaps& c = g_standin->caps;
    switch (index) {
    case LOGPIXELSX: return c.dpi_x;
    case LOGPIXELSY: return c.dpi_y;
    case PHYSICALWIDTH: return c.physical_width;
    case PHYSICALHEIGHT: return c.physical_height;
    case HORZRES: return c.printable_width;
    case VERTRES: return c.printable_height;
    case PHYSICALOFFSETX: return c.offset_x;
    case PHYSICALOFFSETY: return c.offset_y;
    default: return 0;
    }
}
LONG si_document_properties(void*, HWND, HANDLE, wchar_t*, DEVMODEW* out, DEVMODEW*, DWORD)
{
    g_standin->log.push_back("DocumentProperties copies " + std::to_string(out ? out->dmCopies : 0));
    return g_standin->fail == "DocumentProperties" ? -1 : IDOK;
}
int si_set_abort_proc(void*, HDC, ABORTPROC proc)
{
    g_standin->abort_proc = proc;
    return g_standin->step("SetAbortProc") ? 1 : SP_ERROR;
}
int si_start_doc(void*, HDC, const DOCINFOW* info)
{
    StandIn* s = g_standin;
    s->doc = *info;
    s->output = info->lpszOutput ? info->lpszOutput : L"";
    if (!s->step("StartDoc")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    return s->start_doc_result;
}
int si_start_page(void*, HDC dc)
{
    StandIn* s = g_standin;
    if (s->abort_proc) {
        s->abort_answers.push_back(s->abort_proc(dc, 0));
        s->abort_answers.push_back(s->abort_proc(reinterpret_cast<HDC>(0x1234), 0));
    }
    if (!s->step("StartPage")) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return SP_ERROR;
    }
    for (int i = 0; i < s->caps.printable_width * s->caps.printable_height; ++i) s->bits[i] = 0xFFFFFF;
    return 1;
}
int si_end_page(void*, HDC)
{
    StandIn* s = g_standin;
    GdiFlush();
    s->pages.emplace_back(s->bits, s->bits + s->caps.printable_width * s->caps.printable_height);
    return s->step("EndPage") ? 1 : SP_ERROR;
}
int si_end_doc(void*, HDC) { return g_standin->step("EndDoc") ? 1 : SP_ERROR; }
int si_abort_doc(void*, HDC) { return g_standin->step("AbortDoc") ? 1 : SP_ERROR; }
int si_stretch(void*, HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
               const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!g_standin->step("StretchDIBits")) return 0;
    return StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
}

class PrintJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_standin = &standin_;
        PrintCalls& c = standin_.calls;
        c = *print_system_calls();
        c.create_dc = si_create_dc;
        c.delete_dc = si_delete_dc;
        c.get_device_caps = si_caps;
        c.document_properties = si_document_properties;
        c.set_abort_proc = si_set_abort_proc;
        c.start_doc = si_start_doc;
        c.start_page = si_start_page;
        c.end_page = si_end_page;
        c.end_doc = si_end_doc;
        c.abort_doc = si_abort_doc;
        c.stretch_dibits = si_stretch;
        print_set_calls(&c);
        session_ = new PrintSession{};
        standin_.session = session_;
    }
    void TearDown() override
    {
        print_set_calls(nullptr);
        image_dispose(session_->image);
        std::free(session_->devmode);
        delete session_;
        g_standin = nullptr;
    }
    // The session for an image of w x h pixels with pixels colour(x, y),
    // laid out by the layout (after `change`) on the stand-in's paper.
    void prepare(uint32_t w, uint32_t h, uint32_t (*colour)(uint32_t, uint32_t), void (*change)(PrintLayout*) = nullptr)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) pixels[y * w + x] = colour(x, y);
        session_->image = test_bitmap_argb(w, h, pixels);
        session_->width = w;
        session_->height = h;
        session_->dpi_x = session_->dpi_y = 96;
        session_->copies = 1;
        session_->page_count = 1;
        wcscpy_s(session_->printer_name, L"Stand-in");
        session_->devmode_size = sizeof(DEVMODEW);
        session_->devmode = static_cast<DEVMODEW*>(std::calloc(1, sizeof(DEVMODEW)));
        session_->devmode->dmSize = sizeof(DEVMODEW);
        session_->devmode->dmCopies = 7;
        print_layout_defaults(&session_->layout);
        if (change) change(&session_->layout);
        PageGeometry g{};
        ASSERT_TRUE(print_device_metrics_from(standin_.caps, &g));
        print_fill_geometry(session_->layout, w, h, 96, 96, &g);
        session_->geometry = g;
        ASSERT_TRUE(print_compute_layout(g, &session_->placement));
    }
    uint32_t page_pixel(size_t page, int x, int y)
    {
        return standin_.pages.at(page)[static_cast<size_t>(y) * standin_.caps.printable_width + x] & 0xFFFFFF;
    }
    // Device rectangle (printable-area pixels) of a rectangle in mm.
    DeviceRect device(double x, double y, double w, double h)
    {
        DeviceRect r;
        print_mm_to_device(&r, x, y, w, h, 50 / 25.4, 50 / 25.4, -8, -8);
        return r;
    }
    std::string log_text()
    {
        std::string text;
        for (const std::string& l : standin_.log) text += l + ";";
        return text;
    }

    StandIn standin_;
    PrintSession* session_ = nullptr;
};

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
    print_job_thread(session_);
    EXPECT_EQ(session_->job_result, 1u);
    EXPECT_EQ(session_->error, 0);
    EXPECT_EQ(log_text(), "DocumentProperties copies 1;CreateDC;SetAbortProc;StartDoc;StartPage;StretchDIBits;"
                          "EndPage;EndDoc;DeleteDC;");
    EXPECT_EQ(session_->devmode->dmCopies, 7);  // the session's own DEVMODE stays as it was
    EXPECT_STREQ(standin_.doc.lpszDocName, L"Velisk - Bilddruck");
    ASSERT_EQ(standin_.pages.size(), 1u);
    const PagePlacement& p = session_->placement;
    DeviceRect r = device(p.image_left, p.image_top, p.image_width, p.image_height);
    EXPECT_EQ(page_pixel(0, r.left + 1, (r.top + r.bottom) / 2), 0x7F7F7Fu);
    EXPECT_EQ(page_pixel(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x2040C0u);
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
    session_->copies = 3;
    session_->page_count = 2;
    session_->page_callback = [](void*, uint32_t page, const std::atomic<uint32_t>*, GpImage** out) {
        *out = test_bitmap_argb(30, 20, std::vector<uint32_t>(600, page == 1 ? 0xFF0000FFu : 0xFF00FF00u));
        return *out ? 1 : 0;
    };
    print_job_thread(session_);
    EXPECT_EQ(session_->job_result, 1u);
    ASSERT_EQ(standin_.pages.size(), 6u);
    const PagePlacement& p = session_->placement;
    DeviceRect r = device(p.image_left, p.image_top, p.image_width, p.image_height);
    const uint32_t want[6] = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(page_pixel(i, (r.left + r.right) / 2, (r.top + r.bottom) / 2), want[i]) << i;
    EXPECT_EQ(session_->copy.load(), 3u);
}

// The ways a job stops: each leaves its step and error, aborts a started
// document and never ends it.
TEST_F(PrintJob, FailuresAndCancel)
{
    struct Case {
        const char* name;
        void (*setup)(StandIn*, PrintSession*);
        uint32_t step;
        int32_t error;
        bool cancelled, aborted;
    } cases[] = {
        {"cancel while sending", [](StandIn* s, PrintSession* session) {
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
             ASSERT_TRUE(print_device_metrics_from(s->caps, &session->geometry));
             s->caps.physical_width += 3;
         }, 2, 13, false, false},
        {"metrics 0.1 mm off are fine", [](StandIn* s, PrintSession* session) {
             s->caps = {254, 254, 2100, 2970, 2020, 2890, 40, 40};
             ASSERT_TRUE(print_device_metrics_from(s->caps, &session->geometry));
             s->caps.offset_x += 1;
             s->caps.printable_width -= 1;
         }, 5, 0, false, false},
        {"driver refuses the DEVMODE", [](StandIn* s, PrintSession*) { s->fail = "DocumentProperties"; }, 2, -1,
         false, false},
        {"9000 x 8000 selection", [](StandIn*, PrintSession* session) {
             image_dispose(session->image);
             ASSERT_EQ(GdipCreateBitmapFromScan0(9000, 8000, 0, PixelFormat1bppIndexed, nullptr,
                                                 reinterpret_cast<GpBitmap**>(&session->image)),
                       Ok);
             session->width = 9000;
             session->height = 8000;
             session->has_selection = session->print_selection = 1;
             session->selection[0] = session->selection[1] = 0;
             session->selection[2] = 9000;
             session->selection[3] = 8000;
         }, 1, 8, false, false},
    };
    for (const Case& c : cases) {
        TearDown();
        standin_ = StandIn{};
        SetUp();
        prepare(16, 16, half_black);
        c.setup(&standin_, session_);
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
        EXPECT_EQ(log.find("CreateDC") != std::string::npos, log.find("DeleteDC") != std::string::npos) << c.name;
    }
}

// Header and footer: black text in their bands, none without a template.
TEST_F(PrintJob, HeaderAndFooterInTheirBands)
{
    prepare(30, 20, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }, [](PrintLayout* l) {
        const char16_t text[] = u"$F WWWW";
        std::memcpy(l->header, text, sizeof text);
        std::memcpy(l->footer, text, sizeof text);
        l->caption_size = 200;
    });
    std::wstring name = L"C:\\Bilder\\a.jpg";
    session_->file_name = name.data();
    print_job_thread(session_);
    session_->file_name = nullptr;
    ASSERT_EQ(session_->job_result, 1u);
    const PageGeometry& g = session_->geometry;
    const PagePlacement& p = session_->placement;
    auto dark_in = [&](double x, double y, double w, double h) {
        DeviceRect r = device(x, y, w, h);
        int dark = 0;
        for (int yy = r.top; yy < r.bottom; ++yy)
            for (int xx = r.left; xx < r.right; ++xx)
                if ((page_pixel(0, xx, yy) & 0xFF) < 128) ++dark;
        return dark;
    };
    EXPECT_GT(dark_in(p.content_left, g.margin_top, p.content_width, g.header_band), 20);
    EXPECT_GT(dark_in(p.content_left, g.paper_height - g.margin_bottom - g.footer_band, p.content_width,
                      g.footer_band),
              20);
    EXPECT_EQ(dark_in(p.content_left, p.content_top, p.content_width, p.content_height), 0);
}
