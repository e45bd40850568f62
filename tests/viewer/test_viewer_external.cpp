// External programs (Shift+1..5), the GIMP search and command 1041 on the
// real main window. Wine has no GIMP: the recorder (tests/video/fake_tool.cpp,
// which appends its command line to <name>.log beside itself) stands in for
// GIMP and the external programs under their names.
#include <windows.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/ui_modal.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Each program name gets its own subkey below this registry path; its default value holds the
// program's path.
const wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const wchar_t* const kGimpNames[] = {L"gimp-3.exe", L"gimp-2.10.exe", L"gimp.exe"};

// Drops the last four characters, ".exe", so a copy at tools\a.exe is read from tools\a.log.
std::wstring strip_exe(const std::wstring& exe) { return exe.substr(0, exe.size() - 4); }

// The recorder's logged command lines, split into arguments.
std::vector<std::vector<std::wstring>> recorded(const std::wstring& exe)
{
    std::vector<std::vector<std::wstring>> starts;
    const std::string log = test_read_file(strip_exe(exe) + L".log");
    size_t at = 0;
    // Lines are split at '\n'. A final newline ends the loop with at equal to the size, so no
    // empty trailing entry is added.
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        // With length -1 the first call returns the size including the terminator, so wide ends in
        // one L'\0' and the second call fills the rest.
        std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        int argc = 0;
        // CommandLineToArgvW applies Windows quoting: a quoted path with blanks is one argument,
        // and argv[0] is the program itself.
        LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
        std::vector<std::wstring> args;
        for (int i = 0; argv && i < argc; ++i)
            args.push_back(argv[i]);
        LocalFree(argv);
        starts.push_back(args);
    }
    return starts;
}

void delete_app_paths(void)
{
    // Each name is removed from the user key and from both machine views. Errors for keys that do
    // not exist are ignored.
    for (const wchar_t* name : kGimpNames) {
        const std::wstring key = std::wstring(kAppPaths) + name;
        RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
    }
}

void set_app_path(HKEY root, REGSAM view, const wchar_t* name, const std::wstring& value)
{
    const std::wstring key_path = std::wstring(kAppPaths) + name;
    HKEY key = nullptr;
    // KEY_WOW64_32KEY or KEY_WOW64_64KEY in view picks which registry view receives the key.
    ASSERT_EQ(RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A null value name writes the key's default value; the size counts the terminating null.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

const wchar_t* const kValueNames[] = {L"ExternalProgram1", L"ExternalProgram2", L"ExternalProgram3",
                                      L"ExternalProgram4", L"ExternalProgram5", L"GimpProgram"};

void clear_values(void)
{
    // Called in both SetUp and TearDown, so each test starts without these six values and leaves
    // none behind.
    for (const wchar_t* name : kValueNames)
        settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, name, 0);
}

class ViewerExternalTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        clear_values();
        delete_app_paths();
        folder_ = test_temp_dir(L"viewer_external");
        wchar_t data[FILE_PATH_CAPACITY];
        // The transfer folder's current files are recorded, so cleanup and new_transfer_files
        // touch only files made during the test.
        ASSERT_TRUE(settings_data_path(data, L"GimpTransfer"));
        transfer_folder_ = data;
        before_ = test_file_names(transfer_folder_);
    }
    void TearDown() override
    {
        // The clock hook is removed first, so later tests get the real clock.
        viewer_external_set_clock(nullptr);
        // Transfer files this test made go; others stay.
        for (const std::wstring& name : test_file_names(transfer_folder_)) {
            // A name counts as old when it was present before the test; only new files are
            // deleted.
            bool old = false;
            for (const std::wstring& b : before_)
                old = old || b == name;
            if (!old)
                DeleteFileW((transfer_folder_ + L"\\" + name).c_str());
        }
        clear_values();
        delete_app_paths();
        // The base fixture's teardown runs before the folder holding the recorder copies is
        // removed.
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }

    // A copy of the recorder as `relative` below the test's folder.
    std::wstring recorder(const std::wstring& relative)
    {
        const std::wstring path = folder_ + relative;
        // The search starts at the end of folder_, so only folders inside it are made. For
        // "tools\\viewer two.exe" it finds the backslash after "tools" and creates that folder;
        // deeper levels follow one by one.
        for (size_t at = folder_.size(); (at = path.find(L'\\', at)) != std::wstring::npos; ++at)
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        // EXPECT reports a failed copy but still returns the path.
        EXPECT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), path.c_str(), FALSE));
        return path;
    }

    // Waits until the recorder logged `count` starts.
    std::vector<std::vector<std::wstring>> wait_starts(const std::wstring& exe, size_t count, DWORD ms = 20000)
    {
        const ULONGLONG until = GetTickCount64() + ms;
        auto starts = recorded(exe);
        // Polls about every 50 ms while pumping messages. After the timeout it returns whatever
        // was logged, so the caller's size assertion shows how many are missing.
        while (starts.size() < count && GetTickCount64() < until) {
            pump(50);
            starts = recorded(exe);
        }
        return starts;
    }

    std::vector<std::wstring> new_transfer_files()
    {
        std::vector<std::wstring> added;
        for (const std::wstring& name : test_file_names(transfer_folder_)) {
            bool old = false;
            for (const std::wstring& b : before_)
                old = old || b == name;
            if (!old)
                added.push_back(name);
        }
        return added;
    }

    void show_file(const std::wstring& path, uint32_t w, uint32_t h)
    {
        show_image(w, h);
        lstrcpynW(g_viewer.path, path.c_str(), FILE_PATH_CAPACITY);
        // loaded_generation equal to generation marks the shown pixels as unchanged since that
        // path was loaded. The GIMP command test relies on this to get the file itself.
        g_viewer.loaded_generation = g_viewer.generation;
    }

    std::wstring folder_, transfer_folder_;
    std::vector<std::wstring> before_;
};

