// The extension-correction decision and the file-name rule it relies on.
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_file_name.h"
#include "viewer/rename_offer.h"

namespace {

// Calls decode_rename_target with a 40000-unit buffer. It returns the new path, or "(none)" when
// no rename is offered, and checks that everything before name_offset, the folder part, is copied
// unchanged.
std::wstring offer(const std::wstring& path, const wchar_t* type)
{
    wchar_t out[40000];
    size_t name_offset = 0;
    if (!decode_rename_target(path.c_str(), type, out, 40000, &name_offset))
        return L"(none)";
    EXPECT_EQ(std::wstring(out).substr(0, name_offset), path.substr(0, name_offset));
    return out;
}

}  // namespace

TEST(DecodeRenameOffer, DecisionTable)
{
    struct Case {
        std::wstring path;
        const wchar_t* type;
        std::wstring expected;
    } const cases[] = {
        {L"C:\\pics\\photo.jpg", L".png", L"C:\\pics\\photo.png"},
        {L"C:\\pics\\photo.apng", L".png", L"(none)"},
        {L"C:\\pics\\photo.png", L".png", L"(none)"},
        {L"C:\\pics\\photo.PNG", L".png", L"(none)"},
        {L"C:\\pics\\photo.jfif", L".jpg", L"(none)"},
        {L"C:\\pics\\photo.JPEG", L".jpg", L"(none)"},
        {L"C:\\pics\\photo.jpe", L".jpg", L"(none)"},
        {L"C:\\pics\\photo.dib", L".bmp", L"(none)"},
        {L"C:\\pics\\photo.dib", L".png", L"C:\\pics\\photo.png"},
        {L"C:\\pics\\photo.jfif", L".png", L"C:\\pics\\photo.png"},
        {L"C:\\pics\\photo", L".png", L"C:\\pics\\photo.png"},
        {L"C:\\pics.d\\photo", L".png", L"C:\\pics.d\\photo.png"},   // a dot in the folder is no extension
        {L"C:/pics/photo.gif", L".webp", L"C:/pics/photo.webp"},
        {L"C:\\pics\\.hidden", L".png", L"C:\\pics\\.hidden.png"},   // a leading dot starts no extension
        {L"C:\\pics\\archive.tar.gz", L".png", L"C:\\pics\\archive.tar.png"},
        {L"C:\\pics\\photo.jpg:stream", L".png", L"(none)"},          // alternate data stream
        {L"C:\\pics\\", L".png", L"(none)"},                          // no file name
        {L"C:\\pics\\con", L".png", L"(none)"},                       // device name stays a device name
        {L"C:\\pics\\photo.", L".png", L"C:\\pics\\photo.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offer(c.path, c.type), c.expected) << std::string(c.path.begin(), c.path.end());
}

TEST(DecodeRenameOffer, LengthLimits)
{
    // The name limit is 255 units including the new extension.
    const std::wstring folder = L"C:\\pics\\";
    const std::wstring none = L"(none)";
    // A name of 251 units plus ".png" is 255: allowed; one more is not.
    EXPECT_TRUE(offer(folder + std::wstring(251, L'a'), L".png") != none);
    EXPECT_TRUE(offer(folder + std::wstring(252, L'a'), L".png") == none);
    // A 250-unit name becomes 250 + 5 = 255 with ".webp" in place of ".jpg"; a 251-unit name would
    // make 256.
    EXPECT_TRUE(offer(folder + std::wstring(250, L'a') + L".jpg", L".webp") != none);
    EXPECT_TRUE(offer(folder + std::wstring(251, L'a') + L".jpg", L".webp") == none);
    // The whole new path may have at most 32767 units.
    std::wstring deep = L"C:";
    // Builds a path of 100-unit folders longer than 32767 units, then cuts it so that a backslash,
    // a 10-unit name and ".png" bring it to exactly 32767.
    while (deep.size() < 32767)
        deep += L"\\" + std::wstring(100, L'd');
    // 32767 - 4 - 11 = 32752 units; the separator and the 10-unit name then make 32763.
    deep.resize(32767 - 4 - 11);
    const std::wstring fits = deep + L"\\" + std::wstring(10, L'n');  // 32763 units, + ".png" = 32767
    ASSERT_EQ(fits.size(), 32763u);
    EXPECT_TRUE(offer(fits, L".png") != none);
    EXPECT_TRUE(offer(fits + L"x", L".png") == none);
    // A buffer too small for the result is refused, not overrun.
    wchar_t small[13];
    size_t offset = 0;
    // "C:\photo.png" is 12 units plus a terminator, so a capacity of 12 is refused and 13
    // accepted; name_offset 3 is the length of "C:\".
    EXPECT_FALSE(decode_rename_target(L"C:\\photo.jpg", L".png", small, 12, &offset));
    EXPECT_TRUE(decode_rename_target(L"C:\\photo.jpg", L".png", small, 13, &offset));
    EXPECT_STREQ(small, L"C:\\photo.png");
    EXPECT_EQ(offset, 3u);
}

// Names must be non-null and non-empty, free of reserved characters and control characters such as
// tab, and must not end in a blank or dot. Device names are refused with or without an extension
// or a blank before it, including COM and LPT with superscript digits, while COM0, COM10 and
// longer names like console pass. At most 255 units are allowed.
TEST(BatchFileName, Rule)
{
    struct Case {
        const wchar_t* name;
        bool valid;
    } const cases[] = {
        {L"photo.png", true}, {L"", false}, {L"a<b", false}, {L"a>b", false}, {L"a:b", false}, {L"a\"b", false},
        {L"a/b", false}, {L"a\\b", false}, {L"a|b", false}, {L"a?b", false}, {L"a*b", false}, {L"tab\there", false},
        {L"ends with blank ", false}, {L"ends with dot.", false}, {L"con.txt", false}, {L"CON", false},
        {L"Nul .png", false}, {L"conin$.jpg", false}, {L"CONOUT$", false}, {L"COM1.jpg", false},
        {L"lpt9", false}, {L"COM\u00B9.png", false}, {L"LPT\u00B3", false}, {L"COM0.jpg", true},
        {L"COM10.jpg", true}, {L"console.png", true}, {L".png", true}, {L"a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batch_valid_file_name(c.name), c.valid) << std::wstring(c.name).size();
    EXPECT_TRUE(batch_valid_file_name(std::wstring(255, L'x').c_str()));
    EXPECT_FALSE(batch_valid_file_name(std::wstring(256, L'x').c_str()));
    EXPECT_FALSE(batch_valid_file_name(nullptr));
}
