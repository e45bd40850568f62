/*
 * Builds and checks the path and command-line texts the diagnostics exchange with Windows: the
 * report file name, the dump path beside a report, the monitor's command line and its parsing, and
 * a plain-absolute-path test. Builders write into caller buffers through append_wide and
 * append_ascii. Those keep a NUL after the text and refuse anything that would not fit, so a
 * builder returns 0 rather than a truncated result. diag_monitor_command_line writes handles as
 * hexadecimal numbers, which diag_parse_monitor_arguments reads back with parse_handle.
 */
#include "diag/diag_names.h"

#include <cstdio>
#include <cstring>

#include "diag/diag_text.h"

namespace {

const char16_t kMonitorSwitch[] = u"--vl-crash-monitor";

bool wide_equals(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Appends text to out[used..]; false when it would not fit with a NUL.
bool append_wide(char16_t* out, size_t capacity, size_t* used, const char16_t* text, size_t length)
{
    // Requires *used < capacity. With capacity 10 and used 6, a length of 3 fits (3 < 4) and the
    // NUL lands at index 9; a length of 4 is refused.
    if (length >= capacity - *used)
        return false;
    std::memcpy(out + *used, text, length * sizeof(char16_t));
    *used += length;
    out[*used] = u'\0';
    return true;
}

bool append_ascii(char16_t* out, size_t capacity, size_t* used, const char* text)
{
    const size_t length = std::strlen(text);
    if (length >= capacity - *used)
        return false;
    // Each byte is widened as unsigned, so a byte above 0x7F becomes U+0080..U+00FF and never a
    // negative value.
    for (size_t i = 0; i < length; ++i)
        out[*used + i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    *used += length;
    out[*used] = u'\0';
    return true;
}

int hex_digit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

bool parse_handle(const char16_t* text, uint64_t* out)
{
    uint64_t value = 0;
    size_t digits = 0;
    for (; text[digits]; ++digits) {
        const int digit = hex_digit(text[digits]);
        // A seventeenth digit is refused, so at most 16 hex digits are read and the shift never
        // drops bits; "1a4" gives 0x1A4.
        if (digit < 0 || digits == 16)
            return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    *out = value;
    // An empty text or a value of 0 is rejected, so a null handle never comes back.
    return digits > 0 && value != 0;
}

bool is_separator(char16_t unit) { return unit == u'\\'; }

bool is_bad_path_char(char16_t unit)
{
    return unit < 0x20 || unit == u'/' || unit == u':' || unit == u'*' || unit == u'?' || unit == u'"' ||
           unit == u'<' || unit == u'>' || unit == u'|';
}

bool starts_with(const char16_t* text, const char16_t* prefix)
{
    while (*prefix)
        if (*text++ != *prefix++)
            return false;
    return true;
}

bool is_drive_root(const char16_t* p)
{
    // OR with 0x20 folds an ASCII capital to lower case: 'C' (0x43) becomes 'c' (0x63).
    const char16_t letter = static_cast<char16_t>(p[0] | 0x20);
    return letter >= u'a' && letter <= u'z' && p[1] == u':' && p[2] == u'\\';
}

// Components after the root: none empty, none "." or "..", no forbidden
// characters. `min_components` is 2 for a share (server and share name).
bool components_ok(const char16_t* p, int min_components)
{
    int count = 0;
    while (*p) {
        const char16_t* start = p;
        while (*p && !is_separator(*p)) {
            if (is_bad_path_char(*p))
                return false;
            ++p;
        }
        const size_t length = static_cast<size_t>(p - start);
        // An empty component with text after it is refused; an empty one at the end, from a
        // trailing backslash, is accepted.
        if (length == 0 && *p)
            return false;  // "\\" inside the path
        if ((length == 1 && start[0] == u'.') || (length == 2 && start[0] == u'.' && start[1] == u'.'))
            return false;
        if (length)
            ++count;
        if (*p)
            ++p;
    }
    return count >= min_components;
}

}  // namespace

size_t diag_report_file_name(const DiagUtcTime* time, uint32_t process_id, char16_t* out, size_t capacity)
{
    char name[96];
    const int n = std::snprintf(name, sizeof name, "Velisk_%04u%02u%02u_%02u%02u%02u_%03u_PID%u.txt", time->year,
                                time->month, time->day, time->hour, time->minute, time->second, time->millisecond,
                                process_id);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof name || capacity == 0)
        return 0;
    size_t used = 0;
    return append_ascii(out, capacity, &used, name) ? used : 0;
}

long diag_program_folder_length(const char16_t* path, size_t max_units)
{
    const size_t length = diag_wide_length(path, max_units);
    if (length == max_units)
        return -1;
    long last = -1;
    for (size_t i = 0; i < length; ++i)
        if (path[i] == u'\\')
            last = static_cast<long>(i);
    if (last > static_cast<long>(DIAG_FOLDER_MAX_UNITS))
        return -1;
    // The index of the last backslash is the folder's length without it: "C:\app\v.exe" gives 6,
    // and a path with no backslash gives -1.
    return last;
}

size_t diag_dump_path(const char16_t* report_path, char16_t* out, size_t capacity)
{
    size_t length = 0;
    size_t cut = static_cast<size_t>(-1);
    // cut follows the last '.' of the final component, and a backslash after it resets cut. So
    // "C:\a.b\report" and "C:\a.b\report.txt" both give "C:\a.b\report.dmp".
    for (; report_path[length]; ++length) {
        if (report_path[length] == u'.')
            cut = length;
        else if (report_path[length] == u'\\')
            cut = static_cast<size_t>(-1);
    }
    if (cut == static_cast<size_t>(-1))
        cut = length;
    if (capacity == 0)
        return 0;
    size_t used = 0;
    if (!append_wide(out, capacity, &used, report_path, cut) || !append_ascii(out, capacity, &used, ".dmp"))
        return 0;
    return used;
}

size_t diag_monitor_command_line(const char16_t* program, const uint64_t handles[DIAG_MONITOR_HANDLES],
                                 char16_t* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    size_t used = 0;
    out[0] = u'\0';
    // The result is the quoted program, the monitor switch and each handle as " %llx", e.g. "
    // 1a4", the form parse_handle reads back.
    bool ok = append_ascii(out, capacity, &used, "\"") &&
              append_wide(out, capacity, &used, program, diag_wide_length(program, DIAG_COMMAND_LINE_UNITS)) &&
              append_ascii(out, capacity, &used, "\" --vl-crash-monitor");
    for (uint32_t i = 0; ok && i < DIAG_MONITOR_HANDLES; ++i) {
        char value[24];
        std::snprintf(value, sizeof value, " %llx", static_cast<unsigned long long>(handles[i]));
        ok = append_ascii(out, capacity, &used, value);
    }
    return ok ? used : 0;
}

int diag_parse_monitor_arguments(int argc, const char16_t* const* argv, uint64_t handles[DIAG_MONITOR_HANDLES])
{
    // -1 means this process is not the monitor child. A monitor command line needs exactly six
    // arguments: the program, the switch and the handle values.
    if (!argv || argc < 2 || !wide_equals(argv[1], kMonitorSwitch))
        return -1;
    if (argc != 6)
        return DIAG_MONITOR_BAD_ARGUMENTS;
    for (uint32_t i = 0; i < DIAG_MONITOR_HANDLES; ++i)
        if (!argv[2 + i] || !parse_handle(argv[2 + i], &handles[i]))
            return DIAG_MONITOR_BAD_ARGUMENTS;
    return 0;
}

int diag_path_is_plain_absolute(const char16_t* path, size_t max_units)
{
    if (!path || diag_wide_length(path, max_units) == max_units)
        return 0;
    const char16_t* p = path;
    // Accepted forms are "C:\...", "\\server\share\..." and both behind "\\?\". "\\.\" device
    // paths are refused, as is "\\?" without a following backslash.
    if (starts_with(p, u"\\\\?\\")) {
        p += 4;
        if (starts_with(p, u"UNC\\"))
            return components_ok(p + 4, 2);
    } else if (starts_with(p, u"\\\\")) {
        return p[2] != u'.' && p[2] != u'?' && components_ok(p + 2, 2);
    }
    // A bare drive root such as "C:\" passes, since no component is required after it.
    return is_drive_root(p) && components_ok(p + 3, 0);
}
