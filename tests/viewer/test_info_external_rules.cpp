// The information dialog's format name, counting limits and colour count,
// and the external programs' search order, transfer names and hand-over
// rules, without windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/viewer_external_rules.h"
#include "viewer/viewer_info_rules.h"

namespace {

// Each path goes through viewer_info_format_name with its own buffer. The extension is taken only
// after the last backslash or slash, and known extensions map to fixed names in any case, while
// unknown ones come back as written. Null, empty, trailing-dot and dot-in-folder paths give
// "Unbekannt", but a leading-dot name such as ".hidden" still yields "hidden".
TEST(InfoRules, FormatNameFromTheNamePartOnly)
{
    const struct {
        const wchar_t* path;
        const wchar_t* format;
    } cases[] = {
        {L"C:\\Bilder\\photo.Heic", L"Heic"},  // unknown: as it stands
        {L"C:\\Bilder\\x.JPE", L"JPEG"},
        {L"C:\\Bilder\\a.jpeg", L"JPEG"},
        {L"C:\\my.photos\\scan", L"Unbekannt"},  // the dot is in a folder
        {L"C:\\my.photos/scan", L"Unbekannt"},
        {L"C:\\Bilder\\scan.", L"Unbekannt"},
        {L"", L"Unbekannt"},  // unsaved
        {nullptr, L"Unbekannt"},
        {L"D:\\a.b\\c.tar.TIFF", L"TIFF"},
        {L"D:\\x.xcf", L"GIMP XCF (Vorschau)"},
        {L"D:\\x.PDF", L"PDF (Seitenbild)"},
        {L"D:\\x.dib", L"BMP/DIB"},
        {L"D:\\x.pgm", L"PNM"},
        {L"\\\\srv\\share\\.hidden", L"hidden"},
    };
    for (const auto& c : cases) {
        // The buffer is per case, and the result is copied into a std::wstring in the same
        // statement, while ext is still in scope.
        wchar_t ext[VIEWER_INFO_EXT_CAPACITY];
        EXPECT_EQ(std::wstring(viewer_info_format_name(c.path, ext)), c.format) << (c.path ? c.path : L"(null)");
    }
    // An overlong extension is cut, never written past the buffer.
    const std::wstring long_name = L"C:\\a." + std::wstring(500, L'q');
    wchar_t ext[VIEWER_INFO_EXT_CAPACITY];
    EXPECT_EQ(std::wstring(viewer_info_format_name(long_name.c_str(), ext)),
              std::wstring(VIEWER_INFO_EXT_CAPACITY - 1, L'q'));
}

// Each side must be 1 to 32768, and the product must be at most 64,000,000. 32768 x 1953 =
// 63,995,904 passes and 32768 x 1954 = 64,028,672 fails. 8000 x 8001 = 64,008,000 fails, and -1 x
// -1 fails on the sides even though the product is positive.
TEST(InfoRules, CountingLimits)
{
    const struct {
        int64_t w, h;
        int allowed;
    } cases[] = {
        {1, 1, 1},        {32768, 1953, 1}, {32768, 1954, 0},  // 64,000,000 is the last allowed
        {8000, 8000, 1},  {8000, 8001, 0},  {32769, 1, 0},    {1, 32769, 0},
        {65535, 1, 0},    {0, 5, 0},        {5, 0, 0},        {-1, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer_info_count_allowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}

TEST(InfoRules, CountsDistinctRgbIgnoringAlpha)
{
    // The vector starts the bitset at all zeros. The arguments are pixels, stride in bytes, width,
    // height, bitset, cancel flag (nullptr for none) and count out, and 1 means success.
    std::vector<uint8_t> bits(VIEWER_INFO_BITSET_BYTES);
    // One colour, different alpha values: 1.
    std::vector<uint8_t> one(3 * 2 * 4);
    // Six pixels share RGB 10, 20, 30, and their fourth byte runs 0, 4, ..., 20. Since the fourth
    // byte is ignored, the count is 1.
    for (size_t i = 0; i < one.size(); i += 4) {
        one[i] = 10;
        one[i + 1] = 20;
        one[i + 2] = 30;
        one[i + 3] = static_cast<uint8_t>(i);
    }
    uint32_t count = 0;
    ASSERT_EQ(viewer_info_count_colours(one.data(), 12, 3, 2, bits.data(), nullptr, &count), 1);
    EXPECT_EQ(count, 1u);
    // Stride below width x 4: refused.
    EXPECT_EQ(viewer_info_count_colours(one.data(), 11, 3, 2, bits.data(), nullptr, &count), 0);
}

TEST(InfoRules, EveryRgbValueOnceGivesAllBits)
{
    // 4096 x 4096 = 16,777,216 = 2^24 pixels. Spreading each index i over three bytes, low byte
    // first, gives every 24-bit value exactly once, so every bit in the set ends up marked.
    const int32_t side = 4096;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
    for (uint32_t i = 0; i < static_cast<uint32_t>(side) * side; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(i);
        pixels[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
        pixels[i * 4 + 2] = static_cast<uint8_t>(i >> 16);
        pixels[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> bits(VIEWER_INFO_BITSET_BYTES);
    uint32_t count = 0;
    ASSERT_EQ(viewer_info_count_colours(pixels.data(), side * 4, side, side, bits.data(), nullptr, &count), 1);
    EXPECT_EQ(count, 16777216u);
    // A set cancel flag stops before the first row.
    std::vector<uint8_t> fresh(VIEWER_INFO_BITSET_BYTES);
    const int32_t cancel = 1;
    count = 7;
    EXPECT_EQ(viewer_info_count_colours(pixels.data(), side * 4, side, side, fresh.data(), &cancel, &count), 0);
    EXPECT_EQ(count, 7u);
}

TEST(ExternalRules, GimpSearchOrder)
{
    size_t count = 0;
    // The table has 15 steps. Step 0 is a setting. Steps 1 to 9 are three program names, each
    // looked up under three registry views: current user, then local machine with view_32 0, then
    // local machine with view_32 1. Steps 10 to 14 are fixed paths.
    const GimpSearchStep* steps = viewer_gimp_search_steps(&count);
    ASSERT_EQ(count, 15u);
    EXPECT_EQ(steps[0].kind, GIMP_SEARCH_SETTING);
    const wchar_t* names[] = {L"gimp-3.exe", L"gimp-2.10.exe", L"gimp.exe"};
    for (int n = 0; n < 3; ++n) {
        const GimpSearchStep* s = steps + 1 + n * 3;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s[i].kind, GIMP_SEARCH_APP_PATH);
            EXPECT_EQ(std::wstring(s[i].text), names[n]);
        }
        EXPECT_EQ(s[0].root, GIMP_ROOT_CURRENT_USER);
        EXPECT_EQ(s[1].root, GIMP_ROOT_LOCAL_MACHINE);
        EXPECT_EQ(s[1].view_32, 0);
        EXPECT_EQ(s[2].root, GIMP_ROOT_LOCAL_MACHINE);
        EXPECT_EQ(s[2].view_32, 1);
    }
    for (size_t i = 10; i < count; ++i)
        EXPECT_EQ(steps[i].kind, GIMP_SEARCH_FIXED);
    EXPECT_EQ(std::wstring(steps[10].text), L"%ProgramFiles%\\GIMP 3\\bin\\gimp-3.exe");
    EXPECT_EQ(std::wstring(steps[13].text), L"%ProgramFiles(x86)%\\GIMP 2\\bin\\gimp-2.10.exe");

    // The subkey is App Paths followed by the program name. A 20-character buffer is too small, so
    // the call returns 0 and leaves an empty string.
    wchar_t key[128];
    ASSERT_EQ(viewer_gimp_app_paths_key(key, 128, L"gimp.exe"), 1);
    EXPECT_EQ(std::wstring(key), L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gimp.exe");
    EXPECT_EQ(viewer_gimp_app_paths_key(key, 20, L"gimp.exe"), 0);
    EXPECT_EQ(key[0], 0);
}

TEST(ExternalRules, TransferNames)
{
    std::vector<wchar_t> out(40000);
    // The two 32-bit values are written as 8 uppercase hex digits each, zero-padded so that 0xABC
    // becomes 00000ABC. After them come the decimal number and the counter, so names made in the
    // same tick differ only by the counter.
    ASSERT_EQ(viewer_transfer_name(out.data(), out.size(), L"C:\\Data\\GimpTransfer", 0x01DB4C2Au, 0xABCu, 4711, 1),
              1);
    EXPECT_EQ(std::wstring(out.data()), L"C:\\Data\\GimpTransfer\\Velisk-01DB4C2A00000ABC-4711-1.png");
    // The same tick, the next counter: another name.
    ASSERT_EQ(viewer_transfer_name(out.data(), out.size(), L"C:\\Data\\GimpTransfer", 0x01DB4C2Au, 0xABCu, 4711, 2),
              1);
    EXPECT_EQ(std::wstring(out.data()), L"C:\\Data\\GimpTransfer\\Velisk-01DB4C2A00000ABC-4711-2.png");
    // Longer than 32767 characters: refused even when the buffer is larger.
    const std::wstring deep = L"C:\\" + std::wstring(32750, L'd');
    EXPECT_EQ(viewer_transfer_name(out.data(), out.size(), deep.c_str(), 1, 2, 3, 4), 0);
    EXPECT_EQ(out[0], 0);
    wchar_t small[16];
    // 16 characters cannot hold even the shortest name built from "C:\x", so the call returns 0.
    EXPECT_EQ(viewer_transfer_name(small, 16, L"C:\\x", 1, 2, 3, 4), 0);
}

TEST(ExternalRules, ProgramValuesAndHandOver)
{
    const struct {
        const wchar_t* path;
        int full;
    } paths[] = {
        {L"C:\\Tools\\view.exe", 1},   {L"c:/Tools/run.cmd", 1},   {L"\\\\srv\\share\\x.bat", 1},
        {L"view.exe", 0},              {L"Tools\\view.exe", 0},    {L".\\view.exe", 0},
        {L"C:view.exe", 0},            {L"\\Tools\\view.exe", 0},  {L"C:\\Tools\\..\\view.exe", 0},
        {L"\\\\?\\C:\\x.exe", 0},      {L"\\\\srv\\share", 0},     {L"", 0},
        {nullptr, 0},
    };
    for (const auto& p : paths)
        EXPECT_EQ(viewer_external_path_is_full(p.path), p.full) << (p.path ? p.path : L"(null)");

    // When the file name has a '%', only a program whose name part ends in .exe (any case) may
    // take it. run.exe.bat counts as .bat, and a name part with no extension is refused even under
    // a folder ending in .exe. A file with no '%', an empty file and null pass.
    const struct {
        const wchar_t* program;
        const wchar_t* file;
        int may;
    } cases[] = {
        {L"C:\\t\\run.cmd", L"C:\\img\\x%USERNAME%y.jpg", 0},
        {L"C:\\t\\run.BAT", L"C:\\img\\100%.jpg", 0},
        {L"C:\\t\\run.exe.bat", L"C:\\img\\a%b.jpg", 0},
        {L"C:\\t.exe\\run", L"C:\\img\\a%b.jpg", 0},  // the extension of the name part counts
        {L"C:\\t\\view.EXE", L"C:\\img\\x%USERNAME%y.jpg", 1},
        {L"C:\\t\\run.cmd", L"C:\\img\\plain name.jpg", 1},
        {L"C:\\t\\run.cmd", L"", 1},
        {L"C:\\t\\run.cmd", nullptr, 1},
    };
    // The program and file are wide strings passed into the failure message, and a null file
    // prints as empty.
    for (const auto& c : cases)
        EXPECT_EQ(viewer_external_may_pass(c.program, c.file), c.may) << c.program << L" " << (c.file ? c.file : L"");
}

}  // namespace