TEST_F(ViewerExternalTest, ShiftKeysHandTheShownFile)
{
    const std::wstring program = recorder(L"tools\\viewer two.exe");
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"ExternalProgram2", program.c_str()), ERROR_SUCCESS);
    // Shift+2 through the message loop, no image open: no argument.
    BYTE keys[256] = {};
    // Shift is set in the thread's keyboard state so it counts as held while the posted key is
    // handled, then released.
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    // lParam 1 is a repeat count of 1.
    PostMessageW(window_, WM_KEYDOWN, '2', 1);
    pump(100);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    auto starts = wait_starts(program, 1);
    ASSERT_EQ(starts.size(), 1u);
    // With no image open, the program is started with its own name as the only argument.
    EXPECT_EQ(starts[0].size(), 1u);

    // A shown file with blanks (and a '%', harmless for an .exe) is one argument.
    const std::wstring image = write_png(folder_, L"Ferien am 100% See.png", 8, 8);
    show_file(image, 8, 8);
    // A result above 32 counts as a successful start here.
    EXPECT_GT(viewer_run_external_program(window_, 2), 32);
    starts = wait_starts(program, 2);
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(starts[1].size(), 2u);
    // The name with blanks and '%' arrives whole and unexpanded as the second argument.
    EXPECT_EQ(starts[1][1], image);
}

