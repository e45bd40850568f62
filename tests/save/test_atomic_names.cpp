// Temporary names beside a target: the long form while the name leaves room
// for the longest suffix, the short form beyond, both separators, and the
// limits at and one past. Out buffers are heap vectors of exactly the
// documented size so that AddressSanitizer catches a write past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save/atomic_names.h"

namespace {

// Picks which of the two encoders make_name calls. In every row here, FOR_TARGET may keep the
// whole target as the prefix, while BESIDE puts the temporary in the target's folder.
enum Kind { FOR_TARGET, BESIDE };

// The encoders write straight into out.data() and receive no length, so the vector's size is the
// only bound they meet. A false return means the name was refused.
bool make_name(Kind kind, const std::wstring& target, unsigned long process_id, unsigned long tick, unsigned attempt,
              std::vector<wchar_t>& out)
{
    return kind == FOR_TARGET ? encode_temp_name_for_target(target.c_str(), process_id, tick, attempt, out.data())
                              : encode_temp_name_beside(target.c_str(), process_id, tick, attempt, out.data());
}

TEST(AtomicNames, LongFormWhileItFitsShortFormBeyond)
{
    const std::wstring name219(219, L'n');  // 219 + the longest suffix (36) = 255 units
    // This name is one unit longer than name219. 220 + 36 = 256 passes the component limit, so it
    // takes the short form even though the row's own suffix ".velisk-1-2-3.tmp" (17 units) would
    // have fit.
    const std::wstring name220(220, L'n');
    // 236 units plus ".png" gives 240, which is past 219, so every row built on it expects the
    // short form.
    const std::wstring name240 = std::wstring(236, L'l') + L".png";
    struct Row {
        const char* what;
        Kind kind;
        std::wstring target;
        unsigned long process_id, tick;
        unsigned attempt;
        std::wstring expected;
    };
    const Row rows[] = {
        {"ordinary name", FOR_TARGET, L"C:\\Bilder\\a.png", 1234, 5678, 0, L"C:\\Bilder\\a.png.velisk-1234-5678-0.tmp"},
        {"longest suffix on a name of 219 units", FOR_TARGET, L"C:\\" + name219, 4294967295UL, 4294967295UL, 99,
         L"C:\\" + name219 + L".velisk-4294967295-4294967295-99.tmp"},
        {"the decision takes the longest suffix, not this one", FOR_TARGET, L"C:\\B\\" + name220, 1, 2, 3,
         L"C:\\B\\.velisk-1-2-3.tmp"},
        {"name of 240 units", FOR_TARGET, L"C:\\Bilder\\" + name240, 77, 88, 5, L"C:\\Bilder\\.velisk-77-88-5.tmp"},
        {"slash separates too", FOR_TARGET, L"C:/Bilder/" + name240, 1, 2, 3, L"C:/Bilder/.velisk-1-2-3.tmp"},
        {"the last separator of either kind", FOR_TARGET, L"C:\\a/b\\c/" + name240, 1, 2, 3,
         L"C:\\a/b\\c/.velisk-1-2-3.tmp"},
        {"a long folder with a short name: the whole path decides", FOR_TARGET, L"C:\\" + name240 + L"\\a.png", 1,
         2, 3, L"C:\\" + name240 + L"\\.velisk-1-2-3.tmp"},
        {"long name without a folder", FOR_TARGET, name240, 1, 2, 3, L".velisk-1-2-3.tmp"},
        {"beside: backslash", BESIDE, L"C:\\Bilder\\a.png", 1234, 5678, 31, L"C:\\Bilder\\.velisk-1234-5678-31.tmp"},
        {"beside: slash", BESIDE, L"C:/Bilder/a.png", 1, 2, 0, L"C:/Bilder/.velisk-1-2-0.tmp"},
        {"beside: slash after backslash", BESIDE, L"C:\\Bilder/sub/a.png", 1, 2, 0,
         L"C:\\Bilder/sub/.velisk-1-2-0.tmp"},
        {"beside: no folder", BESIDE, L"a.png", 1, 2, 0, L".velisk-1-2-0.tmp"},
        {"beside: drive root", BESIDE, L"D:\\a.png", 1, 2, 0, L"D:\\.velisk-1-2-0.tmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh buffer filled with '#', so nothing left by an earlier row can pass
        // for this row's output.
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        ASSERT_TRUE(make_name(row.kind, row.target, row.process_id, row.tick, row.attempt, out));
        const std::wstring name(out.data());
        EXPECT_EQ(name, row.expected);
        // This counts the units after the last separator of either kind. With no separator,
        // find_last_of gives npos and the unsigned sum wraps, so the whole name counts, as in the
        // folderless rows.
        const size_t component = name.size() - name.find_last_of(L"\\/") - 1;
        EXPECT_LE(component, static_cast<size_t>(ENCODE_NAME_COMPONENT_MAX));
    }
    // Both whole paths are short (222 and 223 units, whose longest temporaries of 258 and 259 stay
    // below MAX_PATH), so only the final component decides. 219 + 36 = 255 keeps the long form;
    // 220 + 36 = 256 does not.
    EXPECT_FALSE(encode_temp_name_is_short((L"C:\\" + name219).c_str()));
    EXPECT_TRUE(encode_temp_name_is_short((L"C:\\" + name220).c_str()));
}

// Windows refuses paths of MAX_PATH (260) units and more unless they are
// given in the "\\?\" form or the system has long paths enabled: the long
// form is taken only while even the longest suffix keeps the whole temporary
// path below that, so a target that opens also gets a temporary that opens
// whenever its folder leaves room for the suffix.
TEST(AtomicNames, TheWholePathDecidesTheForm)
{
    struct Row {
        const char* what;
        size_t folder_length;  // with its separator
        size_t target_length;
        bool short_form;
    };
    // The 223 and 224 rows sit on the whole-path limit: 223 + 36 = 259 stays below 260, while 224
    // + 36 = 260 reaches it. The later rows have names of at most 219 units, so only the whole
    // path can make them short.
    const Row rows[] = {
        {"short path", 10, 30, false},
        {"223 units: the longest temporary has 259", 10, 223, false},
        {"224 units", 10, 224, true},
        {"240 units in a short folder", 40, 240, true},
        {"240 units, folder of 200", 200, 240, true},
        {"259 units, folder of 223", 223, 259, true},
        {"259 units, name of 4", 255, 259, true},
        {"300 units, folder of 100", 100, 300, true},
        {"1000 units, folder of 900", 900, 1000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The folder has exactly folder_length units: "C:\" (3), then folder_length - 4 letters,
        // then the closing separator (1). The target adds target_length - folder_length name
        // units.
        const std::wstring folder = L"C:\\" + std::wstring(row.folder_length - 4, L'f') + L"\\";
        const std::wstring target = folder + std::wstring(row.target_length - row.folder_length, L'n');
        ASSERT_EQ(target.size(), row.target_length);
        EXPECT_EQ(encode_temp_name_is_short(target.c_str()), row.short_form);
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        ASSERT_TRUE(encode_temp_name_for_target(target.c_str(), 4294967295UL, 4294967295UL, 99, out.data()));
        const std::wstring name(out.data());
        // The short form keeps only the folder. With a folder of 223 the temporary is 223 + 36 =
        // 259 units, but with a folder of 900 it is 936, so the check below is skipped.
        EXPECT_EQ(name, (row.short_form ? folder : target) + L".velisk-4294967295-4294967295-99.tmp");
        // Only a folder that leaves room for the longest suffix can promise a temporary below the
        // limit. A folder of 900 units cannot, whatever the form.
        if (row.folder_length + ENCODE_TEMP_SUFFIX_MAX < ENCODE_SHORT_PATH_LIMIT) {
            EXPECT_LT(name.size(), static_cast<size_t>(ENCODE_SHORT_PATH_LIMIT)) << "a folder with room for the suffix";
        }
    }
}

TEST(AtomicNames, LimitsAtAndOnePast)
{
    struct Row {
        const char* what;
        Kind kind;
        size_t folder_length;  // with its separator
        size_t name_length;
        bool ok;
    };
    // Both FOR_TARGET pairs pass at 32650 units and fail one past it, whatever the split between
    // folder and name. BESIDE is bounded by its folder part of 32500 units, and the name's length
    // does not count.
    const Row rows[] = {
        {"target of 32650 units", FOR_TARGET, 32000, 650, true},  // short form: the name is long
        {"target of 32651 units", FOR_TARGET, 32000, 651, false},
        {"target of 32650 units, short name", FOR_TARGET, 32645, 5, true},
        {"target of 32651 units, short name", FOR_TARGET, 32646, 5, false},
        {"folder part of 32500 units", BESIDE, 32500, 5, true},
        {"folder part of 32501 units", BESIDE, 32501, 5, false},
        {"folder part of 32500 units, long name", BESIDE, 32500, 260, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The folder part is folder_length units including the backslash, so the target is
        // folder_length + name_length units. No drive prefix is needed because only lengths are
        // tested.
        const std::wstring target =
            std::wstring(row.folder_length - 1, L'f') + L"\\" + std::wstring(row.name_length, L'n');
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        ASSERT_EQ(make_name(row.kind, target, 4294967295UL, 4294967295UL, 99, out), row.ok);
        if (row.ok) {
            const std::wstring name(out.data());
            // Every FOR_TARGET target here is far past MAX_PATH, so is_short holds and the prefix
            // is the folder. The expression still covers a long-form target.
            const bool whole_target = row.kind == FOR_TARGET && !encode_temp_name_is_short(target.c_str());
            const size_t prefix = whole_target ? target.size() : row.folder_length;
            EXPECT_EQ(name.compare(0, prefix, target, 0, prefix), 0);
            EXPECT_EQ(name.substr(prefix), L".velisk-4294967295-4294967295-99.tmp");
        } else {
            // out was filled with '#', so an untouched first unit shows the encoder wrote nothing,
            // not even a terminator.
            EXPECT_EQ(out[0], L'#') << "a refused name leaves out unchanged";
        }
    }
}

// Paths past MAX_PATH reach the file calls in the "\\?\" form, made from
// the full path GetFullPathNameW gives.
TEST(AtomicNames, LongPathForm)
{
    struct Row {
        const char* what;
        std::wstring full;
        bool ok;
        std::wstring expected;
    };
    // This path is FILE_PATH_CAPACITY - 5 units: "C:\" (3) plus the letters. With "\\?\" (4) in
    // front it becomes capacity - 1 units, and the terminator fills the buffer exactly.
    const std::wstring longest = L"C:\\" + std::wstring(FILE_PATH_CAPACITY - 1 - 4 - 3, L'x');
    // The share path begins with "\\s\" (4 units) and is capacity - 7 units in all. The result
    // drops one leading backslash and adds "\\?\UNC" (7), again giving capacity - 1 units plus the
    // terminator.
    const std::wstring share = L"\\\\s\\" + std::wstring(FILE_PATH_CAPACITY - 1 - 10, L'x');
    const Row rows[] = {
        {"drive path", L"C:\\Bilder\\a.png", true, L"\\\\?\\C:\\Bilder\\a.png"},
        {"share", L"\\\\server\\share\\a.png", true, L"\\\\?\\UNC\\server\\share\\a.png"},
        {"already in that form", L"\\\\?\\C:\\a.png", true, L"\\\\?\\C:\\a.png"},
        {"device namespace", L"\\\\.\\C:\\a.png", true, L"\\\\.\\C:\\a.png"},
        {"relative", L"a.png", false, L""},
        {"relative to a drive", L"C:a.png", false, L""},
        {"relative to the root", L"\\a.png", false, L""},
        {"empty", L"", false, L""},
        {"the longest drive path that fits", longest, true, L"\\\\?\\" + longest},
        {"one past", longest + L"x", false, L""},
        {"the longest share path that fits", share, true, L"\\\\?\\UNC" + share.substr(1)},
        {"one past, share", share + L"x", false, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        // A refused path must return false and leave the buffer as it was filled.
        ASSERT_EQ(encode_long_path_form(row.full.c_str(), out.data()), row.ok);
        if (row.ok)
            EXPECT_EQ(std::wstring(out.data()), row.expected);
        else
            EXPECT_EQ(out[0], L'#') << "a refused path leaves out unchanged";
    }
}

}  // namespace
