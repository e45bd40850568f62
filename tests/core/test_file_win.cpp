// File helpers against real files under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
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

// A link to an existing target has no identity of its own and never
// borrows the target's. Under Wine CreateSymbolicLinkW reports success and
// makes nothing, so the CTest definition also makes Unix links in the build
// tree (VELISK_TEST_LINKS). Wine shows a Unix link to a folder as a folder
// with a reparse point (0x410), but a Unix link to a file as the file itself,
// which leaves no link to test. A row runs when its link shows as a reparse
// point; for a folder the target itself has no identity either, so that row
// holds the link to the rule's answer, not to how it is reached.
TEST(FileIdentity, LinksAreNotFollowed)
{
    TempDir dir(L"identity-link");
    const std::wstring own_target = dir.path + L"target.jpg", own_link = dir.path + L"link.jpg";
    ASSERT_TRUE(write_file(own_target, "x"));
    CreateSymbolicLinkW(own_link.c_str(), own_target.c_str(), 0);
    const std::wstring unix_links = test_env_dir(L"VELISK_TEST_LINKS");
    struct Row {
        const char* name;
        bool made_here;  // by this test, else by the CTest definition
        std::wstring link, target;
        bool folder;
    } rows[] = {
        {"link made by CreateSymbolicLinkW", true, own_link, own_target, false},
        {"Unix link to a file", false, unix_links + L"link.jpg", unix_links + L"target.jpg", false},
        {"Unix link to a folder", false, unix_links + L"link-folder", unix_links + L"folder", true},
    };
    int checked = 0;
    std::string absent;
    for (const Row& row : rows) {
        const DWORD attributes = GetFileAttributesW(row.link.c_str());
        if ((!row.made_here && unix_links.empty()) || attributes == INVALID_FILE_ATTRIBUTES ||
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            absent += std::string(absent.empty() ? "" : "; ") + row.name;
            continue;
        }
        ASSERT_NE(GetFileAttributesW(row.target.c_str()), INVALID_FILE_ATTRIBUTES) << row.name << ": target exists";
        FileIdentity identity = {};
        if (!row.folder) {
            EXPECT_TRUE(file_get_identity(row.target.c_str(), &identity)) << row.name << ": the target has one";
        }
        EXPECT_FALSE(file_get_identity(row.link.c_str(), &identity)) << row.name;
        ++checked;
    }
    if (!checked)
        GTEST_SKIP() << "no symbolic link shows as one on this system (" << absent << ")";
    if (!absent.empty())
        std::printf("not shown as links here, so not checked: %s\n", absent.c_str());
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