TEST_F(ViewerExternalTest, ValuesThatStartNothing)
{
    const std::wstring program = recorder(L"rec.exe");
    const std::wstring script = folder_ + L"run.cmd";
    {
        FILE* f = _wfopen(script.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        // If run, the script would write its first argument into cmd.log beside itself; the end of
        // the test checks that the file is absent.
        fputs("@echo %1> \"%~dp0cmd.log\"\r\n", f);
        fclose(f);
    }
    const std::wstring image = write_png(folder_, L"x%USERNAME%y.png", 4, 4);
    show_file(image, 4, 4);
    // Relative names are looked up nowhere, not even in the current folder
    // where the recorder lies.
    SetCurrentDirectoryW(folder_.c_str());
    // A 40000-character value is expected to count as not set.
    const std::wstring too_long(40000, L'a');
    struct Case {
        int n;
        std::wstring value;  // empty: not set
        bool dword;          // the wrong type
        const wchar_t* text;
        UINT icon;
    } cases[] = {
        {1, L"", false, L"Für Shift+1 ist noch kein externes Programm eingestellt.", MB_ICONINFORMATION},
        {5, L"", true, L"Für Shift+5 ist noch kein externes Programm eingestellt.", MB_ICONINFORMATION},
        {3, too_long, false, L"Für Shift+3 ist noch kein externes Programm eingestellt.", MB_ICONINFORMATION},
        {2, L"rec.exe", false, L"Das für Shift+2 eingestellte Programm wurde nicht gefunden:\r\n\r\nrec.exe",
         MB_ICONERROR},
        {4, L".\\rec.exe", false, L"Das für Shift+4 eingestellte Programm wurde nicht gefunden:\r\n\r\n.\\rec.exe",
         MB_ICONERROR},
        {1, folder_ + L"missing.exe", false, nullptr, MB_ICONERROR},
        {2, folder_.substr(0, folder_.size() - 1), false, nullptr, MB_ICONERROR},  // a folder
        {3, script, false, L"Das externe Programm konnte nicht gestartet werden.", MB_ICONERROR},
    };
    // Each case clears all six values first, so exactly one setting is in play.
    for (const Case& c : cases) {
        clear_values();
        const std::wstring name = L"ExternalProgram" + std::to_wstring(c.n);
        // settings_write_dword stores a value of the wrong type under the program name.
        if (c.dword)
            settings_write_dword(name.c_str(), 5);
        else if (!c.value.empty())
            settings_write_string(SETTINGS_KEY_SETTINGS, name.c_str(), c.value.c_str());
        ModalRecorder boxes;
        viewer_run_external_program(window_, c.n);
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.value.substr(0, 80);
        // A case with a null text expects the not-found message, built from its Shift number and
        // ending with its value.
        const std::wstring expected =
            c.text ? std::wstring(c.text)
                   : L"Das für Shift+" + std::to_wstring(c.n) + L" eingestellte Programm wurde nicht gefunden:\r\n\r\n" +
                         c.value;
        EXPECT_EQ(boxes.boxes[0].text, expected);
        EXPECT_EQ(boxes.boxes[0].caption, L"Velisk");
        // MB_ICONMASK isolates the icon bits, information or error.
        EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, c.icon);
    }
    // Waiting 1.5 s gives any wrongly started process time to write its log.
    pump(1500);
    EXPECT_TRUE(recorded(program).empty());
    EXPECT_EQ(GetFileAttributesW((folder_ + L"cmd.log").c_str()), INVALID_FILE_ATTRIBUTES);
    // The current folder goes back to the binary folder that later tests expect.
    SetCurrentDirectoryW(test_bin_dir().c_str());
}

TEST_F(ViewerExternalTest, GimpSearchOrder)
{
    wchar_t found[FILE_PATH_CAPACITY];
    // With no setting and no registry entry, the search returns 0 and an empty string.
    EXPECT_EQ(viewer_find_gimp(found), 0);
    EXPECT_EQ(found[0], 0);

    const std::wstring user = recorder(L"user\\gimp-3.exe");
    const std::wstring machine = recorder(L"machine\\gimp-3.exe");
    const std::wstring machine32 = recorder(L"machine32\\gimp-2.10.exe");
    // The 32-bit view alone.
    set_app_path(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"gimp-2.10.exe", machine32);
    // Only the 32-bit machine view has an entry, and it is found.
    ASSERT_EQ(viewer_find_gimp(found), 1);
    EXPECT_EQ(std::wstring(found), machine32);
    // gimp-3.exe before gimp-2.10.exe; the machine's 64-bit view.
    set_app_path(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"gimp-3.exe", machine);
    // The 64-bit machine entry for gimp-3.exe now wins over the 32-bit gimp-2.10.exe.
    ASSERT_EQ(viewer_find_gimp(found), 1);
    EXPECT_EQ(std::wstring(found), machine);
    // The user's key before the machine's.
    set_app_path(HKEY_CURRENT_USER, KEY_WOW64_64KEY, L"gimp-3.exe", user);
    // The user's entry wins over the machine's.
    ASSERT_EQ(viewer_find_gimp(found), 1);
    EXPECT_EQ(std::wstring(found), user);

    // GimpProgram values that do not count: the search goes on.
    const std::wstring text_file = folder_ + L"gimp.txt";
    CopyFileW(user.c_str(), text_file.c_str(), FALSE);
    // A folder, a non-.exe file (the recorder copied as .txt), a bare name and a missing path:
    // each is skipped, and the search still ends at the user's entry.
    const std::wstring skipped[] = {folder_ + L"user", text_file, L"gimp-3.exe", folder_ + L"nothing\\gimp.exe"};
    for (const std::wstring& value : skipped) {
        settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", value.c_str());
        ASSERT_EQ(viewer_find_gimp(found), 1) << value;
        EXPECT_EQ(std::wstring(found), user) << value;
    }
    // A valid setting comes first.
    const std::wstring own = recorder(L"own\\my gimp.exe");
    // A valid GimpProgram path wins over every registry entry.
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", own.c_str());
    ASSERT_EQ(viewer_find_gimp(found), 1);
    EXPECT_EQ(std::wstring(found), own);
}

