// The process's own portable decision, taken once at its first settings call:
// copies of this test program started from a temporary folder with a
// Velisk.ini, and from the same folder through another drive letter. (Wine
// gives a program started through "\\?\" its drive letter back, so the
// no-letter case is tested in-process, test_settings_portable.cpp.) The copy
// runs only SettingsChild.Run, which the environment tells what to do and what
// to expect.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/settings.h"
#include "tests/support/gui_driver.h"
#include "tests/core/settings_test_files.h"
#include "tests/support/test_paths.h"
#include "viewer/viewer_state.h"

namespace {

// Returns the variable's value, or an empty string when it is unset, empty, or 1024 units or
// longer. When the buffer is too small, GetEnvironmentVariableW returns the size it needs, which
// is never below 1024, so the length < 1024 test rejects that case.
std::wstring env(const wchar_t* name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// run_child turns an empty string into an unset variable, and the child reads an unset variable as
// "skip this check".
struct ChildRun {
    const wchar_t* role;  // "portable" or "registry"
    std::wstring write;   // SaveFolder to write, or empty
    std::wstring expect;  // SaveFolder expected, or empty
    std::wstring data;    // expected data folder, or empty
};

// Starts `exe` as SettingsChild.Run with the run's environment; its exit code.
DWORD run_child(const std::wstring& exe, const ChildRun& run)
{
    // CreateProcessW below is given a null environment, so the child inherits a copy of these
    // variables.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_CHILD", run.role);
    SetEnvironmentVariableW(L"VELISK_SETTINGS_WRITE", run.write.empty() ? nullptr : run.write.c_str());
    SetEnvironmentVariableW(L"VELISK_SETTINGS_EXPECT", run.expect.empty() ? nullptr : run.expect.c_str());
    SetEnvironmentVariableW(L"VELISK_SETTINGS_DATA", run.data.empty() ? nullptr : run.data.c_str());
    // The quoted program path comes first as the program name. The filter then runs only the child
    // test, so the copy does not run the whole suite again.
    std::wstring command = L"\"" + exe + L"\" --gtest_filter=SettingsChild.Run";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // 0xDEAD stays the result when the process cannot be started or does not finish, so either
    // case fails the caller's check for 0.
    DWORD code = 0xDEAD;
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        // The parent waits up to 60 seconds. On a timeout the copy is ended with exit code 0xDEAD,
        // and code keeps that value.
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateProcess(process.hProcess, 0xDEAD);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The variables are cleared so this process and later children do not inherit them.
    for (const wchar_t* name :
         {L"VELISK_SETTINGS_CHILD", L"VELISK_SETTINGS_WRITE", L"VELISK_SETTINGS_EXPECT", L"VELISK_SETTINGS_DATA"})
        SetEnvironmentVariableW(name, nullptr);
    return code;
}

std::wstring own_path()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Returns an empty string on failure, or when the path fills all MAX_PATH units and may be cut
    // off.
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// Under Wine, drive Z: is the Unix root: the same folder under another letter.
std::wstring same_folder_on_drive_z(const std::wstring& folder)
{
    // Wine's kernel32 export is looked up at run time. The function returns an empty string when
    // the export is absent or returns null. Otherwise it puts "Z:" before the Unix path, turns '/'
    // into '\', widens each byte, and frees the returned buffer on the process heap.
    typedef char*(CDECL * UnixNameFn)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    UnixNameFn unix_name = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!unix_name)
        return std::wstring();
    char* name = unix_name(folder.c_str());
    if (!name)
        return std::wstring();
    std::wstring path = L"Z:";
    for (const char* p = name; *p; ++p)
        path += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    HeapFree(GetProcessHeap(), 0, name);
    // A trailing separator is added so callers can append file names to the result, as they do
    // with app_.
    if (path.back() != L'\\')
        path += L'\\';
    return path;
}

TEST(SettingsChild, Run)
{
    // The copy learns its role from VELISK_SETTINGS_CHILD. In an ordinary run of the suite the
    // variable is unset and the test is skipped.
    const std::wstring role = env(L"VELISK_SETTINGS_CHILD");
    if (role.empty())
        GTEST_SKIP() << "runs only in a copy started by SettingsPortableProcess";
    // The registry role is used for the folder-named Velisk.ini case, and only the mode and title
    // are checked.
    if (role == L"registry") {
        EXPECT_EQ(settings_is_portable(), 0);
        EXPECT_STREQ(viewer_app_title(), L"Velisk");
        return;
    }
    // The first settings call in this process makes the portable decision from the copy's own path
    // in app_.
    EXPECT_EQ(settings_is_portable(), 1);
    EXPECT_STREQ(viewer_app_title(), L"Velisk Portable");
    const std::wstring write = env(L"VELISK_SETTINGS_WRITE");
    if (!write.empty()) {
        // The write comes before the read, so in a single run the value goes through the INI's
        // "@:" form and back with the copy's drive letter.
        EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"SaveFolder", write.c_str()), ERROR_SUCCESS);
    }
    const std::wstring expect = env(L"VELISK_SETTINGS_EXPECT");
    wchar_t text[SETTINGS_STRING_UNITS];
    if (!expect.empty()) {
        EXPECT_EQ(settings_read_string(L"SaveFolder", text), 1);
        EXPECT_EQ(std::wstring(text), expect);
    }
    const std::wstring data = env(L"VELISK_SETTINGS_DATA");
    if (!data.empty()) {
        // An empty name gives the data folder itself, which is compared with the expected folder.
        EXPECT_EQ(settings_data_path(text, L""), 1);
        EXPECT_EQ(std::wstring(text), data);
    }
}

