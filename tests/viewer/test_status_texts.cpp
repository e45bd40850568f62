// Status-bar and title texts: sizes in 64 bits, formats translated before
// formatting, the 1023-character limit of the folder facts.
#include <gtest/gtest.h>

#include <string>

#include "viewer/viewer_statusbar_text.h"

namespace {

std::wstring size_text(uint64_t bytes)
{
    wchar_t text[VIEWER_SIZE_TEXT_UNITS];
    viewer_format_file_size(text, bytes);
    return text;
}

TEST(StatusTexts, FileSizes)
{
    // Below 1 MiB the size shows in KiB with one decimal, so 1048575 bytes round to 1024.0; from
    // 1048576 it shows in MiB with two decimals, and 4294967296 + 1048576 bytes is 4097 MiB.
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.0 KiB"},
        {1048575, L"1024.0 KiB"},
        {1048576, L"1.00 MiB"},
        {5368709120ull, L"5120.00 MiB"},           // 5 GiB: above 32 bits
        {4294967296ull + 1048576, L"4097.00 MiB"},  // would read as 1.00 MiB in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(StatusTexts, MemorySizes)
{
    EXPECT_EQ(viewer_bits_per_pixel(0x26200A), 32u);  // 32-bit ARGB
    EXPECT_EQ(viewer_bits_per_pixel(0x21808), 24u);   // 24-bit RGB
    EXPECT_EQ(viewer_bits_per_pixel(0x30101), 1u);    // 1-bit indexed
    EXPECT_EQ(viewer_bits_per_pixel(0x0000), 32u);    // unknown counts as 32
    // 4000 × 3000 × 3 bytes is 36000000 bytes, 34.33 MiB; at 4 bytes per pixel it is 48000000,
    // 45.78 MiB.
    EXPECT_EQ(size_text(viewer_image_memory_bytes(4000, 3000, 24)), L"34.33 MiB");
    EXPECT_EQ(size_text(viewer_image_memory_bytes(4000, 3000, 32)), L"45.78 MiB");
    // Three 1-bit pixels still take a whole 4-byte row, so two rows make 8.
    EXPECT_EQ(viewer_image_memory_bytes(3, 2, 1), 8u) << "rows padded to 32 bits";
    // 65535 x 65535 at 64 bits per pixel: 32 GiB, far above 32 bits.
    EXPECT_EQ(viewer_image_memory_bytes(65535, 65535, 64), 65535ull * 65535ull * 8ull);
}

// Fixed facts around a given size: file 3 of 12, 2621440 bytes shown as 2.50 MiB, and memory as if
// 32 bits per pixel.
StatusImageFacts facts(uint32_t w, uint32_t h)
{
    StatusImageFacts f = {};
    f.width = w;
    f.height = h;
    f.folder_position = 3;
    f.folder_count = 12;
    f.file_bytes = 2621440;
    f.memory_bytes = viewer_image_memory_bytes(w, h, 32);
    return f;
}

std::wstring part0(const StatusImageFacts& f, int english)
{
    wchar_t text[VIEWER_STATUS_TEXT_UNITS];
    viewer_status_image_text(text, &f, english);
    return text;
}

TEST(StatusTexts, ImagePartInBothLanguages)
{
    StatusImageFacts f = facts(4000, 3000);
    EXPECT_EQ(part0(f, 0), L"4000 x 3000 Pixel   3/12   2.50 MiB / 45.78 MiB   12.00 MP");
    EXPECT_EQ(part0(f, 1), L"4000 x 3000 pixels   3/12   2.50 MiB / 45.78 MiB   12.00 MP");

    f.has_selection = 1;
    f.selection_width = 120;
    f.selection_height = 80;
    // Kind 3 adds a page part after the selection part, and the shown page 2 appears as page 3 of
    // 10.
    f.doc_kind = 3;
    f.shown_page = 2;
    f.page_count = 10;
    EXPECT_EQ(part0(f, 0),
              L"4000 x 3000 Pixel   Auswahl: 120 x 80 Pixel   Seite 3/10   3/12   2.50 MiB / 45.78 MiB   12.00 MP");
    EXPECT_EQ(part0(f, 1),
              L"4000 x 3000 pixels   Selection: 120 x 80 pixels   Page 3/10   3/12   2.50 MiB / 45.78 MiB   12.00 MP");

    // Kind 1 labels the page part Symbol; 32 × 32 at 4 bytes is 4096 bytes, 4.0 KiB, and 1024
    // pixels round to 0.00 MP.
    f = facts(32, 32);
    f.doc_kind = 1;
    f.shown_page = 1;
    f.page_count = 5;
    f.file_bytes = 0;  // unsaved or unreadable
    EXPECT_EQ(part0(f, 1), L"32 x 32 pixels   Symbol 2/5   3/12   0.0 KiB / 4.0 KiB   0.00 MP");

    // 65535 x 65535: the megapixels come from a 64-bit product.
    f = facts(65535, 65535);
    // 65535 × 65535 = 4294836225 pixels, 4294.84 million; the wide text is narrowed to chars only
    // for the failure message.
    EXPECT_NE(part0(f, 0).find(L"4294.84 MP"), std::wstring::npos) << std::string(part0(f, 0).begin(), part0(f, 0).end());
}

// In fit mode the text names the fit with its percent in parentheses; otherwise it shows the zoom
// alone.
TEST(StatusTexts, ZoomPartAndPartEdges)
{
    wchar_t text[VIEWER_SIZE_TEXT_UNITS];
    viewer_status_zoom_text(text, 1, 31, 0);
    EXPECT_STREQ(text, L"Einpassen (31 %)");
    viewer_status_zoom_text(text, 1, 31, 1);
    EXPECT_STREQ(text, L"Fit (31 %)");
    viewer_status_zoom_text(text, 0, 3200, 1);
    EXPECT_STREQ(text, L"Zoom: 3200 %");

    int edges[3];
    // Parts end at 1200 − 300 − 170 = 730 and 1200 − 170 = 1030, and the last edge is −1; at 600 a
    // third, 200, is smaller than 300 and takes its place, while at 1200 a third is 400 and 300
    // stays.
    viewer_status_part_edges(1200, 300, 170, edges);
    EXPECT_EQ(edges[0], 1200 - 300 - 170);
    EXPECT_EQ(edges[1], 1030);
    EXPECT_EQ(edges[2], -1);
    viewer_status_part_edges(600, 300, 170, edges);
    EXPECT_EQ(edges[0], 600 - 200 - 170) << "a third of a narrow window";
}

TEST(StatusTexts, FolderPositionIsListedAtMostEvery2Seconds)
{
    // With both flags set the listing is stale only once more than 2000 ticks have passed: 2100 −
    // 100 = 2000 is not, 2101 − 100 is, and 500 − 0xFFFFFF00 taken in 32 bits is only 756.
    EXPECT_TRUE(viewer_folder_position_stale(0, 0, 100, 0));
    EXPECT_FALSE(viewer_folder_position_stale(1, 1, 2100, 100));
    EXPECT_TRUE(viewer_folder_position_stale(1, 1, 2101, 100));
    EXPECT_TRUE(viewer_folder_position_stale(1, 0, 150, 100)) << "another file";
    EXPECT_FALSE(viewer_folder_position_stale(1, 1, 500, 0xFFFFFF00u)) << "across the tick wrap";
}

TEST(StatusTexts, Titles)
{
    wchar_t title[VIEWER_TITLE_UNITS];
    // A named file gives its name before the product, an unnamed image gets the unsaved label, no
    // image gives the product alone, and the last argument adds Portable.
    EXPECT_STREQ(viewer_compose_title(title, L"a.jpg", 1, 1, 0), L"a.jpg - Velisk");
    EXPECT_STREQ(viewer_compose_title(title, L"a.jpg", 1, 1, 1), L"a.jpg - Velisk Portable");
    EXPECT_STREQ(viewer_compose_title(title, L"", 0, 1, 0), L"Ungespeichertes Bild - Velisk");
    EXPECT_STREQ(viewer_compose_title(title, L"", 0, 1, 1), L"Ungespeichertes Bild - Velisk Portable");
    EXPECT_STREQ(viewer_compose_title(title, L"", 0, 0, 0), L"Velisk");
    EXPECT_STREQ(viewer_compose_title(title, L"", 0, 0, 1), L"Velisk Portable");
    // The longest name part (511 units) still gets the application title.
    const std::wstring name(511, L'n');
    // The 511 name units plus the 18-unit suffix must still fit the title buffer.
    EXPECT_EQ(std::wstring(viewer_compose_title(title, name.c_str(), 1, 1, 1)), name + L" - Velisk Portable");
}

}  // namespace
