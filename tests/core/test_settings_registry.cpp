// Registry mode: the test program has no Velisk.ini beside it, so the store
// works on HKEY_CURRENT_USER (of the test's Wine prefix).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "tests/core/settings_test_files.h"
#include "viewer/viewer_state.h"

namespace {

// Subkey under the settings root that only these tests use. TearDown deletes its whole tree, so
// every test starts with it absent, and KeysMarkersAndQuerySizes relies on that for its
// ERROR_FILE_NOT_FOUND expectations.
const wchar_t kScratchKey[] = SETTINGS_KEY_VELISK L"\\SettingsTest";

class RegistrySettings : public testing::Test {
protected:
    // Runs after every test, pass or fail. Raw values such as a 2-byte REG_DWORD would otherwise
    // stay in the user hive and change the default checks of later tests and later runs. Return
    // codes are ignored because a test may not have written every value.
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
        // Every value name a test writes under SETTINGS_KEY_SETTINGS has to appear in this list,
        // or it survives into the next run. The capture key's Delay value lives under a different
        // key, so it is removed separately below.
        for (const wchar_t* name : {L"TestDword", L"TestString", L"TestExpand", L"PdfDpi", L"Thumbnail256Colors"})
            RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, name);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_CAPTURE, L"Delay");
    }

    // Writes any type and byte count past the settings API, so tests can store malformed data that
    // the writers would never produce. ASSERT_EQ inside a void helper returns only from set_raw,
    // so the calling test goes on after a failed write.
    static void set_raw(const wchar_t* key_path, const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_path, name, type, data, size), ERROR_SUCCESS);
    }
};

// With no settings file beside the program, the portable queries report off. Stored paths stay as
// given.
TEST_F(RegistrySettings, NotPortableWithoutIni)
{
    EXPECT_EQ(settings_is_portable(), 0);
    EXPECT_STREQ(viewer_app_title(), L"Velisk");
    wchar_t path[FILE_PATH_CAPACITY];
    // The returned 0 is the only thing checked here. The buffer is then reused as the output of
    // the next call.
    EXPECT_EQ(settings_portable_data_path(path, L"Temp"), 0);
    EXPECT_EQ(settings_path_to_stored(path, L"C:\\Pictures"), 1);
    EXPECT_STREQ(path, L"C:\\Pictures") << "the stored form changes only in portable mode";
}

TEST_F(RegistrySettings, DwordsAndTheirDefaults)
{
    // While the value is absent, the caller's default 77 comes back. After the write, the stored 5
    // replaces it.
    EXPECT_EQ(settings_read_dword(L"TestDword", 77), 77u);
    EXPECT_EQ(settings_write_dword(L"TestDword", 5), ERROR_SUCCESS);
    EXPECT_EQ(settings_read_dword(L"TestDword", 77), 5u);
    const WORD two_bytes = 1;
    // sizeof two_bytes is 2, so the value has the right type but the wrong length. The reader has
    // to check both type and size before it trusts the number.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestDword", REG_DWORD, &two_bytes, sizeof two_bytes);
    EXPECT_EQ(settings_read_dword(L"TestDword", 77), 77u) << "a REG_DWORD of 2 bytes is not a number";
    // The 4 bytes are the digit plus its UTF-16 NUL. A string that looks numeric still does not
    // count as a DWORD.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestDword", REG_SZ, L"5", 4);
    EXPECT_EQ(settings_read_dword(L"TestDword", 77), 77u);

    // 5000 lies above the PDF range of 36..1200 that the next test walks through, so the catalogue
    // read falls back to 150.
    const DWORD too_high = 5000, compact_off = 0;
    set_raw(SETTINGS_KEY_SETTINGS, L"PdfDpi", REG_DWORD, &too_high, 4);
    EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), 150u);
    // The catalogue write chooses the key for this setting itself, and the catalogue read finds
    // the same 2000 again.
    EXPECT_EQ(settings_write_catalog(SETTING_CAPTURE_DELAY, 2000), ERROR_SUCCESS);
    EXPECT_EQ(settings_read_catalog(SETTING_CAPTURE_DELAY), 2000u);
    // A stored 0 must come back as 0. It must not be taken for a missing value and replaced by a
    // default.
    set_raw(SETTINGS_KEY_SETTINGS, L"Thumbnail256Colors", REG_DWORD, &compact_off, 4);
    EXPECT_EQ(settings_read_catalog(SETTING_THUMBNAIL_256_COLORS), 0u);
}

