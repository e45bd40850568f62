// The viewer's command 1091 under Wine: Velisk.exe starts itself again as
// Tamsel, a process of its own, for the shown file or for none, and hands
// over its interface language.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

// Class name that gui_wait_window uses to find the viewer's main window.
const wchar_t kViewerClass[] = L"VELISK_WINDOW_V01";
// Class name that collect_tamsel compares exactly; a window of any other class is never counted as
// Tamsel.
const wchar_t kTamselClass[] = L"VL_IMAGE_COMPARE_X64_V01";
// Milliseconds allowed for the viewer window to appear and for wait_new_tamsel's polling: 30000 /
// 100 gives 300 rounds.
const DWORD kTimeout = 30000;

// One registry value as the test found it, put back at the end.
class KeptValue {
public:
    // Any failure to open the key or to read the value leaves present_ false, and the destructor
    // then treats the value as one that was not there.
    KeptValue(const wchar_t* key_path, const wchar_t* name) : key_path_(key_path), name_(name)
    {
        SettingsKey key = nullptr;
        if (settings_open_key(HKEY_CURRENT_USER, key_path_, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        data_.resize(512);
        DWORD size = static_cast<DWORD>(data_.size());
        present_ = settings_query_value(key, name_, &type_, data_.data(), &size) == ERROR_SUCCESS;
        // The query replaces size with the bytes actually read, so data_ holds exactly what the
        // destructor writes back.
        data_.resize(present_ ? size : 0);
        settings_close_key(key);
    }
    ~KeptValue()
    {
        // A value missing at the start goes through settings_set_or_delete_marker with 0 instead
        // of being rewritten from the empty data_.
        if (!present_) {
            settings_set_or_delete_marker(key_path_, name_, 0);
            return;
        }
        SettingsKey key = nullptr;
        if (settings_create_key(key_path_, KEY_WRITE, &key) == ERROR_SUCCESS) {
            settings_set_value(key, name_, type_, data_.data(), static_cast<DWORD>(data_.size()));
            settings_close_key(key);
        }
    }

private:
    const wchar_t* key_path_;
    const wchar_t* name_;
    bool present_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

std::wstring read_string(const wchar_t* key_path, const wchar_t* name)
{
    wchar_t text[64] = {};
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, key_path, KEY_READ, &key) != ERROR_SUCCESS)
        return L"(no key)";
    // 64 zeroed characters are 128 bytes, but only 126 are offered, so the last wchar_t stays zero
    // and std::wstring(text) always finds an end.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    const LONG status = settings_query_value(key, name, &type, text, &size);
    settings_close_key(key);
    // The "(no key)" and "(none)" markers can never equal a language code, so a missing value
    // fails the comparison in run_case.
    return status == ERROR_SUCCESS && type == REG_SZ ? std::wstring(text) : L"(none)";
}

struct FoundWindows {
    // Windows of this process are ignored, so a Tamsel window opened inside the viewer's own
    // process is never found.
    DWORD skip_pid;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect_tamsel(HWND window, LPARAM param)
{
    FoundWindows* found = reinterpret_cast<FoundWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != found->skip_pid && IsWindowVisible(window) && gui_class_name(window) == kTamselClass)
        found->windows.push_back(window);
    // Returning TRUE keeps EnumWindows going, so every matching top-level window is collected, not
    // only the first.
    return TRUE;
}

std::vector<HWND> tamsel_windows(DWORD skip_pid)
{
    FoundWindows found = {skip_pid, {}};
    EnumWindows(collect_tamsel, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

// A Tamsel window of another process than the viewer's that was not there
// before; null after the time-out.
HWND wait_new_tamsel(DWORD viewer_pid, const std::vector<HWND>& before)
{
    for (DWORD waited = 0; waited < kTimeout; waited += 100) {
        for (HWND window : tamsel_windows(viewer_pid)) {
            // The snapshot is taken before the command is posted, so a Tamsel window that was
            // already open is not taken for the new one.
            if (std::find(before.begin(), before.end(), window) == before.end())
                return window;
        }
        Sleep(100);
    }
    return nullptr;
}

// Closes the started Tamsel as a user would; its exit code.
DWORD close_tamsel(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The handle is opened before WM_CLOSE is posted, so it can still be waited on after the
    // window is gone.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return STILL_ACTIVE;
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 1);
    CloseHandle(process);
    return code;
}

bool wait_title_contains(HWND window, const std::wstring& part)
{
    // 200 rounds of 50 ms give the title up to 10 s.
    for (int i = 0; i < 200; ++i) {
        if (gui_window_text(window).find(part) != std::wstring::npos)
            return true;
        Sleep(50);
    }
    return false;
}

// Keeps only the low byte of each character; used only for trace and failure messages.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Ends the viewer on every path out of a case.
struct Started {
    GuiProcess process = {};
    // Runs even when an ASSERT returns early from run_case, so no viewer is left running.
    ~Started() { gui_close(&process); }
};

struct Case {
    const wchar_t* viewer_language;  // the viewer's stored interface language
    bool with_file;
};

void run_case(const Case& c, const std::wstring& image)
{
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"Language", c.viewer_language), ERROR_SUCCESS);
    // Tamsel's own choice from before must not survive the command.
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_TAMSEL, L"Language", L"ja"), ERROR_SUCCESS);

    Started started;
    GuiProcess& viewer = started.process;
    ASSERT_TRUE(gui_start(test_velisk_exe(), c.with_file ? L"\"" + image + L"\"" : L"", &viewer));
    HWND window = gui_wait_window(viewer, kViewerClass, nullptr, kTimeout);
    ASSERT_NE(window, nullptr);
    if (c.with_file) {
        // Waits until the viewer shows the file, so command 1091 acts on it.
        ASSERT_TRUE(wait_title_contains(window, L"pic one.png")) << narrow(gui_window_text(window));
    }

    const std::vector<HWND> before = tamsel_windows(viewer.pid);
    PostMessageW(window, WM_COMMAND, 1091, 0);
    HWND tamsel = wait_new_tamsel(viewer.pid, before);
    ASSERT_NE(tamsel, nullptr) << "no Tamsel window after command 1091";

    const std::wstring title = gui_window_text(tamsel);
    const std::wstring expected = c.with_file ? L"Tamsel v0.4 build 10 - " + image : L"Tamsel v0.4 build 10 - x64";
    // _wcsicmp ignores case, so only the text of the title is compared.
    EXPECT_EQ(_wcsicmp(title.c_str(), expected.c_str()), 0) << narrow(title);
    EXPECT_EQ(read_string(SETTINGS_KEY_TAMSEL, L"Language"), c.viewer_language);

    EXPECT_EQ(close_tamsel(tamsel), 0u);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&viewer, 20000), 0u);
}

TEST(TamselLaunch, ViewerCommandStartsTamselWithAndWithoutFile)
{
    // Both values are put back when these objects go out of scope at the end of the test.
    KeptValue viewer_language(SETTINGS_KEY_SETTINGS, L"Language");
    KeptValue tamsel_language(SETTINGS_KEY_TAMSEL, L"Language");

    // A blank in the folder and in the name: the path must reach Tamsel as one argument.
    const std::wstring folder = test_temp_dir(L"tamsel launch");
    const std::wstring image = folder + L"pic one.png";
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"viewer\\steps\\b.png").c_str(), image.c_str(), FALSE));

    const Case cases[] = {{L"de", true}, {L"en", false}, {L"en", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.viewer_language) + (c.with_file ? " with file" : " without file"));
        run_case(c, image);
    }
    test_remove_tree(folder);
}

}  // namespace