class SettingsPortableProcess : public testing::Test {
protected:
    void SetUp() override
    {
        // The copy is placed in app_, so Velisk.ini and the data folders sit beside it inside a
        // temporary tree that TearDown removes.
        folder_ = test_temp_dir(L"settings-child");
        app_ = folder_ + L"app\\";
        ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr));
        exe_ = app_ + L"settings_child.exe";
        ASSERT_TRUE(CopyFileW(own_path().c_str(), exe_.c_str(), FALSE));
    }
    void TearDown() override { test_remove_tree(folder_); }

    std::wstring folder_, app_, exe_;
};

TEST_F(SettingsPortableProcess, CopyWithIniIsPortableAndPathsFollowTheDrive)
{
    ASSERT_TRUE(settings_test_write_file(app_ + L"Velisk.ini", "[Portable]\r\nDataDirectory=Data\r\n"));
    // Pictures is on the same drive as the copy, e.g. "C:\Pictures" when app_ starts with "C:".
    // The child writes it and reads it back, and the INI must hold it as "@:\", which is
    // 40003A005C00.
    const std::wstring pictures = app_.substr(0, 2) + L"\\Pictures";
    EXPECT_EQ(run_child(exe_, {L"portable", pictures, pictures, app_ + L"Data"}), 0u);
    const std::string ini = settings_test_read_file(app_ + L"Data\\Velisk.ini");
    EXPECT_NE(ini.find("SaveFolder=00000001:40003A005C00"), std::string::npos) << ini;
    EXPECT_EQ(settings_test_read_file(app_ + L"Velisk.ini"), "[Portable]\r\nDataDirectory=Data\r\n")
        << "the file beside the program only marks portable mode";

    const std::wstring on_z = same_folder_on_drive_z(app_);
    if (on_z.empty())
        GTEST_SKIP() << "needs Wine's drive Z:";
    // The same copy is started again as Z:. Nothing is written this time, so the SaveFolder stored
    // by the first run must read back with Z:, and the data folder must lie under the Z: path.
    EXPECT_EQ(run_child(on_z + L"settings_child.exe", {L"portable", L"", L"Z:\\Pictures", on_z + L"Data"}), 0u);
}

TEST_F(SettingsPortableProcess, FolderNamedVeliskIniIsNotPortable)
{
    ASSERT_TRUE(CreateDirectoryW((app_ + L"Velisk.ini").c_str(), nullptr));
    // The copy runs in the registry role and must not take the folder as the marker.
    EXPECT_EQ(run_child(exe_, {L"registry", L"", L"", L""}), 0u);
    EXPECT_FALSE(settings_test_exists(app_ + L"VeliskData"));
}

TEST_F(SettingsPortableProcess, EmptyDataDirectoryKeepsSettingsBesideTheProgram)
{
    ASSERT_TRUE(settings_test_write_file(app_ + L"Velisk.ini", ""));
    // With an empty marker file, settings are written into that same Velisk.ini beside the
    // program, and VeliskData is still made. A path on another drive reads back unchanged.
    EXPECT_EQ(run_child(exe_, {L"portable", L"D:\\Elsewhere", L"D:\\Elsewhere", app_ + L"VeliskData"}), 0u);
    EXPECT_NE(settings_test_read_file(app_ + L"Velisk.ini").find("[Software\\Marnoth\\Velisk\\Settings]"),
              std::string::npos);
    EXPECT_TRUE(settings_test_is_folder(app_ + L"VeliskData"));
}

// The program itself, copied beside a Velisk.ini: its window says so.
TEST_F(SettingsPortableProcess, CopiedViewerShowsPortableTitle)
{
    ASSERT_TRUE(settings_test_write_file(app_ + L"Velisk.ini", ""));
    const std::wstring viewer = app_ + L"Velisk.exe";
    ASSERT_TRUE(CopyFileW(test_velisk_exe().c_str(), viewer.c_str(), FALSE));
    GuiProcess process = {};
    // The real viewer is started beside an empty marker file. The test waits up to 30 seconds for
    // its window, checks the title, closes the window and expects exit code 0 within 20 seconds.
    // gui_close runs whether or not the window appeared.
    ASSERT_TRUE(gui_start(viewer, L"", &process));
    HWND window = gui_wait_window(process, L"VELISK_WINDOW_V01", nullptr, 30000);
    EXPECT_NE(window, nullptr);
    if (window) {
        EXPECT_EQ(gui_window_text(window), L"Velisk Portable");
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(gui_wait_exit(&process, 20000), 0u);
    }
    gui_close(&process);
    // The viewer makes VeliskData by itself; no settings call from the test is involved.
    EXPECT_TRUE(settings_test_is_folder(app_ + L"VeliskData"));
}

}  // namespace
