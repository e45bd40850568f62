/*
 * Maps the eight save formats to their extensions and dialog filter strings, and makes the save
 * dialog's naming decisions from those tables. kFormats is indexed by format minus one.
 * kExtensions maps each accepted extension to its format, with several extensions per format.
 * name_dot finds the extension by the last dot of the file-name part only. encode_save_proposal
 * counts folder, base and extension before writing anything, and encode_swap_extension replaces
 * whatever follows that dot.
 */
#include "save/encode_formats.h"

#include <cwchar>

namespace {

// Row i describes format i + 1, so the order must follow EncodeSaveFormat.
const EncodeFormatInfo kFormats[ENCODE_FORMAT_COUNT] = {
    {L"png", L"PNG-Bild (*.png)", L"*.png"},
    {L"jpg", L"JPEG-Bild (*.jpg;*.jpeg)", L"*.jpg;*.jpeg;*.jpe"},
    {L"bmp", L"Bitmap (*.bmp)", L"*.bmp;*.dib"},
    {L"gif", L"GIF-Bild (*.gif)", L"*.gif"},
    {L"tif", L"TIFF-Bild (*.tif;*.tiff)", L"*.tif;*.tiff"},
    {L"webp", L"WebP-Bild (*.webp)", L"*.webp"},
    {L"avif", L"AVIF-Bild (*.avif)", L"*.avif"},
    {L"heic", L"HEIC-Bild (verlustbehaftet; externe DLL)", L"*.heic;*.heif"},
};

struct ExtensionRow {
    const wchar_t* extension;  // without dot, lower case
    int format;
};

// Each extension appears once, so the first case-insensitive match is the only one.
const ExtensionRow kExtensions[] = {
    {L"png", ENCODE_FORMAT_PNG},  {L"jpg", ENCODE_FORMAT_JPEG},  {L"jpeg", ENCODE_FORMAT_JPEG},
    {L"jpe", ENCODE_FORMAT_JPEG}, {L"bmp", ENCODE_FORMAT_BMP},   {L"dib", ENCODE_FORMAT_BMP},
    {L"gif", ENCODE_FORMAT_GIF},  {L"tif", ENCODE_FORMAT_TIFF},  {L"tiff", ENCODE_FORMAT_TIFF},
    {L"webp", ENCODE_FORMAT_WEBP}, {L"avif", ENCODE_FORMAT_AVIF}, {L"heic", ENCODE_FORMAT_HEIC},
    {L"heif", ENCODE_FORMAT_HEIC},
};

constexpr size_t kMaxNameUnits = 950;   // a longer shown name proposes nothing
constexpr size_t kMaxBaseUnits = 1023;
constexpr size_t kMaxPathUnits = ENCODE_SAVE_PATH_UNITS - 1;

// Only A-Z are folded; other units must match exactly. True only when both strings end together:
// "JPG" matches "jpg", "jpgx" does not.
bool ascii_equal_nocase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z')
            y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// The last dot of the path's file name, or null.
const wchar_t* name_dot(const wchar_t* path)
{
    // Searching only the file name means "C:\a.b\photo" has no extension.
    return std::wcsrchr(file_name_part(path), L'.');
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

const EncodeFormatInfo* encode_format_info(int format)
{
    return format >= 1 && format <= ENCODE_FORMAT_COUNT ? &kFormats[format - 1] : nullptr;
}

int encode_format_from_extension(const wchar_t* path)
{
    if (!path)
        return ENCODE_FORMAT_UNKNOWN;
    const wchar_t* dot = name_dot(path);
    if (!dot)
        return ENCODE_FORMAT_UNKNOWN;
    for (const ExtensionRow& row : kExtensions)
        if (ascii_equal_nocase(dot + 1, row.extension))
            return row.format;
    return ENCODE_FORMAT_UNKNOWN;
}

int encode_save_proposal(const EncodeProposal& p, wchar_t* out)
{
    // An empty path counts as no file, giving the base "Bild".
    const bool has_file = p.shown_path && p.shown_path[0];
    const wchar_t* name = has_file ? file_name_part(p.shown_path) : L"Bild";
    const size_t name_length = std::wcslen(name);
    if (name_length > kMaxNameUnits)
        return 0;

    // Only kind 0 keeps its path; page and icon documents get a numbered name instead. For
    // example, "C:\x\a.JPG" is returned as it is, with format 2.
    if (p.save_in_place && has_file && p.document_kind == 0) {
        const int format = encode_format_from_extension(p.shown_path);
        const size_t length = std::wcslen(p.shown_path);
        // An unknown extension falls through to the shown file's folder and PNG.
        if (format != ENCODE_FORMAT_UNKNOWN) {
            if (length > kMaxPathUnits)
                return 0;
            std::wmemcpy(out, p.shown_path, length + 1);
            return format;
        }
    }

    // Folder and format.
    wchar_t folder[ENCODE_SAVE_PATH_UNITS];
    int format = ENCODE_FORMAT_PNG;
    folder[0] = 0;
    if (p.save_in_place && has_file) {
        file_path_folder_part(p.shown_path, folder, ENCODE_SAVE_PATH_UNITS);
    } else {
        if (p.folder) {
            const size_t length = std::wcslen(p.folder);
            if (length > kMaxPathUnits)
                return 0;
            std::wmemcpy(folder, p.folder, length + 1);
        }
        // A remembered format outside 1..8 leaves PNG.
        if (p.remembered_format >= 1 && p.remembered_format <= ENCODE_FORMAT_COUNT)
            format = p.remembered_format;
    }

    // Base: the name without its extension, with the page or icon number.
    wchar_t base[kMaxBaseUnits + 1 + 32];
    size_t base_length = name_length < kMaxBaseUnits ? name_length : kMaxBaseUnits;
    std::wmemcpy(base, name, base_length);
    base[base_length] = 0;
    // Only the last dot is cut: "archive.tar.gz" gives "archive.tar", and ".png" gives an empty
    // base.
    if (wchar_t* dot = std::wcsrchr(base, L'.')) {
        *dot = 0;
        base_length = static_cast<size_t>(dot - base);
    }
    if (p.document_kind != 0) {
        // Kinds 1 and 4 get "_Symbol_"; every other nonzero kind gets "_Seite_". Kind 2 with
        // page_index 0 appends "_Seite_1".
        const wchar_t* pattern = p.document_kind == 1 || p.document_kind == 4 ? L"_Symbol_%u" : L"_Seite_%u";
        const int added = std::swprintf(base + base_length, 32, pattern, static_cast<unsigned>(p.page_index) + 1u);
        if (added < 0)
            return 0;
        base_length += static_cast<size_t>(added);
    }

    // Every unit counted: folder, separator, base, dot and extension.
    const size_t folder_length = std::wcslen(folder);
    // A separator is added only when the folder lacks a trailing one; an empty folder yields a
    // bare name.
    const bool separator = folder_length > 0 && !is_separator(folder[folder_length - 1]);
    const wchar_t* extension = kFormats[format - 1].written;
    // For folder "C:\pics", base "photo_Seite_2" and png, the total is 7 + 1 + 13 + 1 + 3 = 25
    // units.
    const size_t total = folder_length + (separator ? 1 : 0) + base_length + 1 + std::wcslen(extension);
    if (total > kMaxPathUnits)
        return 0;
    std::swprintf(out, ENCODE_SAVE_PATH_UNITS, L"%ls%ls%ls.%ls", folder, separator ? L"\\" : L"", base, extension);
    return format;
}

bool encode_swap_extension(const wchar_t* typed, int format, wchar_t* out, size_t capacity)
{
    const EncodeFormatInfo* info = encode_format_info(format);
    if (!typed || !typed[0] || !info || !out)
        return false;
    const size_t typed_length = std::wcslen(typed);
    const wchar_t* dot = name_dot(typed);
    const size_t keep = dot ? static_cast<size_t>(dot - typed) : typed_length;
    const size_t extension_length = std::wcslen(info->written);
    // The two extra units are the dot and the terminator.
    if (keep + 1 + extension_length + 1 > capacity)
        return false;
    // wmemmove allows out to be the same buffer as typed.
    std::wmemmove(out, typed, keep);
    out[keep] = L'.';
    std::wmemcpy(out + keep + 1, info->written, extension_length + 1);
    return true;
}
