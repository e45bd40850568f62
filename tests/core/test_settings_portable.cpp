// Portable mode inside one process: the decision for a program folder with a
// Velisk.ini, and the store working on that folder's INI file. The test
// program points the store at the decision for a temporary folder; the
// process's own decision is tested by copies of this program
// (test_settings_portable_child.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_ini_codec.h"
#include "core/settings_portable.h"
#include "tests/core/settings_test_files.h"
#include "tests/support/test_paths.h"
#include "viewer/viewer_state.h"

namespace {

const char kSettingsSection[] = "[Software\\Marnoth\\Velisk\\Settings]\r\n";

// Each UTF-16 unit is cut to its low byte, so only paths whose units are all below 256 come
// through unchanged. That is enough to splice the test folder into the INI text of the "%F" rows.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t ch : text)
        out += static_cast<char>(ch);
    return out;
}

// Renders text the way the INI medium stores string data: each UTF-16 unit becomes two bytes, low
// byte first, and each byte becomes two upper-case hex digits. For example L"a" (0x0061) gives
// "6100". No terminator is added, so a caller who wants one appends "0000".
std::string hex_units(const std::wstring& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (wchar_t ch : text) {
        const unsigned unit = static_cast<unsigned>(ch);
        // Low byte before high byte matches the stored entries. For example
        // "Language=00000001:640065000000" holds 'd', 'e' and a NUL as 6400 6500 0000.
        for (unsigned byte : {unit & 0xFF, unit >> 8}) {
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

// Each test gets a fresh temporary folder and a fresh PortableState. The store uses that state
// only after decide or decide_only hands it over.
class PortableSettings : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test_temp_dir(L"settings-portable");
        state_ = std::make_unique<PortableState>();
    }

    void TearDown() override
    {
        // The store is detached from this test's state before the folder is removed, so no later
        // test in the process works on a deleted INI or on a state the fixture is about to free.
        settings_portable_use_for_test(nullptr);
        test_remove_tree(folder_);
    }

    // Velisk.ini beside a program in the test folder holds `ini_text`; the
    // store then works on the decision for that program.
    void decide(const std::string& ini_text)
    {
        // An ASSERT in a helper only returns from the helper. The test goes on after a failed
        // write, but the failure is still reported.
        ASSERT_TRUE(settings_test_write_file(folder_ + L"Velisk.ini", ini_text));
        decide_only();
    }

    // Decides as if the program were Velisk.exe in the test folder, whether or not a Velisk.ini is
    // there. It then makes the store use state_ in place of the process's own decision. Each call
    // re-decides into the same state object, so one test can run several decisions in a row.
    void decide_only()
    {
        settings_portable_decide((folder_ + L"Velisk.exe").c_str(), state_.get());
        settings_portable_use_for_test(state_.get());
    }

    // An empty path when there is no state. ini_text reads whatever file the store currently
    // treats as its settings file.
    std::wstring ini_path() const { return state_ ? state_->ini_path : L""; }
    std::string ini_text() const { return settings_test_read_file(ini_path()); }

    std::wstring folder_;
    std::unique_ptr<PortableState> state_;
};

struct DecideCase {
    const char* ini;          // "%F" stands for the test folder; null: no file
    const wchar_t* data;      // data folder below the test folder
    const wchar_t* settings;  // settings file below the test folder
};

TEST_F(PortableSettings, DataFolderFromDataDirectory)
{
    // An empty file or an empty DataDirectory gives the data folder VeliskData, while settings
    // stay in Velisk.ini beside the program. A relative DataDirectory puts both under it. Section
    // and key names match regardless of case, with spaces trimmed, and "Sub\..\Data2" collapses to
    // Data2. An absolute path spliced in through %F is used as it stands. A DataDirectory in
    // another section is ignored.
    const DecideCase cases[] = {
        {"", L"VeliskData", L"Velisk.ini"},
        {"[Portable]\r\nDataDirectory=\r\n", L"VeliskData", L"Velisk.ini"},
        {"[Portable]\r\nDataDirectory=Data\r\n", L"Data", L"Data\\Velisk.ini"},
        {"[portable]\r\ndatadirectory = Sub\\..\\Data2 \r\n", L"Data2", L"Data2\\Velisk.ini"},
        {"[Portable]\r\nDataDirectory=%Fabs\\deep\\er\r\n", L"abs\\deep\\er", L"abs\\deep\\er\\Velisk.ini"},
        {"[Other]\r\nDataDirectory=Data\r\n", L"VeliskData", L"Velisk.ini"},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string ini = c.ini;
        // Only the first "%F" is replaced; no row carries more than one.
        const size_t at = ini.find("%F");
        if (at != std::string::npos)
            ini.replace(at, 2, narrow(folder_));
        // Every row rewrites Velisk.ini and re-decides into the same state. Folders made by
        // earlier rows stay on disk.
        decide(ini);
        EXPECT_EQ(state_->portable, 1);
        EXPECT_EQ(std::wstring(state_->data_folder), folder_ + c.data);
        EXPECT_EQ(std::wstring(state_->ini_path), folder_ + c.settings);
        EXPECT_EQ(state_->data_folder_ready, 1);
        // The decision itself creates the data folder; no write has happened yet.
        EXPECT_TRUE(settings_test_is_folder(folder_ + c.data));
        EXPECT_EQ(settings_is_portable(), 1);
        EXPECT_STREQ(viewer_app_title(), L"Velisk Portable");
    }
}

TEST_F(PortableSettings, NoFileOrAFolderNamedVeliskIniIsNotPortable)
{
    // The folder is still empty here, so there is no Velisk.ini at all.
    decide_only();
    EXPECT_EQ(state_->portable, 0);
    EXPECT_EQ(settings_is_portable(), 0);
    EXPECT_STREQ(viewer_app_title(), L"Velisk");

    // A folder bearing the INI's name does not count as the marker file, and no data folder is
    // made for it.
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"Velisk.ini").c_str(), nullptr));
    decide_only();
    EXPECT_EQ(state_->portable, 0);
    EXPECT_FALSE(settings_test_exists(folder_ + L"VeliskData"));
}

