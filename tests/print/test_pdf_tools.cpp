// The PDF writer's files read back by Debian's qpdf and poppler-utils
// (native only: the tools are Linux programs).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "print/pdf_writer.h"
#include "tests/print/pdf_test_support.h"

namespace {

// A failing ASSERT here ends only this helper, not the test. The order is begin, with the
// announced page count, then one write_page per page, then finish and free.
void write_document(PdfSink* sink, const std::vector<const TestPixels*>& pages, double dpi, uint32_t choice)
{
    PdfWriter writer;
    ASSERT_TRUE(print_pdf_writer_begin(&writer, pdf_sink_write, sink, static_cast<uint32_t>(pages.size())));
    for (const TestPixels* page : pages)
        ASSERT_TRUE(print_pdf_write_page(&writer, page->view, dpi, dpi, choice, nullptr));
    ASSERT_TRUE(print_pdf_writer_finish(&writer));
    print_pdf_writer_free(&writer);
}

// The value after "name:" on pdfinfo's line, blanks trimmed.
std::string info_value(const std::string& info, const std::string& name)
{
    // Only the first "name:" counts, and an absent name gives an empty string. The name must match
    // pdfinfo's own spacing: "Page    1 size:      37 x 23 pts" yields "37 x 23 pts".
    size_t at = info.find(name + ":");
    if (at == std::string::npos) return "";
    size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    size_t end = info.find('\n', start);
    return info.substr(start, end - start);
}

std::string qpdf_check(const std::string& path)
{
    int status = 0;
    // A nonzero status fails the test, but the output is still returned so the caller can check
    // its text.
    std::string out = run_command("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

}  // namespace

TEST(PdfTools, A4ExampleIsClean)
{
    // The pixels stay all zero.
    TestPixels pixels(3000, 2000);
    PdfSink sink;
    write_document(&sink, {&pixels}, 300, kPdfPageA4Portrait);
    TempFolder folder;
    ASSERT_TRUE(write_file(folder.path + "a4.pdf", sink.bytes));
    std::string check = qpdf_check(folder.path + "a4.pdf");
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
}

// Three pages of different sizes: pdfinfo's page sizes, pdfimages' pixels
// equal to the composited RGB, and pdftoppm at four device pixels per image
// pixel equal at the pixel centres.
TEST(PdfTools, PagesReadBackByPoppler)
{
    // At 72 dpi, c would be 30000 x 300 pt; the test expects 14400 x 144, both sides scaled by
    // 0.48.
    TestPixels a(37, 23), b(5, 61), c(30000, 300);
    for (uint32_t y = 0; y < 23; ++y)
        for (uint32_t x = 0; x < 37; ++x)
            a.set(x, y, static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11), static_cast<uint8_t>((x ^ y) * 5),
                  static_cast<uint8_t>(x == 3 ? 128 : 255));
    a.set(0, 0, 255, 0, 0, 128);
    for (uint32_t y = 0; y < 61; ++y)
        for (uint32_t x = 0; x < 5; ++x) b.set(x, y, 0, static_cast<uint8_t>(y * 4), 200, static_cast<uint8_t>(y * 4));
    for (uint32_t x = 0; x < 30000; x += 97) c.set(x, 150, 9, 99, 199, 255);

    PdfSink sink;
    // kPdfPageImageSize at 72 dpi gives one point per pixel, so 37 x 23 pixels make a 37 x 23 pt
    // page.
    write_document(&sink, {&a, &b, &c}, 72, kPdfPageImageSize);
    TempFolder folder;
    std::string pdf = folder.path + "three.pdf";
    ASSERT_TRUE(write_file(pdf, sink.bytes));
    qpdf_check(pdf);

    int status = 0;
    std::string info = run_command("pdfinfo -f 1 -l 3 '" + pdf + "'", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(info_value(info, "Pages"), "3") << info;
    EXPECT_EQ(info_value(info, "Page    1 size"), "37 x 23 pts") << info;
    EXPECT_EQ(info_value(info, "Page    2 size"), "5 x 61 pts") << info;
    EXPECT_EQ(info_value(info, "Page    3 size"), "14400 x 144 pts") << info;

    std::string out = run_command("pdfimages '" + pdf + "' '" + folder.path + "img'", &status);
    ASSERT_EQ(status, 0) << out;
    const TestPixels* sources[3] = {&a, &b, &c};
    for (int page = 0; page < 3; ++page) {
        Ppm image;
        // pdfimages names its output prefix-000.ppm, -001 and so on; each row must equal byte for
        // byte the composited RGB that print_pdf_row_to_rgb yields.
        ASSERT_TRUE(read_ppm(folder.path + "img-00" + std::to_string(page) + ".ppm", &image)) << page;
        const PixelView& v = sources[page]->view;
        ASSERT_EQ(image.width, v.width);
        ASSERT_EQ(image.height, v.height);
        std::vector<uint8_t> want(static_cast<size_t>(v.width) * 3);
        for (uint32_t y = 0; y < v.height; ++y) {
            print_pdf_row_to_rgb(image_view_row(v, y), v.width, want.data());
            ASSERT_EQ(0, std::memcmp(want.data(), &image.rgb[static_cast<size_t>(y) * v.width * 3], want.size()))
                << "page " << page << " row " << y;
        }
    }
    // Pixel (0, 0), red at alpha 128 over white, gives 255, 127, 127, the same result as the
    // RowsCompositeOverWhite case.
    const uint8_t red_half[3] = {255, 127, 127};
    Ppm first;
    ASSERT_TRUE(read_ppm(folder.path + "img-000.ppm", &first));
    EXPECT_EQ(0, std::memcmp(first.rgb.data(), red_half, 3));

    // 288 dpi over a 72-dpi page: each image pixel covers 4 x 4 device pixels.
    out = run_command("pdftoppm -r 288 -f 1 -l 2 '" + pdf + "' '" + folder.path + "page'", &status);
    ASSERT_EQ(status, 0) << out;
    // Only pages 1 and 2 are rendered; page 3's 14400 pt at 288 dpi would be 57600 pixels wide.
    for (int page = 0; page < 2; ++page) {
        Ppm shot;
        ASSERT_TRUE(read_ppm(folder.path + "page-" + std::to_string(page + 1) + ".ppm", &shot)) << page;
        const PixelView& v = sources[page]->view;
        ASSERT_EQ(shot.width, v.width * 4);
        ASSERT_EQ(shot.height, v.height * 4);
        std::vector<uint8_t> want(static_cast<size_t>(v.width) * 3);
        for (uint32_t y = 0; y < v.height; ++y) {
            print_pdf_row_to_rgb(image_view_row(v, y), v.width, want.data());
            for (uint32_t x = 0; x < v.width; ++x) {
                // The device pixel at offset 2 inside each 4 x 4 block is compared. Image pixel
                // (3, 1) maps to device (14, 6), at byte (6 * width + 14) * 3.
                const uint8_t* got = &shot.rgb[(static_cast<size_t>(y * 4 + 2) * shot.width + x * 4 + 2) * 3];
                ASSERT_EQ(0, std::memcmp(got, &want[x * 3], 3)) << "page " << page << " at " << x << "," << y;
            }
        }
    }
}

