// The names a batch-rename pattern gives, and the preview's conflicts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "batch/batch_rename_rules.h"

namespace {

// One row of the pattern table: the first five fields become a RenamePattern, while path and index
// are the source file and its position in the batch; a null expected means batch_rename_new_name
// must return false.
struct NameCase {
    const wchar_t* pattern;
    const wchar_t* search;
    const wchar_t* replace;
    uint64_t start;
    int digits;
    const wchar_t* path;
    uint64_t index;
    const wchar_t* expected;  // null: no valid name
};

TEST(BatchRenameRules, NamesFromPatterns)
{
    // Worked rows: start 7 plus index 1 gives 8, padded to the minimum width 3 as "008", with
    // ".png" taken from the path; start 18446744073709551614 plus index 1 is the largest 64-bit
    // value and still fits, but one more overflows, so the following row builds no name.
    const NameCase cases[] = {
        {L"{name}_{n}", L"", L"", 1, 3, L"C:\\p\\foto.jpg", 0, L"foto_001.jpg"},
        {L"{n}", L"", L"", 7, 3, L"C:\\p\\a.png", 1, L"008.png"},
        {L"{n}", L"", L"", 2, 1, L"C:\\p\\1.jpg", 0, L"2.jpg"},
        {L"{n}", L"", L"", 9, 1, L"C:\\p\\x.jpg", 1, L"10.jpg"},  // the width is a minimum
        {L"{name}", L"IMG", L"Urlaub", 1, 1, L"C:\\p\\IMG_IMG.JPG", 0, L"Urlaub_Urlaub.JPG"},
        {L"{name}", L"img", L"X", 1, 1, L"C:\\p\\IMG_1.jpg", 0, L"IMG_1.jpg"},  // case-sensitive search
        {L"{name}", L"aa", L"b", 1, 1, L"C:\\p\\aaa.jpg", 0, L"ba.jpg"},       // no overlap after a match
        {L"{name}", L".", L"_", 1, 1, L"C:\\p\\a.b.c.jpg", 0, L"a_b_c.jpg"},   // the extension stays
        {L"x{name}", L"", L"", 1, 1, L"C:\\p\\.hidden", 0, L"x.hidden"},       // leading dot: no extension
        {L"{name}", L"", L"", 1, 1, L"C:/p/noext", 0, L"noext"},
        {L"{name}{n}", L"", L"", 18446744073709551614ull, 1, L"a.jpg", 1, L"a18446744073709551615.jpg"},
        {L"{name}{n}", L"", L"", 18446744073709551615ull, 1, L"a.jpg", 1, nullptr},  // beyond 64 bits
        {L"{x}", L"", L"", 1, 1, L"a.jpg", 0, nullptr},
        {L"{name", L"", L"", 1, 1, L"a.jpg", 0, nullptr},
        {L"name}", L"", L"", 1, 1, L"a.jpg", 0, nullptr},
        {L"con", L"", L"", 1, 1, L"a.txt", 0, nullptr},
        {L"{name}", L"a", L"COM1", 1, 1, L"a.jpg", 0, nullptr},
        {L"{name}", L"a", L"COM0", 1, 1, L"a.jpg", 0, L"COM0.jpg"},
        {L"{name}", L"a", L"x:y", 1, 1, L"a.jpg", 0, nullptr},
        {L"{name} ", L"", L"", 1, 1, L"C:\\p\\noext", 0, nullptr},  // ends in a blank
        {L"", L"", L"", 1, 1, L"C:\\p\\noext", 0, nullptr},         // empty name
        {L"", L"", L"", 1, 1, L"C:\\p\\a.jpg", 0, L".jpg"},
    };
    for (const NameCase& c : cases) {
        const RenamePattern rule = {c.pattern, c.search, c.replace, c.start, c.digits};
        // The buffer is compared only when a name was built, so a failing call may leave anything
        // in it.
        wchar_t out[BATCH_NAME_CAPACITY] = L"untouched";
        const bool ok = batch_rename_new_name(&rule, c.path, c.index, out);
        SCOPED_TRACE(std::wstring(c.pattern) + L" / " + c.path);
        // ASSERT ends the loop at the first row whose outcome differs, since the buffer would then
        // hold no name worth comparing.
        ASSERT_EQ(ok, c.expected != nullptr);
        if (ok) {
            EXPECT_STREQ(out, c.expected);
        }
    }
}

TEST(BatchRenameRules, NameLengthLimits)
{
    // 255 characters is the longest name; 1023 the longest buffer.
    const std::wstring base(251, L'b');
    // 251 letters plus ".jpg" is exactly 255 characters, so keeping the name passes and appending
    // one "x" makes 256, which is refused.
    const std::wstring path = L"C:\\p\\" + base + L".jpg";
    const RenamePattern keep = {L"{name}", L"", L"", 1, 1};
    wchar_t out[BATCH_NAME_CAPACITY];
    ASSERT_TRUE(batch_rename_new_name(&keep, path.c_str(), 0, out));
    EXPECT_EQ(std::wcslen(out), 255u);
    const RenamePattern longer = {L"{name}x", L"", L"", 1, 1};
    EXPECT_FALSE(batch_rename_new_name(&longer, path.c_str(), 0, out));
    const RenamePattern huge = {L"{name}", L"b", L"bbbbb", 1, 1};  // 1255 units: over the buffer
    EXPECT_FALSE(batch_rename_new_name(&huge, path.c_str(), 0, out));

    wchar_t buffer[BATCH_NAME_CAPACITY];
    size_t length = 0;
    // Filling the whole 1023-unit capacity succeeds; the next append of even one unit fails and
    // must leave the length and the terminator at index 1023 as they were.
    const std::wstring block(1023, L'z');
    EXPECT_TRUE(batch_append_name(buffer, &length, block.c_str(), 1023));
    EXPECT_FALSE(batch_append_name(buffer, &length, L"z", 1));
    EXPECT_EQ(length, 1023u);
    EXPECT_EQ(buffer[1023], 0);
}

// batch_rename_parse_numbers takes the two text fields: surrounding blanks are accepted, the start
// must fit in 64 bits without a sign or trailing junk, and the digit count must lie within 1 to
// 12.
TEST(BatchRenameRules, NumberFields)
{
    struct {
        const wchar_t* start;
        const wchar_t* digits;
        bool ok;
        uint64_t start_value;
        int digits_value;
    } const cases[] = {
        {L"1", L"3", true, 1, 3},
        {L" 0 ", L"12", true, 0, 12},
        {L"18446744073709551615", L"1", true, 18446744073709551615ull, 1},
        {L"18446744073709551616", L"1", false, 0, 0},
        {L"1", L"0", false, 0, 0},
        {L"1", L"13", false, 0, 0},
        {L"", L"3", false, 0, 0},
        {L"-1", L"3", false, 0, 0},
        {L"1x", L"3", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 99 and are checked only on success, so a rejected input may leave
        // them at any value.
        uint64_t start = 99;
        int digits = 99;
        SCOPED_TRACE(std::wstring(c.start) + L" / " + c.digits);
        ASSERT_EQ(batch_rename_parse_numbers(c.start, c.digits, &start, &digits), c.ok);
        if (c.ok) {
            EXPECT_EQ(start, c.start_value);
            EXPECT_EQ(digits, c.digits_value);
        }
    }
}

TEST(BatchRenameRules, PathWithNameKeepsTheFolder)
{
    struct {
        const wchar_t* path;
        const wchar_t* expected;
    } const cases[] = {
        {L"C:\\a\\b.jpg", L"C:\\a\\n.jpg"},
        {L"C:\\b.jpg", L"C:\\n.jpg"},  // a drive root keeps its single separator
        {L"C:/a/b.jpg", L"C:/a/n.jpg"},
        {L"b.jpg", L"n.jpg"},
    };
    // Each result is a new allocation released with free, holding the folder part of the path
    // followed by the new name.
    for (const auto& c : cases) {
        wchar_t* out = batch_path_with_name(c.path, L"n.jpg");
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected);
        std::free(out);
    }
    // 3 units for "C:\" plus 32758 letters plus the closing separator make 32762; the trailing "x"
    // is the name being replaced.
    const std::wstring folder = L"C:\\" + std::wstring(32758, L'f') + L"\\";  // 32762 units
    EXPECT_EQ(batch_path_with_name((folder + L"x").c_str(), L"abcde"), nullptr) << "32766 units is the limit";
    // 32762 plus the four units of "abcd" reaches 32766 and is accepted, where "abcde" reached
    // 32767 and was refused.
    wchar_t* fits = batch_path_with_name((folder + L"x").c_str(), L"abcd");
    ASSERT_NE(fits, nullptr);
    std::free(fits);
}

struct Disk {
    std::vector<std::wstring> files;
};

bool disk_exists(void* context, const wchar_t* path)
{
    for (const std::wstring& f : static_cast<Disk*>(context)->files) {
        if (batch_name_equal(f.c_str(), path))
            return true;
    }
    return false;
}

// valid is the verdict on the whole preview, while status and names give the expected outcome per
// selected file, in the same order as files.
struct PreviewCase {
    const char* what;
    std::vector<const wchar_t*> files;
    std::vector<std::wstring> on_disk;  // besides the files
    RenamePattern rule;
    bool valid;
    std::vector<int> status;
    std::vector<const wchar_t*> names;  // new paths; null: none built
};

TEST(BatchRenameRules, PreviewConflictsAndStatus)
{
    // In the first case 1.jpg may take 2.jpg because 2.jpg is selected too and moves on to 3.jpg;
    // in the second an unselected 3.JPG occupies 3.jpg, which marks only that row as a conflict
    // yet makes the whole preview invalid.
    const PreviewCase cases[] = {
        {"2.jpg is one of the selected files",
         {L"D:\\f\\1.jpg", L"D:\\f\\2.jpg"}, {}, {L"{n}", L"", L"", 2, 1}, true,
         {RENAME_ROW_OK, RENAME_ROW_OK}, {L"D:\\f\\2.jpg", L"D:\\f\\3.jpg"}},
        {"an unselected file is in the way",
         {L"D:\\f\\1.jpg", L"D:\\f\\2.jpg"}, {L"D:\\f\\3.JPG"}, {L"{n}", L"", L"", 2, 1}, false,
         {RENAME_ROW_OK, RENAME_ROW_CONFLICT}, {L"D:\\f\\2.jpg", L"D:\\f\\3.jpg"}},
        {"two files get one name ignoring case",
         {L"D:\\f\\A.jpg", L"D:\\f\\a.jpg"}, {}, {L"x{name}", L"", L"", 1, 1}, false,
         {RENAME_ROW_OK, RENAME_ROW_CONFLICT}, {L"D:\\f\\xA.jpg", L"D:\\f\\xa.jpg"}},
        {"same name in two folders is fine",
         {L"D:\\f\\a.jpg", L"D:\\g\\a.jpg"}, {}, {L"{name}_{n}", L"", L"", 1, 3}, true,
         {RENAME_ROW_OK, RENAME_ROW_OK}, {L"D:\\f\\a_001.jpg", L"D:\\g\\a_002.jpg"}},
        {"unchanged",
         {L"D:\\f\\a.jpg"}, {}, {L"{name}", L"", L"", 1, 1}, true, {RENAME_ROW_UNCHANGED}, {L"D:\\f\\a.jpg"}},
        {"a change of letter case only is OK",
         {L"D:\\f\\Photo.JPG"}, {}, {L"{name}", L"P", L"p", 1, 1}, true, {RENAME_ROW_OK}, {L"D:\\f\\photo.JPG"}},
        {"one bad pattern spoils all",
         {L"D:\\f\\a.jpg", L"D:\\f\\b.jpg"}, {}, {L"{nam}", L"", L"", 1, 1}, false,
         {RENAME_ROW_CONFLICT, RENAME_ROW_CONFLICT}, {nullptr, nullptr}},
    };
    // Each case gets a fresh disk holding the selected files followed by the extra unselected
    // ones.
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk;
        for (const wchar_t* f : c.files)
            disk.files.push_back(f);
        for (const std::wstring& f : c.on_disk)
            disk.files.push_back(f);
        const uint32_t n = static_cast<uint32_t>(c.files.size());
        // calloc starts every slot at null; rows for which no path is built are expected to still
        // be null after the call.
        wchar_t** paths = static_cast<wchar_t**>(std::calloc(n, sizeof(wchar_t*)));
        std::vector<int> status(n, -1);
        const bool valid = batch_rename_build_preview(&c.rule, c.files.data(), n, disk_exists, &disk, paths,
                                                      status.data());
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(status, c.status);
        // Rows that were built are compared by text, so a change of letter case in the new path
        // must appear exactly as expected.
        for (uint32_t i = 0; i < n; ++i) {
            if (!c.names[i])
                EXPECT_EQ(paths[i], nullptr);
            else
                EXPECT_STREQ(paths[i], c.names[i]);
        }
        batch_free_string_array(paths, n);
    }
}

}  // namespace
