// The settings dialog driven through the dialog hook: the OK checks (right
// page and message, nothing after the failed step written), every value
// round-tripping in registry and portable mode, Cancel, and the per-user
// registration read back from the tests' own Wine prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/settings_portable.h"
#include "core/text_table.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "decode/codec_dlls_setup.h"
#include "edit/edit_paint_panel.h"
#include "tests/decode/codec_test_dll.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "video/video_settings_page.h"
#include "viewer/filetype_registration.h"
#include "viewer/viewer_settings_dialog.h"

namespace {

using Script = std::function<void(HWND)>;

// Adapts the hook's plain function-pointer signature to a std::function: the context is cast back
// to the Script and called with the dialog handle. The context points at run_dialog's local, so it
// is valid only while run_dialog is running.
void call_script(void* context, HWND dialog) { (*static_cast<Script*>(context))(dialog); }

// Runs the dialog on `page`; `script` runs once it is initialised and must
// end it (directly or by posting OK or Cancel).
INT_PTR run_dialog(int page, Script script)
{
    // The hook must be in place before the modal dialog starts, so that the script runs once the
    // dialog is initialised. It is registered with the address of the local `script`.
    ui_modal_set_dialog_hook(call_script, &script);
    // The call returns only after the script, or a message it posted, ends the dialog. The result
    // is the code given to EndDialog, which the tests compare with IDOK or IDCANCEL.
    const INT_PTR result = viewer_settings_dialog_run(nullptr, GetModuleHandleW(nullptr), page);
    // Clearing the hook before `script` goes out of scope keeps later dialogs from calling through
    // a pointer to a destroyed local.
    ui_modal_set_dialog_hook(nullptr, nullptr);
    return result;
}

void click(HWND dialog, int id)
{
    // SendMessageW is synchronous, so the dialog's command handler has finished before click
    // returns, and the next line can already see its effects. The control handle goes in lParam,
    // as it would for a real button notification.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void post_click(HWND dialog, int id)
{
    // The command is queued, not handled at once. The dialog's message loop processes it only
    // after the script returns, so everything the script did first is done before OK or Cancel
    // runs.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring item_text(HWND dialog, int id)
{
    // The buffer holds 1024 units. Longer control text is cut short, and GetDlgItemTextW always
    // leaves it null-terminated.
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool is_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The control is shown (its own style; the dialog itself may not be yet).
bool shown(HWND dialog, int id) { return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// ---- registry helpers (HKEY_CURRENT_USER of the tests' prefix) ----

struct Value {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    // Equality covers both the registry type and the raw bytes. Two strings therefore match only
    // if they are byte-identical, including the stored terminator.
    bool operator==(const Value& o) const { return type == o.type && bytes == o.bytes; }
};

// Every value below `path`, keyed by "subkey|name".
void dump_tree(const std::wstring& path, const std::wstring& prefix, std::map<std::wstring, Value>* out)
{
    // A key that cannot be opened adds nothing, so dumping an absent key gives an empty map.
    // Values of the key itself get the key "|name" because the root prefix is empty, and the
    // default value has an empty name, e.g. "|" or "\sub|".
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_units = 256, type = 0, size = 0;
        // The first call passes no data buffer and only learns the type and the byte size of value
        // i. Any failure ends the loop, including the end of the list.
        if (RegEnumValueW(key, i, name, &name_units, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        Value v;
        v.type = type;
        v.bytes.resize(size);
        // The first call overwrote name_units with the name's length. It has to be reset to the
        // full buffer size, or the second call would see too small a buffer.
        name_units = 256;
        RegEnumValueW(key, i, name, &name_units, nullptr, &type, v.bytes.data(), &size);
        (*out)[prefix + L"|" + name] = v;
    }
    // Subkey names are collected first and the key is closed before recursing. This way each level
    // holds no open handle while the subtrees are walked.
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD units = 256;
        if (RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::wstring& sub : subkeys)
        dump_tree(path + L"\\" + sub, prefix + L"\\" + sub, out);
}

std::map<std::wstring, Value> dump(const std::wstring& path)
{
    // Dumps the whole tree below `path` under HKEY_CURRENT_USER, with the key's own values keyed
    // "|name".
    std::map<std::wstring, Value> out;
    dump_tree(path, L"", &out);
    return out;
}

std::wstring read_sz(const std::wstring& path, const wchar_t* name)
{
    wchar_t text[2048] = {};
    // One wchar_t is kept back from the byte size, so the buffer always has room for a terminator
    // even if the stored string has none.
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_ANY, &type, text, &size) != ERROR_SUCCESS)
        return L"<absent>";
    return type == REG_SZ ? std::wstring(text) : L"<type>";
}

bool key_exists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::wstring> all_extensions()
{
    std::vector<std::wstring> out;
    // Extensions carry their leading dot, which is why callers use substr(1) to build a ProgID.
    // Row extensions come first, then the video list.
    for (size_t i = 0; i < kFileTypeRowCount; ++i)
        out.push_back(filetype_rows()[i].extension);
    for (size_t i = 0; i < kFileTypeVideoCount; ++i)
        out.push_back(filetype_video_extensions()[i]);
    return out;
}

// Removes everything a registration may have written, and the planted
// other program.
void remove_registration()
{
    for (const std::wstring& ext : all_extensions()) {
        // Deletes both the per-extension ProgID tree and the whole extension key under Classes.
        // This also removes anything another program keeps there, including the planted .png
        // values.
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\Marnoth.Velisk." + ext.substr(1)).c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + ext).c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Marnoth.Velisk.Image");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Other.Viewer.png");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Applications\\Velisk.exe");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velisk.exe");
    RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY_CAPABILITIES);
    // Only the program's own value under RegisteredApplications is deleted; the key and other
    // applications' values stay.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"Velisk");
}

void set_sz(const wchar_t* path, const wchar_t* name, const wchar_t* text)
{
    // The byte count includes the terminating null. A null name sets the key's default value.
    RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_SZ, text,
                    static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

// Another program's claim on .png: the extension's default value, its own
// ProgID and its Open-with marker.
void plant_other_program()
{
    // Plants four values in total: the .png default, one OpenWithProgids entry, and the ProgID's
    // default and open command. other_program_state must therefore hold exactly 4 entries.
    set_sz(L"Software\\Classes\\.png", nullptr, L"Other.Viewer.png");
    // The Open-with marker is REG_NONE with no data, the same shape the test later expects for the
    // dialog's own markers.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.png\\OpenWithProgids", L"Other.Viewer.png", REG_NONE,
                    nullptr, 0);
    set_sz(L"Software\\Classes\\Other.Viewer.png", nullptr, L"Other picture");
    set_sz(L"Software\\Classes\\Other.Viewer.png\\shell\\open\\command", nullptr, L"\"C:\\Other\\other.exe\" \"%1\"");
}

std::map<std::wstring, Value> other_program_state()
{
    // Collects the other ProgID's tree plus every .png value whose key does not contain the
    // dialog's own ProgID prefix. Adding or withdrawing the dialog's own entries then leaves this
    // map unchanged.
    std::map<std::wstring, Value> state = dump(L"Software\\Classes\\Other.Viewer.png");
    for (const auto& [at, value] : dump(L"Software\\Classes\\.png")) {
        if (at.find(L"Marnoth.Velisk.") == std::wstring::npos)
            state[L".png" + at] = value;
    }
    return state;
}

// Puts the Settings key back as it was after each test.
class SettingsKeySnapshot {
public:
    // As a fixture member, the snapshot is taken before SetUp and put back after TearDown. Only
    // values of the Settings key itself are restored; subkeys are neither saved nor reset.
    SettingsKeySnapshot() { saved_ = dump(SETTINGS_KEY_SETTINGS); }
    ~SettingsKeySnapshot()
    {
        for (const auto& [at, value] : dump(SETTINGS_KEY_SETTINGS)) {
            // rfind with position 0 is a starts-with test. A key starting with "|" is a value of
            // the Settings key itself. Such values that existed at the start are skipped here, so
            // this loop deletes only values created during the test.
            if (at.rfind(L"|", 0) != 0 || saved_.count(at))
                continue;
            RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, at.substr(1).c_str());
        }
        for (const auto& [at, value] : saved_) {
            if (at.rfind(L"|", 0) != 0)
                continue;  // only the key's own values
            // Rewrites every saved value with its original type and bytes. This also undoes values
            // whose type a test changed, e.g. UndoSteps stored as REG_SZ.
            RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, at.substr(1).c_str(), value.type,
                            value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
        }
    }

private:
    std::map<std::wstring, Value> saved_;
};

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leftover registrations are removed first, because several tests depend on starting with
        // none: the first check of the registration test expects every box checked. The Windows-10
        // override is set to 1, the state PdfBoxFollowsTheWindows10Check starts from.
        remove_registration();
        settings_dialog_set_windows10_for_test(1);
    }
    void TearDown() override
    {
        // Passes -1 to the same setter and clears any writer a test installed. Only then is the
        // registration removed again, so the cleanup uses the real registry writer.
        settings_dialog_set_windows10_for_test(-1);
        filetype_registration_set_writer_for_test(nullptr);
        remove_registration();
    }
    SettingsKeySnapshot settings_;
};

