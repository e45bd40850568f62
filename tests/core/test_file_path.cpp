// Path rules: joins at and one past their limits, extensions, drive letters.
// Out buffers are heap vectors of exactly the documented size so that
// AddressSanitizer catches a write past them.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace {

// run_join hides that file_path_join_nonempty takes (folder, name, out) while the other two take
// out first.
enum JoinKind { JOIN, COMBINE, JOIN_NONEMPTY };

int run_join(JoinKind kind, wchar_t* out, const wchar_t* folder, const wchar_t* name)
{
    switch (kind) {
    case JOIN:
        return file_path_join(out, folder, name);
    case COMBINE:
        return file_path_combine(out, folder, name);
    default:
        return file_path_join_nonempty(folder, name, out);
    }
}

// Worked limits: join allows 16000 + 16766 + 2 = 32768 even when the folder already ends in a
// backslash. combine allows 16000 + 16765 + 2 = 32767. join_nonempty counts the real result: 16000
// + separator + 16766 = 32767, or 16000 + 16767 = 32767 after a slash, where no separator is
// added.
TEST(FilePath, JoinLimitsExactlyAtAndOnePast)
{
    struct Row {
        const char* what;
        JoinKind kind;
        size_t folder_len;
        wchar_t folder_end;  // last character of the folder
        size_t name_len;
        int ok;
    };
    // join: length(folder) + length(name) + 2 <= 32768; combine: <= 32767;
    // join_nonempty: the result (with any inserted separator) <= 32767 units.
    const Row rows[] = {
        {"join at limit", JOIN, 16000, L'a', 16766, 1},
        {"join one past", JOIN, 16000, L'a', 16767, 0},
        {"join at limit, folder ends in backslash", JOIN, 16000, L'\\', 16766, 1},
        {"join one past, folder ends in backslash", JOIN, 16000, L'\\', 16767, 0},
        {"combine at limit", COMBINE, 16000, L'a', 16765, 1},
        {"combine one past", COMBINE, 16000, L'a', 16766, 0},
        {"nonempty at limit", JOIN_NONEMPTY, 16000, L'a', 16766, 1},
        {"nonempty one past", JOIN_NONEMPTY, 16000, L'a', 16767, 0},
        {"nonempty at limit, folder ends in slash", JOIN_NONEMPTY, 16000, L'/', 16767, 1},
        {"nonempty one past, folder ends in slash", JOIN_NONEMPTY, 16000, L'/', 16768, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // folder_len - 1 'f's plus the chosen last character gives exactly folder_len units.
        std::wstring folder(row.folder_len - 1, L'f');
        folder += row.folder_end;
        const std::wstring name(row.name_len, L'n');
        // Exactly FILE_PATH_CAPACITY units filled with '#', so an unchanged out[0] proves a failed
        // join wrote nothing.
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        ASSERT_EQ(run_join(row.kind, out.data(), folder.c_str(), name.c_str()), row.ok);
        if (row.ok) {
            // A separator is expected unless the folder ends in a backslash, or, for join_nonempty
            // only, in a forward slash.
            const bool separator = row.folder_end != L'\\' && !(row.kind == JOIN_NONEMPTY && row.folder_end == L'/');
            EXPECT_EQ(std::wstring(out.data()), folder + (separator ? L"\\" : L"") + name);
        } else {
            EXPECT_EQ(out[0], L'#') << "a failed join leaves out unchanged";
        }
    }
}

// join with an empty folder yields the name alone, while join_nonempty fails. A root such as "C:\"
// gets no second backslash.
TEST(FilePath, JoinSeparators)
{
    struct Row {
        JoinKind kind;
        const wchar_t* folder;
        const wchar_t* name;
        int ok;
        const wchar_t* result;
    };
    const Row rows[] = {
        {JOIN, L"C:\\a", L"b.jpg", 1, L"C:\\a\\b.jpg"},
        {JOIN, L"C:\\", L"b.jpg", 1, L"C:\\b.jpg"},
        {JOIN, L"", L"b.jpg", 1, L"b.jpg"},
        {COMBINE, L"C:\\a", L"b", 1, L"C:\\a\\b"},
        {JOIN_NONEMPTY, L"C:/a/", L"b", 1, L"C:/a/b"},
        {JOIN_NONEMPTY, L"C:\\a", L"b", 1, L"C:\\a\\b"},
        {JOIN_NONEMPTY, L"", L"b", 0, nullptr},
    };
    for (const Row& row : rows) {
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, 0);
        EXPECT_EQ(run_join(row.kind, out.data(), row.folder, row.name), row.ok) << row.folder << L" + " << row.name;
        if (row.ok) {
            EXPECT_EQ(std::wstring(out.data()), row.result);
        }
    }
}

// out may be the same buffer as the folder (join) or the name (join_nonempty), and the result is
// still complete.
TEST(FilePath, JoinIntoTheFoldersOrTheNamesBuffer)
{
    std::vector<wchar_t> buffer(FILE_PATH_CAPACITY, 0);
    wcscpy(buffer.data(), L"C:\\pictures");
    ASSERT_TRUE(file_path_join(buffer.data(), buffer.data(), L"a.png"));
    EXPECT_EQ(std::wstring(buffer.data()), L"C:\\pictures\\a.png");

    wcscpy(buffer.data(), L"a.png");
    ASSERT_TRUE(file_path_join_nonempty(L"C:\\pictures", buffer.data(), buffer.data()));
    EXPECT_EQ(std::wstring(buffer.data()), L"C:\\pictures\\a.png");
}

