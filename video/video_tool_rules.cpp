/*
 * Checks and builds what the external FFmpeg tools need, without Win32. Paths are tested for being
 * absolute and free of control characters, and arguments are quoted with backslash escaping.
 * Program files are judged by their DOS and NT headers, read little-endian, and version output by
 * its prefix and library names. The ffplay command line is assembled from these pieces into one
 * buffer, which is emptied on any failure.
 */
#include "video/video_tool_rules.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

uint32_t read_u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool contains(const char* text, size_t length, const char* needle)
{
    const size_t n = std::strlen(needle);
    // A needle longer than the text leaves the loop empty and gives false; memcmp makes zero bytes
    // in the text harmless.
    for (size_t i = 0; i + n <= length; ++i)
        if (std::memcmp(text + i, needle, n) == 0)
            return true;
    return false;
}

bool append_ascii(wchar_t* out, size_t capacity, const char* text)
{
    size_t length = std::wcslen(out);
    const size_t n = std::strlen(text);
    // Leaves `out` unchanged when the text plus terminator would not fit.
    if (length + n + 1 > capacity)
        return false;
    for (size_t i = 0; i < n; ++i)
        out[length + i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    out[length + n] = 0;
    return true;
}

}  // namespace

bool video_path_is_absolute(const wchar_t* path)
{
    if (!path || !path[0])
        return false;
    if (path[0] == L'\\' && path[1] == L'\\')
        return true;
    // The && stops before path[2] when path[1] is not a colon, so a one-character path is read
    // only up to its terminator.
    return path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

bool video_path_is_safe_argument(const wchar_t* path, bool program)
{
    if (!video_path_is_absolute(path))
        return false;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p < 0x20 || *p == 0x7F)
            return false;
        if (program && *p == L'"')
            return false;
    }
    return true;
}

bool video_cmdline_append_quoted(wchar_t* command, size_t capacity, const wchar_t* argument)
{
    if (!command || !argument || capacity == 0)
        return false;
    const size_t original = std::wcslen(command);
    if (original >= capacity)
        return false;
    size_t length = original;
    // Room for one more unit plus the closing quote and the terminator.
    auto put = [&](wchar_t c) {
        // Two units stay reserved for the closing quote and terminator written after the loop, so
        // those writes need no check.
        if (length + 3 > capacity)
            return false;
        command[length++] = c;
        return true;
    };
    bool ok = true;
    if (length > 0)
        ok = put(L' ');
    ok = ok && put(L'"');
    for (const wchar_t* p = argument; ok;) {
        size_t backslashes = 0;
        while (*p == L'\\') {
            ++backslashes;
            ++p;
        }
        const wchar_t c = *p;
        const size_t count = (c == L'"' || c == 0) ? 2 * backslashes + (c == L'"' ? 1 : 0) : backslashes;
        for (size_t i = 0; i < count && ok; ++i)
            ok = put(L'\\');
        if (c == 0)
            break;
        ok = ok && put(c);
        ++p;
    }
    if (!ok) {
        // Puts the terminator back at the old end, undoing the blank, the opening quote and any
        // partial argument.
        command[original] = 0;
        return false;
    }
    command[length++] = L'"';
    command[length] = 0;
    return true;
}

bool video_pe_dos_header(const uint8_t* dos, size_t count, uint32_t* new_header)
{
    if (!dos || count < 64 || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    // The new header's offset is stored at bytes 60..63.
    const uint32_t offset = read_u32(dos + 60);
    if (offset < 1 || offset > 16777215)
        return false;
    *new_header = offset;
    return true;
}

bool video_pe_nt_header(const uint8_t* nt, size_t count)
{
    if (!nt || count < 28 || nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0)
        return false;
    const uint16_t machine = read_u16(nt + 4);
    const uint16_t characteristics = read_u16(nt + 22);
    const uint16_t magic = read_u16(nt + 24);
    return (machine == 0x8664 || machine == 0x014C) && !(characteristics & 0x2000) &&
           (magic == 0x010B || magic == 0x020B);
}

bool video_pe_bytes_ok(const uint8_t* bytes, size_t count)
{
    uint32_t offset = 0;
    if (!video_pe_dos_header(bytes, count, &offset))
        return false;
    // Makes sure the 28 bytes the NT test reads lie inside the buffer.
    if (offset > count || count - offset < 28)
        return false;
    return video_pe_nt_header(bytes + offset, 28);
}

bool video_tool_version_ok(const char* output, size_t length, int kind)
{
    static const char* const kPrefixes[] = {"ffmpeg version ", "ffplay version ", "ffprobe version "};
    if (!output || kind < 0 || kind > 2)
        return false;
    const char* prefix = kPrefixes[kind];
    const size_t n = std::strlen(prefix);
    // The prefix must sit at the very start, while the two library names may appear anywhere
    // within `length` bytes.
    return length >= n && std::memcmp(output, prefix, n) == 0 && contains(output, length, "libavformat") &&
           contains(output, length, "libavcodec");
}

bool video_ffplay_command_line(const FfplayCommand* c, wchar_t* out, size_t capacity)
{
    if (!c || !out || capacity == 0)
        return false;
    // Emptied first so that every failure leaves an empty string.
    out[0] = 0;
    if (!video_path_is_safe_argument(c->ffplay_path, true) || !video_path_is_safe_argument(c->video_path, false) ||
        !c->title)
        return false;
    const int32_t volume = c->volume < 0 ? 0 : (c->volume > 100 ? 100 : c->volume);
    char options[192];
    // -window_title ends the option text, so the quoted title appended next becomes its value.
    std::snprintf(options, sizeof options,
                  " -hide_banner -loglevel info -stats -seek_interval 5 -volume %d -autoexit -x %d -y %d -window_title",
                  static_cast<int>(volume), static_cast<int>(c->width), static_cast<int>(c->height));
    bool ok = video_cmdline_append_quoted(out, capacity, c->ffplay_path) && append_ascii(out, capacity, options) &&
              video_cmdline_append_quoted(out, capacity, c->title) && append_ascii(out, capacity, " -bytes 0");
    // A zero start adds no -ss; 90,500 ms gives " -ss 90.500".
    if (ok && c->start_ms != 0) {
        char seek[64];
        // Seconds in 64 bits: a position past 49 days must not wrap.
        std::snprintf(seek, sizeof seek, " -ss %llu.%03u", static_cast<unsigned long long>(c->start_ms / 1000),
                      static_cast<unsigned>(c->start_ms % 1000));
        ok = append_ascii(out, capacity, seek);
    }
    ok = ok && append_ascii(out, capacity, " -i") && video_cmdline_append_quoted(out, capacity, c->video_path);
    if (!ok)
        out[0] = 0;
    return ok;
}
