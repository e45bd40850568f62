// The PDF writer: numbers, page geometry, compositing, the exact file
// layout and the limits. (tests/print/test_pdf_tools.cpp reads files back
// with qpdf and poppler.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "print/pdf_writer.h"
#include "tests/print/pdf_test_support.h"

namespace {

// The bytes, binary ones included, are copied one to one, so find and substr work on the raw file.
std::string as_text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes one PDF of the given pages into the sink; every step must succeed.
void write_document(PdfSink* sink, const std::vector<const TestPixels*>& pages, double dpi, uint32_t choice)
{
    PdfWriter writer;
    ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, sink, static_cast<uint32_t>(pages.size())));
    for (const TestPixels* page : pages)
        ASSERT_TRUE(print_pdf_write_page(&writer, page->view, dpi, dpi, choice, nullptr));
    ASSERT_TRUE(print_pdf_writer_finish(&writer));
    print_pdf_writer_free(&writer);
}

}  // namespace

TEST(PdfWriter, NumbersInHundredths)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {{595.28, "595.28"}, {841.89, "841.89"}, {0.005, "0.01"}, {0.0, "0.00"},  {14400.0, "14400.00"},
                 {231.965, "231.97"}, {-3.0, "0.00"},     {1e300, "0.00"}, {12.3, "12.30"}, {0.994, "0.99"}};
    // Values are rounded to two decimals, and negatives and 1e300 give "0.00". For example, 0.005
    // gives "0.01", 231.965 gives "231.97" and 0.994 gives "0.99".
    for (const Case& c : cases) {
        char text[16];
        print_pdf_format_hundredths(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(PdfWriter, PageGeometryByChoice)
{
    struct Case {
        uint32_t w, h;
        double dpi;
        uint32_t choice;
        bool ok;
        const char *page_w, *page_h, *image_w, *image_h, *left, *bottom;
    } cases[] = {
        {3000, 2000, 300, kPdfPageA4Portrait, true, "595.28", "841.89", "566.94", "377.96", "14.17", "231.97"},
        {3000, 2000, 300, kPdfPageA4Landscape, true, "841.89", "595.28", "813.55", "542.37", "14.17", "26.46"},
        {30000, 300, 72, kPdfPageImageSize, true, "14400.00", "144.00", "14400.00", "144.00", "0.00", "0.00"},
        // Small images are enlarged onto the A4 page.
        {20, 10, 72, kPdfPageA4Portrait, true, "595.28", "841.89", "566.94", "283.47", "14.17", "279.21"},
        // dpi 0 and beyond 100000 count as 96.
        {96, 48, 0, kPdfPageImageSize, true, "72.00", "36.00", "72.00", "36.00", "0.00", "0.00"},
        {96, 48, 200000, kPdfPageImageSize, true, "72.00", "36.00", "72.00", "36.00", "0.00", "0.00"},
        {1, 1, 100000, kPdfPageImageSize, true, "0.01", "0.01", "0.01", "0.01", "0.00", "0.00"},
        {3000, 2000, 300, 3, false, "", "", "", "", "", ""},
        {0, 2000, 300, 0, false, "", "", "", "", "", ""},
    };
    // In the A4 cases the image fills the width less 14.17 pt a side (566.94 = 595.28 - 2 ×
    // 14.17), and its height follows the 3 : 2 ratio. It is centred vertically: (841.89 - 377.96)
    // / 2 = 231.965. 1 x 1 at 100000 dpi would be 0.00072 pt, yet 0.01 is expected.
    for (const Case& c : cases) {
        PdfPageGeometry g;
        ASSERT_EQ(print_pdf_page_geometry(c.w, c.h, c.dpi, c.dpi, c.choice, &g), c.ok) << c.w << "x" << c.h;
        // Refused cases, an unknown choice of 3 or a zero width, have no geometry to compare.
        if (!c.ok) continue;
        char t[6][16];
        print_pdf_format_hundredths(g.page_width, t[0]);
        print_pdf_format_hundredths(g.page_height, t[1]);
        print_pdf_format_hundredths(g.image_width, t[2]);
        print_pdf_format_hundredths(g.image_height, t[3]);
        print_pdf_format_hundredths(g.left, t[4]);
        print_pdf_format_hundredths(g.bottom, t[5]);
        const char* want[6] = {c.page_w, c.page_h, c.image_w, c.image_h, c.left, c.bottom};
        for (int i = 0; i < 6; ++i) EXPECT_STREQ(t[i], want[i]) << c.w << "x" << c.h << " choice " << c.choice << " #" << i;
    }
}

TEST(PdfWriter, RowsCompositeOverWhite)
{
    struct Case {
        uint8_t r, g, b, a;
        uint8_t want[3];
    } cases[] = {{255, 0, 0, 128, {255, 127, 127}}, {0, 0, 0, 128, {127, 127, 127}}, {10, 20, 30, 0, {255, 255, 255}},
                 {10, 20, 30, 255, {10, 20, 30}},    {0, 0, 0, 1, {254, 254, 254}}};
    // The expected values fit 255 - a + c · a / 255, truncated. For example, black at a = 128
    // gives 127, and black at a = 1 gives 254.
    for (const Case& c : cases) {
        uint8_t bgra[4] = {c.b, c.g, c.r, c.a}, rgb[3];
        print_pdf_row_to_rgb(bgra, 1, rgb);
        EXPECT_EQ(0, std::memcmp(rgb, c.want, 3)) << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a)
                                                   << " -> " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
    }
}

// The worked A4 example: the exact layout of the file.
TEST(PdfWriter, A4ExampleFileIsExact)
{
    TestPixels pixels(3000, 2000);
    PdfSink sink;
    write_document(&sink, {&pixels}, 300, kPdfPageA4Portrait);
    std::string text = as_text(sink.bytes);
    // The version line is followed by a '%' line of four bytes above 127, 15 bytes in all.
    const uint8_t header[15] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\n'};
    ASSERT_GE(sink.bytes.size(), 15u);
    EXPECT_EQ(0, std::memcmp(sink.bytes.data(), header, 15));
    // Objects 1 to 3 must follow the header immediately and in order; the expected text is cut to
    // the 128 bytes compared.
    EXPECT_EQ(text.substr(15, 128),
              std::string("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                          "2 0 obj\n<< /Type /Pages /Count 1 /Kids [3 0 R ] >>\nendobj\n"
                          "3 0 obj\n<< /Type /Page /Par")
                  .substr(0, 128));
    EXPECT_NE(text.find("/MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>"),
              std::string::npos);
    // Length 46 is 2 for "q\n", 34 for the cm line, 8 for "/Im0 Do\n" and 2 for "Q\n". The matrix
    // places the image by the geometry test's width, height, left and bottom.
    EXPECT_NE(text.find("4 0 obj\n<< /Length 46 >>\nstream\nq\n566.94 0 0 377.96 14.17 231.97 cm\n/Im0 Do\nQ\n"
                        "endstream\nendobj\n"),
              std::string::npos);
    // The image's length is an indirect reference to object 6, whose value follows the stream.
    EXPECT_NE(text.find("/Width 3000 /Height 2000 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                        "/Length 6 0 R >>\nstream\n"),
              std::string::npos);
    EXPECT_NE(text.find("xref\n0 7\n0000000000 65535 f \n"), std::string::npos);
    EXPECT_NE(text.find("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
    // Each offset in the table points at its object's header line.
    size_t xref = text.rfind("\nxref\n") + 1;
    for (int n = 1; n <= 6; ++n) {
        size_t offset = std::stoull(text.substr(xref + 9 + 20 * n, 10));
        EXPECT_EQ(text.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
    }
    // The stored length object matches the bytes between stream and endstream.
    size_t data = text.find("stream\n", text.find("6 0 R >>")) + 7;
    size_t end = text.find("\nendstream\nendobj\n6 0 obj\n", data);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(text.find("6 0 obj\n" + std::to_string(end - data) + "\nendobj\n"), std::string::npos);
    // No write of image data passes the 32 KiB deflate buffer.
    EXPECT_LE(sink.largest, 32768u);

}

// The bad inputs and limits: page counts, the 2 GiB limit, a failing output,
// a cancel, pages missing or too many; after a failure nothing more is written.
TEST(PdfWriter, LimitsAndFailuresStopTheDocument)
{
    TestPixels pixels(8, 8);
    PdfWriter writer;
    PdfSink sink;
    // Zero pages and more than kPdfMaxPages are both refused at begin, and neither writes anything
    // to the sink.
    EXPECT_FALSE(print_pdf_writer_begin(&writer, pdf_sink_write, &sink, 0));
    print_pdf_writer_free(&writer);
    EXPECT_FALSE(print_pdf_writer_begin(&writer, pdf_sink_write, &sink, kPdfMaxPages + 1));
    print_pdf_writer_free(&writer);
    EXPECT_TRUE(sink.bytes.empty());

    // The 2 GiB limit: one byte past 2,147,483,647 fails and the failure sticks.
    ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, &sink, 1));
    // total is set directly to place the writer 4 bytes below the limit; after the next write
    // fails, even a zero-length write fails.
    writer.total = kPdfMaxBytes - 4;
    EXPECT_TRUE(print_pdf_out_write(&writer, "abcd", 4));
    size_t before = sink.bytes.size();
    EXPECT_FALSE(print_pdf_out_write(&writer, "e", 1));
    EXPECT_FALSE(print_pdf_out_write(&writer, "", 0));
    EXPECT_FALSE(print_pdf_write_page(&writer, pixels.view, 96, 96, 0, nullptr));
    EXPECT_FALSE(print_pdf_writer_finish(&writer));
    EXPECT_EQ(sink.bytes.size(), before);
    print_pdf_writer_free(&writer);

    // A formatted piece above 1023 bytes marks the writer failed.
    ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, &sink, 1));
    std::string long_text(1024, 'x');
    // The 1024 characters exceed the largest piece print_pdf_printf accepts.
    EXPECT_FALSE(print_pdf_printf(&writer, "%s", long_text.c_str()));
    EXPECT_TRUE(writer.failed);
    print_pdf_writer_free(&writer);

    struct Case {
        const char* name;
        uint32_t fail_at;   // sink call that fails, 0 none
        int cancel;         // cancel flag before the page
        uint32_t pages;     // announced
        uint32_t written;   // pages handed in
        bool page_ok, finish_ok;
    } cases[] = {
        {"output fails in the image data", 16, 0, 1, 1, false, false},
        {"cancelled", 0, 1, 1, 1, false, false},
        {"page missing", 0, 0, 2, 1, true, false},
        {"one page too many", 0, 0, 1, 2, false, false},
        {"complete", 0, 0, 2, 2, true, true},
    };
    for (const Case& c : cases) {
        PdfSink s;
        s.fail_at = c.fail_at;
        // A nonzero flag before the page makes write_page fail.
        std::atomic<int32_t> cancel{c.cancel};
        ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, &s, c.pages)) << c.name;
        bool page_ok = true;
        for (uint32_t k = 0; k < c.written; ++k)
            page_ok = print_pdf_write_page(&writer, pixels.view, 96, 96, 0, &cancel) && page_ok;
        EXPECT_EQ(page_ok, c.page_ok) << c.name;
        EXPECT_EQ(print_pdf_writer_finish(&writer), c.finish_ok) << c.name;
        // Only a successful finish writes the xref table.
        EXPECT_EQ(as_text(s.bytes).find("xref") != std::string::npos, c.finish_ok) << c.name;
        print_pdf_writer_free(&writer);
    }

    // A view that is not valid is refused.
    PixelView bad = pixels.view;
    // For 8 pixels, 31 is one byte short of width * 4.
    bad.stride = 4 * 8 - 1;
    ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, &sink, 1));
    EXPECT_FALSE(print_pdf_write_page(&writer, bad, 96, 96, 0, nullptr));
    print_pdf_writer_free(&writer);
}