TEST_F(PortableSettings, DriveLetterComesFromTheProgramsPath)
{
    decide("");
    // The drive letter is the first character of the program's path, e.g. 'C' for a program under
    // C:\.
    EXPECT_EQ(state_->drive_letter, folder_[0]);

    // The same folder through the "\\?\" prefix: no drive letter in front.
    settings_portable_decide((L"\\\\?\\" + folder_ + L"Velisk.exe").c_str(), state_.get());
    EXPECT_EQ(state_->portable, 1);
    EXPECT_EQ(state_->drive_letter, 0);

    // A bare file name gives no folder in which to look for Velisk.ini.
    settings_portable_decide(L"Velisk.exe", state_.get());
    EXPECT_EQ(state_->portable, 0) << "a path without a folder";
}

// A data folder that cannot be made leaves the program portable, with every
// key refused and every read at its default.
TEST_F(PortableSettings, DataFolderThatCannotBeMadeRefusesEverything)
{
    // A file named blocker sits where the data folder must go. "blocker\sub" needs a folder below
    // a file, and "blocker" names the file itself, so neither folder can be made.
    ASSERT_TRUE(settings_test_write_file(folder_ + L"blocker", "a file"));
    for (const char* named : {"blocker\\sub", "blocker"}) {
        SCOPED_TRACE(named);
        decide(std::string("[Portable]\r\nDataDirectory=") + named + "\r\n");
        const std::string before = settings_test_read_file(folder_ + L"Velisk.ini");
        EXPECT_EQ(state_->portable, 1);
        EXPECT_EQ(state_->data_folder_ready, 0);
        EXPECT_STREQ(viewer_app_title(), L"Velisk Portable");

        // The key is preset to a non-null value so the test can see the refused open set it back
        // to null.
        SettingsKey key = reinterpret_cast<SettingsKey>(1);
        EXPECT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ, &key), ERROR_ACCESS_DENIED);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(settings_create_key(SETTINGS_KEY_SETTINGS, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
        EXPECT_EQ(settings_write_dword(L"PdfDpi", 300), ERROR_ACCESS_DENIED);
        EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"Language", L"en"), ERROR_ACCESS_DENIED);
        EXPECT_EQ(settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, L"M", 1), ERROR_ACCESS_DENIED);
        // Reads fall back to defaults: settings_read_dword returns the caller's 77, and the
        // catalogue read returns the catalogue default for PdfDpi, 150.
        EXPECT_EQ(settings_read_dword(L"PdfDpi", 77), 77u);
        EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), 150u);
        wchar_t text[SETTINGS_STRING_UNITS];
        // The buffer is preset to 'x' so the test can see the failed read leave it empty.
        text[0] = L'x';
        EXPECT_EQ(settings_read_string(L"Language", text), 0);
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(settings_data_path(text, L"Velisk.catalog"), 0);
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(settings_portable_data_path(text, L"Temp"), 0);
        // None of the refused calls touches the marker INI or the blocking file.
        EXPECT_EQ(settings_test_read_file(folder_ + L"Velisk.ini"), before);
        EXPECT_EQ(settings_test_read_file(folder_ + L"blocker"), "a file");
    }
}