std::set<int> checked_types(HWND dialog)
{
    std::set<int> on;
    // Collects control ids, not row indices, so results compare directly with the id sets the
    // tests pass to register_types.
    for (size_t i = 0; i < kFileTypeBoxCount; ++i) {
        if (is_checked(dialog, filetype_boxes()[i].id))
            on.insert(filetype_boxes()[i].id);
    }
    return on;
}

std::set<int> open_and_read_types()
{
    std::set<int> on;
    run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
        on = checked_types(d);
        // Ends the dialog straight from the hook with IDCANCEL, so opening the page only to read
        // it never writes settings.
        EndDialog(d, IDCANCEL);
    });
    return on;
}

std::wstring program_path()
{
    wchar_t path[MAX_PATH] = {};
    // This is the running test executable's path, which registration writes into the commands and
    // icons the test compares. Paths longer than MAX_PATH are cut short.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Registers exactly the given boxes through the dialog's buttons.
void register_types(const std::set<int>& boxes, bool video)
{
    run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
        // "None" is clicked first so that boxes checked from the current registration do not carry
        // over. Then exactly the given boxes are checked.
        click(d, SETTINGS_NO_TYPES);
        for (int id : boxes)
            CheckDlgButton(d, id, BST_CHECKED);
        CheckDlgButton(d, SETTINGS_VIDEO_OPEN_WITH, video ? BST_CHECKED : BST_UNCHECKED);
        // Register runs synchronously inside the script. Cancel is posted after it so the dialog
        // closes without OK writing the other settings.
        click(d, SETTINGS_REGISTER);
        post_click(d, IDCANCEL);
    });
}