TEST_F(ViewerExternalTest, GimpInAFixedInstallFolder)
{
    // %LOCALAPPDATA% points into the test's folder for this process only.
    wchar_t old_value[FILE_PATH_CAPACITY] = {};
    // had is 0 when LOCALAPPDATA was not set.
    const DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", old_value, FILE_PATH_CAPACITY);
    const std::wstring local = folder_ + L"local";
    const std::wstring gimp = recorder(L"local\\Programs\\GIMP 2\\bin\\gimp-2.10.exe");
    SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
    wchar_t found[FILE_PATH_CAPACITY];
    const int result = viewer_find_gimp(found);
    // The variable is restored before the assertions, so a failing ASSERT cannot leave it changed.
    // nullptr removes it if it was unset before.
    SetEnvironmentVariableW(L"LOCALAPPDATA", had ? old_value : nullptr);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(std::wstring(found), gimp);
}

TEST_F(ViewerExternalTest, GimpCommandGreyedWithoutGimp)
{
    wchar_t found[FILE_PATH_CAPACITY];
    show_image(4, 4);
    // gimp_found caches the lookup, and viewer_update_command_states enables the GIMP button from
    // it.
    g_viewer.gimp_found = viewer_find_gimp(found);
    viewer_update_command_states();
    ASSERT_NE(g_viewer.tool_bar, nullptr);
    EXPECT_EQ(SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, VCMD_GIMP, 0), 0);
    // Once a GIMP is named (as the settings dialog does), the lookup enables it.
    const std::wstring gimp = recorder(L"g\\gimp.exe");
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", gimp.c_str());
    g_viewer.gimp_found = viewer_find_gimp(found);
    viewer_update_command_states();
    EXPECT_NE(SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, VCMD_GIMP, 0), 0);
    // Gone again: the command says so and starts nothing.
    settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, L"GimpProgram", 0);
    // gimp_found still holds 1 here, yet with the setting deleted the command reports GIMP
    // missing. It creates no transfer file and starts nothing.
    ModalRecorder boxes;
    viewer_cmd_gimp(window_, VCMD_GIMP);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              L"GIMP konnte nicht geöffnet werden. Unter Einstellungen > Externe Programme kann der Programmpfad "
              L"festgelegt werden.");
    EXPECT_TRUE(new_transfer_files().empty());
    EXPECT_TRUE(recorded(gimp).empty());
}

void fixed_clock(FILETIME* now)
{
    // The same FILETIME on every call, so two transfers within one tick must get distinct names
    // some other way.
    now->dwHighDateTime = 0x01DB0000;
    now->dwLowDateTime = 0x12345678;
}

// Every pixel of the PNG equals the shown image's.
void expect_same_pixels(const std::wstring& png)
{
    // Both bitmaps are locked as 32-bit ARGB. Rows are compared using each bitmap's own stride,
    // and the number of differing rows is counted.
    GpBitmap* decoded = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromFile(png.c_str(), &decoded), Ok) << png;
    UINT w = 0, h = 0;
    GdipGetImageWidth(decoded, &w);
    GdipGetImageHeight(decoded, &h);
    ASSERT_EQ(w, g_viewer.width);
    ASSERT_EQ(h, g_viewer.height);
    Rect whole(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    BitmapData a = {}, b = {};
    ASSERT_EQ(GdipBitmapLockBits(decoded, &whole, ImageLockModeRead, PixelFormat32bppARGB, &a), Ok);
    ASSERT_EQ(GdipBitmapLockBits(static_cast<GpBitmap*>(g_viewer.image), &whole, ImageLockModeRead,
                                 PixelFormat32bppARGB, &b),
              Ok);
    int differing = 0;
    for (UINT y = 0; y < h; ++y)
        differing += memcmp(static_cast<uint8_t*>(a.Scan0) + y * a.Stride, static_cast<uint8_t*>(b.Scan0) + y * b.Stride,
                            w * 4) != 0;
    // Both locks are released before the expectation so a mismatch leaves nothing locked.
    GdipBitmapUnlockBits(static_cast<GpBitmap*>(g_viewer.image), &b);
    GdipBitmapUnlockBits(decoded, &a);
    GdipDisposeImage(decoded);
    EXPECT_EQ(differing, 0);
}

