// Batch conversion's names, settings checks, AVIF thread share and list order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch_convert_rules.h"
#include "core/text_chars.h"

namespace {

// Table tests for the pure rules of batch conversion: how a target file name is built, how the
// dialog's setting texts are checked and parsed, how many AVIF threads each worker gets, how paths
// are sorted and deduplicated, and which extensions count as readable. Each table is looped with a
// SCOPED_TRACE or a streamed message, so a failure names its case. No files or windows are
// touched, and the paths don't need to exist.
TEST(BatchConvertRules, TargetNames)
{
    // 250 characters, so that "D:\\" plus this base plus ".png" gives a 254-character file name.
    const std::wstring long_base(250, L'l');
    struct {
        const wchar_t* source;
        const wchar_t* suffix;
        const wchar_t* extension;
        uint32_t number;
        const wchar_t* expected;  // null: no name
    } const cases[] = {
        {L"C:\\in\\foto.png", L"_neu", L"jpg", 1, L"D:\\out\\foto_neu.jpg"},
        {L"C:\\in\\foto.png", L"_neu", L"jpg", 2, L"D:\\out\\foto_neu_2.jpg"},
        {L"C:\\in\\foto.png", L"", L"webp", 99999, L"D:\\out\\foto_99999.webp"},
        {L"C:\\in\\con.png", L"_neu", L"png", 1, L"D:\\out\\_con_neu.png"},
        {L"C:\\in\\Com1.tar.png", L"", L"png", 1, L"D:\\out\\_Com1.tar.png"},  // the part before the first '.'
        {L"C:\\in\\COM0.png", L"", L"png", 1, L"D:\\out\\COM0.png"},
        {L"C:\\in\\lpt\u00B2.png", L"", L"png", 1, L"D:\\out\\_lpt\u00B2.png"},
        {L"C:\\in\\wer?.png", L"_neu", L"png", 1, L"D:\\out\\wer__neu.png"},
        {L"C:\\in\\.png", L"_neu", L"png", 1, L"D:\\out\\Bild_neu.png"},
        {L"C:\\in\\a. .png", L"", L"png", 1, L"D:\\out\\a.png"},
        {L"C:\\in\\.. .png", L"", L"png", 1, L"D:\\out\\Bild.png"},
        {L"C:\\in\\noext", L"", L"bmp", 1, L"D:\\out\\noext.bmp"},
        {L"C:/in/a\tb.tif", L"", L"gif", 1, L"D:\\out\\a_b.gif"},
    };
    // The cases show the rules: number 1 adds no counter and 2 adds "_2"; reserved device names
    // (judged on the part before the first dot) get a leading underscore, while COM0 does not; '?'
    // and a tab become '_'; trailing dots and spaces are trimmed; an empty base becomes "Bild";
    // and '/' works as a separator.
    for (const auto& c : cases) {
        // 32768 characters, the longest path Windows allows, so the buffer is never the limit
        // here.
        wchar_t out[32768];
        SCOPED_TRACE(std::wstring(c.source));
        // The return value must match whether a name is expected at all.
        ASSERT_EQ(batch_convert_target_name(L"D:\\out", c.source, c.suffix, c.extension, c.number, out),
                  c.expected != nullptr);
        if (c.expected) {
            EXPECT_STREQ(out, c.expected);
        }
    }
    wchar_t out[32768];
    const std::wstring base250 = L"C:\\in\\" + long_base + L".png";
    // The extra "x" makes the file name 255 characters long, one over the limit.
    EXPECT_FALSE(batch_convert_target_name(L"D:\\", (L"C:\\in\\" + long_base + L"x.png").c_str(), L"", L"png", 1, out));
    EXPECT_TRUE(batch_convert_target_name(L"D:\\", base250.c_str(), L"", L"png", 1, out));  // 254 characters
    EXPECT_FALSE(batch_convert_target_name(L"D:\\", base250.c_str(), L"_n", L"png", 1, out));  // 256
    // out still holds the name from the successful call two lines up.
    EXPECT_STREQ(out, std::wstring(L"D:\\" + long_base + L".png").c_str()) << "a failure leaves out alone";
}

TEST(BatchConvertRules, SettingsChecks)
{
    struct {
        int format, conflict, lossless;
        const wchar_t *quality, *parallel, *suffix;
        bool ok;
        int quality_stored;
    } const cases[] = {
        {BATCH_FORMAT_JPEG, 1, 0, L"90", L"1", L"_neu", true, 90},
        {BATCH_FORMAT_JPEG, 1, 0, L"100", L"8", L"", true, 100},
        {BATCH_FORMAT_JPEG, 1, 0, L"0", L"1", L"_neu", false, 0},
        {BATCH_FORMAT_JPEG, 1, 0, L"101", L"1", L"_neu", false, 0},
        {BATCH_FORMAT_WEBP, 1, 0, L"abc", L"1", L"_neu", false, 0},
        {BATCH_FORMAT_WEBP, 1, 1, L"abc", L"1", L"_neu", true, 90},  // lossless: quality unused
        {BATCH_FORMAT_AVIF, 0, 0, L"35", L"4", L"_neu", true, 35},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"1", L"_neu", true, 90},
        {BATCH_FORMAT_BMP, 1, 0, L"999", L"1", L"_neu", true, 90},
        {BATCH_FORMAT_TIFF, 1, 0, L"x", L"1", L"_neu", true, 90},
        {BATCH_FORMAT_GIF, 1, 0, L"x", L"1", L"_neu", true, 90},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"0", L"_neu", false, 0},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"9", L"_neu", false, 0},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"1", L"a:b", false, 0},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"1", L"ab.", false, 0},
        {BATCH_FORMAT_PNG, 1, 0, L"", L"1", L"ab ", false, 0},
        {7, 1, 0, L"", L"1", L"", false, 0},
        {BATCH_FORMAT_PNG, 2, 0, L"", L"1", L"", false, 0},
    };
    // Quality is parsed only for JPEG, WebP and AVIF without lossless, and must be within 1 to
    // 100; otherwise 90 is stored whatever the text says (for example BMP with "999"). Parallel
    // must be 1 to 8; a suffix with ':' or ending in '.' or a space is refused, as are format 7
    // and conflict 2.
    for (const auto& c : cases) {
        // Holds the raw dialog values; out.quality is checked only when the check passes.
        const BatchSettingsText in = {c.format, c.conflict, c.lossless, c.quality, c.parallel, c.suffix};
        BatchSettings out = {};
        SCOPED_TRACE(testing::Message() << c.format << " " << c.lossless);
        ASSERT_EQ(batch_convert_check_settings(&in, &out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.quality, c.quality_stored);
        }
    }
}