// The viewer starts with the PDF resolution as the catalogue reads it: a
// 4-byte REG_DWORD within 36..1200, anything else the default 150.
TEST_F(RegistrySettings, PdfDpiWithinItsRange)
{
    // stored is 64 bits wide, so the REG_QWORD row can pass 8 bytes from the same field. On
    // little-endian Windows, the 4- and 2-byte rows take its low-order bytes, so 300 with size 2
    // stores the correct low half but a too-short value.
    struct Row {
        const char* what;
        DWORD type;  // REG_NONE: no value stored
        uint64_t stored;
        DWORD size;
        uint32_t expected;
    } const rows[] = {
        {"below the range", REG_DWORD, 35, 4, PDF_DPI_DEFAULT},
        {"lowest", REG_DWORD, 36, 4, 36},
        {"highest", REG_DWORD, 1200, 4, 1200},
        {"above the range", REG_DWORD, 1201, 4, PDF_DPI_DEFAULT},
        {"all bits set", REG_DWORD, 0xFFFFFFFFu, 4, PDF_DPI_DEFAULT},
        {"missing", REG_NONE, 0, 0, PDF_DPI_DEFAULT},
        {"REG_DWORD of 2 bytes", REG_DWORD, 300, 2, PDF_DPI_DEFAULT},
        {"REG_QWORD", REG_QWORD, 300, 8, PDF_DPI_DEFAULT},
    };
    // The value is deleted before each row so the previous row's data cannot remain. The "missing"
    // row depends on this, since it writes nothing.
    for (const Row& row : rows) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"PdfDpi");
        if (row.type != REG_NONE)
            set_raw(SETTINGS_KEY_SETTINGS, L"PdfDpi", row.type, &row.stored, row.size);
        EXPECT_EQ(settings_read_catalog(SETTING_PDF_DPI), row.expected) << row.what;
    }
}

// The registry stores whatever bytes were written: a REG_SZ without a NUL,
// or one that fills the whole buffer, still reads as a terminated string.
TEST_F(RegistrySettings, StringsAreTerminatedInsideTheBuffer)
{
    // The vector holds one unit more than the reader may use, and that unit is the '#' guard.
    // settings_read_string gets no size, so the guard shows whether it ever writes past
    // SETTINGS_STRING_UNITS units.
    std::vector<wchar_t> text(SETTINGS_STRING_UNITS + 1, L'x');
    text[SETTINGS_STRING_UNITS] = L'#';
    // 6 bytes are the three letters without a NUL, so the reader must add the terminator itself.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestString", REG_SZ, L"abc", 6);
    EXPECT_EQ(settings_read_string(L"TestString", text.data()), 1);
    EXPECT_STREQ(text.data(), L"abc");

    // 65536 bytes and no NUL: Windows hands all of them over (the string is
    // cut to 32767 units), Wine refuses a REG_SZ it cannot terminate (empty).
    const std::wstring full(SETTINGS_STRING_UNITS, L'B');
    // Twice the unit count in bytes is the whole string without any terminator.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestString", REG_SZ, full.data(), SETTINGS_STRING_UNITS * 2);
    // Refills every unit except the guard, so leftovers from "abc" cannot hide a string that ends
    // too early.
    std::fill(text.begin(), text.end() - 1, L'x');
    const int full_read = settings_read_string(L"TestString", text.data());
    const size_t full_length = std::wstring(text.data()).size();
    // Either outcome is accepted. A successful read gives up the last unit to the NUL, which
    // leaves SETTINGS_STRING_UNITS - 1 letters, and a refused read leaves the string empty.
    EXPECT_TRUE(full_read ? full_length == SETTINGS_STRING_UNITS - 1 : full_length == 0) << full_read << " " << full_length;
    EXPECT_EQ(text[SETTINGS_STRING_UNITS], L'#');

    const std::wstring larger(SETTINGS_STRING_UNITS + 1, L'C');
    // c_str() holds SETTINGS_STRING_UNITS + 1 letters plus a NUL, so (units + 2) * 2 bytes include
    // the terminator. The string is still one unit too long for the buffer, so the read fails and
    // clears it.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestString", REG_SZ, larger.c_str(), (SETTINGS_STRING_UNITS + 2) * 2);
    EXPECT_EQ(settings_read_string(L"TestString", text.data()), 0);
    EXPECT_EQ(text[0], 0);

    const DWORD number = 7;
    // A value of the wrong type fails the same way and leaves an empty string.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestString", REG_DWORD, &number, 4);
    EXPECT_EQ(settings_read_string(L"TestString", text.data()), 0);
    EXPECT_EQ(text[0], 0);

    // The writer takes the key explicitly, while the reader always looks under the settings key.
    // The round trip only works because both use SETTINGS_KEY_SETTINGS here.
    EXPECT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"TestString", L"en"), ERROR_SUCCESS);
    EXPECT_EQ(settings_read_string(L"TestString", text.data()), 1);
    EXPECT_STREQ(text.data(), L"en");
}