TEST_F(SettingsDialog, RegistersOnlyTheCheckedTypesAndWithdrawsThem)
{
    // Holds only because SetUp removed every registration: with nothing registered, every box
    // starts checked.
    EXPECT_EQ(open_and_read_types().size(), kFileTypeBoxCount) << "no registration yet: every box checked";
    plant_other_program();
    const std::map<std::wstring, Value> other = other_program_state();
    ASSERT_EQ(other.size(), 4u);

    // Captures each message box shown while the recorder is alive, with its text, caption and
    // type, so the tests can check messages instead of blocking on them.
    ModalRecorder recorder;
    // Registers the rows of just these two box ids. The assertion further down checks that they
    // cover 28 extensions.
    register_types({3005, 3094}, false);
    // Wine has no default-apps page: the fallback message, and no error.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_NE(recorder.boxes[0].text.find(L"Velisk wurde registriert"), std::wstring::npos);
    EXPECT_EQ(recorder.boxes[0].caption, L"Velisk - Einstellungen");

    const std::wstring exe = program_path();
    const std::wstring command = L"\"" + exe + L"\" \"%1\"";
    EXPECT_EQ(read_sz(L"Software\\Classes\\Marnoth.Velisk.Image", nullptr), L"Velisk Image");
    EXPECT_EQ(read_sz(L"Software\\Classes\\Marnoth.Velisk.Image\\shell\\open\\command", nullptr), command);
    EXPECT_EQ(read_sz(L"Software\\Classes\\Applications\\Velisk.exe\\DefaultIcon", nullptr), exe + L",0");
    EXPECT_EQ(read_sz(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velisk.exe", nullptr), exe);
    EXPECT_EQ(read_sz(SETTINGS_KEY_CAPABILITIES, L"ApplicationDescription"),
              L"Bildbetrachter mit integriertem Tamsel-Optimierer");
    EXPECT_EQ(read_sz(L"Software\\RegisteredApplications", L"Velisk"), SETTINGS_KEY_CAPABILITIES);
    EXPECT_EQ(read_sz(L"Software\\Classes\\Marnoth.Velisk.png\\DefaultIcon", nullptr), L"\"" + exe + L"\",-4203");
    EXPECT_EQ(read_sz(L"Software\\Classes\\Marnoth.Velisk.nef\\shell\\open\\command", nullptr), command);

    // Exactly .png and the 27 RAW extensions, nothing else.
    std::map<std::wstring, Value> associations = dump(SETTINGS_KEY_CAPABILITIES L"\\FileAssociations");
    // 28 values matches the 28 extensions of the two checked boxes, counted from filetype_rows
    // below.
    EXPECT_EQ(associations.size(), 28u);
    EXPECT_EQ(read_sz(SETTINGS_KEY_CAPABILITIES L"\\FileAssociations", L".png"), L"Marnoth.Velisk.png");
    EXPECT_EQ(dump(L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes").size(), 28u);
    std::set<std::wstring> registered;
    for (size_t i = 0; i < kFileTypeRowCount; ++i) {
        if (filetype_rows()[i].box == 3005 || filetype_rows()[i].box == 3094)
            registered.insert(filetype_rows()[i].extension);
    }
    ASSERT_EQ(registered.size(), 28u);
    // Walks every known extension, including the video list. Only the registered ones may have a
    // FileAssociations entry, a ProgID key and an Open-with marker; the marker must be REG_NONE
    // with no data.
    for (const std::wstring& ext : all_extensions()) {
        const bool on = registered.count(ext) != 0;
        EXPECT_EQ(associations.count(L"|" + ext), on ? 1u : 0u) << ext;
        EXPECT_EQ(key_exists(L"Software\\Classes\\Marnoth.Velisk." + ext.substr(1)), on) << ext;
        const std::map<std::wstring, Value> open_with = dump(L"Software\\Classes\\" + ext + L"\\OpenWithProgids");
        EXPECT_EQ(open_with.count(L"|Marnoth.Velisk." + ext.substr(1)), on ? 1u : 0u) << ext;
        if (on) {
            EXPECT_EQ(open_with.at(L"|Marnoth.Velisk." + ext.substr(1)).type, static_cast<DWORD>(REG_NONE));
            EXPECT_TRUE(open_with.at(L"|Marnoth.Velisk." + ext.substr(1)).bytes.empty());
        }
    }
    // The whole map is compared, so any change of type or bytes in the other program's .png values
    // fails here.
    EXPECT_EQ(other_program_state(), other) << "another program's .png values stay byte-identical";
    // Reopening the page checks exactly the two registered boxes, showing that the boxes are read
    // back from the registry.
    EXPECT_EQ(open_and_read_types(), (std::set<int>{3005, 3094}));

    // A RAW association lost outside Velisk: the RAW box reads unchecked.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_CAPABILITIES L"\\FileAssociations", L".cr3");
    EXPECT_EQ(open_and_read_types(), (std::set<int>{3005}));

    // Unchecking everything and registering again withdraws every association.
    ModalRecorder again;
    // An empty set with the video box off is registered. Every association, supported type and
    // Open-with marker of this program must then disappear, while the planted program's values
    // stay.
    register_types({}, false);
    EXPECT_TRUE(dump(SETTINGS_KEY_CAPABILITIES L"\\FileAssociations").empty());
    EXPECT_TRUE(dump(L"Software\\Classes\\Applications\\Velisk.exe\\SupportedTypes").empty());
    for (const std::wstring& ext : all_extensions()) {
        for (const auto& [at, value] : dump(L"Software\\Classes\\" + ext + L"\\OpenWithProgids"))
            EXPECT_EQ(at.find(L"Marnoth.Velisk."), std::wstring::npos) << ext << at;
    }
    EXPECT_EQ(other_program_state(), other);
    // A withdrawn registration reads back as no boxes checked, unlike the freshly cleaned state at
    // the start, where every box was checked.
    EXPECT_TRUE(open_and_read_types().empty());
}

TEST_F(SettingsDialog, VideoBoxWithoutFfplayShowsTwoMessagesAndRegistersNothing)
{
    ModalRecorder recorder;
    // The video box is on while no video player is configured. Two boxes are expected: a notice,
    // then an error box with a Win32 code.
    register_types({3005}, true);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_NE(recorder.boxes[0].text.find(L"Für Video-Registrierungen"), std::wstring::npos);
    EXPECT_EQ(recorder.boxes[0].caption, L"Velisk");
    EXPECT_NE(recorder.boxes[1].text.find(L"Windows-Fehler: 87"), std::wstring::npos);
    EXPECT_EQ(recorder.boxes[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // Neither the capabilities key nor an image or video ProgID exists afterwards. The image types
    // checked alongside are therefore not written either.
    EXPECT_FALSE(key_exists(SETTINGS_KEY_CAPABILITIES));
    EXPECT_FALSE(key_exists(L"Software\\Classes\\Marnoth.Velisk.mp4"));
    EXPECT_FALSE(key_exists(L"Software\\Classes\\Marnoth.Velisk.png"));
}

struct FailingWriter {
    // `calls` counts every write attempt, including the failing one. `fail_at` is the zero-based
    // index of the attempt that fails.
    int calls = 0;
    int fail_at = 0;
};

TEST_F(SettingsDialog, AWriteFailingAtAStepReportsItsCode)
{
    // The state and the function pointer are static because captureless lambdas, which convert to
    // the plain function pointers RegWriter holds, cannot capture locals.
    static FailingWriter state;
    state = {0, 7};
    // Returns ERROR_ACCESS_DENIED for the attempt whose index equals fail_at, and 0 for every
    // other. With fail_at 7, attempts 0 to 6 succeed and attempt 7 fails.
    auto step = [](void*) -> long { return state.calls++ == state.fail_at ? ERROR_ACCESS_DENIED : 0; };
    static long (*count)(void*) = step;
    // The first member is a null context and all three callbacks route to `count`. Every kind of
    // registry write therefore counts as one step, whatever its arguments.
    RegWriter writer = {nullptr, [](void* c, const wchar_t*, const wchar_t*, const wchar_t*) { return count(c); },
                        [](void* c, const wchar_t*, const wchar_t*) { return count(c); },
                        [](void* c, const wchar_t*, const wchar_t*) { return count(c); }};
    filetype_registration_set_writer_for_test(&writer);
    ModalRecorder recorder;
    register_types({3005}, false);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_NE(recorder.boxes[0].text.find(L"Windows-Fehler: 5"), std::wstring::npos) << "the Win32 code is shown";
    // Attempts 0 to 7 make 8 calls. Any write after the failing one would raise the count above
    // fail_at + 1.
    EXPECT_EQ(state.calls, 8) << "nothing after the failed step";
}

TEST_F(SettingsDialog, PdfBoxFollowsTheWindows10Check)
{
    for (int windows10 : {1, 0}) {
        // Overrides SetUp's value for each pass, so the second pass runs with the check reporting
        // 0.
        settings_dialog_set_windows10_for_test(windows10);
        bool enabled = false, on = false, on_after_all = false;
        std::set<int> after_all;
        run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
            enabled = IsWindowEnabled(GetDlgItem(d, SETTINGS_PDF_BOX)) != 0;
            on = is_checked(d, SETTINGS_PDF_BOX);
            // "Keine" then "Alle Bilder" touch only the enabled boxes.
            click(d, SETTINGS_NO_TYPES);
            click(d, SETTINGS_ALL_TYPES);
            on_after_all = is_checked(d, SETTINGS_PDF_BOX);
            after_all = checked_types(d);
            EndDialog(d, IDCANCEL);
        });
        EXPECT_EQ(enabled, windows10 == 1);
        EXPECT_EQ(on, windows10 == 1);
        EXPECT_EQ(on_after_all, windows10 == 1);
        // With every box enabled, all kFileTypeBoxCount boxes are checked. With the PDF box
        // disabled, one fewer is.
        EXPECT_EQ(after_all.size(), kFileTypeBoxCount - (windows10 ? 0 : 1));
    }
}

// ---- values ----

struct DwordCase {
    // Catalog id of the setting. `a` and `b` are the values stored in round_trip's first and
    // second pass. Where they are equal, e.g. {1, 1}, the value is still checked but does not
    // change between passes.
    int setting;
    DWORD a, b;
};

// Each value lies in the range the OK checks accept, e.g. hover 7 and 30 within 1 to 30 and undo 5
// and 20 within 1 to 20. Otherwise OK would stop and the round trip would fail.
const DwordCase kDwords[] = {
    {SETTING_THUMBNAIL_SHOW_VIDEOS, 1, 0},     {SETTING_THUMBNAIL_CACHE_ALL_FOLDERS, 0, 1},
    {SETTING_THUMBNAIL_CACHE_COMPRESSION, 1, 0}, {SETTING_THUMBNAIL_HOVER, 0, 1},
    {SETTING_THUMBNAIL_HOVER_SECONDS, 7, 30},  {SETTING_UNDO_STEPS, 5, 20},
    {SETTING_CUT_FILL_COLOR, 0x123456, 0xABCDEF}, {SETTING_CUT_TRANSPARENT, 1, 0},
    {SETTING_PASTE_APPEND_FIT, 0, 1},          {SETTING_PASTE_SELECTION_ASPECT, 1, 0},
    {SETTING_VIDEO_REMEMBER_POSITION, 1, 0},   {SETTING_THUMBNAIL_COMPACT, 1, 1},
    {SETTING_THUMBNAIL_256_COLORS, 1, 0},      {SETTING_JPEG_EMBEDDED_THUMBNAIL, 0, 1},
    {SETTING_SMOOTH_PAN, 1, 0},                {SETTING_PDF_CONTINUOUS, 0, 1},
    {SETTING_CENTER_VIEWER_WINDOW, 1, 0},      {SETTING_DISPLAY_RESAMPLE_MODE, 2, 1},
    {SETTING_DIAGNOSTICS_ENABLED, 0, 1},       {SETTING_DIAGNOSTICS_KEEP_LOGS, 1, 0},
    {SETTING_VIDEO_EXTERNAL_TOOLS, 0, 0},      {SETTING_VIDEO_PREFER_FFPLAY, 0, 0},
};

// Names of the string values stored under the Settings key. They are written and read directly by
// name rather than through the catalog.
const wchar_t* const kStrings[] = {L"ExternalProgram1", L"ExternalProgram2", L"ExternalProgram3",
                                   L"ExternalProgram4", L"ExternalProgram5", L"GimpProgram",
                                   L"VideoFFmpeg",      L"VideoFFplay"};

void store_values(bool b)
{
    for (const DwordCase& c : kDwords)
        ASSERT_EQ(settings_write_catalog(c.setting, b ? c.b : c.a), ERROR_SUCCESS);
    for (size_t i = 0; i < std::size(kStrings); ++i) {
        // The first pass writes a distinct path per index, e.g. i = 2 gives "C:\Tools 2\prog.exe".
        // The second pass writes empty strings, so an unchanged field is caught in either
        // direction.
        const std::wstring text = b ? L"" : L"C:\\Tools " + std::to_wstring(i) + L"\\prog.exe";
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, kStrings[i], text.c_str()), ERROR_SUCCESS);
    }
}

void expect_values(bool b, const char* where)
{
    for (const DwordCase& c : kDwords) {
        const SettingDwordRule* rule = settings_catalog_rule(c.setting);
        // The fallback 0xDEAD differs from every expected value, so a value OK did not write fails
        // visibly instead of matching a default.
        EXPECT_EQ(settings_read_dword(rule->name, 0xDEAD), b ? c.b : c.a) << where << " " << rule->name;
    }
    // The buffer is sized to SETTINGS_STRING_UNITS, the unit count used for every string read
    // here.
    wchar_t* text = new wchar_t[SETTINGS_STRING_UNITS];
    for (size_t i = 0; i < std::size(kStrings); ++i) {
        settings_read_string(kStrings[i], text);
        const std::wstring want = b ? L"" : L"C:\\Tools " + std::to_wstring(i) + L"\\prog.exe";
        EXPECT_EQ(std::wstring(text), want) << where << " " << kStrings[i];
    }
    delete[] text;
}

void round_trip(const char* where)
{
    // Stored, loaded, removed from the store while the dialog is open, and
    // written again by OK from the controls alone.
    for (bool b : {false, true}) {
        // The controls are filled from the store when the dialog opens. The hook then deletes
        // every stored value, so what OK writes can come only from the controls.
        store_values(b);
        // Expecting IDOK also checks that OK's validation accepted every value loaded from the
        // store.
        EXPECT_EQ(run_dialog(SETTINGS_PAGE_FILE_TYPES,
                             [](HWND d) {
                                 for (const DwordCase& c : kDwords)
                                     settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS,
                                                                   settings_catalog_rule(c.setting)->name, 0);
                                 for (const wchar_t* name : kStrings)
                                     settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, name, 0);
                                 post_click(d, IDOK);
                             }),
                  IDOK)
            << where;
        expect_values(b, where);
    }
    // Cancel writes nothing, whatever was changed.
    store_values(false);
    EXPECT_EQ(run_dialog(SETTINGS_PAGE_EDIT,
                         [](HWND d) {
                             // 3 is a valid undo count, so the absence of writes is due to Cancel,
                             // not to a failed check.
                             SetDlgItemTextW(d, SETTINGS_UNDO_STEPS, L"3");
                             SetDlgItemTextW(d, SETTINGS_PROGRAM_FIRST, L"C:\\x.exe");
                             click(d, SETTINGS_CUT_TRANSPARENT);
                             click(d, SETTINGS_DIAGNOSTICS);
                             post_click(d, IDCANCEL);
                         }),
              IDCANCEL);
    expect_values(false, where);
}

