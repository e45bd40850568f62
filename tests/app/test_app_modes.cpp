/*
 * Checks the functions that pick the program's mode from the executable's name and its command
 * line. app_name_has_tool_word is tried on paths where only the last path part counts and only A
 * to Z are folded. app_choose_mode turns the exe-name flag and the argument vector into the Tamsel
 * flag plus an argument index for each window's file, with -1 for none. app_selftest_kind accepts
 * a selftest switch only as the single argument, spelled exactly. A null argument vector is
 * covered for both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/app_modes.h"

namespace {

struct ToolWordCase {
    const wchar_t* path;
    int expected;
};

TEST(AppModes, ToolWordIsSearchedInTheFileNameOnly)
{
    // Each row pairs a path with 1 when its file name contains the word; the ttamsel row shows the
    // search restarts after the partial match at the first t.
    const ToolWordCase cases[] = {
        {L"C:\\Tools\\TAMSEL.exe", 1},
        {L"C:\\Tools\\MyTamselCopy.exe", 1},
        {L"C:\\tamsel\\Velisk.exe", 0},          // folder name does not count
        {L"C:/tamsel/Velisk.exe", 0},            // '/' separates too
        {L"D:\\x/y\\webTAMSEL", 1},
        {L"C:\\Tools\\tamse.exe", 0},
        {L"C:\\Tools\\tamse", 0},                // word cut by the end of the name
        {L"Velisk.exe", 0},
        {L"ttamsel", 1},                          // match after a false start
        {L"C:\\T\\TAMS\u0112L.exe", 0},           // only A-Z are folded
        {L"", 0},
        {nullptr, 0},
    };
    for (const ToolWordCase& c : cases)
        EXPECT_EQ(app_name_has_tool_word(c.path), c.expected) << (c.path ? c.path : L"(null)");
}

struct ModeCase {
    int exe_word;
    std::vector<const wchar_t*> args;  // argv[0] included
    int tamsel;
    int tamsel_file;
    int viewer_file;
};

TEST(AppModes, ModeChoiceTable)
{
    // Columns are the exe-name flag, argv, the Tamsel flag, Tamsel's file index and the viewer's
    // file index; in the -TAMSEL x.png row, x.png sits at index 2, so tamsel_file is 2.
    const ModeCase cases[] = {
        {0, {L"Velisk.exe"}, 0, -1, -1},
        {0, {L"Velisk.exe", L"a.jpg"}, 0, -1, 1},
        {0, {L"Velisk.exe", L"a.jpg", L"b.jpg"}, 0, -1, 1},       // further arguments ignored
        {0, {L"Velisk.exe", L"-tamsel"}, 1, -1, -1},               // alone: no file
        {0, {L"Velisk.exe", L"-TAMSEL", L"x.png"}, 1, 2, -1},      // case-insensitive
        {0, {L"Velisk.exe", L"-TamSel", L"x.png", L"y"}, 1, 2, -1},
        {0, {L"Velisk.exe", L"--tamsel", L"x.png"}, 0, -1, 1},     // not the switch: a file
        {1, {L"Tamsel.exe"}, 1, -1, -1},
        {1, {L"Tamsel.exe", L"f.jpg"}, 1, 1, -1},                  // exe-name mode: argument 1 is the file
        {1, {L"Tamsel.exe", L"-tamsel", L"f.jpg"}, 1, 2, -1},      // "-tamsel f" makes f the file
        {0, {L"Velisk.exe", L"--vl-crash-selftest", L"x"}, 0, -1, 1},
    };
    for (const ModeCase& c : cases) {
        const AppModeChoice got = app_choose_mode(c.exe_word, static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(got.tamsel, c.tamsel) << c.args.back();
        EXPECT_EQ(got.tamsel_file, c.tamsel_file) << c.args.back();
        EXPECT_EQ(got.viewer_file, c.viewer_file) << c.args.back();
    }
}

TEST(AppModes, MissingArgumentVectorMeansNoFile)
{
    // A count of five with no vector gives no file index, while the exe-name flag alone still
    // selects Tamsel.
    const AppModeChoice viewer = app_choose_mode(0, 5, nullptr);
    EXPECT_EQ(viewer.tamsel, 0);
    EXPECT_EQ(viewer.viewer_file, -1);
    EXPECT_EQ(app_choose_mode(1, 0, nullptr).tamsel, 1);
}

TEST(AppModes, SelftestNeedsExactlyOneCaseSensitiveSwitch)
{
    struct Case {
        std::vector<const wchar_t*> args;
        AppSelftest expected;
    } cases[] = {
        {{L"v.exe", L"--vl-crash-selftest"}, APP_SELFTEST_CRASH},
        {{L"v.exe", L"--vl-crash-clean-selftest"}, APP_SELFTEST_CLEAN},
        {{L"v.exe", L"--VL-CRASH-SELFTEST"}, APP_SELFTEST_NONE},
        {{L"v.exe", L"--vl-crash-selftest", L"x"}, APP_SELFTEST_NONE},
        {{L"v.exe"}, APP_SELFTEST_NONE},
        {{L"v.exe", L"--vl-crash-selftest "}, APP_SELFTEST_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app_selftest_kind(static_cast<int>(c.args.size()), c.args.data()), c.expected) << c.args.back();
    // A count of 2 without a vector yields no selftest rather than reading the missing arguments.
    EXPECT_EQ(app_selftest_kind(2, nullptr), APP_SELFTEST_NONE);
}

}  // namespace
