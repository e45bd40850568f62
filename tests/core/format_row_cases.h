// Sample arguments for every row of the text table that is a format string,
// shared by the native formatter test and the Windows wrapper test.
//
// Each case formats a row with typed arguments through a formatter of the
// text_format signature and names how each conversion must come out; the
// expected text is the row's own text with every conversion replaced by its
// token, so the same case checks the German and the English row.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

typedef int (*RowFormatter)(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);

struct FormatRowCase {
    std::size_t row;
    int (*render)(RowFormatter formatter, wchar_t* buffer, std::size_t count, const wchar_t* format);
    std::vector<std::wstring> tokens;
};

#define ROW_ARGS(...) \
    [](RowFormatter f, wchar_t* b, std::size_t n, const wchar_t* format) { return f(b, n, format, __VA_ARGS__); }

// Arguments have the exact types the conversions name: long for %ld/%lu/%lX
// (32 bits on Windows), size_t for %zu, wide strings for %s.
inline const std::vector<FormatRowCase>& format_row_cases()
{
    static const std::vector<FormatRowCase> cases = {
        {59, ROW_ARGS(75), {L"75"}},
        {136, ROW_ARGS(5ul), {L"5"}},
        {137, ROW_ARGS(3), {L"3"}},
        {138, ROW_ARGS(4, L"C:\\Programme\\Bild.exe"), {L"4", L"C:\\Programme\\Bild.exe"}},
        {180, ROW_ARGS(L"Urlaub 2024.jpg"), {L"Urlaub 2024.jpg"}},
        {186, ROW_ARGS(L"neu.png", 0x80070005ul), {L"neu.png", L"80070005"}},
        {193, ROW_ARGS(3l, 10u), {L"3", L"10"}},
        {220, ROW_ARGS(1920u, 1080u), {L"1920", L"1080"}},
        {221, ROW_ARGS(4000u, 3000u), {L"4000", L"3000"}},
        {237, ROW_ARGS(-12), {L"-12"}},
        {269, ROW_ARGS(0x00A0FFu), {L"00A0FF"}},
        {361, ROW_ARGS(210.0, 297.04, 600, 1200), {L"210.0", L"297.0", L"600", L"1200"}},
        {362, ROW_ARGS(12.25, 6.5, L"cm", 4000.0, 3000.4, 300.0, 299.6),
         {L"12.25", L"6.50", L"cm", L"4000", L"3000", L"300", L"300"}},
        {375, ROW_ARGS(7u), {L"7"}},
        {376, ROW_ARGS(2l, 5u, 1l, 3, 12u), {L"2", L"5", L"1", L"3", L"12"}},
        {403, ROW_ARGS(42u), {L"42"}},
        {423, ROW_ARGS(7l, 9u, 5u, 1u, 1u), {L"7", L"9", L"5", L"1", L"1"}},
        {424, ROW_ARGS(L"Fertig", 5u, 2u, 1u, 0u), {L"Fertig", L"5", L"2", L"1", L"0"}},
        {441, ROW_ARGS(12u), {L"12"}},
        {451, ROW_ARGS(L"D:\\Bilder\\Sommer.tif"), {L"D:\\Bilder\\Sommer.tif"}},
        {452, ROW_ARGS(3u, 3u, L"PDF"), {L"3", L"3", L"PDF"}},
        {457, ROW_ARGS(128), {L"128"}},
        {486, ROW_ARGS(32ul), {L"32"}},
        // The arguments are German literals here on purpose: only the format
        // is translated, never what is formatted into it.
        {489, ROW_ARGS(static_cast<std::size_t>(17), L"; Anzeige begrenzt", L""), {L"17", L"; Anzeige begrenzt", L""}},
        {538, ROW_ARGS(L"Ort", 32u), {L"Ort", L"32"}},
        {549, ROW_ARGS(L"C:\\a.jpg", L"Zugriff verweigert", 0x5u), {L"C:\\a.jpg", L"Zugriff verweigert", L"5"}},
        {612, ROW_ARGS(L"Bild.png", 640u, 480u, 50l, 40l), {L"Bild.png", L"640", L"480", L"50", L"40"}},
        {613, ROW_ARGS(2u, 9u), {L"2", L"9"}},
        {622, ROW_ARGS(3, 250), {L"3", L"250"}},
        {727, ROW_ARGS(L"Seite übertragen", 1223ul), {L"Seite übertragen", L"1223"}},
        {741, ROW_ARGS(160u, 120u, static_cast<std::size_t>(5123), L" (geändert)"),
         {L"160", L"120", L"5123", L" (geändert)"}},
        {795, ROW_ARGS(800u, 600u, 10l, 20l), {L"800", L"600", L"10", L"20"}},
        {796, ROW_ARGS(1u, 1u), {L"1", L"1"}},
        {857, ROW_ARGS(L"photo.jpg", L"png", L"photo.png"), {L"photo.jpg", L"png", L"photo.png"}},
        {862, ROW_ARGS(L"Urlaub"), {L"Urlaub"}},
        {864, ROW_ARGS(1.5, 12.25), {L"1.50", L"12.25"}},
        {865, ROW_ARGS(L"Fotos"), {L"Fotos"}},
        {867, ROW_ARGS(128, 10000), {L"128", L"10000"}},
        {868, ROW_ARGS(40, 2049), {L"40", L"2049"}},
        {869, ROW_ARGS(7, 9), {L"7", L"9"}},
        {873, ROW_ARGS(3u), {L"3"}},
        {895, ROW_ARGS(L"Stichwörter (eine Zeile je Begriff)", 64u, L" je Stichwort"),
         {L"Stichwörter (eine Zeile je Begriff)", L"64", L" je Stichwort"}},
        {933, ROW_ARGS(2u), {L"2"}},
        {934, ROW_ARGS(0u, 12u), {L"0", L"12"}},
        {935, ROW_ARGS(12u), {L"12"}},
        {938, ROW_ARGS(L"Urlaub", 1u, 3u, L"Hinzufügen zu allen"), {L"Urlaub", L"1", L"3", L"Hinzufügen zu allen"}},
        {943, ROW_ARGS(4l, 500u, L" – wird beendet..."), {L"4", L"500", L" – wird beendet..."}},
        {945, ROW_ARGS(2u, 1u, 1u, 0u), {L"2", L"1", L"1", L"0"}},
        {947, ROW_ARGS(1u, L"C:\\Bilder\\a.jpg", 5ul), {L"1", L"C:\\Bilder\\a.jpg", L"5"}},
        {948, ROW_ARGS(12u), {L"12"}},
        {952, ROW_ARGS(640u, 480u), {L"640", L"480"}},
        {953, ROW_ARGS(32), {L"32"}},
        {954, ROW_ARGS(120l, 80l), {L"120", L"80"}},
        {956, ROW_ARGS(8001u, 8001u, 64u), {L"8001", L"8001", L"64"}},
        {957, ROW_ARGS(9000u, 8000u, 64u), {L"9000", L"8000", L"64"}},
    };
    return cases;
}