TEST_F(SettingsDialog, EveryValueRoundTripsInTheRegistry) { round_trip("registry"); }

TEST_F(SettingsDialog, EveryValueRoundTripsInPortableMode)
{
    const std::wstring dir = test_temp_dir(L"settings_portable");
    // An empty ini file is created beside a program path that has no file in the temp folder.
    // settings_portable_decide is then called with that path.
    HANDLE ini = CreateFileW((dir + L"Velisk.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(ini, INVALID_HANDLE_VALUE);
    CloseHandle(ini);
    PortableState state = {};
    settings_portable_decide((dir + L"Velisk.exe").c_str(), &state);
    ASSERT_EQ(state.portable, 1);
    // Routes the settings functions to the portable store, so the round trip runs unchanged
    // against the ini file instead of the registry.
    settings_portable_use_for_test(&state);
    round_trip("portable");
    bool register_enabled = true;
    std::wstring note;
    run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
        register_enabled = IsWindowEnabled(GetDlgItem(d, SETTINGS_REGISTER)) != 0;
        note = item_text(d, SETTINGS_REGISTER_NOTE);
        EndDialog(d, IDCANCEL);
    });
    // The override is cleared and the folder removed before the checks. A failing EXPECT therefore
    // never leaves the portable store in use for later tests.
    settings_portable_use_for_test(nullptr);
    test_remove_tree(dir);
    EXPECT_FALSE(register_enabled);
    EXPECT_EQ(note, L"Portabler Modus: Dateitypen werden nicht registriert.");
}

