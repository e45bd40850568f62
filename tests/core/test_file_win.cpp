// File helpers against real files under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/text_win.h"
#include "tests/support/test_paths.h"

namespace {

bool write_file(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const int ok = file_write_all(file, bytes.data(), bytes.size());
    CloseHandle(file);
    return ok != 0;
}

bool same_identity(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume_serial == b.volume_serial && a.file_index == b.file_index && a.creation_time == b.creation_time;
}

struct TempDir {
    std::wstring path;
    explicit TempDir(const wchar_t* name) : path(test_temp_dir(name)) {}
    ~TempDir() { test_remove_tree(path); }
};

TEST(FileIdentity, SurvivesRename)
{
    TempDir dir(L"identity");
    const std::wstring a = dir.path + L"a.jpg";
    const std::wstring b = dir.path + L"b.jpg";
    const std::wstring other = dir.path + L"other.jpg";
    ASSERT_TRUE(write_file(a, "first content"));
    ASSERT_TRUE(write_file(other, "first content"));

    FileIdentity before = {};
    ASSERT_TRUE(file_get_identity(a.c_str(), &before));
    ASSERT_TRUE(MoveFileW(a.c_str(), b.c_str()));
    FileIdentity renamed = {};
    ASSERT_TRUE(file_get_identity(b.c_str(), &renamed));
    EXPECT_TRUE(same_identity(before, renamed));

    // Windows also keeps the identity over an in-place rewrite; Wine derives
    // the creation time from the inode's change time, so a rewrite is not
    // checked here.

    FileIdentity different = {};
    ASSERT_TRUE(file_get_identity(other.c_str(), &different));
    EXPECT_FALSE(same_identity(before, different));
}

TEST(FileIdentity, NoIdentityForFoldersOrMissingFiles)
{
    TempDir dir(L"identity-none");
    FileIdentity identity = {};
    EXPECT_FALSE(file_get_identity(dir.path.c_str(), &identity));
    EXPECT_FALSE(file_get_identity((dir.path + L"missing.jpg").c_str(), &identity));
}

TEST(FileIdentity, LinksAreNotFollowed)
{
    TempDir dir(L"identity-link");
    FileIdentity identity = {};
    const std::wstring target = dir.path + L"target.jpg";
    const std::wstring link = dir.path + L"link.jpg";
    ASSERT_TRUE(write_file(target, "x"));
    // Wine 8 answers CreateSymbolicLinkW with success but creates nothing, and
    // has no reparse points at all: check that a link really exists.
    const BOOL created = CreateSymbolicLinkW(link.c_str(), target.c_str(), 0);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (!created || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic links on this system";
    EXPECT_FALSE(file_get_identity(link.c_str(), &identity)) << "a link is not followed to its existing target";
}

TEST(FileIo, WritesAndReadsBeyondOnePiece)
{
    TempDir dir(L"io");
    const std::wstring path = dir.path + L"big.bin";
    std::string data(3 * 1048576 + 5, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 16));
    ASSERT_TRUE(write_file(path, data));

    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string back(data.size(), '\0');
    EXPECT_TRUE(file_read_exact(file, back.data(), back.size()));
    EXPECT_TRUE(back == data);
    char extra = 0;
    EXPECT_FALSE(file_read_exact(file, &extra, 1)) << "nothing left: a short read fails";
    CloseHandle(file);
}

TEST(FileIo, DirectoryTreeAndExistence)
{
    TempDir dir(L"tree");
    const std::wstring deep = dir.path + L"a\\b\\c";
    EXPECT_FALSE(file_exists(deep.c_str()));
    EXPECT_TRUE(file_create_dir_tree(deep.c_str()));
    EXPECT_TRUE(file_exists(deep.c_str()));
    EXPECT_TRUE(file_create_dir_tree(deep.c_str())) << "an existing folder is success";
}

TEST(FileIo, CurrentImageAndDialogStartFolder)
{
    TempDir dir(L"current");
    const std::wstring image = dir.path + L"shown.png";
    ASSERT_TRUE(write_file(image, "png"));
    std::vector<wchar_t> folder(FILE_PATH_CAPACITY, 0);

    EXPECT_TRUE(file_current_image_exists(image.c_str()));
    file_dialog_start_folder(image.c_str(), folder.data());
    EXPECT_EQ(std::wstring(folder.data()) + L"\\", dir.path);

    file_dialog_start_folder(L"C:\\shown.png", folder.data());
    EXPECT_EQ(std::wstring(folder.data()), L"C:\\");

    std::wstring folder_path = dir.path;
    folder_path.pop_back();
    EXPECT_FALSE(file_current_image_exists(folder_path.c_str())) << "a folder is no image";

    EXPECT_FALSE(file_current_image_exists(L""));
    EXPECT_FALSE(file_current_image_exists(nullptr));
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    file_dialog_start_folder(L"", folder.data());
    EXPECT_EQ(std::wstring(folder.data()), current);
}

TEST(SystemLibrary, LoadsOnlyByFullPathWithinTheLimit)
{
    HMODULE module = file_load_system_library(L"kernel32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    wchar_t loaded[MAX_PATH];
    GetModuleFileNameW(module, loaded, MAX_PATH);
    EXPECT_EQ(_wcsnicmp(loaded, system, n), 0) << loaded;
    FreeLibrary(module);

    const std::wstring too_long(300, L'x');
    EXPECT_EQ(file_load_system_library(too_long.c_str()), nullptr);
    EXPECT_EQ(file_load_system_library(L""), nullptr);
}

TEST(TextWin, Utf16ToUtf8AndHeapCopies)
{
    char* utf8 = text_utf16_to_utf8(L"a\u00e9\u20ac\U0001F600");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    free(utf8);
    const wchar_t lone[] = {L'x', 0xD800, 0};
    utf8 = text_utf16_to_utf8(lone);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "x\xEF\xBF\xBD");
    free(utf8);

    wchar_t* copy = text_wcsdup_heap(L"Bild.png");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"Bild.png");
    text_heap_free(copy);
    text_heap_free(nullptr);
}

}  // namespace
