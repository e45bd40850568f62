// The folder position against a real folder under Wine. The fixture folder
// holds a.jpg and A.jpg side by side, which only a case-sensitive file system
// (Wine's drives, like a Linux checkout) can hold.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/file_path.h"
#include "tests/support/test_paths.h"
#include "thumbs/folder_position.h"

namespace {

std::wstring folder() { return test_data_dir() + L"folder\\"; }

std::wstring step(const std::wstring& from, int direction, int* position, int* count)
{
    wchar_t neighbour[FILE_PATH_CAPACITY] = {};
    if (!thumbs_folder_position_of(from.c_str(), neighbour, direction, position, count))
        return L"";
    return neighbour;
}

TEST(FolderPosition, StepsThroughTheFolderInSortOrder)
{
    // Supported files by name: A.jpg, a.jpg, b.JPG, c.gif, e.pdf (x.txt and the
    // sub-folder d.jpg are not listed).
    int position = 0, count = 0;
    std::wstring current = folder() + L"a.jpg";
    EXPECT_EQ(step(current, 0, &position, &count), L"");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(position, 2);

    const wchar_t* expected[] = {L"b.JPG", L"c.gif", L"e.pdf", L"A.jpg", L"a.jpg"};
    for (const wchar_t* name : expected) {
        current = step(current, 1, &position, &count);
        EXPECT_EQ(current, folder() + name);
    }
    current = step(current, -1, &position, &count);
    EXPECT_EQ(current, folder() + L"A.jpg") << "previous from a.jpg is A.jpg";
    EXPECT_EQ(position, 2);
}

TEST(FolderPosition, MissingFileHasNoPosition)
{
    int position = 7, count = 7;
    EXPECT_EQ(step(folder() + L"gone.png", 1, &position, &count), L"");
    EXPECT_EQ(position, 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(step(L"no-backslash.png", 1, &position, &count), L"");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(step(L"", 1, &position, &count), L"");
}

}  // namespace