TEST_F(SettingsDialog, OkChecksStopOnTheirPageAndWriteNothingAfterTheFailedStep)
{
    struct Case {
        // `hover` and `undo` are the texts typed into the two checked fields. `thumbnails_written`
        // says whether the thumbnail step, which comes before the edit step, was saved before the
        // failure.
        const wchar_t* hover;
        const wchar_t* undo;
        int page;  // -1: OK passes
        const wchar_t* message;
        const wchar_t* caption;
        bool thumbnails_written;
    } cases[] = {
        {L"31", L"10", SETTINGS_PAGE_THUMBNAILS, L"Bitte 1 bis 30 Sekunden eingeben.", L"Velisk", false},
        {L"", L"10", SETTINGS_PAGE_THUMBNAILS, L"Bitte 1 bis 30 Sekunden eingeben.", L"Velisk", false},
        {L"5", L"0", SETTINGS_PAGE_EDIT, L"Bitte eine Anzahl von 1 bis 20 Rückgängig-Schritten eingeben.",
         L"Velisk - Einstellungen", true},
        {L"5", L"21", SETTINGS_PAGE_EDIT, L"Bitte eine Anzahl von 1 bis 20 Rückgängig-Schritten eingeben.",
         L"Velisk - Einstellungen", true},
        {L"5", L"5x", SETTINGS_PAGE_EDIT, L"Bitte eine Anzahl von 1 bis 20 Rückgängig-Schritten eingeben.",
         L"Velisk - Einstellungen", true},
        {L"5", L"12", -1, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        // store_values(false) starts every case from stored hover 7, undo 5 and remember position
        // 1.
        store_values(false);  // hover 7, undo 5, remember position 1
        ModalRecorder recorder;
        int shown_page = -2;
        std::wstring title;
        const INT_PTR result = run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
            SetDlgItemTextW(d, SETTINGS_THUMB_HOVER_SECONDS, c.hover);
            SetDlgItemTextW(d, SETTINGS_UNDO_STEPS, c.undo);
            // Remember position is on a step after both checks. Unchecking it shows whether
            // anything after the failed step was written.
            CheckDlgButton(d, SETTINGS_VIDEO_REMEMBER, BST_UNCHECKED);
            // click is synchronous. When a check fails, the dialog is still open afterwards,
            // showing the failing page; when every check passes, the handler has already ended the
            // dialog.
            click(d, IDOK);
            if (c.page >= 0) {
                // The page list's selected index must equal the page constant, so the list's order
                // matches the page numbering.
                shown_page = static_cast<int>(SendDlgItemMessageW(d, SETTINGS_PAGE_LIST, LB_GETCURSEL, 0, 0));
                title = item_text(d, SETTINGS_PAGE_TITLE);
                // The failing page's field is visible, while the file-type page's Register button,
                // from the page the dialog opened on, is hidden.
                EXPECT_TRUE(shown(d, c.page == SETTINGS_PAGE_EDIT ? SETTINGS_UNDO_STEPS : SETTINGS_THUMB_HOVER_SECONDS));
                EXPECT_FALSE(shown(d, SETTINGS_REGISTER));
                EndDialog(d, IDCANCEL);
            }
        });
        // Narrowed further down by truncating each unit, which is enough for these ASCII inputs.
        const std::wstring label = std::wstring(c.hover) + L"/" + c.undo;
        if (c.page < 0) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(recorder.boxes.empty());
            EXPECT_EQ(settings_read_catalog(SETTING_UNDO_STEPS), 12u);
            EXPECT_EQ(settings_read_catalog(SETTING_VIDEO_REMEMBER_POSITION), 0u);
            continue;
        }
        EXPECT_EQ(shown_page, c.page) << std::string(label.begin(), label.end());
        EXPECT_EQ(title, c.page == SETTINGS_PAGE_EDIT ? L"Bearbeiten" : L"Thumbnails");
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text, c.message);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        // Example: with "5" and "0" the thumbnail step passes and writes 5, then undo 0 fails.
        // With "31", the thumbnail step fails first and hover stays 7.
        EXPECT_EQ(settings_read_catalog(SETTING_THUMBNAIL_HOVER_SECONDS), c.thumbnails_written ? 5u : 7u);
        // In every failing case the stored undo count stays 5: either the edit step fails, or it
        // comes after the failed thumbnail step.
        EXPECT_EQ(settings_read_catalog(SETTING_UNDO_STEPS), 5u) << "the failed value is not written";
        EXPECT_EQ(settings_read_catalog(SETTING_VIDEO_REMEMBER_POSITION), 1u) << "later steps are not written";
    }
}