TEST_F(RegistrySettings, ExpandedStrings)
{
    wchar_t text[SETTINGS_STRING_UNITS];
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", L"C:\\Tools");
    const wchar_t expand[] = L"%VELISK_SETTINGS_TEST%\\gimp.exe";
    // sizeof expand counts the NUL, as a REG_EXPAND_SZ normally stores it.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestExpand", REG_EXPAND_SZ, expand, sizeof expand);
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"TestExpand", 0, text), 1);
    EXPECT_STREQ(text, L"C:\\Tools\\gimp.exe");

    // The 32767-unit variable plus the nine-unit file part no longer fits in the buffer after
    // expansion. The call fails and clears the text instead of cutting it.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", std::wstring(32767, L'v').c_str());
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"TestExpand", 0, text), 0);
    EXPECT_EQ(text[0], 0);
    // Passing nullptr removes the variable, so the long value does not stay in the test process.
    SetEnvironmentVariableW(L"VELISK_SETTINGS_TEST", nullptr);

    // One byte is less than one UTF-16 unit. The reader refuses it even though the type is a
    // string type.
    set_raw(SETTINGS_KEY_SETTINGS, L"TestExpand", REG_SZ, L"x", 1);
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"TestExpand", 0, text), 0)
        << "below 2 bytes";
    // No test creates the scratch key before this point, and TearDown removed it, so the open
    // fails.
    EXPECT_EQ(settings_read_expanded_string(HKEY_CURRENT_USER, kScratchKey, L"TestExpand", 0, text), 0)
        << "missing key";
}

TEST_F(RegistrySettings, KeysMarkersAndQuerySizes)
{
    SettingsKey key = nullptr;
    // A failed open leaves the handle null, so callers can test the handle instead of the code.
    EXPECT_EQ(settings_open_key(HKEY_CURRENT_USER, kScratchKey, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Clearing a marker whose key does not exist counts as success. Callers can clear without
    // checking first.
    EXPECT_EQ(settings_set_or_delete_marker(kScratchKey, L"Marker", 0), ERROR_SUCCESS) << "missing key";
    // Setting a marker creates the key, which is why the next open succeeds.
    EXPECT_EQ(settings_set_or_delete_marker(kScratchKey, L"Marker", 1), ERROR_SUCCESS);

    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, kScratchKey, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
    // type and size are preset to other values, so the checks prove the query overwrote them. A
    // marker is a REG_NONE value with no bytes.
    DWORD type = 99, size = 8;
    BYTE data[8];
    EXPECT_EQ(settings_query_value(key, L"Marker", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(size, 0u);

    // The 6 bytes are "de" plus its NUL.
    EXPECT_EQ(settings_set_value(key, L"Six", REG_SZ, L"de", 6), ERROR_SUCCESS);
    size = 4;
    // A 4-byte buffer for a 6-byte value gives ERROR_MORE_DATA, and size is set to the bytes
    // needed, as with RegQueryValueExW.
    EXPECT_EQ(settings_query_value(key, L"Six", &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);

    EXPECT_EQ(settings_set_or_delete_marker(kScratchKey, L"Marker", 0), ERROR_SUCCESS);
    // A second delete of the same value also succeeds, so setting the flag off can be repeated.
    EXPECT_EQ(settings_set_or_delete_marker(kScratchKey, L"Marker", 0), ERROR_SUCCESS) << "missing value";
    size = sizeof data;
    EXPECT_EQ(settings_query_value(key, L"Marker", &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(settings_close_key(key), ERROR_SUCCESS);

    // Creating a key that already exists opens it and does not fail.
    ASSERT_EQ(settings_create_key(kScratchKey, KEY_WRITE, &key), ERROR_SUCCESS) << "an existing key opens";
    settings_close_key(key);
}

TEST_F(RegistrySettings, DataFolderInLocalAppData)
{
    wchar_t path[FILE_PATH_CAPACITY];
    ASSERT_EQ(settings_data_path(path, L"Velisk.catalog"), 1);
    const std::wstring catalog = path;
    // 22 units make up the expected suffix: a backslash, the 6-letter folder, a backslash and the
    // 14-unit file name.
    ASSERT_GT(catalog.size(), 22u);
    EXPECT_EQ(catalog.substr(catalog.size() - 22), L"\\Velisk\\Velisk.catalog");
    // Dropping 15 units, the backslash and the file name, leaves the data folder without a
    // trailing separator.
    const std::wstring folder = catalog.substr(0, catalog.size() - 15);
    EXPECT_TRUE(settings_test_is_folder(folder));
    EXPECT_FALSE(settings_test_exists(catalog)) << "the sub-path itself is not created";
    // With a null sub-path the folder itself comes back, and it matches the folder that
    // settings_data_path created.
    ASSERT_EQ(settings_appdata_path(path, nullptr), 1);
    EXPECT_EQ(std::wstring(path), folder);
}

}  // namespace