TEST(BatchConvertRules, AvifThreadShare)
{
    struct {
        int cpus, parallel;
        uint32_t entries;
        int expected;
    } const cases[] = {
        {8, 4, 2, 4},    // 4 workers start, two find nothing: the share counts two
        {8, 1, 100, 8},
        {32, 1, 100, 8}, // at most 8 per worker
        {8, 8, 100, 1},
        {4, 8, 100, 1},  // fewer CPUs than workers
        {12, 5, 100, 2},
        {0, 1, 1, 1},
        {8, 3, 0, 8},
    };
    // CPUs are split over the workers that actually get entries, and the result is limited to 1 to
    // 8. For example 12 CPUs and 5 workers give 12/5 = 2; 8 CPUs with 4 workers but only 2 entries
    // give 8/2 = 4; 0 CPUs still give 1; and 0 entries give 8, the same as a single worker.
    for (const auto& c : cases)
        EXPECT_EQ(batch_avif_threads(c.cpus, c.parallel, c.entries), c.expected)
            << c.cpus << " " << c.parallel << " " << c.entries;
}

TEST(BatchConvertRules, SortedWithoutDuplicatesKeepingTheFirst)
{
    const wchar_t* input[] = {L"C:\\b.png", L"C:\\A.png", L"c:\\B.PNG", L"C:\\a.png", L"C:\\c.png"};
    uint32_t count = 5;
    // Allocated with malloc and text_wcsdup because batch_sort_unique works on a heap array and
    // shrinks count in place.
    wchar_t** paths = static_cast<wchar_t**>(std::malloc(count * sizeof(wchar_t*)));
    for (uint32_t i = 0; i < count; ++i)
        paths[i] = text_wcsdup(input[i]);
    // Sorts with case ignored and keeps the first of each duplicate in input order: C:\\A.png is
    // kept over C:\\a.png, and C:\\b.png over c:\\B.PNG.
    batch_sort_unique(paths, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(paths[0], L"C:\\A.png");
    EXPECT_STREQ(paths[1], L"C:\\b.png");
    EXPECT_STREQ(paths[2], L"C:\\c.png");
    // Frees only the first count entries that the call left in the array.
    for (uint32_t i = 0; i < count; ++i)
        std::free(paths[i]);
    std::free(paths);
}

// Case is ignored (".JPG"), only the last dot counts ("a.b.cr3"), and the extension has to be on
// the file name, not on a folder ("x.png\\noext").
TEST(BatchConvertRules, ReadableExtensions)
{
    EXPECT_TRUE(batch_convert_extension_ok(L"C:\\a.JPG"));
    EXPECT_TRUE(batch_convert_extension_ok(L"C:\\a.b.cr3"));
    EXPECT_TRUE(batch_convert_extension_ok(L"C:\\a.pdf"));
    EXPECT_FALSE(batch_convert_extension_ok(L"C:\\a.xcf"));
    EXPECT_FALSE(batch_convert_extension_ok(L"C:\\a.txt"));
    EXPECT_FALSE(batch_convert_extension_ok(L"C:\\x.png\\noext"));
}

}  // namespace