TEST_F(SettingsDialog, CoupledControls)
{
    run_dialog(SETTINGS_PAGE_EDIT, [](HWND d) {
        // CheckDlgButton sets states silently. Each click then sends a BN_CLICKED that does not
        // toggle the box itself, so the handler reacts to the state set just before.
        CheckDlgButton(d, SETTINGS_THUMB_COMPACT, BST_CHECKED);
        CheckDlgButton(d, SETTINGS_THUMB_256, BST_CHECKED);
        CheckDlgButton(d, SETTINGS_THUMB_COMPACT, BST_UNCHECKED);
        // With compact unchecked, its handler has to clear 256 colours, which was checked two
        // lines earlier.
        click(d, SETTINGS_THUMB_COMPACT);
        EXPECT_FALSE(is_checked(d, SETTINGS_THUMB_256)) << "unchecking compact unchecks 256 colours";
        CheckDlgButton(d, SETTINGS_THUMB_256, BST_CHECKED);
        // The reverse coupling: checking 256 colours forces compact on.
        click(d, SETTINGS_THUMB_256);
        EXPECT_TRUE(is_checked(d, SETTINGS_THUMB_COMPACT));

        CheckDlgButton(d, SETTINGS_CUT_TRANSPARENT, BST_CHECKED);
        // A checked transparent cut disables the fill colour chooser.
        click(d, SETTINGS_CUT_TRANSPARENT);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, SETTINGS_CHOOSE_FILL)));
        CheckDlgButton(d, SETTINGS_DIAGNOSTICS, BST_CHECKED);
        // Keep-logs follows the diagnostics box: enabled when it is checked, disabled when it is
        // not.
        click(d, SETTINGS_DIAGNOSTICS);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, SETTINGS_KEEP_LOGS)));
        CheckDlgButton(d, SETTINGS_DIAGNOSTICS, BST_UNCHECKED);
        click(d, SETTINGS_DIAGNOSTICS);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, SETTINGS_KEEP_LOGS)));

        // Page 2 is the start page.
        EXPECT_TRUE(shown(d, SETTINGS_UNDO_STEPS));
        EXPECT_TRUE(shown(d, SETTINGS_UNDO_UPDOWN));
        // The Register and hover controls belong to other pages and must be hidden while the edit
        // page is shown.
        EXPECT_FALSE(shown(d, SETTINGS_REGISTER));
        EXPECT_FALSE(shown(d, SETTINGS_THUMB_HOVER_SECONDS));
        EndDialog(d, IDCANCEL);
    });
}

// Stored values of the wrong type or size read as the defaults; GimpProgram
// is read with environment expansion.
TEST_F(SettingsDialog, StoredValuesOfTheWrongTypeOrSizeShowTheDefaults)
{
    const BYTE three[3] = {1, 2, 3};
    const ULONGLONG wide = 7;
    // UndoSteps is stored as REG_SZ "7" with 4 bytes, one character plus terminator. The type is
    // wrong, so the field must show the default 10 rather than 7.
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"UndoSteps", REG_SZ, L"7", 4);
    // A REG_QWORD of 7 has the wrong size. The field shows the default 3, not 7, which shows the
    // stored value was rejected.
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"ThumbnailHoverSeconds", REG_QWORD, &wide, sizeof wide);
    // Three bytes of REG_BINARY fit no DWORD, so SmoothPan falls back to its default of on.
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"SmoothPan", REG_BINARY, three, sizeof three);
    const DWORD number = 5;
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"ExternalProgram1", REG_DWORD, &number, sizeof number);
    const wchar_t expand[] = L"%SystemRoot%\\gimp.exe";
    // sizeof expand includes the terminator. The field must show the text with %SystemRoot%
    // replaced by the environment value read below.
    RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"GimpProgram", REG_EXPAND_SZ, expand, sizeof expand);
    wchar_t root[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);

    std::wstring undo, hover, program, gimp;
    bool smooth = false;
    run_dialog(SETTINGS_PAGE_EDIT, [&](HWND d) {
        undo = item_text(d, SETTINGS_UNDO_STEPS);
        hover = item_text(d, SETTINGS_THUMB_HOVER_SECONDS);
        program = item_text(d, SETTINGS_PROGRAM_FIRST);
        gimp = item_text(d, SETTINGS_GIMP_PATH);
        smooth = is_checked(d, SETTINGS_SMOOTH_PAN);
        post_click(d, IDOK);
    });
    EXPECT_EQ(undo, L"10");
    EXPECT_EQ(hover, L"3");
    EXPECT_TRUE(smooth) << "SmoothPan defaults to on";
    EXPECT_EQ(program, L"");
    EXPECT_EQ(gimp, std::wstring(root) + L"\\gimp.exe");
    // OK wrote them back with their own types.
    DWORD type = 0, size = 0;
    // A null data pointer asks only for the type and size. This shows that OK replaced the REG_SZ
    // with a REG_DWORD.
    RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"UndoSteps", RRF_RT_ANY, &type, nullptr, &size);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(settings_read_dword(L"UndoSteps", 0), 10u);
}

