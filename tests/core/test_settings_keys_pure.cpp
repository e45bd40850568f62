// Section names of the portable INI file and the value catalogue's rules.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/settings_catalog.h"
#include "core/settings_ini_codec.h"
#include "core/settings_ini_section.h"
#include "core/settings_program_rules.h"

namespace {

// Checks the rules behind the settings store. These cover which external program paths are
// accepted, which key paths map to INI sections, how a section name is joined within
// SETTINGS_KEY_PATH_LIMIT, and the catalogue of numeric settings. settings_catalog_rule maps an id
// to a SettingDwordRule, and settings_catalog_apply turns a stored value, or its absence, into the
// value used, given the rule's fallback. Each catalogue key path must also pass
// settings_ini_root_ok, so the catalogue and the section rule must be changed together.
TEST(SettingsProgramPath, OnlyFullPathsToExeFiles)
{
    // Accepted are full paths on a drive with either slash, or on a UNC server and share, ending
    // in ".exe" in any case. Refused are relative, drive-relative and root-relative paths, "." or
    // ".." segments, UNC paths without a share, "\\?\" paths, other extensions and a trailing
    // space.
    const struct {
        const wchar_t* path;
        int ok;
    } cases[] = {
        {L"C:\\Program Files\\GIMP 3\\bin\\gimp-3.exe", 1},
        {L"d:/tools/Editor.EXE", 1},
        {L"\\\\server\\share\\app.exe", 1},
        {L"gimp.exe", 0},
        {L"bin\\gimp.exe", 0},
        {L".\\gimp.exe", 0},
        {L"C:gimp.exe", 0},
        {L"\\gimp.exe", 0},
        {L"C:\\tools\\..\\gimp.exe", 0},
        {L"C:\\tools\\.\\gimp.exe", 0},
        {L"\\\\server\\app.exe", 0},
        {L"\\\\?\\C:\\app.exe", 0},
        {L"C:\\my.exe\\readme.txt", 0},
        {L"C:\\tools\\run.bat", 0},
        {L"C:\\tools\\app.exe.txt", 0},
        {L"C:\\tools\\app.exe ", 0},
        {L"C:\\tools\\app.ex", 0},
        {L"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings_program_path_shape_ok(c.path), c.ok) << "case " << (&c - cases);
}

TEST(SettingsIniSection, OnlyTheSystemsOwnTrees)
{
    // Accepted are only the two trees in the table and keys below them, in any case and with a
    // trailing backslash. A longer or shorter name, the parent key, another tree and a leading
    // backslash are refused.
    const struct {
        const wchar_t* path;
        int ok;
    } cases[] = {
        {L"Software\\Marnoth\\Velisk", 1},
        {L"Software\\Marnoth\\Velisk\\Settings", 1},
        {L"software\\marnoth\\velisk\\settings", 1},
        {L"SOFTWARE\\MARNOTH\\TAMSEL", 1},
        {L"Software\\Marnoth\\Tamsel\\", 1},
        {L"Software\\Marnoth\\VeliskOther", 0},
        {L"Software\\Marnoth\\Velis", 0},
        {L"Software\\Marnoth", 0},
        {L"Software\\Classes\\Velisk.jpg", 0},
        {L"\\Software\\Marnoth\\Velisk", 0},
        {L"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings_ini_root_ok(c.path), c.ok) << "case " << (&c - cases);
}

TEST(SettingsIniSection, JoinsWithinTheKeyPathLimit)
{
    wchar_t out[SETTINGS_KEY_PATH_LIMIT];
    ASSERT_EQ(settings_ini_section_join(L"", L"Software\\Marnoth\\Velisk\\Settings", out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_OK);
    EXPECT_STREQ(out, L"Software\\Marnoth\\Velisk\\Settings");
    ASSERT_EQ(settings_ini_section_join(L"Software\\Marnoth\\Velisk", L"Print", out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_OK);
    EXPECT_STREQ(out, L"Software\\Marnoth\\Velisk\\Print");
    ASSERT_EQ(settings_ini_section_join(L"Software\\Marnoth\\Tamsel", nullptr, out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_OK);
    EXPECT_STREQ(out, L"Software\\Marnoth\\Tamsel");

    // Below the hive: 1021 units open, 1022 are too long.
    const std::wstring root = L"Software\\Marnoth\\Velisk\\";
    const std::wstring fits = root + std::wstring(1021 - root.size(), L'k');
    const std::wstring too_long = fits + L"k";
    EXPECT_EQ(settings_ini_section_join(L"", fits.c_str(), out, SETTINGS_KEY_PATH_LIMIT), SETTINGS_OK);
    // With an empty parent the section is the sub-key itself, so 1021 units is the most that
    // passes.
    EXPECT_EQ(std::wstring(out), fits);
    EXPECT_EQ(settings_ini_section_join(L"", too_long.c_str(), out, SETTINGS_KEY_PATH_LIMIT), SETTINGS_MORE_DATA);
    EXPECT_EQ(out[0], 0);

    // Below a key: its section, '\' and the sub-key within the same sum.
    const std::wstring parent(500, L'p');
    EXPECT_EQ(settings_ini_section_join(parent.c_str(), std::wstring(521, L's').c_str(), out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_OK);
    // Worked: 500 parent units plus 521 sub-key units make 1021 units of names and a 1022-unit
    // section with the '\'; 522 units fail, so the separator is not counted against the 1021.
    EXPECT_EQ(std::wstring(out).size(), 1022u);
    EXPECT_EQ(settings_ini_section_join(parent.c_str(), std::wstring(522, L's').c_str(), out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_MORE_DATA);
    // The out buffer's size limits the join as well as the key path limit does.
    EXPECT_EQ(settings_ini_section_join(L"", fits.c_str(), out, 100), SETTINGS_MORE_DATA) << "a short out buffer";
}

TEST(SettingsIniSection, SubKeysThatWouldEndTheSectionHeader)
{
    wchar_t out[SETTINGS_KEY_PATH_LIMIT];
    EXPECT_EQ(settings_ini_section_join(L"Software\\Marnoth\\Velisk", L"a]b", out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_INVALID);
    EXPECT_EQ(settings_ini_section_join(L"Software\\Marnoth\\Velisk", L"a\r\n[x]", out, SETTINGS_KEY_PATH_LIMIT),
              SETTINGS_INVALID);
    // A refused join leaves out as an empty string, as a too-long one does.
    EXPECT_EQ(out[0], 0);
}

struct CatalogCase {
    int id;
    // 0 means no value is stored, and then stored is ignored.
    int present;
    uint32_t stored;
    uint32_t expected;
};

TEST(SettingsCatalog, DefaultsAndAcceptedValues)
{
    // Most out-of-range values fall back to the default, for example PDF DPI accepts 36 to 1200
    // and otherwise gives 150. Hover seconds instead clamp, so 0 gives 1 and 0xFFFFFFFF gives 30.
    // The cut fill colour drops its top byte (0xFF123456 gives 0x123456). Capture delay keeps 5000
    // but gives 0 for 4000.
    const CatalogCase cases[] = {
        {SETTING_PDF_DPI, 0, 0, 150},        {SETTING_PDF_DPI, 1, 35, 150},
        {SETTING_PDF_DPI, 1, 36, 36},        {SETTING_PDF_DPI, 1, 1200, 1200},
        {SETTING_PDF_DPI, 1, 1201, 150},     {SETTING_UNDO_STEPS, 0, 0, 10},
        {SETTING_UNDO_STEPS, 1, 0, 10},      {SETTING_UNDO_STEPS, 1, 20, 20},
        {SETTING_UNDO_STEPS, 1, 21, 10},     {SETTING_DISPLAY_RESAMPLE_MODE, 1, 2, 2},
        {SETTING_DISPLAY_RESAMPLE_MODE, 1, 3, 0},
        {SETTING_THUMBNAIL_HOVER_SECONDS, 0, 0, 3},
        {SETTING_THUMBNAIL_HOVER_SECONDS, 1, 0, 1},
        {SETTING_THUMBNAIL_HOVER_SECONDS, 1, 30, 30},
        {SETTING_THUMBNAIL_HOVER_SECONDS, 1, 0xFFFFFFFF, 30},
        {SETTING_VIDEO_PREFER_FFPLAY, 0, 0, 2}, {SETTING_VIDEO_PREFER_FFPLAY, 1, 0, 0},
        {SETTING_VIDEO_PREFER_FFPLAY, 1, 3, 2}, {SETTING_SAVE_FORMAT, 1, 8, 8},
        {SETTING_SAVE_FORMAT, 1, 9, 1},      {SETTING_SAVE_FORMAT, 1, 0, 1},
        {SETTING_CUT_FILL_COLOR, 1, 0xFF123456, 0x123456},
        {SETTING_SMOOTH_PAN, 0, 0, 1},       {SETTING_SMOOTH_PAN, 1, 0, 0},
        {SETTING_SMOOTH_PAN, 1, 7, 7},       {SETTING_CAPTURE_MODE, 0, 0, 3302},
        {SETTING_CAPTURE_MODE, 1, 3299, 3302}, {SETTING_CAPTURE_MODE, 1, 3305, 3305},
        {SETTING_CAPTURE_DELAY, 1, 5000, 5000}, {SETTING_CAPTURE_DELAY, 1, 4000, 0},
        {SETTING_CAPTURE_HOTKEY_VK, 0, 0, 122}, {SETTING_CAPTURE_HOTKEY_VK, 1, 0, 122},
        {SETTING_CAPTURE_HOTKEY_VK, 1, 0x70, 0x70}, {SETTING_CAPTURE_HOTKEY_MOD, 0, 0, 2},
        {SETTING_CAPTURE_SHOW_MAIN, 0, 0, 1}, {SETTING_CAPTURE_FORMAT, 1, 7, 0},
        {SETTING_TAMSEL_NO_SKIN, 1, 1, 1},
    };
    for (const CatalogCase& c : cases) {
        const SettingDwordRule* rule = settings_catalog_rule(c.id);
        ASSERT_NE(rule, nullptr);
        // The rule's own fallback is passed as the default.
        EXPECT_EQ(settings_catalog_apply(rule, c.present, c.stored, rule->fallback), c.expected)
            << rule->name << " stored " << c.stored;
    }
}

TEST(SettingsCatalog, EveryRuleHasAKeyAndAUniqueName)
{
    std::set<std::wstring> seen;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const SettingDwordRule* rule = settings_catalog_rule(id);
        ASSERT_NE(rule, nullptr);
        // The combination of key path, '\' and name must be unique across the catalogue, since two
        // rules sharing one would read and write the same INI value.
        EXPECT_TRUE(settings_ini_root_ok(rule->key_path)) << id;
        EXPECT_TRUE(seen.insert(std::wstring(rule->key_path) + L"\\" + rule->name).second) << rule->name;
        if (rule->default_from != SETTING_NONE) {
            // A rule that takes its default from another must point at one that takes its default
            // from no rule, so a default is found in one step.
            EXPECT_EQ(settings_catalog_rule(rule->default_from)->default_from, SETTING_NONE) << "one step only";
        }
    }
    // Ids at or above SETTING_COUNT and negative ids give null.
    EXPECT_EQ(settings_catalog_rule(SETTING_COUNT), nullptr);
    EXPECT_EQ(settings_catalog_rule(-1), nullptr);
    EXPECT_EQ(settings_catalog_rule(SETTING_THUMBNAIL_256_COLORS)->default_from, SETTING_THUMBNAIL_COMPACT);
}

}  // namespace
