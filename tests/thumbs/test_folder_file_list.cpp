/*
 * Tests the folder file list and the supported-extension table through their public calls. Entries
 * are added with a name and a time, then sorted by name or newest first with a comparison the
 * caller passes in. They are then looked up by name and stepped through with indices that wrap
 * around. The List wrapper owns one FolderFileList per test and frees it when the test leaves
 * scope. The last test checks both ends of the extension table and how three groupings classify a
 * set of paths.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "decode/supported_extensions.h"
#include "thumbs/folder_file_list.h"

namespace {

// Folds each character with towupper and returns -1, 0 or 1 at the first difference. A shorter
// string therefore sorts first: for "a" against "ab" the folded 0 is below 'B', giving -1. It
// returns 0 only when both strings reach their terminator together.
int nocase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wint_t x = std::towupper(*a), y = std::towupper(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

// Zero-initialised, so the first add starts from an empty list. The destructor frees the list even
// when an ASSERT leaves the test early.
struct List {
    FolderFileList list = {};
    ~List() { folder_list_free(&list); }
    // Copies the names out in list order, so EXPECT_EQ can compare that order with a vector
    // literal.
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> out;
        for (size_t i = 0; i < list.count; ++i)
            out.push_back(list.entries[i].name);
        return out;
    }
};

TEST(FolderFileList, SortsByNameOrNewestFirst)
{
    List l;
    ASSERT_TRUE(folder_list_add(&l.list, L"b.png", 5));
    ASSERT_TRUE(folder_list_add(&l.list, L"A.jpg", 5));
    ASSERT_TRUE(folder_list_add(&l.list, L"c.gif", 9));
    ASSERT_TRUE(folder_list_add(&l.list, L"a.jpg", 1));
    // Mode 0 sorts by name with nocase. A.jpg and a.jpg compare equal under nocase, yet the
    // expected order puts A.jpg first, so names that are equal without case still come out in a
    // fixed order.
    folder_list_sort(&l.list, 0, nocase);
    EXPECT_EQ(l.names(), (std::vector<std::wstring>{L"A.jpg", L"a.jpg", L"b.png", L"c.gif"}));
    folder_list_sort(&l.list, 1, nocase);
    // Newest first; the equal times of A.jpg and b.png fall back to names.
    EXPECT_EQ(l.names(), (std::vector<std::wstring>{L"c.gif", L"A.jpg", L"b.png", L"a.jpg"}));
}

TEST(FolderFileList, FindPrefersTheExactName)
{
    List l;
    for (const wchar_t* name : {L"A.jpg", L"a.jpg", L"b.png"})
        ASSERT_TRUE(folder_list_add(&l.list, name, 0));
    folder_list_sort(&l.list, 0, nocase);
    // Of two names that are equal without case, find returns the index of the exact match: a.jpg
    // is at 1 and A.jpg is at 0.
    EXPECT_EQ(folder_list_find(&l.list, L"a.jpg", nocase), 1);
    EXPECT_EQ(folder_list_find(&l.list, L"A.jpg", nocase), 0);
    EXPECT_EQ(folder_list_find(&l.list, L"B.PNG", nocase), 2) << "no exact match: case-insensitive";
    EXPECT_EQ(folder_list_find(&l.list, L"gone.png", nocase), -1);

    // Stepping from a.jpg and from A.jpg reaches the other one: no dead end.
    EXPECT_EQ(folder_list_neighbour(0, 3, 1), 1u);
    EXPECT_EQ(folder_list_neighbour(1, 3, -1), 0u);
}

TEST(FolderFileList, StepsWrapAround)
{
    // The arguments are (index, count, direction). Forward from the last of 3 gives 0 and back
    // from 0 gives 2; with a single entry both directions stay at 0.
    EXPECT_EQ(folder_list_neighbour(2, 3, 1), 0u);
    EXPECT_EQ(folder_list_neighbour(0, 3, -1), 2u);
    EXPECT_EQ(folder_list_neighbour(0, 1, 1), 0u);
    EXPECT_EQ(folder_list_neighbour(0, 1, -1), 0u);
}

TEST(FolderFileList, GrowsPastItsFirstCapacity)
{
    List l;
    // 600 adds pass the list's first capacity. The expected capacity of 1024 shows that capacity
    // grows in steps larger than one entry.
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(folder_list_add(&l.list, std::to_wstring(i).c_str(), static_cast<uint64_t>(i)));
    EXPECT_EQ(l.list.count, 600u);
    EXPECT_EQ(l.list.capacity, 1024u);
}

TEST(SupportedExtensions, TableAndGroups)
{
    EXPECT_STREQ(g_decode_supported_extensions[0], L".bmp");
    EXPECT_STREQ(g_decode_supported_extensions[DECODE_SUPPORTED_EXTENSION_COUNT - 1], L".pdf");
    // Each case gives the expected answer of three checks: supported at all, in the HEIC group,
    // and in the WIC group.
    struct Case {
        const wchar_t* path;
        bool supported, heic, wic;
    } cases[] = {
        {L"C:\\p\\x.JPG", true, false, false},   {L"x.heif", true, true, true},
        {L"x.HEIC", true, true, true},           {L"x.dds", true, false, true},
        {L"x.x3f", true, false, true},           {L"x.xcf", true, false, false},
        {L"x.mp4", false, false, false},         {L"x.exe", false, false, false},
        {L"noext", false, false, false},         {L"x.jpg.txt", false, false, false},
        {L"x.J\u0130G", false, false, false},   // only A-Z fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewer_is_supported_ext(c.path), c.supported) << c.path;
        EXPECT_EQ(decode_is_heic_ext(c.path), c.heic) << c.path;
        EXPECT_EQ(decode_is_wic_ext(c.path), c.wic) << c.path;
    }
    // The path's extension is compared without case. A path with no dot has no extension and
    // matches nothing.
    EXPECT_TRUE(decode_ext_equals(L"a.TIFF", L".tiff"));
    EXPECT_FALSE(decode_ext_equals(L"a", L".tiff"));
}

}  // namespace