// The choosers: the program and GIMP fields take the chosen path; the
// colour chooser's colour is the fill colour that OK writes.
TEST_F(SettingsDialog, ChoosersFillTheirFields)
{
    struct FileAnswer {
        std::vector<std::wstring> titles, filters;
        std::vector<DWORD> flags;
    } files;
    // Records each open-file request and answers without showing a dialog. The first request gets
    // the third program's path, every later one the other path.
    ui_file_dialog_set_hook(
        [](void* context, OPENFILENAMEW* ofn, int save) -> BOOL {
            FileAnswer* a = static_cast<FileAnswer*>(context);
            EXPECT_EQ(save, 0);
            a->titles.push_back(ofn->lpstrTitle ? ofn->lpstrTitle : L"");
            // lpstrFilter is a list of null-separated strings. Building a wstring from the pointer
            // keeps only its first entry, the display text the test compares.
            a->filters.push_back(ofn->lpstrFilter ? ofn->lpstrFilter : L"");
            a->flags.push_back(ofn->Flags);
            wcscpy(ofn->lpstrFile, a->titles.size() == 1 ? L"C:\\Tools\\third.exe" : L"C:\\GIMP\\gimp.exe");
            return TRUE;
        },
        &files);
    // Makes the colour chooser report 0x12, 0x34, 0x56 as picked, without showing a dialog.
    edit_choose_colour_set_hook(
        [](void*, CHOOSECOLORW* dialog) -> BOOL {
            dialog->rgbResult = RGB(0x12, 0x34, 0x56);
            return TRUE;
        },
        nullptr);
    std::wstring third, gimp;
    run_dialog(SETTINGS_PAGE_PROGRAMS, [&](HWND d) {
        // Program browse buttons and fields are numbered from their FIRST ids, so +2 addresses the
        // third pair.
        click(d, SETTINGS_PROGRAM_BROWSE_FIRST + 2);
        click(d, SETTINGS_GIMP_BROWSE);
        // With transparent unchecked and the click sent, the fill chooser is enabled as it would
        // be for a user before it is pressed.
        CheckDlgButton(d, SETTINGS_CUT_TRANSPARENT, BST_UNCHECKED);
        click(d, SETTINGS_CUT_TRANSPARENT);
        click(d, SETTINGS_CHOOSE_FILL);
        third = item_text(d, SETTINGS_PROGRAM_FIRST + 2);
        gimp = item_text(d, SETTINGS_GIMP_PATH);
        post_click(d, IDOK);
    });
    // Hooks are cleared before the checks, so a failed expectation does not leave later tests
    // answering through them.
    ui_file_dialog_set_hook(nullptr, nullptr);
    edit_choose_colour_set_hook(nullptr, nullptr);
    EXPECT_EQ(third, L"C:\\Tools\\third.exe");
    EXPECT_EQ(gimp, L"C:\\GIMP\\gimp.exe");
    ASSERT_EQ(files.titles.size(), 2u);
    EXPECT_EQ(files.titles[0], L"Externes Programm auswählen");
    EXPECT_EQ(files.filters[0], L"Programme (*.exe)");
    EXPECT_TRUE(files.flags[0] & OFN_FILEMUSTEXIST);
    EXPECT_TRUE(files.flags[0] & OFN_HIDEREADONLY);
    EXPECT_EQ(files.filters[1], L"GIMP (*.exe)");
    EXPECT_TRUE(files.flags[1] & OFN_NOCHANGEDIR);
    wchar_t text[64] = {};
    settings_read_string(L"ExternalProgram3", text);
    EXPECT_STREQ(text, L"C:\\Tools\\third.exe");
    // RGB places red in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x563412, the value OK must have
    // stored.
    EXPECT_EQ(settings_read_catalog(SETTING_CUT_FILL_COLOR), static_cast<DWORD>(RGB(0x12, 0x34, 0x56)));
}

// Global because the folder opener takes a plain function pointer, and a captureless lambda can
// reach only globals.
std::wstring g_opened;

// With diagnostics off the log-folder button opens "CrashReports" beside the
// program, creating it.
TEST_F(SettingsDialog, LogFolderButtonOpensTheCrashReportsFolder)
{
    std::wstring folder = program_path();
    // Keeps the program's folder up to and including the last backslash. For example,
    // C:\t\tests.exe gives C:\t\CrashReports.
    folder = folder.substr(0, folder.rfind(L'\\') + 1) + L"CrashReports";
    // Removing the folder first means its presence afterwards shows that the button created it.
    // The call fails silently if the folder is absent or not empty.
    RemoveDirectoryW(folder.c_str());
    g_opened.clear();
    // Replaces the real opener, so no shell window opens; it only records the path it is asked to
    // open.
    settings_dialog_set_folder_opener_for_test([](const wchar_t* path) { g_opened = path; });
    run_dialog(SETTINGS_PAGE_TROUBLESHOOTING, [](HWND d) {
        click(d, SETTINGS_OPEN_LOG_FOLDER);
        EndDialog(d, IDCANCEL);
    });
    settings_dialog_set_folder_opener_for_test(nullptr);
    EXPECT_EQ(g_opened, folder);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    RemoveDirectoryW(folder.c_str());
}

// A file that passes the program-file test (the search never runs a hit).
void write_program(const std::wstring& path)
{
    // A 256-byte zeroed buffer with a few header bytes set at fixed offsets. All other bytes stay
    // zero.
    std::vector<BYTE> f(256, 0);
    f[0] = 'M';
    f[1] = 'Z';
    f[60] = 128;
    memcpy(&f[128], "PE\0\0", 4);
    f[132] = 0x64;
    f[133] = 0x86;
    f[152] = 0x0B;
    f[153] = 0x02;
    // CREATE_ALWAYS replaces any existing file. A failed ASSERT here returns only from this
    // helper.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, f.data(), static_cast<DWORD>(f.size()), &written, nullptr);
    CloseHandle(file);
}