// The name part is whatever follows the last separator of either kind. A trailing separator gives
// an empty name.
TEST(FilePath, NamePart)
{
    EXPECT_EQ(std::wstring(file_name_part(L"C:\\a\\b.jpg")), L"b.jpg");
    EXPECT_EQ(std::wstring(file_name_part(L"C:/a/b")), L"b");
    EXPECT_EQ(std::wstring(file_name_part(L"b.jpg")), L"b.jpg");
    EXPECT_EQ(std::wstring(file_name_part(L"C:\\a\\")), L"");

    std::vector<wchar_t> out(FILE_NAME_PART_CAPACITY, 0);
    const std::wstring long_name = L"C:\\a\\" + std::wstring(600, L'x');
    // Copies at most 511 units and returns the count copied, here 511 of 600.
    EXPECT_EQ(file_copy_name_part(long_name.c_str(), out.data()), 511u);
    EXPECT_EQ(std::wstring(out.data()), std::wstring(511, L'x'));
}

// Only a dot after the last separator counts, and only the last dot is replaced, so "b.tar.gz"
// becomes "b.tar.x". An empty extension just removes it. A name starting with a dot is taken as
// all extension, so ".hidden" becomes ".png".
TEST(FilePath, ReplaceExtension)
{
    struct Row {
        const wchar_t* path;
        const wchar_t* extension;
        const wchar_t* result;
    };
    const Row rows[] = {
        {L"C:\\a\\b.jpg", L".png", L"C:\\a\\b.png"},
        {L"C:\\a.b\\c", L".png", L"C:\\a.b\\c.png"},  // a dot in a folder name is no extension
        {L"C:/a.b/c", L".png", L"C:/a.b/c.png"},      // nor with forward slashes
        {L"C:\\a\\b", L".png", L"C:\\a\\b.png"},
        {L"C:\\a\\b.tar.gz", L".x", L"C:\\a\\b.tar.x"},
        {L"b.jpg", L"", L"b"},
        {L"C:\\a\\.hidden", L".png", L"C:\\a\\.png"},
    };
    for (const Row& row : rows) {
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, 0);
        ASSERT_TRUE(file_replace_extension(row.path, out.data(), row.extension)) << row.path;
        EXPECT_EQ(std::wstring(out.data()), row.result);
    }
}

// With a path of exactly FILE_REPLACE_EXTENSION_MAX_PATH units, a 68-unit extension fits and 69
// fails. A path one unit longer fails even with a 4-unit extension, instead of being shortened.
TEST(FilePath, ReplaceExtensionFailsRatherThanCutThePath)
{
    struct Row {
        const char* what;
        size_t path_len;  // "C:\" and x's, no extension
        size_t extension_len;
        int ok;
    };
    const Row rows[] = {
        {"longest path", FILE_REPLACE_EXTENSION_MAX_PATH, 68, 1},
        {"one unit longer would have to be cut", FILE_REPLACE_EXTENSION_MAX_PATH + 1, 4, 0},
        {"result one past the path limit", FILE_REPLACE_EXTENSION_MAX_PATH, 69, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // path_len includes the "C:\" prefix, so there are path_len - 3 x's. extension_len
        // includes the dot.
        const std::wstring path = L"C:\\" + std::wstring(row.path_len - 3, L'x');
        const std::wstring extension = L"." + std::wstring(row.extension_len - 1, L'e');
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, L'#');
        ASSERT_EQ(file_replace_extension(path.c_str(), out.data(), extension.c_str()), row.ok);
        if (row.ok) {
            EXPECT_EQ(std::wstring(out.data()), path + extension);
        } else {
            EXPECT_EQ(out[0], L'#');
        }
    }
}

// Expected rules: an ASCII letter of either case, then a colon and a separator, returned
// upper-cased. "c:", "c:x", digits and non-ASCII letters give 0. A "\\?\" prefix is skipped before
// the same test, so "\\?\d:" and "\\?\UNC\..." give 0. A null path gives 0.
TEST(FilePath, DriveLetter)
{
    struct Row {
        const wchar_t* path;
        wchar_t letter;
    };
    const Row rows[] = {
        {L"c:\\x", L'C'},          {L"C:/x", L'C'},           {L"z:\\", L'Z'},
        {L"c:", 0},                {L"c:x", 0},               {L"1:\\x", 0},
        {L"\u00e4:\\x", 0},        {L"", 0},                  {L"\\\\server\\share", 0},
        {L"\\\\?\\d:\\x\\y", L'D'}, {L"\\\\?\\d:\\", L'D'},     {L"\\\\?\\d:", 0},
        {L"\\\\?\\UNC\\srv\\s", 0}, {L"\\\\?\\", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(file_drive_letter(row.path), row.letter) << row.path;
    EXPECT_EQ(file_drive_letter(nullptr), 0);
}

// The folder part ends at the last separator of either kind. A drive root keeps its separator
// ("C:\", "C:/"), while a share path drops the one before the file. With no separator the call
// returns false. out.size() is passed as the capacity.
TEST(FilePath, FolderPartKeepsADriveRoot)
{
    struct Row {
        const wchar_t* path;
        const wchar_t* folder;  // null: no separator
    };
    const Row rows[] = {
        {L"C:\\a\\b.jpg", L"C:\\a"},
        {L"C:\\b.jpg", L"C:\\"},
        {L"C:/b.jpg", L"C:/"},
        {L"C:\\a/b.jpg", L"C:\\a"},
        {L"\\\\srv\\share\\x.jpg", L"\\\\srv\\share"},
        {L"b.jpg", nullptr},
    };
    for (const Row& row : rows) {
        std::vector<wchar_t> out(FILE_PATH_CAPACITY, 0);
        EXPECT_EQ(file_path_folder_part(row.path, out.data(), out.size()), row.folder != nullptr) << row.path;
        if (row.folder) {
            EXPECT_EQ(std::wstring(out.data()), row.folder);
        }
    }
}

}  // namespace