TEST_F(ViewerExternalTest, GimpGetsTheFileOrATransferPng)
{
    const std::wstring gimp = recorder(L"GIMP 3\\bin\\gimp-3.exe");
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", gimp.c_str());
    // PNG content under a .jpg name.
    const std::wstring jpeg = write_png(folder_, L"Strand Bild.jpg", 40, 30);  // the name alone decides nothing here
    show_file(jpeg, 40, 30);
    // Unchanged: the file itself.
    SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
    // Unchanged pixels (show_file) hand over the file's own path.
    auto starts = wait_starts(gimp, 1);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].size(), 2u);
    EXPECT_EQ(starts[0][1], jpeg);

    // Edited, twice within one clock tick: two transfer PNGs of the shown pixels.
    viewer_external_set_clock(fixed_clock);
    // Bumping the generation makes the shown pixels differ from the loaded file, which forces a
    // transfer PNG.
    g_viewer.generation += 1;
    SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
    SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
    starts = wait_starts(gimp, 3);
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(starts[1].size(), 2u);
    ASSERT_EQ(starts[2].size(), 2u);
    // Both commands ran under the same fixed clock, yet their transfer names differ.
    EXPECT_NE(starts[1][1], starts[2][1]);
    for (int i = 1; i <= 2; ++i) {
        // The name is the transfer folder, the fixed prefix, then the clock's high and low halves
        // in hex.
        EXPECT_EQ(starts[i][1].rfind(transfer_folder_ + L"\\Velisk-01DB000012345678-", 0), 0u) << starts[i][1];
        expect_same_pixels(starts[i][1]);
    }

    // Icons of a program file: GIMP cannot open the .exe, so it gets a PNG.
    show_file(gimp, 16, 16);
    // For program icons a transfer PNG is made even though show_file marked the pixels as
    // unchanged.
    g_viewer.doc_kind = VIEWER_DOC_PROGRAM_ICONS;
    SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
    starts = wait_starts(gimp, 4);
    ASSERT_EQ(starts.size(), 4u);
    ASSERT_EQ(starts[3].size(), 2u);
    EXPECT_EQ(starts[3][1].rfind(transfer_folder_ + L"\\Velisk-", 0), 0u) << starts[3][1];
    // Three transfer files in all: the two edited copies and the icon one.
    EXPECT_EQ(new_transfer_files().size(), 3u);
}

// The dialog hook cancels the wait dialog the moment it is shown.
void cancel_wait_dialog(void*, HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

TEST_F(ViewerExternalTest, CancelledOrFailedTransferLeavesNothing)
{
    const std::wstring gimp = recorder(L"bin\\gimp-3.exe");
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", gimp.c_str());
    show_image(3000, 3000);  // unsaved: always a transfer
    {
        ModalRecorder boxes;
        // The hook is set only around this one command, so the later part of the test runs without
        // it.
        ui_modal_set_dialog_hook(cancel_wait_dialog, nullptr);
        SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        // Cancelling shows no message.
        EXPECT_TRUE(boxes.boxes.empty());
    }
    pump(1500);
    // After the wait, nothing was started and no transfer file remains.
    EXPECT_TRUE(recorded(gimp).empty());
    EXPECT_TRUE(new_transfer_files().empty());

    // A "program" that cannot start: the transfer goes again, with a message.
    const std::wstring broken = folder_ + L"broken\\gimp-3.exe";
    CreateDirectoryW((folder_ + L"broken").c_str(), nullptr);
    {
        // An empty file under the program's name cannot be started.
        FILE* f = _wfopen(broken.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", broken.c_str());
    show_image(8, 8);
    ModalRecorder boxes;
    SendMessageW(window_, WM_COMMAND, VCMD_GIMP, 0);
    // One information box is shown, and the transfer file made for the failed start is removed.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(new_transfer_files().empty());
}

}  // namespace