// The Video page's search: a relative root is refused with a message; a
// folder tree is searched, its hits listed, and a double-clicked hit goes
// into the field of its kind.
TEST_F(SettingsDialog, VideoToolSearchListsHitsAndTakesADoubleClickedOne)
{
    const std::wstring root = test_temp_dir(L"settings_search");
    ASSERT_TRUE(CreateDirectoryW((root + L"bin").c_str(), nullptr));
    write_program(root + L"bin\\ffplay.exe");
    write_program(root + L"ffmpeg.exe");
    write_program(root + L"other.exe");

    ModalRecorder recorder;
    std::atomic<HWND> shown{nullptr};
    std::atomic<bool> finished{false};
    std::vector<std::wstring> hits;
    std::wstring ffplay, status;
    std::thread driver([&] {
        // The hook publishes the handle only after its relative-root attempt. Cross-thread
        // SendMessage calls below are handled once the dialog's modal loop runs, after the hook
        // returns.
        while (!shown.load())
            Sleep(10);
        HWND d = shown.load();
        SetDlgItemTextW(d, SETTINGS_VIDEO_SEARCH_ROOT, root.c_str());
        // lParam is 0 here, so the page's handler must act on the command id alone, without the
        // control handle.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(SETTINGS_VIDEO_SEARCH, BN_CLICKED), 0);
        // Polls up to 500 × 10 ms, about 5 seconds, until the search button's label reads "Suche
        // starten" again. The status is read only after that point.
        for (int i = 0; i < 500 && item_text(d, SETTINGS_VIDEO_SEARCH) != L"Suche starten"; ++i)
            Sleep(10);
        status = item_text(d, VIDEO_PAGE_STATUS);
        const int count = static_cast<int>(SendDlgItemMessageW(d, SETTINGS_VIDEO_HITS, LB_GETCOUNT, 0, 0));
        int ffplay_index = -1;
        for (int i = 0; i < count; ++i) {
            wchar_t text[1024] = {};
            SendDlgItemMessageW(d, SETTINGS_VIDEO_HITS, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            hits.push_back(text);
            if (hits.back().find(L"ffplay.exe") != std::wstring::npos)
                ffplay_index = i;
        }
        // If no hit names ffplay.exe, the index stays -1 and the selection is cleared. The
        // double-click then leaves the ffplay field unset.
        SendDlgItemMessageW(d, SETTINGS_VIDEO_HITS, LB_SETCURSEL, ffplay_index, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(SETTINGS_VIDEO_HITS, LBN_DBLCLK), 0);
        ffplay = item_text(d, VIDEO_PAGE_FFPLAY_PATH);
        finished = true;
        // Posted rather than sent, so the driver thread does not wait on the dialog's handling of
        // Cancel.
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    run_dialog(SETTINGS_PAGE_VIDEO, [&](HWND d) {
        SetDlgItemTextW(d, SETTINGS_VIDEO_SEARCH_ROOT, L"relative\\folder");
        // A relative root produces exactly the one message box the recorder sees; the later
        // absolute-root search adds none.
        click(d, SETTINGS_VIDEO_SEARCH);
        shown = d;
    });
    driver.join();
    test_remove_tree(root);

    ASSERT_EQ(recorder.boxes.size(), 1u) << "the relative root";
    EXPECT_NE(recorder.boxes[0].text.find(L"vollständigen Ordnerpfad"), std::wstring::npos);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(status, L"Suche beendet. Treffer doppelklicken, danach „Prüfen“ wählen.");
    std::set<std::wstring> found(hits.begin(), hits.end());
    EXPECT_EQ(found, (std::set<std::wstring>{root + L"bin\\ffplay.exe", root + L"ffmpeg.exe"}));
    EXPECT_EQ(ffplay, root + L"bin\\ffplay.exe");
}

// The status line of page 0 names the state of both codec DLLs, in the
// current language; the RAW codec is loaded for it.
TEST_F(SettingsDialog, CodecStatusLineShowsBothCodecs)
{
    struct Row {
        // Each pair is copied from the built fake in the test binary folder to the given name in
        // the temp folder.
        std::vector<std::pair<const wchar_t*, const wchar_t*>> files;  // built fake -> placed name
        // When set, the digest of the built fake is supplied for that codec, so it matches the
        // copied file.
        bool heic_digest, raw_digest;
        int english;
        const wchar_t* want;
    } rows[] = {
        {{}, false, false, 0,
         L"HEIC: Windows-WIC-Codec erforderlich.\nRAW: optionale DLL fehlt; Windows-WIC erforderlich. "
         L"JPEG XR / DDS: Windows WIC."},
        {{{L"velisk_fake_heic.dll", L"VLHEIC_1.23.7.dll"}, {L"velisk_fake_raw.dll", L"VLLibRaw_0.22.dll"}},
         false, true, 0,
         L"HEIC: DLL abgewiesen (SHA-256/Laden).\nRAW: geprüftes LibRaw 0.22. JPEG XR / DDS: Windows WIC."},
        {{{L"velisk_fake_heic.dll", L"VLHEIC_1.23.7.dll"}, {L"velisk_fake_heic.dll", L"VLHEIC_1.23.7.upx.dll"},
          {L"velisk_fake_raw.dll", L"VLLibRaw_0.22.dll"}},
         true, false, 1,
         L"HEIC: two DLL variants present - rejected.\nRAW: DLL rejected; WIC fallback. JPEG XR / DDS: Windows WIC."},
        {{{L"velisk_fake_heic.dll", L"VLHEIC_1.23.7.dll"}}, true, false, 1,
         L"HEIC: verified external DLL.\nRAW: optional DLL missing; Windows WIC required. JPEG XR / DDS: Windows WIC."},
    };
    for (const Row& row : rows) {
        const std::wstring folder = test_temp_dir(L"settings_codecs");
        for (const auto& [built, name] : row.files)
            ASSERT_TRUE(CopyFileW((test_bin_dir() + built).c_str(), (folder + name).c_str(), FALSE));
        const std::string heic = row.heic_digest ? test_codec_file_digest(test_bin_dir() + L"velisk_fake_heic.dll") : "";
        const std::string raw = row.raw_digest ? test_codec_file_digest(test_bin_dir() + L"velisk_fake_raw.dll") : "";
        // setup points into `folder`, `heic` and `raw`. decode_codec_dlls_use_setup(nullptr) must
        // run before these locals end with the loop iteration.
        CodecDllSetup setup;
        setup.folder = folder.c_str();
        setup.heic_digests[0] = heic.c_str();
        setup.heic_digests[1] = heic.c_str();
        setup.raw_digests[0] = raw.c_str();
        setup.raw_digests[1] = raw.c_str();
        decode_codec_dlls_use_setup(&setup);
        // Switches the UI language for this row and keeps the previous value to restore right
        // after the dialog.
        const int before = g_ui_english.exchange(row.english);
        std::wstring status;
        run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) {
            status = item_text(d, SETTINGS_CODEC_STATUS);
            EndDialog(d, IDCANCEL);
        });
        g_ui_english.store(before);
        decode_codec_dlls_use_setup(nullptr);
        test_remove_tree(folder);
        EXPECT_EQ(status, row.want);
    }
}

// Captures of every page in both languages, for a person to look at.
TEST_F(SettingsDialog, CapturesOfAllPages)
{
    CreateDirectoryW(test_output_dir().c_str(), nullptr);
    for (int english : {0, 1}) {
        const int before = g_ui_english.exchange(english);
        std::atomic<HWND> shown{nullptr};
        std::atomic<int> captured{0};
        // The hook only publishes the handle; this thread waits up to 100 × 20 ms for the dialog
        // to become visible, then drives each page.
        std::thread driver([&] {
            while (!shown.load())
                Sleep(20);
            HWND d = shown.load();
            for (int i = 0; i < 100 && !IsWindowVisible(d); ++i)
                Sleep(20);
            for (int page = 0; page < SETTINGS_PAGE_COUNT; ++page) {
                SendDlgItemMessageW(d, SETTINGS_PAGE_LIST, LB_SETCURSEL, page, 0);
                // LB_SETCURSEL does not notify, so LBN_SELCHANGE is sent as well to make the
                // dialog switch to the selected page.
                SendMessageW(d, WM_COMMAND, MAKEWPARAM(SETTINGS_PAGE_LIST, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(GetDlgItem(d, SETTINGS_PAGE_LIST)));
                SetForegroundWindow(d);
                // Forces a synchronous repaint of the dialog and every child. The 150 ms pause
                // that follows gives the new page time to settle before the capture.
                RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                Sleep(150);
                // Example: page 3 in English is written as settings-page3-en.png in the output
                // directory.
                const std::wstring name = test_output_dir() + L"settings-page" + std::to_wstring(page) +
                                          (english ? L"-en.png" : L"-de.png");
                if (gui_capture_png(d, name))
                    ++captured;
            }
            PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        run_dialog(SETTINGS_PAGE_FILE_TYPES, [&](HWND d) { shown = d; });
        driver.join();
        g_ui_english.store(before);
        // Every page must have been captured once per language, so a single failed capture fails
        // the run.
        EXPECT_EQ(captured.load(), SETTINGS_PAGE_COUNT);
    }
}

}  // namespace