#undef ROW_ARGS

// Length of the conversion starting at text[0] == '%' (flags, width,
// precision, length modifiers and the conversion letter), or 0 when the '%'
// does not start one ("100 %", "(%)"). "%%" counts as a conversion of length 2.
inline std::size_t format_conversion_length(const wchar_t* text)
{
    std::size_t i = 1;
    if (text[i] == L'%')
        return 2;
    while (text[i] && std::wstring(L"-+ #0").find(text[i]) != std::wstring::npos)
        ++i;
    while (text[i] >= L'0' && text[i] <= L'9')
        ++i;
    if (text[i] == L'.') {
        ++i;
        while (text[i] >= L'0' && text[i] <= L'9')
            ++i;
    }
    while (text[i] && std::wstring(L"hlzjtL").find(text[i]) != std::wstring::npos)
        ++i;
    if (text[i] && std::wstring(L"diouxXeEfFgGaAcspn").find(text[i]) != std::wstring::npos)
        return i + 1;
    return 0;
}

// The conversions of a text in order, without "%%".
inline std::vector<std::wstring> format_conversions(const wchar_t* text)
{
    std::vector<std::wstring> found;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p != L'%')
            continue;
        const std::size_t length = format_conversion_length(p);
        if (length == 0)
            continue;
        if (length > 2 || p[1] != L'%')
            found.emplace_back(p, length);
        p += length - 1;
    }
    return found;
}

// The row's text with its conversions replaced by the tokens and "%%" by "%".
inline std::wstring format_expected(const wchar_t* text, const std::vector<std::wstring>& tokens)
{
    std::wstring out;
    std::size_t token = 0;
    for (const wchar_t* p = text; *p; ++p) {
        const std::size_t length = *p == L'%' ? format_conversion_length(p) : 0;
        if (length == 0) {
            out += *p;
            continue;
        }
        if (length == 2 && p[1] == L'%')
            out += L'%';
        else
            out += token < tokens.size() ? tokens[token++] : L"<missing token>";
        p += length - 1;
    }
    return out;
}
