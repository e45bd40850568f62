// Which message a failed load shows.
#include <gtest/gtest.h>

#include <cwchar>

#include "decode/load_messages.h"
#include "decode/sniff.h"

namespace {

// Compares only as many characters as the prefix has, so each case fixes how a message begins and
// leaves the rest of it free.
bool starts(const wchar_t* text, const wchar_t* prefix) { return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0; }

}  // namespace

TEST(DecodeLoadMessages, ChoiceTable)
{
    // The mode and the file extension pick the message; the flag changes it for the .heic path but
    // not for .CR2, and for PDFs the numeric code picks among four messages, two different codes
    // sharing the password text.
    struct Case {
        DecodeFailure failure;
        const wchar_t* prefix;
    } const cases[] = {
        {{L"C:\\a\\photo.jpg", DECODE_MODE_IMAGE, 0, false}, L"Die Bilddatei konnte nicht geladen werden."},
        {{L"C:\\a\\scan.tif", DECODE_MODE_TIFF, 0, false}, L"Die Bilddatei konnte nicht geladen werden."},
        {{L"C:\\a\\photo.heic", DECODE_MODE_IMAGE, 0, true}, L"HEIC-DLL abgewiesen."},
        {{L"C:\\a\\photo.heic", DECODE_MODE_IMAGE, 0, false}, L"Die Datei konnte mit den installierten Windows-WIC"},
        {{L"C:\\a\\raw.CR2", DECODE_MODE_IMAGE, 0, true}, L"Die Datei konnte mit den installierten Windows-WIC"},
        {{L"C:\\a\\art.xcf", DECODE_MODE_IMAGE, 0, false}, L"XCF-Vorschau nicht möglich."},
        {{L"C:\\a\\doc.pdf", DECODE_MODE_PDF, static_cast<int32_t>(0x80004001u), false}, L"PDF-Anzeige ist nur unter"},
        {{L"C:\\a\\doc.pdf", DECODE_MODE_PDF, static_cast<int32_t>(0x800700DFu), false}, L"Die PDF-Seite ist bei dieser"},
        {{L"C:\\a\\doc.pdf", DECODE_MODE_PDF, static_cast<int32_t>(0x80070005u), false}, L"Die PDF-Datei ist kennwort"},
        {{L"C:\\a\\doc.pdf", DECODE_MODE_PDF, static_cast<int32_t>(0x8007052Bu), false}, L"Die PDF-Datei ist kennwort"},
        {{L"C:\\a\\doc.pdf", DECODE_MODE_PDF, static_cast<int32_t>(0x80070057u), false}, L"Die PDF-Seite konnte mit"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(starts(decode_failure_text(c.failure), c.prefix)) << static_cast<int>(&c - cases);
}