// Each entry is "name=TTTTTTTT:hex": the value type as eight hex digits, then the data bytes in
// hex. For example the catalogue write of 3304 (0x0CE8) stores the bytes E8 0C 00 00, and a marker
// stores type 0 (REG_NONE) with no data. Sections are named after the key path.
TEST_F(PortableSettings, ValuesLiveInTheIniAsTypedHex)
{
    decide("");
    EXPECT_EQ(settings_write_dword(L"DiagnosticsEnabled", 1), ERROR_SUCCESS);
    EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"Language", L"de"), ERROR_SUCCESS);
    EXPECT_EQ(settings_set_or_delete_marker(SETTINGS_KEY_TAMSEL, L"Seen", 1), ERROR_SUCCESS);
    // A catalogue setting lands under its own key's section, here Capture as "Mode", not under
    // Settings.
    EXPECT_EQ(settings_write_catalog(SETTING_CAPTURE_MODE, 3304), ERROR_SUCCESS);

    SettingsKey velisk = nullptr, print = nullptr;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_VELISK, KEY_READ, &velisk), ERROR_SUCCESS);
    // A sub-key is opened by name relative to an open key, which gives the section
    // "...\Velisk\Print".
    ASSERT_EQ(settings_open_key(velisk, L"Print", KEY_WRITE, &print), ERROR_SUCCESS);
    const BYTE layout[3] = {0xAB, 0x00, 0x7F};
    EXPECT_EQ(settings_set_value(print, L"Layout", REG_BINARY, layout, sizeof layout), ERROR_SUCCESS);
    // A null name is the key's unnamed value, stored as "@Default". Only 2 of the 3 bytes are
    // passed, and the value is stored as REG_DWORD with exactly those 2 bytes, as the query below
    // shows.
    EXPECT_EQ(settings_set_value(print, nullptr, REG_DWORD, layout, 2), ERROR_SUCCESS);

    // Each fragment is searched anywhere in the text, so line order and other entries do not
    // matter.
    const std::string ini = ini_text();
    for (const char* expected :
         {"[Software\\Marnoth\\Velisk\\Settings]", "DiagnosticsEnabled=00000004:01000000",
          "Language=00000001:640065000000", "[Software\\Marnoth\\Tamsel]", "Seen=00000000:",
          "[Software\\Marnoth\\Velisk\\Capture]", "Mode=00000004:E80C0000", "[Software\\Marnoth\\Velisk\\Print]",
          "Layout=00000003:AB007F", "@Default=00000004:AB00"})
        EXPECT_NE(ini.find(expected), std::string::npos) << expected << " in\n" << ini;

    EXPECT_EQ(settings_read_dword(L"DiagnosticsEnabled", 0), 1u);
    wchar_t text[SETTINGS_STRING_UNITS];
    EXPECT_EQ(settings_read_string(L"Language", text), 1);
    EXPECT_STREQ(text, L"de");
    EXPECT_EQ(settings_read_catalog(SETTING_CAPTURE_MODE), 3304u);

    // type and size are preset so the test can see the query overwrite both.
    DWORD type = 99, size = 16;
    BYTE data[16];
    // An empty name reaches the same unnamed value that was written with a null name.
    EXPECT_EQ(settings_query_value(print, L"", &type, data, &size), ERROR_SUCCESS) << "the unnamed value";
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 2u);

    // The marker: an empty REG_NONE; deleting it twice is fine.
    SettingsKey tamsel = nullptr;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &tamsel), ERROR_SUCCESS);
    size = sizeof data;
    EXPECT_EQ(settings_query_value(tamsel, L"Seen", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(size, 0u);
    // A flag of 0 deletes the marker. A second delete of a marker that is already gone still
    // returns ERROR_SUCCESS.
    EXPECT_EQ(settings_set_or_delete_marker(SETTINGS_KEY_TAMSEL, L"Seen", 0), ERROR_SUCCESS);
    size = sizeof data;
    EXPECT_EQ(settings_query_value(tamsel, L"Seen", &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(settings_set_or_delete_marker(SETTINGS_KEY_TAMSEL, L"Seen", 0), ERROR_SUCCESS);

    // Names that would break the file's lines are refused, not written.
    const std::string before = ini_text();
    // '=' would split the name from the data, and "[x]" would read as a section header. A null
    // data pointer with a non-zero size is refused too. A key name holding ']' and CR LF would end
    // a section header line early.
    EXPECT_EQ(settings_set_value(tamsel, L"a=b", REG_DWORD, layout, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(settings_set_value(tamsel, L"[x]", REG_DWORD, layout, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(settings_set_value(tamsel, L"x", REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);
    SettingsKey odd = nullptr;
    EXPECT_EQ(settings_open_key(velisk, L"a]\r\nb", KEY_READ, &odd), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ini_text(), before);

    EXPECT_EQ(settings_close_key(tamsel), ERROR_SUCCESS);
    EXPECT_EQ(settings_close_key(print), ERROR_SUCCESS);
    EXPECT_EQ(settings_close_key(velisk), ERROR_SUCCESS);
    // A null key gives ERROR_INVALID_HANDLE; closing a predefined root, tested later, succeeds.
    EXPECT_EQ(settings_close_key(nullptr), ERROR_INVALID_HANDLE);
}

// The expected query result, type and size for one stored name, and the DWORD read with default
// 77.
struct StoredCase {
    const char* name;
    LONG result;
    DWORD type;
    DWORD size;
    DWORD dword;  // settings_read_dword with default 77
};

TEST_F(PortableSettings, HandWrittenEntries)
{
    // Lower-case hex is accepted, and spaces around the name and the data are trimmed. A missing
    // colon, an odd digit count and non-hex digits are invalid data. An empty right-hand side
    // counts as no value.
    decide(std::string(kSettingsSection) +
           "Language=00000001:640065000000\r\n"
           "Short=00000004:0100\r\n"
           "Lower=00000004:2a000000\r\n"
           "  Spaced  =  00000004:2A000000  \r\n"
           "NoColon=00000004\r\n"
           "Odd=00000004:010\r\n"
           "Junk=00000004:zz000000\r\n"
           "Empty=\r\n"
           "Big=00000004:0100000000\r\n");
    // Short and Big are returned with their stored sizes of 2 and 5 bytes, yet settings_read_dword
    // falls back to 77 for both, and for the REG_SZ Language too. Lower and Spaced hold 0x2A,
    // which is 42. Every failing query leaves type at 99 and size at 16.
    const StoredCase cases[] = {
        {"Language", ERROR_SUCCESS, REG_SZ, 6, 77},   {"Short", ERROR_SUCCESS, REG_DWORD, 2, 77},
        {"Lower", ERROR_SUCCESS, REG_DWORD, 4, 42},   {"Spaced", ERROR_SUCCESS, REG_DWORD, 4, 42},
        {"NoColon", ERROR_INVALID_DATA, 99, 16, 77},  {"Odd", ERROR_INVALID_DATA, 99, 16, 77},
        {"Junk", ERROR_INVALID_DATA, 99, 16, 77},     {"Empty", ERROR_FILE_NOT_FOUND, 99, 16, 77},
        {"Missing", ERROR_FILE_NOT_FOUND, 99, 16, 77}, {"Big", ERROR_SUCCESS, REG_DWORD, 5, 77},
    };
    SettingsKey key = nullptr;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ, &key), ERROR_SUCCESS);
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are plain ASCII, so widening each char one by one gives the wide name.
        const std::wstring name(c.name, c.name + strlen(c.name));
        DWORD type = 99, size = 16;
        BYTE data[16];
        EXPECT_EQ(settings_query_value(key, name.c_str(), &type, data, &size), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(settings_read_dword(name.c_str(), 77), c.dword);
    }
    // Six bytes into four: too small, with the stored size reported.
    DWORD type = 0, size = 4;
    BYTE data[4];
    EXPECT_EQ(settings_query_value(key, L"Language", &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    size = 4;
    EXPECT_EQ(settings_query_value(key, L"Language", &type, nullptr, &size), ERROR_INVALID_PARAMETER)
        << "the INI medium needs a buffer";
    // A null key is refused as a bad parameter.
    EXPECT_EQ(settings_query_value(nullptr, L"Language", &type, data, &size), ERROR_INVALID_PARAMETER);
    settings_close_key(key);
}

TEST_F(PortableSettings, DamagedFilesReadAsDefaults)
{
    // The data here is SETTINGS_INI_MAX_DATA_BYTES + 1 bytes in hex, one byte over the limit,
    // followed by a valid UndoSteps line. The over-long PdfDpi must read as absent without taking
    // the next line with it.
    const std::string cut_entry = std::string(kSettingsSection) + "PdfDpi=00000003:" +
                                  std::string(2 * SETTINGS_INI_MAX_DATA_BYTES + 2, '0') + "\r\nUndoSteps=00000004:05000000\r\n";
    // The rows are: raw bytes with NULs; a line cut off inside the type; an unclosed section
    // header; a name and its data on separate lines followed by stray "==", "[]" and "["; a NUL
    // byte inside the hex; a UTF-8 byte order mark before the header with a one-byte binary value;
    // and the over-long entry.
    const std::string damaged[] = {
        std::string("\x00\x01\xFF\xFE[\x00]\x00=\x00", 11),
        std::string(kSettingsSection) + "PdfDpi=0000000",
        std::string("[Software\\Marnoth\\Velisk\\Settings\r\nPdfDpi=00000004:2C010000\r\n"),
        std::string(kSettingsSection) + "PdfDpi\r\n=00000004:2C010000\r\n==\r\n[]\r\n[",
        std::string(kSettingsSection) + "PdfDpi=00000004:2C01\x00" "0000\r\n",
        std::string("\xEF\xBB\xBF") + kSettingsSection + "PdfDpi=00000003:41\r\n",
        cut_entry,
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.substr(0, 60));
        decide(bytes);
        // Every damaged file gives defaults for all three reads, and none of them is an error to
        // the caller.
        EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), 150u);
        EXPECT_EQ(settings_read_dword(L"PdfDpi", 77), 77u);
        wchar_t text[SETTINGS_STRING_UNITS];
        EXPECT_EQ(settings_read_string(L"PdfDpi", text), 0);
        EXPECT_EQ(text[0], 0);
    }
    // After the over-long entry the file is still read as a whole.
    EXPECT_EQ(settings_read_catalog(SETTING_UNDO_STEPS), 5u);
}

TEST_F(PortableSettings, LargestValueAndEmptyValueRoundTrip)
{
    decide("");
    SettingsKey key = nullptr;
    ASSERT_EQ(settings_create_key(SETTINGS_KEY_PRINT, KEY_WRITE, &key), ERROR_SUCCESS);
    std::vector<BYTE> largest(SETTINGS_INI_MAX_DATA_BYTES);
    for (size_t i = 0; i < largest.size(); ++i)
        largest[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    ASSERT_EQ(settings_set_value(key, L"Layout", REG_BINARY, largest.data(), static_cast<DWORD>(largest.size())),
              ERROR_SUCCESS);
    // The buffer is 8 bytes larger than the value, so the returned size, not the buffer size, is
    // what gets compared.
    std::vector<BYTE> back(largest.size() + 8, 0);
    DWORD type = 0, size = static_cast<DWORD>(back.size());
    ASSERT_EQ(settings_query_value(key, L"Layout", &type, back.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(size, largest.size());
    back.resize(size);
    EXPECT_TRUE(back == largest);

    // One byte more is refused before anything is written.
    const std::string before = ini_text();
    // One byte over the limit is refused with ERROR_INVALID_PARAMETER. The file text stays as it
    // was, so the earlier Layout still stands.
    std::vector<BYTE> too_big(SETTINGS_INI_MAX_DATA_BYTES + 1, 1);
    EXPECT_EQ(settings_set_value(key, L"Layout", REG_BINARY, too_big.data(), static_cast<DWORD>(too_big.size())),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ini_text(), before);

    // Null data with size 0 is a valid empty value, unlike null data with size 1, which was
    // refused earlier.
    ASSERT_EQ(settings_set_value(key, L"Nothing", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    BYTE byte = 0;
    // 1 byte is offered and 0 come back.
    size = 1;
    EXPECT_EQ(settings_query_value(key, L"Nothing", &type, &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    settings_close_key(key);
}

// Neither a hand-edited INI entry nor a full-size value has to end in a NUL:
// what the readers hand out always does, inside the caller's buffer.
TEST_F(PortableSettings, StringsAreTerminatedInsideTheBuffer)
{
    // "Full": 32768 units of 'B' and no terminator, 65536 bytes.
    decide(std::string(kSettingsSection) + "Short=00000001:610062006300\r\n" + "Full=00000001:" +
           hex_units(std::wstring(SETTINGS_STRING_UNITS, L'B')) + "\r\nExpand=00000002:" +
           hex_units(L"%VELISK_SETTINGS_TEST%\\sub") + "\r\n");
    // The buffer is one unit longer than SETTINGS_STRING_UNITS, with '#' as a guard in the extra
    // slot. Readers may write only within the first SETTINGS_STRING_UNITS units.
    std::vector<wchar_t> text(SETTINGS_STRING_UNITS + 1, L'x');
    text[SETTINGS_STRING_UNITS] = L'#';
    EXPECT_EQ(settings_read_string(L"Short", text.data()), 1);
    EXPECT_STREQ(text.data(), L"abc");

    std::fill(text.begin(), text.end() - 1, L'x');
    // Full holds 32768 units and no NUL. The reader keeps 32767 of them and puts the terminator in
    // the last slot, text[32767], and the guard stays '#'.
    EXPECT_EQ(settings_read_string(L"Full", text.data()), 1);
    EXPECT_EQ(text[SETTINGS_STRING_UNITS - 1], 0);
    EXPECT_TRUE(std::wstring(text.data()) == std::wstring(SETTINGS_STRING_UNITS - 1, L'B'));
    EXPECT_EQ(text[SETTINGS_STRING_UNITS], L'#');

    std::fill(text.begin(), text.end() - 1, L'x');
    // The expanding reader cuts a value with nothing to expand in the same way.
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"Full", 0, text.data()), 1);
    EXPECT_EQ(std::wstring(text.data()).size(), static_cast<size_t>(SETTINGS_STRING_UNITS - 1));

    // Expand is stored as type 2 (REG_EXPAND_SZ), and %VELISK_SETTINGS_TEST% is filled in from the
    // process environment.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", L"C:\\Tools");
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"Expand", 0, text.data()), 1);
    EXPECT_STREQ(text.data(), L"C:\\Tools\\sub");
    // An expansion that does not fit leaves nothing half-expanded.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", std::wstring(32767, L'v').c_str());
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"Expand", 0, text.data()), 0);
    EXPECT_EQ(text[0], 0);
    // Cleared so later tests find no such variable.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", nullptr);
}

TEST_F(PortableSettings, StoredPathsFollowTheProgramToAnotherDrive)
{
    decide("");
    // With drive_letter 'E', a path on E: in either letter case is stored with "@:" in its place.
    // The hex 40003A00 is '@' ':'. A path on another drive, here D:, is stored as written.
    state_->drive_letter = L'E';
    EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"SaveFolder", L"E:\\Pictures"), ERROR_SUCCESS);
    EXPECT_EQ(settings_write_string(SETTINGS_KEY_CAPTURE, L"Folder", L"e:\\Pictures"), ERROR_SUCCESS);
    EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"GimpProgram", L"D:\\Gimp\\gimp.exe"), ERROR_SUCCESS);
    const std::string ini = ini_text();
    EXPECT_NE(ini.find("SaveFolder=00000001:40003A00"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Folder=00000001:40003A00"), std::string::npos) << ini;
    EXPECT_NE(ini.find("GimpProgram=00000001:44003A00"), std::string::npos) << ini;
    wchar_t stored[FILE_PATH_CAPACITY];
    // settings_path_to_stored does the same conversion that string writes apply.
    EXPECT_EQ(settings_path_to_stored(stored, L"e:\\Pictures\\a.jpg"), 1);
    EXPECT_STREQ(stored, L"@:\\Pictures\\a.jpg");
    EXPECT_EQ(settings_path_to_stored(stored, L"D:\\Pictures"), 1);
    EXPECT_STREQ(stored, L"D:\\Pictures");

    wchar_t text[SETTINGS_STRING_UNITS];
    // Reads put the current drive letter back, so "@:\Pictures" comes back as "F:\Pictures"; paths
    // on other drives are unchanged.
    state_->drive_letter = L'F';
    EXPECT_EQ(settings_read_string(L"SaveFolder", text), 1);
    EXPECT_STREQ(text, L"F:\\Pictures");
    EXPECT_EQ(settings_read_string(L"GimpProgram", text), 1);
    EXPECT_STREQ(text, L"D:\\Gimp\\gimp.exe");

    // Started from a network path: no letter to put in, "@:" stays.
    state_->drive_letter = 0;
    EXPECT_EQ(settings_read_string(L"SaveFolder", text), 1);
    EXPECT_STREQ(text, L"@:\\Pictures");
    EXPECT_EQ(settings_path_to_stored(stored, L"E:\\Pictures"), 1);
    EXPECT_STREQ(stored, L"E:\\Pictures");
}

TEST_F(PortableSettings, KeyPathsOutsideTheTreesOrTooLongAreRefused)
{
    decide("");
    // An absolute key path of 1021 units opens. One more unit gives ERROR_MORE_DATA, and the key
    // is set to null.
    const std::wstring root = SETTINGS_KEY_VELISK L"\\";
    const std::wstring fits = root + std::wstring(1021 - root.size(), L'k');
    SettingsKey key = nullptr;
    EXPECT_EQ(settings_open_key(HKEY_CURRENT_USER, fits.c_str(), KEY_READ, &key), ERROR_SUCCESS);
    settings_close_key(key);
    key = reinterpret_cast<SettingsKey>(1);
    EXPECT_EQ(settings_open_key(HKEY_CURRENT_USER, (fits + L"k").c_str(), KEY_READ, &key), ERROR_MORE_DATA);
    EXPECT_EQ(key, nullptr);

    SettingsKey velisk = nullptr;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_VELISK, KEY_READ, &velisk), ERROR_SUCCESS);
    // For a relative open, the parent's path, a '\' and the sub-key together must fit; one more
    // unit is refused in the same way.
    const std::wstring below(1023 - 2 - root.size() + 1, L's');  // parent + '\' + sub-key = 1022 units
    EXPECT_EQ(settings_open_key(velisk, below.c_str(), KEY_READ, &key), ERROR_SUCCESS);
    settings_close_key(key);
    EXPECT_EQ(settings_open_key(velisk, (below + L"s").c_str(), KEY_READ, &key), ERROR_MORE_DATA);
    settings_close_key(velisk);

    // Paths outside the trees the store serves are refused with ERROR_ACCESS_DENIED and a null
    // key. These include a sibling whose name only starts with Velisk, an empty or null path, and
    // every other predefined root.
    const struct {
        HKEY parent;
        const wchar_t* path;
    } refused[] = {
        {HKEY_CURRENT_USER, L"Software\\Classes\\Velisk.jpg"},
        {HKEY_CURRENT_USER, L"Software\\RegisteredApplications"},
        {HKEY_CURRENT_USER, L"Software\\Marnoth\\VeliskOther"},
        {HKEY_CURRENT_USER, L""},
        {HKEY_CURRENT_USER, nullptr},
        {HKEY_CLASSES_ROOT, L"Software\\Marnoth\\Velisk"},
        {HKEY_LOCAL_MACHINE, L"Software\\Marnoth\\Velisk"},
        {HKEY_USERS, L"Software\\Marnoth\\Velisk"},
        {HKEY_CURRENT_CONFIG, L"Software\\Marnoth\\Velisk"},
    };
    for (const auto& r : refused) {
        key = reinterpret_cast<SettingsKey>(1);
        // The row index is printed on failure so the failing row can be found.
        EXPECT_EQ(settings_open_key(r.parent, r.path, KEY_READ, &key), ERROR_ACCESS_DENIED) << (&r - refused);
        EXPECT_EQ(key, nullptr);
    }
    // The write helpers apply the same tree check.
    EXPECT_EQ(settings_write_string(L"Software\\Classes\\Velisk.jpg", nullptr, L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(settings_close_key(HKEY_CURRENT_USER), ERROR_SUCCESS) << "a predefined key is never freed";
}

TEST_F(PortableSettings, UnwritableIniReportsWriteFailureAndStaysIntact)
{
    decide(std::string(kSettingsSection) + "PdfDpi=00000004:2C010000\r\n");
    // Another program holds the file open without sharing it.
    const std::string before = ini_text();
    // A share mode of 0 opens the INI exclusively, so the store cannot open it to write. After the
    // handle is closed, the file and the value 300 (0x12C, stored as 2C010000) are as they were.
    HANDLE held = CreateFileW(ini_path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(settings_write_dword(L"PdfDpi", 600), ERROR_WRITE_FAULT);
    CloseHandle(held);
    EXPECT_EQ(ini_text(), before);
    EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), 300u);

    // The settings file in the data folder is a folder: nothing to write to.
    decide("[Portable]\r\nDataDirectory=Data\r\n");
    ASSERT_TRUE(CreateDirectoryW(ini_path().c_str(), nullptr));
    EXPECT_EQ(settings_write_dword(L"PdfDpi", 600), ERROR_WRITE_FAULT);
    EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), 150u);
    EXPECT_EQ(settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, L"PdfDpi", 0), ERROR_WRITE_FAULT);
    RemoveDirectoryW(ini_path().c_str());
}

