// The save formats by extension, the save dialog's proposal and the typed
// name following a change of the file type.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "save/encode_formats.h"

TEST(EncodeFormats, FromExtension)
{
    const struct {
        const wchar_t* path;
        int format;
    } cases[] = {
        {L"a.png", 1},           {L"C:\\x\\A.JPG", 2},   {L"a.jpeg", 2},       {L"a.Jpe", 2},
        {L"a.bmp", 3},           {L"a.dib", 3},          {L"a.gif", 4},        {L"a.tif", 5},
        {L"a.TIFF", 5},          {L"a.webp", 6},         {L"a.avif", 7},       {L"a.heic", 8},
        {L"a.heif", 8},          {L"a.png.xyz", 0},      {L"bild", 0},         {L"C:\\v1.2\\bild", 0},
        {L"C:/v1.png/bild", 0},  {L"a.", 0},             {L"", 0},             {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_format_from_extension(c.path), c.format) << (c.path ? std::wstring(c.path).size() : 0);
}

// The dialog shows each file type through the text table: each needs a row
// with its English text (the menu check never sees these).
TEST(EncodeFormats, EveryFileTypeTheDialogListsHasAnEnglishRow)
{
    for (int format = 1; format <= ENCODE_FORMAT_COUNT; ++format) {
        const wchar_t* shown = encode_format_info(format)->filter_text;
        const TextPair* found = nullptr;
        for (const TextPair& pair : g_text_pairs)
            if (std::wcscmp(pair.german, shown) == 0)
                found = &pair;
        EXPECT_NE(found, nullptr) << "format " << format << " has no row in the text table";
    }
}

namespace {

std::wstring propose(const wchar_t* shown, int kind, uint32_t page, bool in_place, const wchar_t* folder,
                     int remembered, int* format)
{
    EncodeProposal p = {shown, kind, page, in_place, folder, remembered};
    std::vector<wchar_t> out(ENCODE_SAVE_PATH_UNITS, L'#');
    *format = encode_save_proposal(p, out.data());
    return *format ? std::wstring(out.data()) : std::wstring();
}

}  // namespace

TEST(EncodeFormats, Proposal)
{
    const struct {
        const wchar_t* shown;
        int kind;
        uint32_t page;
        bool in_place;
        const wchar_t* folder;
        int remembered;
        const wchar_t* name;
        int format;
    } cases[] = {
        // Save in place of a single image: that very file and its format.
        {L"C:\\pics\\photo.jpg", 0, 0, true, L"D:\\saved", 6, L"C:\\pics\\photo.jpg", 2},
        // Page 3 of a PDF, the second icon of an icon file: beside it, as PNG.
        {L"C:\\docs\\report.pdf", 2, 2, true, L"D:\\saved", 6, L"C:\\docs\\report_Seite_3.png", 1},
        {L"C:\\icons\\set.ico", 1, 1, true, L"D:\\saved", 6, L"C:\\icons\\set_Symbol_2.png", 1},
        {L"C:\\prog.exe", 4, 0, true, L"", 6, L"C:\\prog_Symbol_1.png", 1},
        // In place but unknown extension: beside it, as PNG.
        {L"C:\\pics\\scan.pcx", 0, 0, true, L"D:\\saved", 6, L"C:\\pics\\scan.png", 1},
        // Save as: the remembered folder and format; 9 counts as PNG.
        {L"C:\\pics\\photo.jpg", 0, 0, false, L"D:\\saved", 6, L"D:\\saved\\photo.webp", 6},
        {L"C:\\pics\\photo.jpg", 0, 0, false, L"D:\\saved\\", 9, L"D:\\saved\\photo.png", 1},
        {L"C:\\docs\\a.b.pdf", 3, 0, false, L"E:\\", 7, L"E:\\a.b_Seite_1.avif", 7},
        // No file shown (a pasted image): "Bild".
        {nullptr, 0, 0, true, L"D:\\saved", 2, L"D:\\saved\\Bild.jpg", 2},
        {L"", 0, 0, false, L"", 0, L"Bild.png", 1},
    };
    for (const auto& c : cases) {
        int format = -1;
        const std::wstring name = propose(c.shown, c.kind, c.page, c.in_place, c.folder, c.remembered, &format);
        EXPECT_EQ(format, c.format) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(name, c.name);
    }
}

TEST(EncodeFormats, ProposalLimits)
{
    int format = -1;
    // A shown name of 950 units is proposed, of 951 not.
    const std::wstring name950 = L"C:\\" + std::wstring(946, L'n') + L".pcx";
    EXPECT_EQ(propose(name950.c_str(), 0, 0, true, L"", 1, &format), L"C:\\" + std::wstring(946, L'n') + L".png");
    const std::wstring name951 = L"C:\\" + std::wstring(947, L'n') + L".pcx";
    EXPECT_EQ(propose(name951.c_str(), 0, 0, true, L"", 1, &format), L"");
    EXPECT_EQ(format, 0);

    // The length check counts the separator, the page suffix and the
    // extension: the longest folder that still fits, and one unit more.
    const std::wstring base = L"report_Seite_12345";  // from report.pdf, page 12345
    const size_t fits = 32767 - 1 - base.size() - 1 - 3;
    const std::wstring folder(fits, L'f');
    EXPECT_EQ(propose(L"C:\\report.pdf", 2, 12344, false, folder.c_str(), 1, &format),
              folder + L"\\" + base + L".png");
    const std::wstring too_long(fits + 1, L'f');
    EXPECT_EQ(propose(L"C:\\report.pdf", 2, 12344, false, too_long.c_str(), 1, &format), L"");
    EXPECT_EQ(format, 0);
}

TEST(EncodeFormats, SwapExtension)
{
    const struct {
        const wchar_t* typed;
        int format;
        const wchar_t* result;  // null: refused
    } cases[] = {
        {L"bild.png", 6, L"bild.webp"},
        {L"bild", 6, L"bild.webp"},
        {L"a.b.c", 2, L"a.b.jpg"},
        {L"v1.2\\bild", 6, L"v1.2\\bild.webp"},  // a dot in a folder name is no extension
        {L"v1.2/bild", 7, L"v1.2/bild.avif"},
        {L"C:\\x\\bild.", 1, L"C:\\x\\bild.png"},
        {L"", 1, nullptr},
        {L"bild", 0, nullptr},
        {L"bild", 9, nullptr},
    };
    for (const auto& c : cases) {
        wchar_t out[64] = L"unchanged";
        const bool ok = encode_swap_extension(c.typed, c.format, out, 64);
        EXPECT_EQ(ok, c.result != nullptr);
        EXPECT_EQ(std::wstring(out), c.result ? c.result : L"unchanged");
    }
    wchar_t small[10];
    EXPECT_TRUE(encode_swap_extension(L"abcd.png", 6, small, 10));  // "abcd.webp" and terminator
    EXPECT_FALSE(encode_swap_extension(L"abcde.png", 6, small, 10));
    // In place: the dialog's own buffer.
    wchar_t same[32] = L"bild.png";
    EXPECT_TRUE(encode_swap_extension(same, 5, same, 32));
    EXPECT_EQ(std::wstring(same), L"bild.tif");
}