TEST_F(PortableSettings, DataPathsLieInTheDataFolder)
{
    decide("[Portable]\r\nDataDirectory=Data\r\n");
    wchar_t path[FILE_PATH_CAPACITY];
    // A data path is the data folder, a '\' and the name. An empty name gives the folder itself,
    // with no trailing separator.
    ASSERT_EQ(settings_data_path(path, L"Velisk.catalog"), 1);
    EXPECT_EQ(std::wstring(path), folder_ + L"Data\\Velisk.catalog");
    ASSERT_EQ(settings_portable_data_path(path, L"Temp"), 1);
    EXPECT_EQ(std::wstring(path), folder_ + L"Data\\Temp");
    ASSERT_EQ(settings_data_path(path, L""), 1);
    EXPECT_EQ(std::wstring(path), folder_ + L"Data");
    // A name that fills FILE_PATH_CAPACITY by itself cannot fit after the folder, so the call
    // returns 0 and leaves an empty path.
    EXPECT_EQ(settings_data_path(path, std::wstring(FILE_PATH_CAPACITY - 1, L'n').c_str()), 0);
    EXPECT_EQ(path[0], 0);
}

TEST_F(PortableSettings, CatalogueDefaultsWhenNothingIsStored)
{
    // Settings with nothing stored read as their catalogue defaults. SETTING_THUMBNAIL_256_COLORS
    // takes its value from the stored ThumbnailCompact, here 0, and SETTING_COUNT itself reads as
    // 0.
    decide(std::string(kSettingsSection) + "ThumbnailCompact=00000004:00000000\r\n");
    EXPECT_EQ(settings_read_catalog(SETTING_THUMBNAIL_COMPACT), 0u);
    EXPECT_EQ(settings_read_catalog(SETTING_THUMBNAIL_256_COLORS), 0u) << "follows ThumbnailCompact";
    EXPECT_EQ(settings_read_catalog(SETTING_SMOOTH_PAN), 1u);
    EXPECT_EQ(settings_read_catalog(SETTING_CAPTURE_HOTKEY_VK), 122u);
    EXPECT_EQ(settings_read_catalog(SETTING_VIDEO_PREFER_FFPLAY), 2u);
    EXPECT_EQ(settings_read_catalog(SETTING_COUNT), 0u);
}

}  // namespace
